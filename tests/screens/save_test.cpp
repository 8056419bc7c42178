// Saved games on disk: files built by hand from the record layout load and
// are written back byte for byte; damaged files keep what can be read and
// are kept aside before they are replaced; a failed write keeps the old file.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "foundation/player_notice.h"
#include "race/save.h"
#include "test_support.h"

namespace fs = std::filesystem;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// On failure the whole searched text is printed, since the plain comparison with npos would show
// only two positions.
#define EXPECT_CONTAINS(text, part) EXPECT_NE((text).find(part), std::string::npos) << (text)

namespace {

// ------------------------------------------------ records built by hand

std::string le32(std::int32_t v)
{
    // Low byte first whatever the host's byte order. Going through an unsigned value gives
    // negatives their two's complement bytes: -5 is 0xFFFFFFFB and comes out as FB FF FF FF.
    std::string out(4, '\0');
    for (int i = 0; i < 4; i++) out[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
    return out;
}

std::string le_double(double v)
{
    std::uint64_t bits;
    // Copying the bytes gives the exact bit pattern without converting the number or breaking the
    // aliasing rules; a pointer cast would do the latter.
    std::memcpy(&bits, &v, sizeof bits);
    std::string out(8, '\0');
    for (int i = 0; i < 8; i++) out[i] = static_cast<char>((bits >> (8 * i)) & 0xff);
    return out;
}

std::string name_field(const std::string& name)
{
    std::string field = name;
    // Pads a short name with zero bytes and cuts a longer one. A name of 40 bytes or more
    // therefore fills the field and leaves no terminator; 39 bytes is the longest that keeps one.
    field.resize(40, '\0');
    return field;
}

std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// Offsets 0 type, 4 zero, 8 event, 48 cup, 88 level, 92 zeros.
std::string cup_record(const std::string& event, const std::string& cup, int level)
{
    // The parts add up to 4 + 4 + 40 + 40 + 4 + 428 = 520 bytes. The tail must change with any
    // field added before it, or each later record in a file would start at the wrong byte.
    std::string r = le32(0) + zeros(4) + name_field(event) + name_field(cup) + le32(level) + zeros(428);
    EXPECT_EQ(r.size(), 520u);
    return r;
}

// Offsets 0 type, 4 zero, 8 event, 48 cup, 88 race, 128 level, 132 zero,
// 136 time, 144 herring, 148 score, 152 zeros.
std::string race_record(const std::string& event, const std::string& cup, const std::string& race, int level,
                        double time, int herring, int score)
{
    // Three names of 40 bytes after the first 8 put the level at 128. The zeros at 132 bring the
    // time to 136, and 4 + 4 + 120 + 4 + 4 + 8 + 4 + 4 + 368 makes 520, the same size as a cup
    // record.
    std::string r = le32(1) + zeros(4) + name_field(event) + name_field(cup) + name_field(race) + le32(level) +
                    zeros(4) + le_double(time) + le32(herring) + le32(score) + zeros(368);
    EXPECT_EQ(r.size(), 520u);
    return r;
}

// These four bytes open the file once, so record n, counted from 0, starts at 4 + 520 * n: bytes
// 4, 524, 1044. The offsets in the expected warnings come from this.
const std::string magic = "fish";

// Gives each test the user directory and an emptied set of saved games. Tests put files there,
// call load() to read them and write() to store them, and compare both the bytes on disk and the
// exact text of the warnings.
class SaveTest : public ::testing::Test {
protected:
    SaveTest()
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function it is in
        // and cannot be used in a constructor.
        EXPECT_TRUE(get_user_dir(dir_));
        fs::create_directories(dir_);
        init_saved_games();  // nothing of another test stays loaded
    }

    std::string path(const std::string& file) const { return dir_ + "/" + file; }

    // init_saved_games with its warnings.
    std::string load()
    {
        // Capturing must start before the call and be ended by fetching the text; two captures of
        // stderr cannot be active at once, so load() and write() must not be nested in another
        // one.
        CaptureStderr();
        init_saved_games();
        return GetCapturedStderr();
    }
    std::string write()
    {
        // An empty result means that writing gave no warning, which is how the tests check for a
        // quiet success.
        CaptureStderr();
        write_saved_games();
        return GetCapturedStderr();
    }

    // Declared first, so it is set up before the constructor body asks for the user directory and
    // is torn down last.
    script_env env_;
    std::string dir_;
};

void expect_results(const std::string& player, const std::string& event, const std::string& cup,
                    const std::string& race, int level, double time, int herring, int score)
{
    // Failures inside this helper all point at the same lines; the trace says which result was
    // being looked up.
    SCOPED_TRACE(player + "/" + event + "/" + cup + "/" + race + " level " + std::to_string(level));
    const auto saved = get_saved_race_results(player, event, cup, race, level);
    // Stops this helper before the empty optional is dereferenced. It returns only from here, so
    // the calling test goes on.
    ASSERT_TRUE(saved.has_value());
    // Exact equality is intended: a time is stored as its 64 bits, so even 1e-3 must come back
    // unchanged.
    EXPECT_EQ(saved->time, time);
    EXPECT_EQ(saved->herring, herring);
    EXPECT_EQ(saved->score, score);
}

std::string completed_cup(const std::string& player, const std::string& event, int level)
{
    std::string cup;
    // Turns a missing completion into a visible word, so one comparison covers both the presence
    // and the name of the cup.
    return get_saved_cup_completion(player, event, level, &cup) ? cup : "(none)";
}

// ------------------------------------------------------------ round trip

TEST_F(SaveTest, HandBuiltFileOfEveryRecordTypeAndLevelLoadsAndComesBackByteForByte)
{
    // Two events with completions at every level, and results at every
    // level (the largest a result may hold among them), in the order the
    // format writes them.
    const std::string alice = magic + cup_record("Herring Run", "Canine Cup", 0) +
                              cup_record("Herring Run", "Walrus Cup", 1) +
                              cup_record("Herring Run", "Walrus Cup", 2) + cup_record("Herring Run", "Orca Cup", 3) +
                              cup_record("Glacier Tour", "Ice Cup", 2) +
                              race_record("Herring Run", "Canine Cup", "Bunny Hill", 0, 41.25, 12, 3400) +
                              race_record("Herring Run", "Canine Cup", "Twisty Slope", 0, 83.5, 0, 0) +
                              race_record("Herring Run", "Walrus Cup", "Bumpy Ride", 1, 1e-3, 0, 0) +
                              race_record("__Practice_Event__", "__Practice_Cup__", "Frozen Lakes", 2, 99.99, 30,
                                          123456) +
                              race_record("Herring Run", "Orca Cup", std::string(39, 'x'), 3, 86400, 100000, 100000000);
    // A second player with one record, to show that the file name decides whose progress is read
    // and that two players do not mix.
    const std::string bob = magic + race_record("Glacier Tour", "Ice Cup", "Hippo Run", 1, 60, 5, 100);
    write_file(path("alice.sav"), alice);
    write_file(path("bob.sav"), bob);
    write_file(path("carol.SAV"), magic + cup_record("Herring Run", "Canine Cup", 0));  // not a saved game

    // Debug output is on only around the load. Left on, it could add lines to what write()
    // captures below, which has to be empty.
    set_debug_mode(DEBUG_SAVE, true);
    const std::string log = load();
    set_debug_mode(DEBUG_SAVE, false);

    EXPECT_EQ(completed_cup("alice", "Herring Run", 0), "Canine Cup");
    EXPECT_EQ(completed_cup("alice", "Herring Run", 1), "Walrus Cup");
    EXPECT_EQ(completed_cup("alice", "Herring Run", 2), "Walrus Cup");
    EXPECT_EQ(completed_cup("alice", "Herring Run", 3), "Orca Cup");
    EXPECT_EQ(completed_cup("alice", "Glacier Tour", 1), "(none)");
    EXPECT_EQ(completed_cup("alice", "Glacier Tour", 2), "Ice Cup");
    EXPECT_EQ(completed_cup("carol", "Herring Run", 0), "(none)");
    expect_results("alice", "Herring Run", "Canine Cup", "Bunny Hill", 0, 41.25, 12, 3400);
    expect_results("alice", "Herring Run", "Walrus Cup", "Bumpy Ride", 1, 1e-3, 0, 0);
    expect_results("alice", "__Practice_Event__", "__Practice_Cup__", "Frozen Lakes", 2, 99.99, 30, 123456);
    expect_results("alice", "Herring Run", "Orca Cup", std::string(39, 'x'), 3, 86400, 100000, 100000000);
    expect_results("bob", "Glacier Tour", "Ice Cup", "Hippo Run", 1, 60, 5, 100);
    // The same race is stored at level 0 only: a result counts for its own level and is not found
    // at another.
    EXPECT_FALSE(get_saved_race_results("alice", "Herring Run", "Canine Cup", "Bunny Hill", 1));
    EXPECT_FALSE(get_saved_race_results("bob", "Herring Run", "Canine Cup", "Bunny Hill", 0));

    EXPECT_CONTAINS(log, ("glissora debug (save): Read completed from `alice.sav': name: alice, event: "
                               "Herring Run, difficulty: 3, cup: Orca Cup\n"));
    EXPECT_CONTAINS(log, ("glissora debug (save): Read results from `bob.sav': name: bob, event: Glacier "
                               "Tour, cup: Ice Cup, race: Hippo Run, difficulty: 1, time: 60, herring: 5, score: "
                               "100\n"));
    EXPECT_EQ(log.find("warning"), std::string::npos) << log;

    // With the files gone, the bytes compared below can only come from what was loaded into
    // memory, not from files left untouched.
    fs::remove(path("alice.sav"));
    fs::remove(path("bob.sav"));
    EXPECT_EQ(write(), "");
    EXPECT_EQ(read_file(path("alice.sav")), alice);
    EXPECT_EQ(read_file(path("bob.sav")), bob);
    // The upper-case extension kept carol from being loaded, so there is no progress to write
    // under the usual name.
    EXPECT_FALSE(file_exists(path("carol.sav")));
}

TEST_F(SaveTest, StoredProgressIsWrittenCupsFirstThenResultsByLevel)
{
    // The calls are deliberately out of order, level 2 before 0 and completion 3 before 1. The
    // writer has to arrange them: completions by event with rising levels, then results with all
    // of level 0 before level 2.
    set_saved_race_results("noname", "Herring Run", "Canine Cup", "Twisty Slope", 2, {70.5, 4, 900});
    set_saved_cup_completion("noname", "Herring Run", 3, "Walrus Cup");
    set_saved_race_results("noname", "Herring Run", "Canine Cup", "Bunny Hill", 0, {50, 1, 200});
    set_saved_cup_completion("noname", "Herring Run", 1, "Canine Cup");
    set_saved_cup_completion("noname", "Glacier Tour", 0, "Ice Cup");
    set_saved_race_results("noname", "Herring Run", "Canine Cup", "Twisty Slope", 0, {80, 2, 100});
    // Stored again: replaces the values in place.
    set_saved_race_results("noname", "Herring Run", "Canine Cup", "Bunny Hill", 0, {45.5, 3, 650});
    // The level already names Canine Cup, so the file must hold one completion for level 1, with
    // the later cup, and not two.
    set_saved_cup_completion("noname", "Herring Run", 1, "Walrus Cup");

    EXPECT_EQ(write(), "");
    EXPECT_EQ(read_file(path("noname.sav")),
              magic + cup_record("Herring Run", "Walrus Cup", 1) + cup_record("Herring Run", "Walrus Cup", 3) +
                  cup_record("Glacier Tour", "Ice Cup", 0) +
                  race_record("Herring Run", "Canine Cup", "Bunny Hill", 0, 45.5, 3, 650) +
                  race_record("Herring Run", "Canine Cup", "Twisty Slope", 0, 80, 2, 100) +
                  race_record("Herring Run", "Canine Cup", "Twisty Slope", 2, 70.5, 4, 900));

    // Completions at two levels and results at two levels all come back.
    EXPECT_EQ(load(), "");
    EXPECT_EQ(completed_cup("noname", "Herring Run", 1), "Walrus Cup");
    EXPECT_EQ(completed_cup("noname", "Herring Run", 3), "Walrus Cup");
    // The level between the two stored ones stays empty: completing level 3 does not imply the
    // levels below it.
    EXPECT_EQ(completed_cup("noname", "Herring Run", 2), "(none)");
    expect_results("noname", "Herring Run", "Canine Cup", "Bunny Hill", 0, 45.5, 3, 650);
    expect_results("noname", "Herring Run", "Canine Cup", "Twisty Slope", 2, 70.5, 4, 900);
}

TEST_F(SaveTest, LongNamesAreKnownByTheFirst39BytesBeforeAndAfterARestart)
{
    const std::string race = "The Very Long Descent Through The Frozen Forest";  // 47 bytes
    // The full name is passed both here and in the lookups. They succeed only because storing and
    // looking up treat it by the same first 39 bytes.
    set_saved_race_results("noname", "Herring Run", "Canine Cup", race, 1, {60, 1, 2});
    expect_results("noname", "Herring Run", "Canine Cup", race, 1, 60, 1, 2);
    EXPECT_EQ(write(), "");
    // 39 bytes and one zero fill the 40-byte field exactly, so the record loads again without an
    // unterminated name warning.
    EXPECT_EQ(read_file(path("noname.sav")),
              magic + race_record("Herring Run", "Canine Cup", race.substr(0, 39), 1, 60, 1, 2));
    EXPECT_EQ(load(), "");
    expect_results("noname", "Herring Run", "Canine Cup", race, 1, 60, 1, 2);
}

TEST_F(SaveTest, PlayersWithoutDataKeepTheirFiles)
{
    // The magic alone is a valid file with no records, hence no warning on loading.
    write_file(path("zed.sav"), "fish");
    // Rewriting the file would give the same four bytes, so comparing contents would prove
    // nothing; the time of the last write shows whether it was touched.
    const auto stamp = fs::last_write_time(path("zed.sav"));
    EXPECT_EQ(load(), "");
    EXPECT_EQ(write(), "");
    EXPECT_EQ(fs::last_write_time(path("zed.sav")), stamp);
}

// ---------------------------------------------------------- damaged files

const std::string first = race_record("Herring Run", "Canine Cup", "Bunny Hill", 0, 40, 1, 10);
// Both records are at level 0 and in the order the writer gives them, so the same concatenation
// serves as file to load and as file expected back. Placed after the first, this one starts at
// byte 524.
const std::string second = race_record("Herring Run", "Canine Cup", "Twisty Slope", 0, 50, 2, 20);

std::string with_int_at(std::string record, std::size_t at, std::int32_t value)
{
    // Replaces four bytes by four, so the record keeps its 520 bytes and the records after it stay
    // in place.
    record.replace(at, 4, le32(value));
    return record;
}

std::string with_double_at(std::string record, std::size_t at, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The low half goes first, as in le_double. For -1.0, whose bits are 0xBFF0000000000000, this
    // writes a zero word and then 0xBFF00000 four bytes further on.
    record.replace(at, 4, le32(static_cast<std::int32_t>(bits & 0xFFFFFFFFu)));
    record.replace(at + 4, 4, le32(static_cast<std::int32_t>(bits >> 32)));
    return record;
}

// One damaged file and what must become of it: which records survive, and what is said about the
// loss.
struct damaged_case {
    const char* what;
    std::string contents;
    std::string kept;     // the records that still load, in order
    // A printf format: where it holds %s, the path of the file is filled in.
    const char* warning;  // the first warning
    // Null where the first warning is already about the file as a whole, so no separate summary is
    // checked.
    const char* summary;  // the fault the file's summary names, or null
};

TEST_F(SaveTest, DamagedFilesKeepWhatCanBeReadAndAreKeptAsideBeforeTheyAreReplaced)
{
    // Forty letters fill the race field and leave no zero byte in it. The record still has its
    // full size, so the one after it can be found.
    const std::string unterminated = race_record("Herring Run", "Canine Cup", std::string(40, 'r'), 0, 1, 1, 1);
    // Damage sits before, between and after sound records, to show that reading resumes at the
    // next 520-byte step. With several bad records the summary names the earliest: levels 4 and -1
    // surround a good record, and byte 4 is reported.
    const damaged_case cases[] = {
        {"wrong magic", "fisH" + first, "", "`%s' is not a valid saved game file", nullptr},
        {"shorter than the magic", "fis", "", "`%s' is not a valid saved game file", nullptr},
        {"empty", "", "", "`%s' is not a valid saved game file", nullptr},
        {"cut short", magic + first + second + zeros(100), first + second,
         "Saved game file `%s' could not be read whole (a record cut short at byte 1044)", nullptr},
        {"unknown data type", magic + first + with_int_at(first, 0, 7) + second, first + second,
         "Unrecognized data type in save file.", "a record of unknown data type at byte 524"},
        {"name without terminator", magic + first + unterminated + second, first + second,
         "Unterminated name in save file.", "a name without its terminator at byte 524"},
        {"level out of range", magic + with_int_at(first, 128, 4) + second + with_int_at(first, 128, -1),
         second, "Invalid difficulty level in save file.", "a difficulty level outside 0 to 3 at byte 4"},
        {"time that is not a number", magic + with_double_at(first, 136, std::nan("")) + second, second,
         "Invalid race result in save file.", "a race result out of range at byte 4"},
        {"negative time, herring and score",
         magic + first + with_int_at(with_int_at(with_double_at(second, 136, -1), 144, -2147483635), 148, -5),
         first, "Invalid race result in save file.", "a race result out of range at byte 524"},
        {"a score no race gives", magic + with_int_at(first, 148, 2147483647) + second, second,
         "Invalid race result in save file.", "a race result out of range at byte 4"},
        {"cup level out of range", magic + with_int_at(cup_record("Herring Run", "Canine Cup", 0), 88, 9) + first,
         first, "Invalid difficulty level in save file.", "a difficulty level outside 0 to 3 at byte 4"},
    };
    // Level 3 sorts behind the level 0 records of the cases, so the expected file is simply the
    // kept records followed by this one.
    const std::string added = race_record("Herring Run", "Canine Cup", "Added Later", 3, 33, 3, 333);
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty directory: a copy kept aside by the case before would push the
        // next one to the name ending in .broken.2.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        write_file(path("noname.sav"), c.contents);

        const std::string warnings = load();
        char expected[512];
        // Formats without %s simply ignore the extra argument, so one call serves every row.
        snprintf(expected, sizeof expected, c.warning, path("noname.sav").c_str());
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // warning comes first; more text may follow.
        EXPECT_EQ(warnings.rfind(std::string("%%% glissora warning: ") + expected, 0), 0u) << warnings;
        if (c.summary != nullptr) {
            EXPECT_CONTAINS(warnings, ("Saved game file `" + path("noname.sav") + "' could not be read whole (" +
                                            c.summary + "): its readable records are kept"));
        }

        // The run adds a result; the file written holds what loaded and the
        // new result, and the damaged one is kept whole beside it.
        set_saved_race_results("noname", "Herring Run", "Canine Cup", "Added Later", 3, {33, 3, 333});
        const std::string written = write();
        EXPECT_EQ(read_file(path("noname.sav")), magic + c.kept + added);
        EXPECT_EQ(read_file(path("noname.sav.broken")), c.contents);
        // Compared whole, so keeping the copy must be the only thing the write reports.
        EXPECT_EQ(written, "%%% glissora warning: Kept the damaged saved game file `" + path("noname.sav") +
                               "' as `" + path("noname.sav.broken") + "'\n");

        // Written whole, it is not kept aside again.
        EXPECT_EQ(write(), "");
        EXPECT_FALSE(file_exists(path("noname.sav.broken.2")));
    }
}

