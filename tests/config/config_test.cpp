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
#include "test_support.h"

namespace fs = std::filesystem;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

class ConfigTest : public ::testing::Test {
protected:
    std::string options_path() const
    {
        std::string path;
        EXPECT_TRUE(get_options_path(path));
        return path;
    }
    std::string written_options()
    {
        config_write_options();
        return read_file(options_path());
    }

    script_env env_;
};

TEST_F(ConfigTest, DefaultsAreWrittenInTableOrderWithTheirComments)
{
    config_set_data_dir("/usr/share/glissora");
    std::string expected = read_file(GLISSORA_SOURCE_DIR "/tests/config/default_options.txt");
    expected.replace(expected.find("@DATA_DIR@"), 10, "/usr/share/glissora");
    EXPECT_EQ(written_options(), expected);
    EXPECT_EQ(options_path(), env_.home() + "/.local/share/Glissora/options.txt");
}

TEST_F(ConfigTest, UnconvertibleValuesReadAsTheDefault)
{
    env_.eval("set x_resolution abc; set fullscreen maybe; set fov 75; set ui_snow FALSE; set track_marks 7");
    config_read_options();
    EXPECT_EQ(config_get_x_resolution(), 640);
    EXPECT_TRUE(config_get_fullscreen());
    EXPECT_EQ(config_get_fov(), 75);
    EXPECT_FALSE(config_get_ui_snow());
    EXPECT_TRUE(config_get_track_marks());

    const std::string options = written_options();
    EXPECT_NE(options.find("\nset x_resolution 640\n"), std::string::npos);
    EXPECT_NE(options.find("\nset fov 75\n"), std::string::npos);
}

struct command_case {
    const char* script;
    int status;
    const char* result;
};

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
    EXPECT_EQ(config_get_fov(), 45);
    EXPECT_NE(written_options().find("\nset fullscreen true\n"), std::string::npos);
}

TEST_F(ConfigTest, TextValuesSurviveAWriteAndARead)
{
    const std::string awkward = "C:\\games\\[glissora] $HOME \"data\" {x} ;y\\";
    config_set_data_dir(awkward);
    config_set_debug("sound -ode");
    config_write_options();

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
    ASSERT_EQ(Tcl_SetSystemEncoding(env_.interp(), "iso8859-1"), TCL_OK);
    const std::string path = "/home/jos\xc3\xa9/gl\xc3\xaessora \xe2\x9d\x84";
    config_set_data_dir(path);
    config_write_options();
    env_.eval("set data_dir elsewhere");
    config_read_options();
    Tcl_SetSystemEncoding(env_.interp(), saved_encoding.c_str());
    EXPECT_EQ(config_get_data_dir(), path);
}

TEST_F(ConfigTest, BrokenOptionsFileIsFatal)
{
    fs::create_directories(fs::path(options_path()).parent_path());
    write_file(options_path(), "set fov [\n");
    EXPECT_EXIT(config_read_options(), ::testing::ExitedWithCode(1),
                "\\*\\*\\* glissora error: error evalating .*options.txt: missing close-bracket");
}

// A pipe where the options file should be would block the game's start;
// it is passed over with a warning, the legacy file is not taken for a
// first run's, and the pipe is not replaced when the options are written.
TEST_F(ConfigTest, AnOptionsFileThatIsAPipeIsSkippedAndKept)
{
    fs::create_directories(fs::path(options_path()).parent_path());
    ASSERT_EQ(mkfifo(options_path().c_str(), 0600), 0);
    const std::string cwd = fs::current_path();
    temp_dir work;
    fs::current_path(work.path());
    write_file("glissora.cfg", "set fov 33\n");

    CaptureStderr();
    config_read_options();
    config_write_options();
    const std::string warnings = GetCapturedStderr();
    fs::current_path(cwd);

    EXPECT_EQ(warnings, "%%% glissora warning: skipping " + options_path() + ": not a regular file\n"
                        "%%% glissora warning: couldn't write " + options_path() + ": not a regular file\n");
    EXPECT_EQ(config_get_fov(), 60);
    EXPECT_TRUE(file_exists(work.file("glissora.cfg")));
    EXPECT_TRUE(fs::is_fifo(options_path()));
}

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
    fs::current_path(saved);
}

