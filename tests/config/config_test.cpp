// The configuration table through the real interpreter, and the options
// file on disk.
#include <csignal>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"
#include "config/options_reader.h"
#include "foundation/player_notice.h"
#include "test_support.h"

namespace fs = std::filesystem;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Googletest builds a new fixture for each test, so each one starts with its own interpreter and
// home folder. The options path lies under that home, and neither the file nor its folder can be
// taken to exist until a test writes or creates it.
class ConfigTest : public ::testing::Test {
protected:
    // Uses EXPECT_TRUE because an ASSERT can't be used in a function that returns a value; after a
    // failure the path is still returned as it stands.
    std::string options_path() const
    {
        std::string path;
        EXPECT_TRUE(get_options_path(path));
        return path;
    }
    // Saves the current settings over the options file before reading it back. A test that
    // compares with older contents must therefore keep that text before it calls this again.
    std::string written_options()
    {
        config_write_options();
        return read_file(options_path());
    }

    script_env env_;
};

// Compares the whole file, so a change to the order, a comment or a default in the table needs the
// same change in default_options.txt.
TEST_F(ConfigTest, DefaultsAreWrittenInTableOrderWithTheirComments)
{
    // The data folder is set to a known value because the reference text holds only a placeholder
    // for it.
    config_set_data_dir("/usr/share/glissora");
    std::string expected = read_file(GLISSORA_SOURCE_DIR "/tests/config/default_options.txt");
    // 10 is the length of `@DATA_DIR@`. Without the placeholder in the reference text, find would
    // give npos and replace would throw.
    expected.replace(expected.find("@DATA_DIR@"), 10, "/usr/share/glissora");
    EXPECT_EQ(written_options(), expected);
    EXPECT_EQ(options_path(), env_.home() + "/.local/share/Glissora/options.txt");
}

// The values are set straight in the interpreter and no options file exists, so this shows what
// the getters make of a bad value rather than what the file reader does with it.
TEST_F(ConfigTest, UnconvertibleValuesReadAsTheDefault)
{
    // Tcl takes any nonzero number as true, so track_marks 7 is convertible, while `maybe` is not
    // and gives fullscreen its default, true.
    env_.eval("set x_resolution abc; set fullscreen maybe; set fov 75; set ui_snow FALSE; set track_marks 7");
    config_read_options();
    EXPECT_EQ(config_get_x_resolution(), 640);
    EXPECT_TRUE(config_get_fullscreen());
    EXPECT_EQ(config_get_fov(), 75);
    EXPECT_FALSE(config_get_ui_snow());
    EXPECT_TRUE(config_get_track_marks());

    // The write puts out the value the getter gives: x_resolution was set to `abc`, and the file
    // gets 640.
    const std::string options = written_options();
    EXPECT_NE(options.find("\nset x_resolution 640\n"), std::string::npos);
    EXPECT_NE(options.find("\nset fov 75\n"), std::string::npos);
}

// One script with the status and the full interpreter result it must give, be that a value or an
// error message.
struct command_case {
    const char* script;
    int status;
    const char* result;
};

// The cases share one interpreter and run in order, so later rows depend on earlier ones: `set
// fov` gives 45 only because the row before it set 45. New rows must keep to that order.
TEST_F(ConfigTest, GetAndSetParamCommands)
{
    register_config_commands(env_.interp());
    const std::vector<command_case> cases = {
        {"kiv_get_param x_resolution", TCL_OK, "640"},
        {"kiv_get_param quit_key", TCL_OK, "q escape"},
        {"kiv_get_param fullscreen", TCL_OK, "1"},
        {"kiv_get_param X_RESOLUTION", TCL_ERROR, "kiv_get_param: invalid parameter `X_RESOLUTION'"},
        {"kiv_get_param", TCL_ERROR, "kiv_get_param: invalid number of arguments\nUsage: kiv_get_param <parameter name>"},
        {"kiv_set_param fov", TCL_ERROR,
         "kiv_set_param: invalid number of arguments\nUsage: kiv_set_param <parameter name> <value>"},
        {"kiv_set_param fullscreen yes", TCL_OK, ""},
        {"kiv_get_param fullscreen", TCL_OK, "1"},
        {"kiv_set_param fov 45", TCL_OK, ""},
        {"set fov", TCL_OK, "45"},
        {"kiv_set_param fov wide", TCL_ERROR,
         "expected integer but got \"wide\"\nkiv_set_param: value for `fov' must be an integer"},
        {"kiv_set_param ui_snow maybe", TCL_ERROR,
         "expected boolean value but got \"maybe\"\nkiv_set_param: value for `ui_snow' must be a boolean"},
        {"kiv_set_param quit_key {x y}", TCL_OK, ""},
        {"kiv_get_param quit_key", TCL_OK, "x y"},
        {"kiv_set_param no_such_thing 1", TCL_ERROR, "kiv_set_param: invalid parameter `no_such_thing'"},
    };
    for (const command_case& c : cases) {
        std::string result;
        EXPECT_EQ(env_.eval(c.script, &result), c.status) << c.script;
        EXPECT_EQ(result, c.result) << c.script;
    }
    // The refused value `wide` came after 45, so reading 45 here shows that a failed kiv_set_param
    // leaves the old value in place.
    EXPECT_EQ(config_get_fov(), 45);
    // fullscreen was set as `yes` and reads as `1` through the command, but the file spells it
    // `true`.
    EXPECT_NE(written_options().find("\nset fullscreen true\n"), std::string::npos);
}