// A file of thousands of damaged records names the first five and counts
// the rest, instead of a warning for each; its sound records still load.
TEST_F(SaveTest, ManyDamagedRecordsAreSummarised)
{
    std::string contents = magic + first;
    // Type 7 is unknown, but each record has its full length, so this gives 5000 separate faults
    // and not one cut-off file.
    for (int k = 0; k < 5000; k++) contents += with_int_at(second, 0, 7);
    write_file(path("noname.sav"), contents);
    const std::string warnings = load();
    std::size_t lines = 0;
    for (char c : warnings) lines += c == '\n';
    // 5 + 1 + 1 lines; the count in the middle one is 5000 - 5 = 4995.
    EXPECT_EQ(lines, 7u) << "five named, one count, one summary of the file:\n" << warnings;
    EXPECT_CONTAINS(warnings, "... and 4995 more damaged records in `" + path("noname.sav") + "'");
    EXPECT_TRUE(get_saved_race_results("noname", "Herring Run", "Canine Cup", "Bunny Hill", 0));
}

TEST_F(SaveTest, EarlierDamagedCopiesAreNeverReplaced)
{
    write_file(path("noname.sav.broken"), "older");
    write_file(path("noname.sav.broken.2"), "old");
    // The four extra bytes are the start of a record cut short at byte 524, which marks the file
    // as damaged while its first record still loads.
    write_file(path("noname.sav"), magic + first + "tail");
    load();
    write();
    EXPECT_EQ(read_file(path("noname.sav.broken")), "older");
    EXPECT_EQ(read_file(path("noname.sav.broken.2")), "old");
    // The plain name and number 2 are taken, so the copy goes to the first free number. No
    // progress was added in this test: the loaded record alone is enough for the file to be
    // rewritten.
    EXPECT_EQ(read_file(path("noname.sav.broken.3")), magic + first + "tail");
    EXPECT_EQ(read_file(path("noname.sav")), magic + first);
}

