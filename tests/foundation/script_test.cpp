// Tuple parsing, text helpers and the directory helpers.
#include <algorithm>

#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/script.h"
#include "test_support.h"

namespace {

TEST(ScriptTuple, DoubleTuples)
{
    script_env env;
    double v[3] = {0, 0, 0};
    // The three elements cover an integer, a decimal and an exponent form.
    EXPECT_EQ(script_get_double_tuple(env.interp(), "1 2.5 -3e2", v, 3), TCL_OK);
    EXPECT_EQ(v[1], 2.5);
    EXPECT_EQ(v[2], -300);

    // A wrong count says only that; a bad element or list keeps the
    // interpreter's own explanation in front.
    struct bad_case { const char* list; const char* result; };
    for (const bad_case& c : std::initializer_list<bad_case>{
             {"1 2", "Expected a tuple of 3 doubles.\n"},
             {"1 2 3 4", "Expected a tuple of 3 doubles.\n"},
             {"1 2 x", "expected floating-point number but got \"x\"Expected a tuple of 3 doubles.\n"},
             {"{1 2", "unmatched open brace in listExpected a tuple of 3 doubles.\n"}}) {
        // Clears the text left by the previous case. The tuple message is joined to the
        // interpreter's own without a separator, so leftovers would break the exact comparison
        // below.
        Tcl_ResetResult(env.interp());
        EXPECT_EQ(script_get_double_tuple(env.interp(), c.list, v, 3), TCL_ERROR) << c.list;
        EXPECT_EQ(env.result(), c.result) << c.list;
    }
}

// One array feeds all three conversions. The colour keeps -1 and 7 unclamped and gets an alpha of
// 1.0, which the array does not supply.
TEST(ScriptTuple, TuplesBecomePointsVectorsAndColours)
{
    script_env env;
    double v[3];
    ASSERT_EQ(script_get_double_tuple(env.interp(), "0.25 -1 7", v, 3), TCL_OK);
    EXPECT_EQ(point_from_array(v), make_point3(0.25, -1, 7));
    EXPECT_EQ(vector_from_array(v), make_vector3(0.25, -1, 7));
    EXPECT_EQ(colour_from_rgb_array(v), (colour4{0.25, -1, 7, 1.0}));
}

TEST(ScriptTuple, IntTuples)
{
    script_env env;
    int v[2];
    EXPECT_EQ(script_get_int_tuple(env.interp(), "4 -7", v, 2), TCL_OK);
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[1], -7);
    Tcl_ResetResult(env.interp());
    // 2.5 is a valid double but not a valid integer, so it is refused rather than truncated.
    EXPECT_EQ(script_get_int_tuple(env.interp(), "1 2.5", v, 2), TCL_ERROR);
    EXPECT_EQ(env.result(), "expected integer but got \"2.5\"Expected a tuple of 2 integers.\n");
}

TEST(ScriptText, CompareIgnoringCase)
{
    EXPECT_EQ(string_cmp_no_case("Herring", "herring"), 0);
    // In plain ASCII 'R' sorts before 'i', so this sign comes out only when case is ignored.
    EXPECT_LT(string_cmp_no_case("ice", "Rock"), 0);
    // When one string is a prefix of the other, the longer one sorts after it.
    EXPECT_GT(string_cmp_no_case("snowy", "SNOW"), 0);
    EXPECT_DEATH(string_cmp_no_case(nullptr, "x"), "string NULL in string_cmp_no_case");
    EXPECT_DEATH(string_copy(nullptr), "string NULL in string_copy");
}

TEST(ScriptFiles, DirectoryHelpersRestoreTheWorkingDirectory)
{
    temp_dir dir;
    write_file(dir.file("course.tcl"), "");
    const std::string before = current_directory();

    EXPECT_TRUE(path_is_dir(dir.path()));
    EXPECT_FALSE(path_is_dir(dir.file("course.tcl")));
    EXPECT_FALSE(path_is_dir(dir.file("missing")));
    EXPECT_TRUE(path_is_file(dir.file("course.tcl")));
    EXPECT_FALSE(path_is_file(dir.file("missing")));

    // Entries come in no promised order, hence the sort before comparing. The listing includes "."
    // and "..".
    auto names = read_dir_names(dir.path());
    ASSERT_TRUE(names.has_value());
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".", "..", "course.tcl"}));
    EXPECT_FALSE(read_dir_names(dir.file("missing")).has_value());
    // Checked last, so it covers the failed lookups and the failed listing as well as the
    // successful calls.
    EXPECT_EQ(current_directory(), before);
}

}  // namespace