TEST_F(ConfigTest, TextValuesSurviveAWriteAndARead)
{
    // Holds the characters Tcl treats specially: brackets, a dollar sign, quotes, braces and a
    // semicolon. The backslash at the end would escape a closing quote if it were written
    // unescaped.
    const std::string awkward = "C:\\games\\[glissora] $HOME \"data\" {x} ;y\\";
    config_set_data_dir(awkward);
    config_set_debug("sound -ode");
    config_write_options();

    // Replaces both values in the interpreter, so that the checks below can pass only if the text
    // comes back from the file.
    env_.eval("set data_dir elsewhere; set debug {}");
    config_read_options();
    EXPECT_EQ(config_get_data_dir(), awkward);
    EXPECT_EQ(config_get_debug(), "sound -ode");
}

TEST_F(ConfigTest, NonAsciiTextSurvivesUnderANonUtf8Locale)
{
    // Started from a shell with LANG=C, the interpreter's system encoding
    // is Latin-1; the file is written in UTF-8 and must be read that way.
    const std::string saved_encoding = Tcl_GetEncodingName(nullptr);
    // The system encoding belongs to the whole process, not to this interpreter, which is why the
    // old one is saved first and put back before the check.
    ASSERT_EQ(Tcl_SetSystemEncoding(env_.interp(), "iso8859-1"), TCL_OK);
    // UTF-8 bytes for two accented letters and a snowflake. Read as Latin-1, each byte would
    // become a character of its own, so the first letter alone would turn into two.
    const std::string path = "/home/jos\xc3\xa9/gl\xc3\xaessora \xe2\x9d\x84";
    config_set_data_dir(path);
    config_write_options();
    env_.eval("set data_dir elsewhere");
    config_read_options();
    Tcl_SetSystemEncoding(env_.interp(), saved_encoding.c_str());
    EXPECT_EQ(config_get_data_dir(), path);
}

// Every notice queued for the screen so far, which are then gone.
std::vector<std::string> take_player_notices()
{
    std::vector<std::string> notices;
    // The text is copied in the body before the loop's last clause dismisses the notice, so the
    // pointer isn't used after its notice is gone.
    for (const std::string* notice; (notice = current_player_notice()) != nullptr; dismiss_player_notice()) {
        notices.push_back(*notice);
    }
    return notices;
}