// Runs a block with another working directory, where the legacy file is
// looked for.
class in_directory {
public:
    explicit in_directory(const std::string& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~in_directory() { fs::current_path(saved_); }
    in_directory(const in_directory&) = delete;
    in_directory& operator=(const in_directory&) = delete;

private:
    fs::path saved_;
};

TEST_F(ConfigTest, WrittenFileReadsBackValueForValue)
{
    const options_reading defaults =
        read_options_text(read_file(GLISSORA_SOURCE_DIR "/tests/config/default_options.txt"), "options.txt");
    EXPECT_EQ(defaults.settings.size(), 63u);
    EXPECT_TRUE(defaults.warnings.empty());
    EXPECT_FALSE(defaults.syntax_error);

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

    for (const option_setting& s : reading.settings) Tcl_UnsetVar(env_.interp(), s.name.c_str(), TCL_GLOBAL_ONLY);
    config_read_options();
    EXPECT_EQ(config_get_data_dir(), awkward[0].second);
    EXPECT_EQ(config_get_debug(), awkward[1].second);
    EXPECT_EQ(config_get_quit_key(), awkward[2].second);
    EXPECT_EQ(config_get_pause_key(), awkward[3].second);
    EXPECT_EQ(config_get_jump_key(), awkward[4].second);
    EXPECT_FALSE(config_get_fullscreen());
    EXPECT_EQ(config_get_fov(), -7);
    EXPECT_EQ(written_options(), first);
}

TEST_F(ConfigTest, CommandsInTheOptionsFileAreNotRun)
{
    temp_dir work;
    const std::string victim = work.file("victim");
    write_file(victim, "keep me");
    const std::string path = options_path();
    const std::string at = "%%% glissora warning: " + path + ":";
    const std::string only_sets = "': the options file only sets parameters\n";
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
        {"set my_colour red", ""},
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
    const in_directory inside(cwd.path());
    write_file("glissora.cfg", "set fov 33\nexec touch mark\n");
    CaptureStderr();
    config_read_options();
    EXPECT_EQ(GetCapturedStderr(),
              "%%% glissora warning: glissora.cfg:2: ignoring `exec touch mark': the options file only sets "
              "parameters\n");
    EXPECT_EQ(config_get_fov(), 33);
    EXPECT_FALSE(file_exists(cwd.file("mark")));
    EXPECT_FALSE(file_exists(cwd.file("glissora.cfg")));
    EXPECT_NE(read_file(options_path()).find("\nset fov 33\n"), std::string::npos);
}

TEST_F(ConfigTest, BrokenLegacyFileIsFatal)
{
    temp_dir cwd;
    const in_directory inside(cwd.path());
    write_file("glissora.cfg", "set fov 33\nset debug {sound\n");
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

    const std::pair<const char*, void (*)(const std::string&)> plantings[] = {
        {"another user's file",
         [](const std::string& other) {
             if (geteuid() == 0) {
                 fs::copy_file(other, "glissora.cfg");
                 ASSERT_EQ(chown("glissora.cfg", 65534, 65534), 0);
             } else {
                 fs::create_symlink(other, "glissora.cfg");
             }
         }},
        {"a link to another user's file", [](const std::string& other) { fs::create_symlink(other, "glissora.cfg"); }},
        {"a folder", [](const std::string&) { fs::create_directory("glissora.cfg"); }},
        {"a FIFO", [](const std::string&) { ASSERT_EQ(mkfifo("glissora.cfg", 0600), 0); }},
    };
    for (const auto& [what, plant] : plantings) {
        const in_directory inside(cwd.path());
        plant(others_file);
        CaptureStderr();
        config_read_options();
        EXPECT_EQ(GetCapturedStderr(),
                  "%%% glissora warning: not reading glissora.cfg: it is not a regular file owned by you\n")
            << what;
        EXPECT_EQ(config_get_fov(), 60) << what;
        EXPECT_TRUE(fs::exists(fs::symlink_status("glissora.cfg"))) << what;
        EXPECT_FALSE(file_exists(options_path())) << what;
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
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CaptureStderr();
    config_write_options();
    const std::string warnings = GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &old_limit);

    EXPECT_EQ(read_file(options_path()), before);
    EXPECT_EQ(warnings.rfind("%%% glissora warning: couldn't write " + options_path() + ": File too large\n", 0), 0u)
        << warnings;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(options_path()).parent_path())) {
        (void)entry;
        files++;
    }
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
    fs::permissions(options_path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    // Root may write anything, so the write runs as an ordinary user, which
    // needs the way to the file opened up.
    for (fs::path p = dir; p != fs::path(env_.home()).parent_path(); p = p.parent_path()) {
        fs::permissions(p, fs::perms::all);
    }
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
    written_options();
    fs::permissions(options_path(), fs::perms::owner_read | fs::perms::owner_write);
    config_set_fov(70);
    EXPECT_NE(written_options().find("\nset fov 70\n"), std::string::npos);
    EXPECT_EQ(fs::status(options_path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ConfigTest, SymbolicLinkToTheOptionsFileIsKept)
{
    temp_dir dotfiles;
    const std::string target = dotfiles.file("glissora-options.txt");
    write_file(target, "set fov 40\n");
    fs::create_directories(fs::path(options_path()).parent_path());
    fs::create_symlink(target, options_path());

    config_read_options();
    EXPECT_EQ(config_get_fov(), 40);
    config_set_fov(65);
    config_write_options();

    EXPECT_TRUE(fs::is_symlink(options_path()));
    EXPECT_NE(read_file(target).find("\nset fov 65\n"), std::string::npos);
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
    EXPECT_EQ(config_get_data_dir(), "data");
}

}  // namespace

namespace {

TEST(InstalledDataDir, IsShareGlissoraBesideTheExecutablesFolder)
{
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
    fs::current_path(work.path());
    const std::string missing = work.file("gone");
    config_set_data_dir(missing);
    config_resolve_data_dir();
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
    config_resolve_data_dir();
    EXPECT_EQ(missing_data_dir_message(work.path()).find("looked for"), std::string::npos);
}

}  // namespace
