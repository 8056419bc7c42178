// The real executable, started as a player would start it.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "config/config.h"
#include "e2e_support.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// find_window compares the whole title, so this has to equal the game's exactly, version included.
// The banner and the options file header in the tests below repeat the same version.
constexpr const char* window_title = "Glissora 0.61-sdl2";

// Counts matches that do not overlap. With "\nset " a setting counts only when a line break comes
// before it, so one on the very first line would be missed; the options file begins with a comment
// line.
int count_matches(const std::string& text, const std::regex& pattern)
{
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                                          std::sregex_iterator()));
}

// A copy of the executable in its own directory, with or without a data
// folder beside it, so a test can break the data without touching the build.
struct installed_game {
    // Has to stay ahead of `exe`, whose initializer uses it: members are initialized in the order
    // they are declared.
    temp_dir dir;
    std::string exe = dir.file("glissora");

    explicit installed_game(bool with_data)
    {
        // The game looks for data beside its executable, so a copy in an otherwise empty folder
        // decides by `with_data` alone whether it finds some there.
        fs::copy_file(GLISSORA_EXE, exe);
        if (with_data) fs::copy(GLISSORA_DATA, dir.file("data"), fs::copy_options::recursive);
    }
};

}  // namespace

TEST(GameE2E, FreshStartOpensWindowAndClosesCleanly)
{
    // Declared before the game and so destroyed after it: the process is gone before its home is.
    temp_dir home;
    game_process game(GLISSORA_EXE, home.path(), home.path());
    if (!game.wait_for_window(window_title, 30)) {
        // wait(0) stops the game at once and returns what it wrote to its error stream, which is
        // the best hint at why no window came.
        FAIL() << "no window titled " << window_title << "\n" << game.wait(0).stderr_text;
    }
    game.request_close();
    const game_run run = game.wait(30);

    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    // rfind with position 0 can match only at the start of the text, so this checks that the
    // banner comes first without searching the rest.
    EXPECT_EQ(run.stderr_text.rfind("Glissora 0.61-sdl2 -- ", 0), 0u) << run.stderr_text;
    EXPECT_EQ(run.stderr_text.find("glissora warning"), std::string::npos) << run.stderr_text;

    // The exit handler ran: the options file exists, complete.
    const std::string options = read_file(options_path_in(home.path()));
    EXPECT_EQ(options.rfind("# Glissora 0.61-sdl2 configuration file\n#\n", 0), 0u);
    // The number of settings the game writes. It changes whenever a setting is added or removed,
    // here and in the test of the broken options file.
    EXPECT_EQ(count_matches(options, std::regex("\nset ")), 63);
    // There was no options file before this run, so these are the built-in defaults.
    EXPECT_NE(options.find("\nset fullscreen true\n"), std::string::npos);
    EXPECT_NE(options.find("\nset x_resolution 640\n"), std::string::npos);
    EXPECT_NE(options.find("\nset y_resolution 480\n"), std::string::npos);
    EXPECT_NE(options.find("\nset quit_key \"q escape\"\n"), std::string::npos);
}

TEST(GameE2E, BrokenInitScriptStopsWithItsPathAndCode1)
{
    installed_game game_dir(true);
    // Replaces the script in the copied data only. The open brace is never closed, which Tcl
    // reports as soon as it evaluates the file.
    write_file(game_dir.dir.file("data/glissora_init.tcl"), "set broken {\n");
    temp_dir home;
    game_process game(game_dir.exe, home.path(), home.path());
    // The game has to stop by itself: if it were still running after 30 seconds it would be
    // killed, and exit_code would be -1 instead of 1.
    const game_run run = game.wait(30);

    EXPECT_EQ(run.exit_code, 1);
    // Must equal the game's message letter for letter, "evalating" included. The path shows that
    // the data beside the copied executable was used.
    const std::string expected = "*** glissora error: error evalating " + game_dir.dir.file("data") +
                                 "/glissora_init.tcl: missing close-brace";
    EXPECT_NE(run.stderr_text.find(expected), std::string::npos) << run.stderr_text;
    EXPECT_TRUE(file_exists(options_path_in(home.path()))) << "exit handler did not run";
}