// The game starts with the defaults; each broken file is kept in its own
// copy, never over an earlier one, and the options file is written anew so
// the next start is a clean one.
TEST_F(ConfigTest, ABrokenOptionsFileIsPutAsideAndTheGameStartsWithTheDefaults)
{
    const std::string path = options_path();
    // Nothing has been written yet in this test, so the folder of the options file has to be made
    // before write_file can put a file there.
    fs::create_directories(fs::path(path).parent_path());
    // Empties the queue so that the exact comparison below sees only the notices of this test.
    take_player_notices();
    const std::string broken[] = {
        "set fov 50\n\n# the next line is wrong\nset debug {sound\nset x_resolution 800\n",
        "set fov 40\nset data_dir \"/usr/share\n",
    };
    const std::pair<int, std::string> errors[] = {{4, "missing close-brace"}, {2, "missing \""}};
    for (int k = 0; k < 2; k++) {
        // The first copy has no number and the second is numbered 2, so there is no `.broken.1`.
        const std::string copy = path + (k == 0 ? ".broken" : ".broken.2");
        write_file(path, broken[k]);
        // Puts the defaults back before each round, so what the first round left in the
        // interpreter can't affect the second.
        config_init_defaults();
        CaptureStderr();
        config_read_options();
        const std::string warnings = GetCapturedStderr();

        const std::string line = std::to_string(errors[k].first);
        EXPECT_EQ(warnings, "%%% glissora warning: " + path + ":" + line + ": " + errors[k].second +
                                "; the file is kept as " + copy + " and the game starts with the default settings\n");
        EXPECT_EQ(take_player_notices(),
                  std::vector<std::string>{"Your options file had an error on line " + line +
                                           " and was put aside as " + copy +
                                           "; the game starts with the default settings."});
        EXPECT_EQ(read_file(copy), broken[k]);
        // `set fov 50` stands before the error and is valid by itself, yet 60 is expected: a
        // syntax error anywhere drops the whole file, unlike a single bad value, which costs only
        // its own line.
        EXPECT_EQ(config_get_fov(), 60) << "nothing of a broken file is taken";
        EXPECT_EQ(config_get_debug(), "");
        // No write is asked for in this test; config_read_options itself has replaced the broken
        // file with the defaults.
        const std::string rewritten = read_file(path);
        EXPECT_NE(rewritten.find("\nset fov 60\n"), std::string::npos) << rewritten;
    }
    EXPECT_EQ(read_file(path + ".broken"), broken[0]) << "an earlier copy is never replaced";
    // The second round stopped at the first free name, so two broken files give two copies and no
    // third.
    EXPECT_FALSE(file_exists(path + ".broken.3"));

    CaptureStderr();
    config_read_options();
    EXPECT_EQ(GetCapturedStderr(), "") << "the rewritten file reads cleanly";
}

// With no copy to be had (every name taken) the player's file is never
// replaced, and the player hears that nothing is kept.
TEST_F(ConfigTest, ABrokenOptionsFileThatCannotBeKeptAsideIsLeftAsItIs)
{
    const std::string path = options_path();
    fs::create_directories(fs::path(path).parent_path());
    write_file(path + ".broken", "old");
    // With the plain `.broken` above, this takes 100 names. The check for `.broken.101` further
    // down shows that the search ends at 100 rather than going on.
    for (int n = 2; n <= 100; n++) write_file(path + ".broken." + std::to_string(n), "old");
    const std::string text = "set fov 50\nset fov [\n";
    write_file(path, text);
    take_player_notices();

    CaptureStderr();
    config_read_options();
    const std::string warnings = GetCapturedStderr();
    // Changes a setting and saves it, so that the unchanged text below shows the write was held
    // back and not merely that it had nothing new to say.
    config_set_fov(70);
    config_write_options();

    EXPECT_EQ(warnings, "%%% glissora warning: " + path +
                            ":2: missing close-bracket; the file couldn't be kept aside (File exists), so it is left "
                            "as it is and the game starts with the default settings\n");
    EXPECT_EQ(take_player_notices(),
              std::vector<std::string>{"Your options file had an error on line 2 and couldn't be put aside (File "
                                       "exists); the game starts with the default settings and does not keep them "
                                       "in " + path + "."});
    EXPECT_EQ(read_file(path), text);
    EXPECT_FALSE(file_exists(path + ".broken.101"));
    EXPECT_EQ(read_file(path + ".broken.100"), "old");

    // Once the file is mended, the settings are kept again.
    write_file(path, "set fov 50\n");
    // fov was set to 70 above. Going back to the default 60 means that the 50 read next can only
    // come from the mended file.
    config_init_defaults();
    config_read_options();
    EXPECT_EQ(config_get_fov(), 50);
    // A good read lifts the hold on writing, so the file is replaced again from here on.
    EXPECT_NE(written_options().find("\nset fov 50\n"), std::string::npos);
}