TEST_F(SaveTest, ADamagedFileWithNothingReadableIsLeftAloneWhenThePlayerHasNoData)
{
    write_file(path("noname.sav"), "not a saved game");
    load();
    // With no record loaded and none stored there is nothing to write, so the file is neither
    // replaced nor copied.
    EXPECT_EQ(write(), "");
    EXPECT_EQ(read_file(path("noname.sav")), "not a saved game");
    EXPECT_FALSE(file_exists(path("noname.sav.broken")));
}

// An entry that cannot be read (here a directory) is never replaced unseen:
// it is skipped, being no regular file, and left as it is.
TEST_F(SaveTest, AFileThatCannotBeReadOrKeptAsideIsNotReplaced)
{
    fs::create_directories(path("noname.sav"));
    const std::string loaded = load();
    EXPECT_EQ(loaded, "%%% glissora warning: skipping " + path("noname.sav") + ": not a regular file\n");

    // Gives the player something to save; without it the write would pass over the player and
    // never reach the directory.
    set_saved_cup_completion("noname", "Herring Run", 0, "Canine Cup");
    EXPECT_EQ(write(), "%%% glissora warning: Couldn't write `" + path("noname.sav") + "': not a regular file\n");
    EXPECT_TRUE(fs::is_directory(path("noname.sav")));
    EXPECT_FALSE(file_exists(path("noname.sav.broken")));
}