// A broken options file costs the player nothing but the settings: the game
// starts with the defaults, the file is kept aside and its error named.
TEST(GameE2E, ABrokenOptionsFileStartsTheGameWithTheDefaults)
{
    temp_dir home;
    const std::string path = options_path_in(home.path());
    // No game has run in this home yet, so the folder has to be made before the file can be
    // written.
    fs::create_directories(fs::path(path).parent_path());
    const std::string broken = "set fov 55\n# the data\nset data_dir \"/usr/share/glissora\nset fullscreen false\n";
    write_file(path, broken);
    game_process game(GLISSORA_EXE, home.path(), home.path());
    if (!game.wait_for_window(window_title, 30)) {
        FAIL() << "no window titled " << window_title << "\n" << game.wait(0).stderr_text;
    }
    game.request_close();
    const game_run run = game.wait(30);

    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("%%% glissora warning: " + path + ":3: missing \"; the file is kept as " + path +
                                   ".broken and the game starts with the default settings\n"),
              std::string::npos)
        << run.stderr_text;
    // The player's text is kept byte for byte, so that it can be mended by hand.
    EXPECT_EQ(read_file(path + ".broken"), broken);
    const std::string options = read_file(path);
    EXPECT_NE(options.find("\nset fov 60\n"), std::string::npos) << options;
    EXPECT_EQ(count_matches(options, std::regex("\nset ")), 63);
}

// On a display of 1280x720, a window asked for at 1600x1200 opens at the
// largest size of its shape that fits, and that is the size kept; full
// screen takes the display whatever the size, which stays the player's.
TEST(GameE2E, AWindowLargerThanTheDisplayOpensFittedToIt)
{
    // The expected sizes depend on the display, so the test brings its own instead of using the
    // one it runs on. It is declared outside the loop and outlives each game shown on it.
    private_display screen(1280, 720);
    ASSERT_TRUE(screen.ok()) << "Xvfb could not be started";
    // 1600x1200 has the shape 4:3. At the full width of 1280 it would need 1280 * 1200 / 1600 =
    // 960 rows, more than the 720 there are, so the height decides: 720 * 1600 / 1200 = 960
    // columns, giving 960x720. Full screen shows 1280x720 but keeps 1600x1200 in the file and has
    // nothing to warn about.
    const struct {
        bool fullscreen;
        int window_width, window_height;   // as the X server shows it
        int kept_width, kept_height;       // in the options file afterwards
        bool warned;
    } cases[] = {
        {false, 960, 720, 960, 720, true},
        {true, 1280, 720, 1600, 1200, false},
    };
    for (const auto& c : cases) {
        // A new home for each case, so the size saved by one game is not read by the next.
        temp_dir home;
        fs::create_directories(home.file(".local/share/Glissora"));
        write_file(options_path_in(home.path()), std::string("set fullscreen ") + (c.fullscreen ? "true" : "false") +
                                                     "\nset x_resolution 1600\nset y_resolution 1200\n");
        game_process game(GLISSORA_EXE, home.path(), home.path(), screen.name());
        if (!game.wait_for_window(window_title, 30)) {
            // Unlike FAIL, this does not leave the test, so the other case still runs.
            ADD_FAILURE() << "no window titled " << window_title << "\n" << game.wait(0).stderr_text;
            continue;
        }
        // The picture has to be taken while the window exists, that is before request_close, and
        // from the same server, since window ids mean nothing on another.
        const window_picture picture = grab_window(screen.name(), game.window());
        game.request_close();
        const game_run run = game.wait(30);

        EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
        EXPECT_EQ(picture.width, c.window_width) << c.fullscreen;
        EXPECT_EQ(picture.height, c.window_height) << c.fullscreen;
        const std::string warning = "%%% glissora warning: The window of 1600x1200 is larger than the display's "
                                    "usable 1280x720; it opens at 960x720\n";
        // Compares two truth values, so the case fails both when the warning is missing and when
        // it appears without cause.
        EXPECT_EQ(run.stderr_text.find(warning) != std::string::npos, c.warned) << run.stderr_text;
        const std::string options = read_file(options_path_in(home.path()));
        EXPECT_NE(options.find("\nset x_resolution " + std::to_string(c.kept_width) + "\n"), std::string::npos)
            << options;
        EXPECT_NE(options.find("\nset y_resolution " + std::to_string(c.kept_height) + "\n"), std::string::npos)
            << options;
    }
}

