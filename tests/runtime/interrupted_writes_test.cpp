// What a write cut short between its temporary file and the rename leaves
// behind is settled at the next start: a complete leftover newer than the
// file it was to replace finishes the write; any other is removed.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/config.h"
#include "race/ghost_format.h"
#include "race/race_data.h"
#include "race/save_format.h"
#include "runtime/interrupted_writes.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::string save_file(int records)
{
    std::string out(save_magic, sizeof save_magic);
    for (int k = 0; k < records; k++) {
        save_record r;
        r.type = save_race_results;
        r.event = "Event";
        r.cup = "Cup";
        r.race = "Race " + std::to_string(k);
        r.level = 1;
        r.time = 30 + k;
        append_save_record(out, r);
    }
    return out;
}

std::string ghost_file(double finish)
{
    ghost_run run{"first_tracks", race_night, false, 42, finish, {}};
    run.frames.push_back(ghost_frame{});
    run.frames.back().time = static_cast<float>(finish);
    return encode_ghost_file(run);
}

// The options file as the game writes it, every parameter at its default.
std::string options_file()
{
    script_env env;
    config_write_options();
    std::string path;
    EXPECT_TRUE(get_options_path(path));
    return read_file(path);
}

// Sets a file's modification time, in seconds from now.
void age(const std::string& path, int seconds)
{
    const auto when = fs::file_time_type::clock::now() + std::chrono::seconds(seconds);
    fs::last_write_time(path, when);
}

TEST(InterruptedWrites, CompleteNewerLeftoversFinishTheirWriteAndTheRestGo)
{
    const std::string options = options_file();
    ASSERT_TRUE(options_text_complete(options));
    temp_dir user;
    const std::string dir = user.path();
    fs::create_directories(dir + "/ghosts");

    struct fixture_file {
        const char* name;
        std::string contents;
        int age;                    // seconds, from now
        const char* after;          // what is there after settling; nullptr: gone
        const char* settled_target; // the leftover's target when it was settled; nullptr: left alone
        bool recovered;
    };
    const std::string old_options = "set fullscreen false\n";
    const std::vector<fixture_file> files = {
        // Complete and newer: renamed over the older file.
        {"options.txt", old_options, -60, nullptr, nullptr, false},
        {"options.txt.Ab12Cd", options, -10, nullptr, "options.txt", true},
        // Complete, nothing to replace: kept as the file.
        {"alice.sav.x1Y2z3", save_file(2), -10, nullptr, "alice.sav", true},
        // Cut short: a record's half.
        {"noname.sav", save_file(1), -60, "noname.sav", nullptr, false},
        {"noname.sav.Q9w8E7", save_file(2).substr(0, 600), -10, nullptr, "noname.sav", false},
        // Whole records but fewer than the file it replaces holds: the
        // write was cut at a record's end.
        {"bob.sav", save_file(3), -60, "bob.sav", nullptr, false},
        {"bob.sav.AAAAAA", save_file(1), -10, nullptr, "bob.sav", false},
        // Complete but older than the file: a later write got through.
        {"ghosts/first_tracks-night.ghost", ghost_file(20), -10, "ghosts/first_tracks-night.ghost", nullptr, false},
        {"ghosts/first_tracks-night.ghost.b3B3b3", ghost_file(25), -60, nullptr, "ghosts/first_tracks-night.ghost",
         false},
        // An options file cut in the middle of its lines.
        {"options.txt.zzzzzz", options.substr(0, options.size() / 2), -5, nullptr, "options.txt", false},
        // Not leftovers: the damaged copies kept aside, other names.
        {"carol.sav.broken", "damaged", -10, "carol.sav.broken", nullptr, false},
        {"notes.txt.abcdef", "mine", -10, "notes.txt.abcdef", nullptr, false},
        {"noname.sav.abc", "short suffix", -10, "noname.sav.abc", nullptr, false},
        {"first_tracks-night.ghost.abcdef", ghost_file(5), -10, "first_tracks-night.ghost.abcdef", nullptr, false},
    };
    for (const fixture_file& f : files) {
        write_file(dir + "/" + f.name, f.contents);
        age(dir + "/" + f.name, f.age);
    }

    CaptureStderr();
    const std::vector<settled_write> settled = settle_interrupted_writes(dir);
    const std::string warnings = GetCapturedStderr();

    for (const fixture_file& f : files) {
        SCOPED_TRACE(f.name);
        if (f.after != nullptr) {
            EXPECT_EQ(read_file(dir + "/" + f.after), f.contents);
        }
        const std::string path = dir + "/" + f.name;
        const auto it = std::find_if(settled.begin(), settled.end(),
                                     [&](const settled_write& s) { return s.leftover == path; });
        if (f.settled_target == nullptr) {
            EXPECT_EQ(it, settled.end()) << "left alone";
            continue;
        }
        ASSERT_NE(it, settled.end());
        EXPECT_EQ(it->target, dir + "/" + f.settled_target);
        EXPECT_EQ(it->recovered, f.recovered);
        EXPECT_FALSE(file_exists(path)) << "no leftover stays";
        if (f.recovered) {
            EXPECT_EQ(read_file(it->target), f.contents);
            EXPECT_NE(warnings.find("Recovered `" + it->target + "' from `" + path +
                                    "', which an interrupted write left complete"),
                      std::string::npos)
                << warnings;
        } else {
            EXPECT_NE(warnings.find("Removed `" + path + "', left by an interrupted write"), std::string::npos)
                << warnings;
        }
    }
    EXPECT_EQ(settled.size(), 6u);
    EXPECT_EQ(read_file(dir + "/options.txt"), options);
    EXPECT_EQ(read_file(dir + "/alice.sav"), save_file(2));
}

TEST(InterruptedWrites, AnOptionsFileIsCompleteWithEverySetAndNothingElse)
{
    const std::string options = options_file();
    const std::size_t last_set = options.rfind("\nset ");
    struct text_case {
        const char* what;
        std::string text;
        bool complete;
    };
    for (const text_case& c : {
             text_case{"as written", options, true},
             text_case{"without its last newline", options.substr(0, options.size() - 1), false},
             text_case{"without its last parameter", options.substr(0, last_set + 1), false},
             text_case{"cut inside a quoted value", options.substr(0, options.find("\"q escape") + 3) + "\n", false},
             text_case{"with a command of another kind", options + "exec rm -rf /\n", false},
             text_case{"with an unknown parameter", options + "set no_such_parameter 1\n", false},
             text_case{"empty", "", false},
         }) {
        EXPECT_EQ(options_text_complete(c.text), c.complete) << c.what;
    }
}

}  // namespace
