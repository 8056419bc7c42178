// The test programs' own leak check finds a block nothing points at, and
// only then fails the program.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>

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

// Checks with nothing lost, then with a block lost, then with it freed.
void check_losing_a_block()
{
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

}  // namespace

TEST(LeakCheckTest, ALostBlockIsFoundAndAHeldOneIsNot)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "built without the leak checker";
#endif
    check_losing_a_block();
}

// A program with another thread, one that allocates all the time (as the
// window layer's timer and sound threads do now and then), is checked as
// well, and the check neither hangs nor loses what that thread holds.
TEST(LeakCheckTest, AProgramWithAnotherThreadIsCheckedToo)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "built without the leak checker";
#endif
    std::atomic<bool> started{false}, done{false};
    std::thread other([&started, &done] {
        auto kept = std::make_unique<char[]>(32);
        started = true;
        while (!done) {
            auto brief = std::make_unique<char[]>(48);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    while (!started) std::this_thread::yield();
    check_losing_a_block();
    done = true;
    other.join();
}