TEST(GameE2E, MissingDataDirectoryStopsAndStillSavesOptions)
{
    installed_game game_dir(false);
    temp_dir home;
    fs::create_directories(home.file(".local/share/Glissora"));
    // The folder does not exist, so this last place to look fails as well. The fov differs from
    // the default 60 and serves as a mark that the file was read before the game stopped.
    write_file(options_path_in(home.path()), "set data_dir /nonexistent/glissora-data\nset fov 55\n");
    game_process game(game_dir.exe, home.path(), home.path());
    const game_run run = game.wait(30);

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.stderr_text.find("*** glissora error: Can't find the glissora data directory.  Please check the\n"),
              std::string::npos)
        << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("Couldn't chdir to data ("), std::string::npos) << run.stderr_text;
    // Every place looked at is named, so the player knows where to put it.
    for (const std::string& place : {game_dir.dir.file("data") + " (beside the game)",
                                     installed_data_dir(game_dir.dir.path()) + " (where the game is installed)",
                                     std::string("/nonexistent/glissora-data (data_dir of the options file)")})
        EXPECT_NE(run.stderr_text.find("\n  " + place + "\n"), std::string::npos) << place << "\n" << run.stderr_text;

    const std::string options = read_file(options_path_in(home.path()));
    // The folder that could not be used is replaced by "data", while the player's other setting
    // comes through unchanged.
    EXPECT_NE(options.find("\nset data_dir \"data\"\n"), std::string::npos) << options;
    EXPECT_NE(options.find("\nset fov 55\n"), std::string::npos);
}

TEST(GameE2E, InstalledGameFindsItsDataUnderShare)
{
    // bin/glissora and share/glissora as `cmake --install` lays them out.
    temp_dir prefix;
    fs::create_directories(prefix.file("bin"));
    fs::copy_file(GLISSORA_EXE, prefix.file("bin/glissora"));
    fs::create_directories(prefix.file("share"));
    fs::copy(GLISSORA_DATA, prefix.file("share/glissora"), fs::copy_options::recursive);
    temp_dir home;
    // Neither bin nor the working directory holds a data folder and there is no options file, so
    // the game can start only by finding share/glissora from the place of its executable.
    game_process game(prefix.file("bin/glissora"), home.path(), home.path());
    if (!game.wait_for_window(window_title, 30)) {
        FAIL() << "no window titled " << window_title << "\n" << game.wait(0).stderr_text;
    }
    game.request_close();
    const game_run run = game.wait(30);

    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_EQ(run.stderr_text.find("glissora warning"), std::string::npos) << run.stderr_text;
    const std::string options = read_file(options_path_in(home.path()));
    // The game saves the folder it really used, which makes the options file the proof of where
    // the data was found.
    EXPECT_NE(options.find("\nset data_dir \"" + prefix.file("share/glissora") + "\"\n"), std::string::npos) << options;
}

