// The race bench run as the team runs it.
#include <array>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace {

// What the bench prints for one course, or the empty string; `environment`
// goes before the command (an env invocation).
std::string bench_line(const std::string& arguments, const std::string& environment = "")
{
    const std::string command = environment + GLISSORA_BENCH + " " + arguments + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()) != nullptr) out += buffer.data();
    return out;
}

// The race as the bench reports it: how it ended, not how fast it was drawn.
std::string race_of(const std::string& line)
{
    std::smatch m;
    static const std::regex race(
        "course=\\S+ finished=\\S+ race_time=\\S+ herring=\\S+ max_speed_kmh=\\S+ air_time=\\S+ tree_hits=\\S+ "
        "frames=\\S+");
    return std::regex_search(line, m, race) ? m.str() : "no race in: " + line;
}

}  // namespace

// Without drawing the bench needs no display and starts no X server: run
// with no DISPLAY and no Xvfb to be found, it races and reports as ever.
TEST(RaceBenchE2E, AHeadlessRaceNeedsNoDisplay)
{
    const std::string headless = bench_line("--course first_tracks", "env -u DISPLAY PATH=/nonexistent ");
    EXPECT_NE(race_of(headless).find("finished=1"), std::string::npos) << headless;
}

// A time step too small to finish a race in any sensible time is refused
// at once, as a bad command line.
TEST(RaceBenchE2E, ATinyTimeStepIsRefused)
{
    for (const char* dt : {"1e-300", "0", "-0.01", "nan"}) {
        const std::string out = bench_line(std::string("--course first_tracks --dt ") + dt + "; echo status=$?");
        EXPECT_NE(out.find("status=2"), std::string::npos) << dt << ": " << out;
        EXPECT_EQ(out.find("course="), std::string::npos) << dt << ": raced anyway";
    }
}

// The picture must never steer the race: the same course raced without a
// window, drawn in a tiny one and in a larger one ends with the same time,
// herring, top speed, air time and number of frames. The drawn race plays
// the start animation, draws the menus' snow and spray in between; the
// headless one does none of that. Mirrored at night too, on a course with
// trees of varied sizes.
TEST(RaceBenchE2E, ARaceEndsTheSameHeadlessAndDrawnInAnyWindowSize)
{
    for (const char* race : {"--course first_tracks", "--course spruce_slalom --conditions night --mirrored"}) {
        const std::string headless = race_of(bench_line(race));
        const std::string small = race_of(bench_line(std::string(race) + " --draw 96x72"));
        const std::string large = race_of(bench_line(std::string(race) + " --draw 400x300"));
        EXPECT_NE(headless.find("finished=1"), std::string::npos) << headless;
        EXPECT_EQ(small, headless);
        EXPECT_EQ(large, headless);
    }
}
