// kiv_get_race_conditions reads the race being loaded.
#include <gtest/gtest.h>

#include "runtime/game_state.h"
#include "screens/course_mgr.h"
#include "test_support.h"

namespace {

TEST(CourseManagerTest, RaceConditionsByName)
{
    script_env env;
    register_course_manager_commands(env.interp());
    const std::pair<int, const char*> cases[] = {{race_sunny, "sunny"}, {race_cloudy, "cloudy"}, {race_night, "night"}};
    for (const auto& [conditions, name] : cases) {
        game_state.current_race.conditions = conditions;
        std::string result;
        EXPECT_EQ(env.eval("kiv_get_race_conditions", &result), TCL_OK);
        EXPECT_EQ(result, name);
    }
    game_state.current_race.conditions = race_sunny;

    std::string result;
    EXPECT_EQ(env.eval("kiv_get_race_conditions night", &result), TCL_ERROR);
    EXPECT_EQ(result,
              "Error in call to kiv_get_race_conditions: Incorrect number of arguments\n"
              "Usage: kiv_get_race_conditions");
}

}  // namespace