TEST(GameE2E, CommandLineAnswersWithoutStartingTheGame)
{
    struct command_case {
        std::vector<std::string> args;
        int exit_code;
        std::string out_start;   // what standard output begins with; empty: nothing on it
        std::string err_start;   // what the error stream begins with; empty: nothing on it
    };
    // Only the first line of the help. For a wrong argument it follows the message on the error
    // stream; for --help it opens standard output.
    const std::string usage = "Usage: glissora [--help | --version]\n";
    // Code 2 marks a wrong command line, apart from the 1 of a game that fails to start. A valid
    // option does not excuse what follows it: in `--help extra` the second word is named and no
    // help is printed. There is no short form, so -h is refused like any other word.
    const std::vector<command_case> cases = {
        {{"--version"}, 0, "Glissora 0.61-sdl2\n", ""},
        {{"--help"}, 0, usage, ""},
        {{"--fullscreen"}, 2, "", "glissora: unexpected argument `--fullscreen'\n" + usage},
        {{"course.tcl"}, 2, "", "glissora: unexpected argument `course.tcl'\n" + usage},
        {{"--help", "extra"}, 2, "", "glissora: unexpected argument `extra'\n" + usage},
        {{"-h"}, 2, "", "glissora: unexpected argument `-h'\n" + usage},
    };
    for (const command_case& c : cases) {
        // Labels the failures with the arguments, for example "--help extra"; first and last are
        // enough because no case has more than two.
        const std::string name = c.args.front() + (c.args.size() > 1 ? " " + c.args.back() : "");
        temp_dir home;
        // Without a display: a game that started would stop with code 1.
        game_process game(GLISSORA_EXE, home.path(), home.path(), no_display, {}, c.args);
        const game_run run = game.wait(30);
        EXPECT_EQ(run.exit_code, c.exit_code) << name << "\n" << run.stderr_text;
        // An empty start needs its own check: rfind of an empty string at 0 gives 0 for any text,
        // so the check below would pass whatever was printed.
        if (c.out_start.empty()) {
            EXPECT_EQ(run.stdout_text, "") << name;
        } else {
            EXPECT_EQ(run.stdout_text.rfind(c.out_start, 0), 0u) << name << "\n" << run.stdout_text;
        }
        if (c.err_start.empty()) {
            EXPECT_EQ(run.stderr_text, "") << name;
        } else {
            EXPECT_EQ(run.stderr_text.rfind(c.err_start, 0), 0u) << name << "\n" << run.stderr_text;
        }
        // Nothing of the game ran: no banner, no per-user folder.
        EXPECT_FALSE(fs::exists(home.file(".local/share/Glissora"))) << name;
        if (c.args == std::vector<std::string>{"--version"}) {
            EXPECT_EQ(run.stdout_text, c.out_start);   // the line alone
        }
        if (c.args == std::vector<std::string>{"--help"}) {
            // Where the player's files are, and where to read on.
            EXPECT_NE(run.stdout_text.find(home.file(".local/share/Glissora") + "\n"), std::string::npos)
                << run.stdout_text;
            // These paths lie under the test's home, so the help has to work them out from the
            // environment and cannot print a fixed text.
            EXPECT_NE(run.stdout_text.find(home.file(".local/share/Glissora/options.txt") + "\n"), std::string::npos)
                << run.stdout_text;
            EXPECT_NE(run.stdout_text.find("README"), std::string::npos) << run.stdout_text;
        }
    }
}

TEST(GameE2E, WithoutADisplayTheGameSaysSoAndStopsWithCode1)
{
    temp_dir home;
    game_process game(GLISSORA_EXE, home.path(), home.path(), no_display);
    const game_run run = game.wait(30);

    EXPECT_EQ(run.exit_code, 1) << run.stderr_text;
    // The leading line break requires the message to start a line of its own, after other output
    // such as the banner.
    const std::string expected = "\n*** glissora error: can't open a window: no display (is DISPLAY set?) -- ";
    const std::size_t at = run.stderr_text.find(expected);
    // Has to stop the test here, because the position is used for the next search.
    ASSERT_NE(at, std::string::npos) << run.stderr_text;
    // SDL's reason follows on the same line.
    const std::size_t end = run.stderr_text.find('\n', at + expected.size());
    // If nothing followed the "-- ", the line break would stand exactly at at + expected.size()
    // and the two would be equal.
    EXPECT_GT(end, at + expected.size()) << run.stderr_text;
}