// A misspelled name or a value of the wrong kind is named with its line; a
// bad value gives the default, whatever the getter would make of it.
TEST_F(ConfigTest, UnknownParametersAndBadValuesAreWarnedAboutWithTheirLine)
{
    const std::string path = options_path();
    const std::string at = "%%% glissora warning: " + path + ":";
    // A line of the file and the warning it must give, empty where the value is accepted. The
    // warnings carry the line number as plain text, so a row added in the middle shifts the
    // numbers of the rows after it. Among the less obvious rows, 12.5 is refused because fov takes
    // whole numbers, 99999999999 doesn't fit a 32-bit int, and the escape for a control character
    // is shown as `?`.
    const struct {
        std::string line;
        std::string warning;
    } lines[] = {
        {"set fulscreen false", at + "1: unknown parameter `fulscreen'; it is kept as it is\n"},
        {"set x_resolution banana", at + "2: `banana' is not a number for x_resolution; the default 640 is used\n"},
        {"set fullscreen maybe", at + "3: `maybe' is not true or false for fullscreen; the default true is used\n"},
        {"set fov 50", ""},
        {"set fov 12.5", at + "5: `12.5' is not a number for fov; the default 60 is used\n"},
        {"set y_resolution 99999999999", at + "6: `99999999999' is not a number for y_resolution; the default 480 "
                                          "is used\n"},
        {"set ui_snow \"\"", at + "7: `' is not true or false for ui_snow; the default true is used\n"},
        {"set track_marks No", ""},
        {"set display_fps ON", ""},
        {"set draw_particles off", ""},
        {"set terrain_envmap 0", ""},
        {"set disable_fog YES", ""},
        {"set nice_fog t", at + "13: `t' is not true or false for nice_fog; the default true is used\n"},
        {"set sound_volume 0x20", ""},
        {"set debug \"not a number\"", ""},
        {"set music_volume \"\\x01\"", at + "16: `?' is not a number for music_volume; the default 64 is used\n"},
    };
    std::string text, expected;
    // Row n of the table becomes line n of the file, and the warnings are joined in the same
    // order, so the comparison below also checks their sequence.
    for (const auto& l : lines) {
        text += l.line + "\n";
        expected += l.warning;
    }
    fs::create_directories(fs::path(path).parent_path());
    write_file(path, text);

    CaptureStderr();
    config_read_options();
    EXPECT_EQ(GetCapturedStderr(), expected);

    EXPECT_TRUE(config_get_fullscreen());
    EXPECT_EQ(config_get_x_resolution(), 640);
    EXPECT_EQ(config_get_y_resolution(), 480);
    EXPECT_EQ(config_get_fov(), 60) << "a bad value later in the file overrides an earlier good one";
    EXPECT_TRUE(config_get_ui_snow());
    EXPECT_FALSE(config_get_track_marks());
    EXPECT_TRUE(config_get_display_fps());
    EXPECT_FALSE(config_get_draw_particles());
    EXPECT_FALSE(config_get_terrain_envmap());
    EXPECT_TRUE(config_get_disable_fog());
    EXPECT_TRUE(config_get_nice_fog());
    // Hexadecimal is accepted: 0x20 is 32.
    EXPECT_EQ(config_get_sound_volume(), 32);
    EXPECT_EQ(config_get_music_volume(), 64);
    EXPECT_EQ(config_get_debug(), "not a number");
    // The unknown name stays behind as an ordinary variable in the interpreter, but it isn't in
    // the table and so is missing from the written file, as the last check of this test shows.
    std::string misspelled;
    env_.eval("set fulscreen", &misspelled);
    EXPECT_EQ(misspelled, "false");

    const std::string written = written_options();
    EXPECT_NE(written.find("\nset x_resolution 640\n"), std::string::npos);
    // The file had `No` and `YES`; a write puts boolean values in one spelling, true or false.
    EXPECT_NE(written.find("\nset track_marks false\n"), std::string::npos);
    EXPECT_NE(written.find("\nset disable_fog true\n"), std::string::npos);
    EXPECT_EQ(written.find("fulscreen"), std::string::npos);
}

// A pipe where the options file should be would block the game's start;
// it is passed over with a warning, the legacy file is not taken for a
// first run's, and the pipe is not replaced when the options are written.
TEST_F(ConfigTest, AnOptionsFileThatIsAPipeIsSkippedAndKept)
{
    fs::create_directories(fs::path(options_path()).parent_path());
    // ASSERT because the rest of the test means nothing without the pipe. Mode 0600 lets the owner
    // read and write it, so permissions are not what causes the skip.
    ASSERT_EQ(mkfifo(options_path().c_str(), 0600), 0);
    const std::string cwd = fs::current_path();
    temp_dir work;
    fs::current_path(work.path());
    // A legacy file that would be picked up if the pipe counted as a missing options file; fov
    // would then be 33 instead of the 60 checked below.
    write_file("glissora.cfg", "set fov 33\n");

    CaptureStderr();
    config_read_options();
    // The second warning comes from this call. A write that renamed a new file into place would
    // have succeeded and destroyed the pipe.
    config_write_options();
    const std::string warnings = GetCapturedStderr();
    fs::current_path(cwd);

    EXPECT_EQ(warnings, "%%% glissora warning: skipping " + options_path() + ": not a regular file\n"
                        "%%% glissora warning: couldn't write " + options_path() + ": not a regular file\n");
    EXPECT_EQ(config_get_fov(), 60);
    EXPECT_TRUE(file_exists(work.file("glissora.cfg")));
    EXPECT_TRUE(fs::is_fifo(options_path()));
}