// ----------------------------------------------------------- failed writes

TEST_F(SaveTest, FailedWriteLeavesThePreviousFileIntact)
{
    // One record makes a file of 524 bytes, which is the version that has to survive.
    set_saved_race_results("noname", "Herring Run", "Canine Cup", "Bunny Hill", 0, {40, 1, 10});
    write();
    const std::string before = read_file(path("noname.sav"));
    set_saved_race_results("noname", "Herring Run", "Canine Cup", "Twisty Slope", 0, {50, 2, 20});
    set_saved_race_results("noname", "Herring Run", "Canine Cup", "Bumpy Ride", 0, {60, 3, 30});

    // A file-size limit makes the write fail part of the way through.
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Between the old size of 524 and the new one of 4 + 3 * 520 = 1564, so the new contents
    // cannot fit. Only the soft limit is lowered, because a process may raise that again up to the
    // hard limit.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    while (current_player_notice() != nullptr) dismiss_player_notice();
    const std::string warnings = write();
    // Restored before any check: the limit holds for the whole process, and a failing ASSERT would
    // otherwise leave it in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old_limit);

    EXPECT_EQ(warnings, "%%% glissora warning: Couldn't write `" + path("noname.sav") + "': File too large\n");
    // Said on screen too, for a game started from the desktop.
    ASSERT_NE(current_player_notice(), nullptr);
    EXPECT_EQ(*current_player_notice(),
              "Your progress is not being saved: couldn't write " + path("noname.sav") + " (File too large).");
    EXPECT_EQ(read_file(path("noname.sav")), before);
    int files = 0;
    // Counts everything but the options file, so only the saved game itself may remain.
    for (const auto& entry : fs::directory_iterator(dir_)) files += entry.path().filename() != "options.txt";
    EXPECT_EQ(files, 1) << "a temporary file was left behind";

    // The failed attempt did not discard the progress in memory, so writing again without the
    // limit stores all three results.
    EXPECT_EQ(write(), "");
    EXPECT_EQ(read_file(path("noname.sav")).size(), 4u + 3 * 520);
}