TEST(GameE2E, AnOptionsDataDirWithoutTheDataGivesWayToTheGamesOwn)
{
    // Each layout with its own data, and an options file naming a folder
    // that exists but holds no data (an older game's, emptied).
    struct layout_case {
        const char* name;
        bool installed;   // bin/glissora and share/glissora, else data beside the game
    };
    // Both layouts run through the same steps; only the two paths differ, and `data` is also the
    // folder the game is expected to name and save.
    for (const layout_case& c : {layout_case{"beside", false}, layout_case{"installed", true}}) {
        temp_dir prefix;
        std::string exe, data;
        if (c.installed) {
            fs::create_directories(prefix.file("bin"));
            fs::create_directories(prefix.file("share"));
            exe = prefix.file("bin/glissora");
            data = prefix.file("share/glissora");
        } else {
            exe = prefix.file("glissora");
            data = prefix.file("data");
        }
        fs::copy_file(GLISSORA_EXE, exe);
        fs::copy(GLISSORA_DATA, data, fs::copy_options::recursive);
        // `empty` does exist, unlike the folder in the test of the missing data directory, so the
        // game has to look inside it to find that it is of no use.
        temp_dir home, empty;
        fs::create_directories(home.file(".local/share/Glissora"));
        write_file(options_path_in(home.path()), "set data_dir \"" + empty.path() + "\"\n");
        game_process game(exe, home.path(), home.path());
        if (!game.wait_for_window(window_title, 30)) {
            ADD_FAILURE() << c.name << ": no window\n" << game.wait(0).stderr_text;
            continue;
        }
        game.request_close();
        const game_run run = game.wait(30);

        EXPECT_EQ(run.exit_code, 0) << c.name << "\n" << run.stderr_text;
        // Names the folder passed over and the one used instead, so the player can see both. No
        // line break ends the text, so the check leaves open what follows the path.
        const std::string warning = "%%% glissora warning: data_dir " + empty.path() +
                                    " of the options file holds no game data (no glissora_init.tcl); using " + data;
        EXPECT_NE(run.stderr_text.find(warning), std::string::npos) << c.name << "\n" << run.stderr_text;
        const std::string options = read_file(options_path_in(home.path()));
        // The saved setting now points to the data in use, so the next start no longer reads the
        // name of the empty folder.
        EXPECT_NE(options.find("\nset data_dir \"" + data + "\"\n"), std::string::npos) << c.name << "\n" << options;
    }
}

TEST(GameE2E, TheGamesOwnDataComesBeforeTheOptionsDataDirWhichServesWhenItHasNone)
{
    // Another copy of the data, as a build tree keeps it.
    temp_dir other;
    // A complete copy, so the data_dir of the options file would work in both cases. Which data is
    // used then depends on the order of the places alone.
    fs::copy(GLISSORA_DATA, other.file("data"), fs::copy_options::recursive);
    struct source_case {
        const char* name;
        bool installed_data;   // the installed game has share/glissora
        // The installed path lies in a temp_dir made inside the loop and is not known yet when the
        // cases are listed; the empty string stands for it.
        std::string expected;  // "": the installed data
    };
    // With share/glissora present the game must use that and ignore the options file's folder;
    // without it the same setting has to serve.
    for (const source_case& c : {source_case{"installed", true, ""}, source_case{"none installed", false, other.file("data")}}) {
        temp_dir prefix;
        fs::create_directories(prefix.file("bin"));
        fs::copy_file(GLISSORA_EXE, prefix.file("bin/glissora"));
        if (c.installed_data) {
            fs::create_directories(prefix.file("share"));
            fs::copy(GLISSORA_DATA, prefix.file("share/glissora"), fs::copy_options::recursive);
        }
        const std::string expected = c.expected.empty() ? prefix.file("share/glissora") : c.expected;
        temp_dir home;
        fs::create_directories(home.file(".local/share/Glissora"));
        write_file(options_path_in(home.path()), "set data_dir \"" + other.file("data") + "\"\n");
        game_process game(prefix.file("bin/glissora"), home.path(), home.path());
        if (!game.wait_for_window(window_title, 30)) {
            ADD_FAILURE() << c.name << ": no window\n" << game.wait(0).stderr_text;
            continue;
        }
        game.request_close();
        const game_run run = game.wait(30);

        EXPECT_EQ(run.exit_code, 0) << c.name << "\n" << run.stderr_text;
        // Passing over a usable data_dir is not worth a warning, in contrast to one that holds no
        // data.
        EXPECT_EQ(run.stderr_text.find("glissora warning"), std::string::npos) << c.name << "\n" << run.stderr_text;
        const std::string options = read_file(options_path_in(home.path()));
        // In the first case the saved data_dir changes from the other copy to the installed one;
        // in the second it stays as it was written.
        EXPECT_NE(options.find("\nset data_dir \"" + expected + "\"\n"), std::string::npos) << c.name << "\n" << options;
    }
}