// With no options file present, one call to config_read_options reads the legacy file, saves its
// settings to the new place and deletes it, so the next start finds only the new file.
TEST_F(ConfigTest, LegacyFileIsReadOnceAndRemoved)
{
    temp_dir cwd;
    const std::string saved = fs::current_path();
    fs::current_path(cwd.path());
    write_file("glissora.cfg", "set fov 33\n");
    config_read_options();
    EXPECT_EQ(config_get_fov(), 33);
    EXPECT_FALSE(file_exists(cwd.file("glissora.cfg")));
    EXPECT_NE(read_file(options_path()).find("\nset fov 33\n"), std::string::npos);
    // The checks above are EXPECTs, which carry on after a failure, so this line is reached and
    // later tests start in the old directory.
    fs::current_path(saved);
}

// Runs a block with another working directory, where the legacy file is
// looked for.
class in_directory {
public:
    // The member is initialised before the body runs, so it holds the old directory and not the
    // new one.
    explicit in_directory(const std::string& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~in_directory() { fs::current_path(saved_); }
    // A copy would change the directory back a second time when it is destroyed, so copying is
    // ruled out.
    in_directory(const in_directory&) = delete;
    in_directory& operator=(const in_directory&) = delete;

private:
    fs::path saved_;
};

// Checks the round trip in both directions: awkward values are written, parsed, cleared, read
// back, and written again with the same bytes.
TEST_F(ConfigTest, WrittenFileReadsBackValueForValue)
{
    const options_reading defaults =
        read_options_text(read_file(GLISSORA_SOURCE_DIR "/tests/config/default_options.txt"), "options.txt");
    // The number of parameters in the table. A new parameter changes it here, in the second count
    // below and in default_options.txt.
    EXPECT_EQ(defaults.settings.size(), 63u);
    EXPECT_TRUE(defaults.warnings.empty());
    EXPECT_FALSE(defaults.syntax_error);

    // Each setter is paired with the value it gets, and the checks below pick the values by index,
    // so the order of the rows matters. The bracketed command and the variables must come back as
    // plain text, the single backslash must survive alone, and the third text includes a character
    // of four UTF-8 bytes.
    const std::pair<void (*)(const std::string&), std::string> awkward[] = {
        {config_set_data_dir, "C:\\games\\[glissora]\\ $HOME ${x} \"data\" {x} ;y\\"},
        {config_set_debug, "[exec touch /tmp/glissora-x] $env(HOME)"},
        {config_set_quit_key, "\\"},
        {config_set_pause_key, "jos\xc3\xa9 \xe2\x9d\x84 \xf0\x9f\x90\xa7"},
        {config_set_jump_key, "{unbalanced \"#"},
    };
    for (const auto& [set, value] : awkward) set(value);
    config_set_fullscreen(false);
    config_set_fov(-7);
    const std::string first = written_options();
    const options_reading reading = read_options_text(first, "options.txt");
    EXPECT_EQ(reading.settings.size(), 63u);
    EXPECT_TRUE(reading.warnings.empty());

    // Removes the variables from the interpreter by the names found in the file, so no value can
    // survive there and pass for one read back.
    for (const option_setting& s : reading.settings) Tcl_UnsetVar(env_.interp(), s.name.c_str(), TCL_GLOBAL_ONLY);
    config_read_options();
    EXPECT_EQ(config_get_data_dir(), awkward[0].second);
    EXPECT_EQ(config_get_debug(), awkward[1].second);
    EXPECT_EQ(config_get_quit_key(), awkward[2].second);
    EXPECT_EQ(config_get_pause_key(), awkward[3].second);
    EXPECT_EQ(config_get_jump_key(), awkward[4].second);
    EXPECT_FALSE(config_get_fullscreen());
    EXPECT_EQ(config_get_fov(), -7);
    // Equal text from a second write shows that quoting does not pile up: a value read back is
    // escaped the same way as before.
    EXPECT_EQ(written_options(), first);
}

// The file is parsed as a list of settings instead of being evaluated. A line that isn't a plain
// setting is reported and skipped, and the lines after it still apply.
TEST_F(ConfigTest, CommandsInTheOptionsFileAreNotRun)
{
    temp_dir work;
    // A file that one of the lines below tries to delete, so its survival shows that the command
    // did not run.
    const std::string victim = work.file("victim");
    write_file(victim, "keep me");
    const std::string path = options_path();
    const std::string at = "%%% glissora warning: " + path + ":";
    // The ending for a line that isn't a `set` with a name and a value. `set fov` falls here too,
    // since in Tcl it would only read the variable.
    const std::string only_sets = "': the options file only sets parameters\n";
    // The ending for a line of the right form whose value asks for substitution.
    const std::string plain =
        "': the options file only sets parameters to plain values, without $ or [ ] substitution\n";

    // Each line, and the warning it gives (none for a line that applies).
    const std::pair<std::string, std::string> lines[] = {
        {"# Glissora configuration file", ""},
        {"exec touch " + work.file("m1"), at + "2: ignoring `exec touch " + work.file("m1") + only_sets},
        {"file delete " + victim, at + "3: ignoring `file delete " + victim + only_sets},
        {"set data_dir [exec touch " + work.file("m2") + "]",
         at + "4: ignoring `set data_dir [exec touch " + work.file("m2") + "]" + plain},
        {"set debug \"$env(HOME)\"", at + "5: ignoring `set debug \"$env(HOME)\"" + plain},
        {"set fov 33", ""},
        {"set my_colour red", at + "7: unknown parameter `my_colour'; it is kept as it is\n"},
        {"set env x", at + "8: can't set \"env\": variable is array\n"},
        {"set fov", at + "9: ignoring `set fov" + only_sets},
        {"set x_resolution 800", ""},
    };
    std::string text;
    std::string expected;
    for (const auto& [line, warning] : lines) {
        text += line + "\n";
        expected += warning;
    }
    fs::create_directories(fs::path(path).parent_path());
    write_file(path, text);

    CaptureStderr();
    config_read_options();
    const std::string warnings = GetCapturedStderr();

    EXPECT_EQ(warnings, expected);
    // m1 belongs to the bare command and m2 to the one inside brackets, so both ways of running a
    // command are covered.
    EXPECT_FALSE(file_exists(work.file("m1")));
    EXPECT_FALSE(file_exists(work.file("m2")));
    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_EQ(config_get_fov(), 33);
    EXPECT_EQ(config_get_x_resolution(), 800);
    EXPECT_EQ(config_get_debug(), "");
    std::string colour;
    env_.eval("set my_colour", &colour);
    EXPECT_EQ(colour, "red");
}

TEST_F(ConfigTest, LegacyFileIsReadNotRun)
{
    temp_dir cwd;
    // Declared after the temporary folder, so it is destroyed first and the process has left the
    // folder before the folder's own clean-up.
    const in_directory inside(cwd.path());
    write_file("glissora.cfg", "set fov 33\nexec touch mark\n");
    CaptureStderr();
    config_read_options();
    EXPECT_EQ(GetCapturedStderr(),
              "%%% glissora warning: glissora.cfg:2: ignoring `exec touch mark': the options file only sets "
              "parameters\n");
    EXPECT_EQ(config_get_fov(), 33);
    EXPECT_FALSE(file_exists(cwd.file("mark")));
    // A refused line does not keep the legacy file alive: the good setting is carried over and the
    // file is deleted all the same.
    EXPECT_FALSE(file_exists(cwd.file("glissora.cfg")));
    EXPECT_NE(read_file(options_path()).find("\nset fov 33\n"), std::string::npos);
}

// Unlike a broken options file, which is put aside, a syntax error in the legacy file ends the
// program with status 1.
TEST_F(ConfigTest, BrokenLegacyFileIsFatal)
{
    temp_dir cwd;
    const in_directory inside(cwd.path());
    write_file("glissora.cfg", "set fov 33\nset debug {sound\n");
    // EXPECT_EXIT runs the call in a child process, so the exit doesn't end the test program. The
    // asterisks are escaped because the expected text is a regular expression.
    EXPECT_EXIT(config_read_options(), ::testing::ExitedWithCode(1),
                "\\*\\*\\* glissora error: error evalating deprecated glissora.cfg: missing close-brace");
}

// Someone else's file in the working directory (a shared folder, an
// unpacked archive) is not taken for the player's settings, nor removed.
TEST_F(ConfigTest, LegacyFileThatIsNotThePlayersOwnIsLeftAlone)
{
    temp_dir cwd;
    temp_dir elsewhere;
    const std::string foreign = elsewhere.file("foreign.cfg");
    write_file(foreign, "set fov 33\n");
    // Root can give a file away; anyone else finds a file of root's.
    const std::string others_file =
        geteuid() == 0 && chown(foreign.c_str(), 65534, 65534) == 0 ? foreign : "/etc/passwd";

    // Each row puts a different kind of glissora.cfg into the working directory. The lambdas
    // capture nothing, which lets them convert to plain function pointers, so the foreign path is
    // passed in as an argument.
    const std::pair<const char*, void (*)(const std::string&)> plantings[] = {
        {"another user's file",
         [](const std::string& other) {
             if (geteuid() == 0) {
                 // A copy made by root belongs to root, so the owner has to be changed before the
                 // file counts as someone else's.
                 fs::copy_file(other, "glissora.cfg");
                 ASSERT_EQ(chown("glissora.cfg", 65534, 65534), 0);
             } else {
                 // An ordinary user can't give a file away, so a link to a foreign file takes its
                 // place.
                 fs::create_symlink(other, "glissora.cfg");
             }
         }},
        {"a link to another user's file", [](const std::string& other) { fs::create_symlink(other, "glissora.cfg"); }},
        {"a folder", [](const std::string&) { fs::create_directory("glissora.cfg"); }},
        {"a FIFO", [](const std::string&) { ASSERT_EQ(mkfifo("glissora.cfg", 0600), 0); }},
    };
    for (const auto& [what, plant] : plantings) {
        // Built inside the loop, so the old directory is restored at the end of each round.
        const in_directory inside(cwd.path());
        plant(others_file);
        CaptureStderr();
        config_read_options();
        EXPECT_EQ(GetCapturedStderr(),
                  "%%% glissora warning: not reading glissora.cfg: it is not a regular file owned by you\n")
            << what;
        EXPECT_EQ(config_get_fov(), 60) << what;
        // symlink_status looks at the link itself, so this checks that the planted entry is still
        // there whatever it points to.
        EXPECT_TRUE(fs::exists(fs::symlink_status("glissora.cfg"))) << what;
        // No options file may appear either, or the next round would no longer count as a first
        // run and would not look for the legacy file.
        EXPECT_FALSE(file_exists(options_path())) << what;
        // Deletes the link and not its target, and works for an empty folder or a pipe as well,
        // which clears the name for the next round.
        fs::remove("glissora.cfg");
    }
}

TEST_F(ConfigTest, FailedWriteLeavesThePreviousFileIntact)
{
    config_set_fov(50);
    const std::string before = written_options();
    config_set_fov(70);

    // A file-size limit makes the write fail part of the way through.
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // The file is longer than 1000 bytes, so writing stops partway. Only the soft limit is
    // lowered, since an ordinary process can raise that again but not the hard one. The write
    // returns an error only if SIGXFSZ is ignored or handled, as its default action ends the
    // process.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CaptureStderr();
    config_write_options();
    const std::string warnings = GetCapturedStderr();
    // Lifted before the checks, because the last one needs a full write to succeed.
    setrlimit(RLIMIT_FSIZE, &old_limit);

    EXPECT_EQ(read_file(options_path()), before);
    // rfind with start 0 finds a match only at the very beginning, so this is a prefix test and
    // allows more text after the message.
    EXPECT_EQ(warnings.rfind("%%% glissora warning: couldn't write " + options_path() + ": File too large\n", 0), 0u)
        << warnings;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(options_path()).parent_path())) {
        (void)entry;
        files++;
    }
    // The one file is options.txt itself.
    EXPECT_EQ(files, 1) << "a temporary file was left behind";

    EXPECT_NE(written_options().find("\nset fov 70\n"), std::string::npos);
}