TEST_F(SaveTest, APlayerWhosePathIsTooLongIsReportedOnceAndOthersAreStillWritten)
{
    // The path is the directory, a slash, the name and .sav: dir + 1 + (511 - dir - 4) + 4 = 512
    // bytes. The directory must be shorter than 507 bytes, or the unsigned subtraction would wrap.
    const std::string long_name(511 - dir_.size() - 4, 'p');  // one byte over
    set_saved_cup_completion(long_name, "Herring Run", 0, "Canine Cup");
    set_saved_cup_completion("noname", "Herring Run", 0, "Canine Cup");
    EXPECT_EQ(write(), "%%% glissora warning: Couldn't get save game file for player `" + long_name + "'\n");
    EXPECT_EQ(read_file(path("noname.sav")), magic + cup_record("Herring Run", "Canine Cup", 0));
}

TEST_F(SaveTest, LevelsOutsideZeroToThreeAreAnInternalCheck)
{
    // The statement runs in a child process, so the abort does not end the test run; the pattern
    // is matched against what the child prints to stderr. 4 and -1 are the nearest values outside
    // the range, one tried on storing and one on looking up.
    EXPECT_DEATH(set_saved_cup_completion("noname", "Herring Run", 4, "Canine Cup"), "Invalid difficulty level");
    EXPECT_DEATH(get_saved_race_results("noname", "Herring Run", "Canine Cup", "Bunny Hill", -1),
                 "Invalid difficulty level");
}

}  // namespace