TEST(GameE2E, TheMissingDataMessageNamesEachPlaceOnceAndThePackage)
{
    installed_game game_dir(false);
    // One spelling of data_dir and the lines it should add to the list of places.
    struct place_case {
        std::string data_dir;   // of the options file
        std::string place;      // the line that names it, with every reason
    };
    const std::string installed = installed_data_dir(game_dir.dir.path());
    // "data" is what a game that found nothing writes back.
    const std::vector<place_case> cases = {
        {"data", "  data (data_dir of the options file; in the working directory)\n"},
        {"./data/", "  ./data/ (data_dir of the options file; in the working directory)\n"},
        {installed, "  " + installed + " (where the game is installed; data_dir of the options file)\n"
                    "  data (in the working directory)\n"},
    };
    for (const place_case& c : cases) {
        temp_dir home;
        fs::create_directories(home.file(".local/share/Glissora"));
        write_file(options_path_in(home.path()), "set data_dir \"" + c.data_dir + "\"\n");
        // The working directory is the new home, which has no data folder, so the relative names
        // lead nowhere and the game has to stop.
        game_process game(game_dir.exe, home.path(), home.path());
        const game_run run = game.wait(30);

        EXPECT_EQ(run.exit_code, 1) << c.data_dir;
        // Start of the block that is compared. The assertion guards the substr below, which would
        // throw if given npos as its start.
        const std::size_t list = run.stderr_text.find("The data was looked for in:\n");
        ASSERT_NE(list, std::string::npos) << c.data_dir << "\n" << run.stderr_text;
        // Cuts out everything from the heading up to the "Couldn't chdir" line. Comparing the
        // whole block, rather than searching it, also catches a place listed twice, an extra one
        // or a wrong order.
        const std::string places = run.stderr_text.substr(list, run.stderr_text.find("Couldn't chdir", list) - list);
        // The order is beside the game, installed, then the rest. When data_dir is the installed
        // folder, c.place already begins with that line, so it is not added a second time.
        EXPECT_EQ(places, "The data was looked for in:\n  " + game_dir.dir.file("data") + " (beside the game)\n" +
                              (c.data_dir == installed ? c.place
                                                       : "  " + installed + " (where the game is installed)\n" + c.place))
            << c.data_dir;
        EXPECT_NE(run.stderr_text.find("the glissora package"), std::string::npos) << run.stderr_text;
        // The message has to speak of one package only, so the name of a separate data package
        // must not turn up anywhere in the output.
        EXPECT_EQ(run.stderr_text.find("glissora-data"), std::string::npos) << run.stderr_text;
    }
}