// Replacing the file by a rename must not do what writing into it could
// not: change a file the player may not write, widen its permissions, or
// turn a symbolic link into a plain file.
TEST_F(ConfigTest, ReadOnlyOptionsFileIsLeftAlone)
{
    config_set_fov(50);
    const std::string before = written_options();
    config_set_fov(70);
    const fs::path dir = fs::path(options_path()).parent_path();
    // Takes write permission away from the file alone. Renaming over it would need only a writable
    // folder, so the write has to check the file itself.
    fs::permissions(options_path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // Root may write anything, so the write runs as an ordinary user, which
    // needs the way to the file opened up.
    for (fs::path p = dir; p != fs::path(env_.home()).parent_path(); p = p.parent_path()) {
        fs::permissions(p, fs::perms::all);
    }
    // The change of user happens in the child process and so can't leak into later tests. Status 3
    // means the user could not be changed, 4 that the file's text changed, and 0 that it stayed
    // the same.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && seteuid(65534) != 0) _exit(3);
            config_write_options();
            _exit(read_file(options_path()) == before ? 0 : 4);
        },
        ::testing::ExitedWithCode(0),
        "^%%% glissora warning: couldn't open .*options.txt for writing: Permission denied\n$");
}

TEST_F(ConfigTest, RewriteKeepsTheFilePermissions)
{
    // Called only to create the file, so that there are permissions to keep.
    written_options();
    fs::permissions(options_path(), fs::perms::owner_read | fs::perms::owner_write);
    config_set_fov(70);
    EXPECT_NE(written_options().find("\nset fov 70\n"), std::string::npos);
    // A file renamed into place brings its own mode with it, so the old mode has to be carried
    // over for this to hold.
    EXPECT_EQ(fs::status(options_path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ConfigTest, SymbolicLinkToTheOptionsFileIsKept)
{
    temp_dir dotfiles;
    const std::string target = dotfiles.file("glissora-options.txt");
    write_file(target, "set fov 40\n");
    fs::create_directories(fs::path(options_path()).parent_path());
    // The target lies in another folder, so the write has to follow the link and replace the file
    // there; renaming over the link would break it.
    fs::create_symlink(target, options_path());

    config_read_options();
    EXPECT_EQ(config_get_fov(), 40);
    config_set_fov(65);
    config_write_options();

    EXPECT_TRUE(fs::is_symlink(options_path()));
    EXPECT_NE(read_file(target).find("\nset fov 65\n"), std::string::npos);
    // Counts the entries of the target's folder, where only the target itself may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles.path()), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

TEST_F(ConfigTest, ResolveKeepsAnExistingDirectoryElseFallsBackToData)
{
    temp_dir data;
    config_set_data_dir(data.path());
    config_resolve_data_dir();
    EXPECT_EQ(config_get_data_dir(), data.path());

    config_set_data_dir(data.file("missing"));
    config_resolve_data_dir();
    // The fallback is the relative name, not a full path, so it depends on the working directory
    // at the time it is used.
    EXPECT_EQ(config_get_data_dir(), "data");
}

}  // namespace

namespace {

TEST(InstalledDataDir, IsShareGlissoraBesideTheExecutablesFolder)
{
    // The last folder is replaced by share/glissora, with or without a slash at the end. The root
    // has no folder to replace, so it gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/", "/usr/share/glissora"},
        {"/usr/bin", "/usr/share/glissora"},
        {"/opt/glissora/bin/", "/opt/glissora/share/glissora"},
        {"/home/kiv/.local/bin/", "/home/kiv/.local/share/glissora"},
        {"/bin/", "/share/glissora"},
        {"/", ""},
    };
    for (const auto& [exe_dir, data] : cases) EXPECT_EQ(installed_data_dir(exe_dir), data) << exe_dir;
}

TEST_F(ConfigTest, DataFoundNowhereNamesEveryPlaceLookedAt)
{
    temp_dir work;
    const fs::path old_cwd = fs::current_path();
    // An empty working directory makes sure that the `data` fallback finds nothing either.
    fs::current_path(work.path());
    const std::string missing = work.file("gone");
    config_set_data_dir(missing);
    config_resolve_data_dir();
    // data_dir already reads `data` by now, yet the message must still name the missing folder, so
    // config_resolve_data_dir has to remember the places it tried.
    const std::string message = missing_data_dir_message(config_get_data_dir());
    fs::current_path(old_cwd);

    // The test program has neither a data folder beside it nor an installed one.
    const std::string exe_dir = fs::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(config_get_data_dir(), "data");
    EXPECT_EQ(message.rfind("Can't find the glissora data directory.  Please check the\n", 0), 0u) << message;
    for (const std::string& line :
         {"value of `data_dir' in " + options_path() + " and set it", "  " + exe_dir + "/data (beside the game)\n",
          "  " + installed_data_dir(exe_dir) + " (where the game is installed)\n",
          "  " + missing + " (data_dir of the options file)\n", std::string("  data (in the working directory)\n")})
        EXPECT_NE(message.find(line), std::string::npos) << line << "\nmissing from\n" << message;
    EXPECT_TRUE(message.ends_with("\nCouldn't chdir to data")) << message;

    // Once a place has the data, a later failure to enter it names only it.
    config_set_data_dir(work.path());
    // A successful search replaces the list left by the failed one above, so the message no longer
    // has places to name.
    config_resolve_data_dir();
    EXPECT_EQ(missing_data_dir_message(work.path()).find("looked for"), std::string::npos);
}

}  // namespace
