// Mode switching and the frame time step.
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "runtime/game_mode.h"
#include "test_support.h"

namespace {

// Checks mode switching by logging: the init, loop and term callbacks append their mode number to
// a shared list, and a test requests modes, runs frames and compares the list with the expected
// order. The callbacks can also issue a request of their own, which shows how a switch asked for
// in the middle of another one is handled. Time steps passed to the loops are kept in a second
// list. The fixture resets the callbacks, the game state and these lists before a test runs.
std::vector<std::string> calls;
int request_from_term = no_mode;
int request_from_init = no_mode;
std::vector<double> steps;

template <int Mode>
void init() {
    calls.push_back("init " + std::to_string(Mode));
    if (request_from_init != no_mode) request_game_mode(request_from_init);
}
template <int Mode>
void loop(double step) {
    calls.push_back("loop " + std::to_string(Mode));
    steps.push_back(step);
}
template <int Mode>
void term() {
    calls.push_back("term " + std::to_string(Mode));
    if (request_from_term != no_mode) request_game_mode(request_from_term);
}

void slow_init() { SDL_Delay(300); }

class GameModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SDL_Init(SDL_INIT_TIMER);
        // Emptying the slots first keeps a callback registered by an earlier test, such as the
        // slow init, from carrying over.
        for (int mode = 0; mode < num_game_modes; mode++) register_game_mode(mode, nullptr, nullptr, nullptr);
        register_game_mode(mode_splash, init<0>, loop<0>, term<0>);
        register_game_mode(mode_game_type_select, init<1>, loop<1>, term<1>);
        register_game_mode(mode_event_select, init<2>, loop<2>, term<2>);
        // With null init and term, entering this mode logs nothing but its loop.
        register_game_mode(mode_credits, nullptr, loop<10>, nullptr);
        game_state.mode = no_mode;
        game_state.prev_mode = no_mode;
        // The mode is already no_mode here, so this asks for the current mode and leaves no change
        // pending.
        request_game_mode(no_mode);
        calls.clear();
        steps.clear();
        request_from_term = request_from_init = no_mode;
    }

    script_env env_;
};

TEST_F(GameModeTest, FirstFrameInitsTheFirstModeWithoutAnyTerm)
{
    request_game_mode(mode_splash);
    EXPECT_TRUE(mode_change_pending());
    run_frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"init 0", "loop 0"}));
    EXPECT_EQ(game_state.mode, mode_splash);
    EXPECT_EQ(game_state.prev_mode, no_mode);
    EXPECT_FALSE(mode_change_pending());
}

TEST_F(GameModeTest, RequestingTheCurrentModeDoesNothing)
{
    request_game_mode(mode_splash);
    run_frame();
    calls.clear();
    request_game_mode(mode_splash);
    EXPECT_FALSE(mode_change_pending());
    run_frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"loop 0"}));
}

TEST_F(GameModeTest, TheLastRequestWins)
{
    request_game_mode(mode_splash);
    run_frame();
    calls.clear();
    request_game_mode(mode_game_type_select);
    request_game_mode(mode_event_select);
    run_frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"term 0", "init 2", "loop 2"}));
    EXPECT_EQ(game_state.prev_mode, mode_splash);
}

TEST_F(GameModeTest, TermRequestingAThirdModeSwitchesThereInTheSameFrame)
{
    request_game_mode(mode_splash);
    run_frame();
    calls.clear();
    // Term 0 replaces the target while the switch to mode 1 is under way, so mode 1 gets neither
    // init nor term and prev_mode stays the splash mode.
    request_from_term = mode_event_select;
    request_game_mode(mode_game_type_select);
    run_frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"term 0", "init 2", "loop 2"}));
    EXPECT_EQ(game_state.mode, mode_event_select);
    EXPECT_EQ(game_state.prev_mode, mode_splash);
}

TEST_F(GameModeTest, InitRequestTakesEffectNextFrameAfterOneLoop)
{
    request_from_init = mode_credits;
    request_game_mode(mode_splash);
    run_frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"init 0", "loop 0"}));
    request_from_init = no_mode;
    run_frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"init 0", "loop 0", "term 0", "loop 10"}));
}

TEST_F(GameModeTest, LongInitDoesNotCountInTheFirstTimeStep)
{
    register_game_mode(mode_loading, slow_init, loop<4>, nullptr);
    request_game_mode(mode_loading);
    run_frame();
    ASSERT_EQ(steps.size(), 1u);
    // Counting the 300 ms init would make the step at least 0.3.
    EXPECT_LT(steps[0], 0.1);
}

TEST_F(GameModeTest, TwoFramesInOneMillisecondGiveTheFloorStep)
{
    request_game_mode(mode_splash);
    run_frame();
    // Two frames may straddle a clock tick, so the pair is retried until the tick count is the
    // same before and after; the second frame then saw zero elapsed time.
    for (int attempt = 0; attempt < 100; attempt++) {
        const Uint32 before = SDL_GetTicks();
        run_frame();
        run_frame();
        if (SDL_GetTicks() == before) {
            EXPECT_EQ(game_state.time_step, 1e-13);
            return;
        }
    }
    FAIL() << "never managed two frames within one millisecond";
}

TEST_F(GameModeTest, InvalidModeNumberIsAnInternalCheck)
{
    // The two numbers lie just outside the valid range, 0 to num_game_modes - 1.
    EXPECT_DEATH(register_game_mode(num_game_modes, nullptr, nullptr, nullptr), "invalid game mode");
    EXPECT_DEATH(register_game_mode(-1, nullptr, nullptr, nullptr), "invalid game mode");
}

}  // namespace