namespace {

// A file's bytes and when it was last changed, to tell that nobody wrote it.
struct file_state {
    std::string bytes;
    // Kept besides the bytes because a file written again with the same content would otherwise
    // look untouched.
    std::int64_t mtime_ns = 0;
    bool operator==(const file_state&) const = default;
};

file_state state_of(const std::string& path)
{
    // Zeroed first, so a file that cannot be examined gets the time 0 and not a random one.
    struct stat info{};
    stat(path.c_str(), &info);
    // The seconds are widened to 64 bits before the multiplication: 2 s and 5 ns become
    // 2000000005.
    return {read_file(path), std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}

// A directory iterator promises no order, so the names are sorted to make two lists comparable
// with ==.
std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(GameE2E, ASecondGameForTheSamePlayerSaysSoAndLeavesTheFirstsFilesAlone)
{
    temp_dir home;
    const std::string user_dir = home.file(".local/share/Glissora");
    fs::create_directories(user_dir);
    // A value other than the default 60, so the end of the test can tell the player's setting from
    // a file written anew with the defaults.
    write_file(options_path_in(home.path()), "set fov 55\n");
    // Any bytes will do, since the test only checks that the file stays the same.
    write_file(user_dir + "/noname.sav", "fish");
    game_process first(GLISSORA_EXE, home.path(), home.path());
    if (!first.wait_for_window(window_title, 30)) {
        FAIL() << "no window titled " << window_title << "\n" << first.wait(0).stderr_text;
    }
    // Taken once the first game's window is up, so that what it creates while starting, such as
    // its lock file, already belongs to the state compared later.
    const file_state options = state_of(options_path_in(home.path()));
    const file_state saved = state_of(user_dir + "/noname.sav");
    const std::vector<std::string> names = names_in(user_dir);

    // Another home for its error stream; the same per-user folder. With no
    // display, the message window is left out and the exit still comes.
    temp_dir second_home;
    // The last argument is the first game's data folder, which makes both games the same player's.
    // With the first game's home as well, the constructor would empty the stderr.txt that game is
    // still writing to.
    game_process second(GLISSORA_EXE, second_home.path(), second_home.path(), no_display,
                        home.file(".local/share"));
    const game_run run = second.wait(30);
    // Code 2 sets this refusal apart from the 1 of a game that cannot open a window, which would
    // also be possible here without a display.
    EXPECT_EQ(run.exit_code, 2) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("*** glissora error: Glissora is already running for this player (lock held on " +
                                   user_dir + "/glissora.lock).\n"),
              std::string::npos)
        << run.stderr_text;
    EXPECT_EQ(state_of(options_path_in(home.path())), options) << "the options file is not written";
    EXPECT_EQ(state_of(user_dir + "/noname.sav"), saved) << "the saved games are not written";
    // Compares names only; it would show a new .broken or temporary file, or a lock file removed
    // from under the first game.
    EXPECT_EQ(names_in(user_dir), names) << "nothing is added or removed";

    // Has to be asked before request_close, since afterwards an end of the first game would prove
    // nothing.
    ASSERT_TRUE(first.running()) << "the first game plays on";
    first.request_close();
    const game_run first_run = first.wait(30);
    EXPECT_EQ(first_run.exit_code, 0) << first_run.stderr_text;
    // The first game still saves on exit and keeps the player's value.
    EXPECT_NE(read_file(options_path_in(home.path())).find("\nset fov 55\n"), std::string::npos);
}

TEST(GameE2E, AKilledGameBlocksNoLaterOneWhichSettlesItsUnfinishedWrites)
{
    temp_dir home;
    const std::string user_dir = home.file(".local/share/Glissora");
    {
        // The inner block ends this object without a call to wait, so pid_ is still set and the
        // destructor kills the game.
        game_process killed(GLISSORA_EXE, home.path(), home.path());
        if (!killed.wait_for_window(window_title, 30)) {
            FAIL() << "no window titled " << window_title << "\n" << killed.wait(0).stderr_text;
        }
    }   // killed with SIGKILL: no exit handler, the lock file stays
    // Secures what the test is about: the file is still there although its owner is dead, so the
    // next game must not take its mere presence for a running game.
    ASSERT_TRUE(file_exists(user_dir + "/glissora.lock"));
    // What a write cut short would leave: half an options file.
    write_file(user_dir + "/options.txt.Ab12Cd", "# Glissora 0.61-sdl2 configuration file\n#\nset data_dir \"");

    // Started only now, with both leftovers in place: the lock file of the killed game and the
    // half-written options file.
    game_process next(GLISSORA_EXE, home.path(), home.path());
    if (!next.wait_for_window(window_title, 30)) {
        FAIL() << "no window titled " << window_title << "\n" << next.wait(0).stderr_text;
    }
    next.request_close();
    const game_run run = next.wait(30);
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    // Removing the leftover is announced as a warning, so this test cannot demand an error stream
    // without warnings as the plain start does.
    EXPECT_NE(run.stderr_text.find("%%% glissora warning: Removed `" + user_dir +
                                   "/options.txt.Ab12Cd', left by an interrupted write\n"),
              std::string::npos)
        << run.stderr_text;
    // The leftover is gone under its own name, and the real options file exists after a normal
    // exit.
    EXPECT_FALSE(file_exists(user_dir + "/options.txt.Ab12Cd"));
    EXPECT_TRUE(file_exists(options_path_in(home.path())));
}
