// The test programs' own leak check finds a block nothing points at, and
// only then fails the program.
#include <cstdint>
#include <cstdio>

#include <gtest/gtest.h>

#include "leak_check.h"

namespace {

// The block's address, kept where the checker cannot read it as a pointer.
constexpr std::uintptr_t hiding_mask = 0x5a5a5a5a5a5a5a5a;
std::uintptr_t hidden_block = 0;

[[gnu::noinline]] void lose_a_block()
{
    hidden_block = reinterpret_cast<std::uintptr_t>(new char[64]) ^ hiding_mask;
}

[[gnu::noinline]] void free_the_lost_block()
{
    delete[] reinterpret_cast<char*>(hidden_block ^ hiding_mask);
    hidden_block = 0;
}

}  // namespace

TEST(LeakCheckTest, ALostBlockIsFoundAndAHeldOneIsNot)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "built without the leak checker";
#endif
    auto* held = new char[64];
    EXPECT_EQ(check_for_leaks(), 0);
    lose_a_block();
    std::fprintf(stderr, "The leak report that follows is expected.\n");
    EXPECT_EQ(check_for_leaks(), 1);
    // Found, and now freed, so that the program's own check at its end
    // passes.
    free_the_lost_block();
    EXPECT_EQ(check_for_leaks(), 0);
    delete[] held;
}
