// Sound and music data and the contexts that play them, on SDL's dummy
// audio driver: a real mixer with real channels and music, and no sound
// card. Chunks are told apart by the pointers the mixer reports for its
// channels; a music restart shows as a call of the mixer's music-finished
// hook, which every halt runs.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "audio/audio_data.h"
#include "config/config.h"
#include "test_support.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

::testing::AssertionResult contains(const std::string& text, const std::string& part)
{
    if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" does not contain \"" << part << "\"";
}

// A 16-bit mono WAV file of `seconds` of a sine at `hz`.
void write_wav(const std::string& path, double seconds, double hz, int rate = 22050)
{
    // The sizes in the header follow from this: 10 s at 22050 Hz are 220500 frames or 441000 data
    // bytes, and the RIFF size is 441036, the 44-byte header less its first 8 bytes plus the data.
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    // Format 1 is plain PCM, followed by one channel, the rate, the bytes per second, the bytes
    // per frame and the bits per sample.
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    for (std::uint32_t i = 0; i < frames; i++) {
        // The sample goes through a signed type first, because converting a negative
        // floating-point value straight to an unsigned one is undefined. The peak of 8000 is well
        // inside the 16-bit range.
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hz * i / rate))));
    }
}

// Raised by the mixer's hook and set back to 0 in SetUp, so each test counts from its own start.
int music_halts = 0;
void count_music_halt() { music_halts++; }

Mix_Chunk* chunk_named(const char* name)
{
    Mix_Chunk* chunk = nullptr;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. A missing name fails the test and gives null.
    EXPECT_TRUE(get_sound_data(name, &chunk)) << name;
    return chunk;
}

Mix_Music* music_named(const char* name)
{
    Mix_Music* music = nullptr;
    EXPECT_TRUE(get_music_data(name, &music)) << name;
    return music;
}

// The channel a context's sound plays on, found through its chunk.
int channel_playing(Mix_Chunk* chunk)
{
    // Passing -1 only asks for the number of channels and changes nothing.
    for (int ch = 0; ch < Mix_AllocateChannels(-1); ch++) {
        // A channel can still report the chunk it played last, so it must also be playing now.
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == chunk) return ch;
    }
    return -1;
}

// An interpreter with the audio commands, the audio data module, and a few
// files: sounds a1..a3 and b and pieces p and q, ten seconds each so a single
// play outlasts any test, and a file that is no sound. Tests start the
// device themselves (dummy driver).
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be set before init_audio opens the device. The last argument overwrites an
        // existing value, which brings the dummy driver back after the test that names a driver
        // that does not exist.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        register_audio_commands(env.interp());
        init_audio_data();
        write_wav(files.file("a1.wav"), 10, 440);
        write_wav(files.file("a2.wav"), 10, 550);
        write_wav(files.file("a3.wav"), 10, 660);
        write_wav(files.file("b.wav"), 10, 330);
        write_wav(files.file("p.wav"), 10, 220);
        write_wav(files.file("q.wav"), 10, 260);
        write_file(files.file("garbage.wav"), "RIFF this is no sound at all");
        music_halts = 0;
    }

    void TearDown() override
    {
        // Unhooked first, so that the shutdown does not call back into the counter. The shutdown
        // lets the next test call init_audio again, which refuses a second call while the module
        // is up.
        Mix_HookMusicFinished(nullptr);
        shutdown_audio();
    }

    void start(bool no_audio = false)
    {
        // The setting must be in place before init_audio reads it, and it is written on each start
        // so that no earlier value carries over.
        config_set_no_audio(no_audio);
        init_audio();
        // With no open device there is no mixer to hook into.
        if (audio_is_open()) Mix_HookMusicFinished(count_music_halt);
    }

    std::string eval_ok(const std::string& script)
    {
        std::string result;
        EXPECT_EQ(env.eval(script, &result), TCL_OK) << script << ": " << result;
        return result;
    }

    std::string load(const char* command, const char* name, const char* file)
    {
        // The braces keep a path with spaces or special characters a single Tcl word.
        return eval_ok(std::string(command) + " " + name + " {" + files.file(file) + "}");
    }

    // Loads the standard set and binds contexts to it.
    void load_standard_set()
    {
        for (const char* n : {"a1", "a2", "a3", "b"}) load("kiv_load_sound", n, (std::string(n) + ".wav").c_str());
        load("kiv_load_music", "p", "p.wav");
        load("kiv_load_music", "q", "q.wav");
    }

    script_env env;
    temp_dir files;
};

// ------------------------------------------------------------------ loading

TEST_F(AudioTest, LoadCommandsAnswerOneForALoadedFileAndZeroWithTheWarningOtherwise)
{
    start();
    EXPECT_EQ(load("kiv_load_sound", "a", "a1.wav"), "1");
    EXPECT_TRUE(new_sounds_loaded());
    EXPECT_EQ(load("kiv_load_music", "m", "p.wav"), "1");
    EXPECT_TRUE(new_music_loaded());

    struct bad_case {
        const char* command;
        const char* file;
        const char* kind;
    };
    for (const bad_case& c : {bad_case{"kiv_load_sound", "missing.wav", "sound"},
                              bad_case{"kiv_load_sound", "garbage.wav", "sound"},
                              bad_case{"kiv_load_music", "missing.ogg", "music"},
                              bad_case{"kiv_load_music", "garbage.wav", "music"}}) {
        SCOPED_TRACE(std::string(c.command) + " " + c.file);
        // Captured anew for each case, so a warning from one cannot satisfy the next.
        CaptureStderr();
        // A failed load is an answer of 0 and not a script error; eval_ok also checks for TCL_OK.
        EXPECT_EQ(load(c.command, "broken", c.file), "0");
        EXPECT_TRUE(contains(GetCapturedStderr(), std::string("FAILED to load ") + c.kind + " file " + files.file(c.file) + ": "));
    }
    // Four failed loads under this name must not leave an entry behind.
    EXPECT_FALSE(get_sound_data("broken"));
    EXPECT_FALSE(get_music_data("broken"));
}

TEST_F(AudioTest, CommandsCheckTheirArguments)
{
    start();
    struct usage_case {
        const char* script;
        const char* error;
    };
    // The first four scripts have the wrong number of arguments; the last has the right number but
    // a loop count that is not an integer.
    for (const usage_case& c : {
             usage_case{"kiv_load_sound a", "kiv_load_sound: invalid number of arguments\nUsage: kiv_load_sound <name> <sound file>"},
             usage_case{"kiv_load_music a b c", "kiv_load_music: invalid number of arguments\nUsage: kiv_load_music <name> <sound file>"},
             usage_case{"kiv_bind_sounds", "kiv_bind_sounds: invalid number of arguments\nUsage: kiv_bind_sounds <sound context> <sound name> [<sound name> ...]"},
             usage_case{"kiv_bind_music ctx p", "kiv_bind_music: invalid number of arguments\nUsage: kiv_bind_music <music context> <music name> <loops>"},
             usage_case{"kiv_bind_music ctx p forever", "invalid value for loops parameter"},
         }) {
        std::string result;
        EXPECT_EQ(env.eval(c.script, &result), TCL_ERROR) << c.script;
        EXPECT_EQ(result, c.error);
    }
}

TEST_F(AudioTest, ReloadingASoundKeepsTheCountsOfItsContextsAndPlaysTheNewData)
{
    start();
    load_standard_set();
    // Two contexts name a1, so its count is 2, and the reload must carry that over to the new
    // data.
    eval_ok("kiv_bind_sounds one a1; kiv_bind_sounds two a1 b");
    EXPECT_EQ(sound_ref_count("a1"), 2);
    Mix_Chunk* old_chunk = chunk_named("a1");
    ASSERT_EQ(play_sound("one", -1), 1);

    // Lowered here so that the check after the reload sees only what the reload raised.
    clear_new_sounds_flag();
    EXPECT_EQ(load("kiv_load_sound", "a1", "a3.wav"), "1");
    EXPECT_TRUE(new_sounds_loaded());
    EXPECT_EQ(sound_ref_count("a1"), 2);
    Mix_Chunk* new_chunk = chunk_named("a1");
    EXPECT_NE(new_chunk, old_chunk);

    // The loop stopped with its old data; starting it again plays the new.
    EXPECT_EQ(play_sound("one", -1), 1);
    // Starting a sound has lowered the flag that the reload raised.
    EXPECT_FALSE(new_sounds_loaded());
    EXPECT_GE(channel_playing(new_chunk), 0);
    // One channel in all: the loop with the old data is not still running beside the new one.
    EXPECT_EQ(Mix_Playing(-1), 1);
}

TEST_F(AudioTest, APlayingPieceCannotBeReplaced)
{
    start();
    load_standard_set();
    eval_ok("kiv_bind_music menu p -1");
    ASSERT_EQ(play_music("menu"), 1);
    Mix_Music* playing = music_named("p");

    CaptureStderr();
    EXPECT_EQ(load("kiv_load_music", "p", "q.wav"), "0");
    EXPECT_TRUE(contains(GetCapturedStderr(), "Can't overwrite music name p since it is playing"));
    EXPECT_EQ(music_named("p"), playing);
    EXPECT_TRUE(is_music_playing("p"));
    EXPECT_TRUE(Mix_PlayingMusic());
    // No halt at all shows that the refused load left the music alone, rather than stopping and
    // restarting it.
    EXPECT_EQ(music_halts, 0);

    // Once it is stopped it can be replaced, and its context plays the new one.
    EXPECT_EQ(play_music(nullptr), 0);
    EXPECT_EQ(load("kiv_load_music", "p", "q.wav"), "1");
    EXPECT_NE(music_named("p"), playing);
    // The context still names p, so the count outlives the replacement.
    EXPECT_EQ(music_ref_count("p"), 1);
    EXPECT_EQ(play_music("menu"), 1);
    EXPECT_TRUE(is_music_playing("p"));
}

TEST_F(AudioTest, FlushFreesOnlyWhatNoContextNames)
{
    start();
    load_standard_set();
    // Leaves a3, b and q loaded but without a context, which are the ones the flush must free.
    eval_ok("kiv_bind_sounds ctx a1 a2; kiv_bind_music menu p -1");
    flush_unreferenced_audio_data();
    EXPECT_TRUE(get_sound_data("a1"));
    EXPECT_TRUE(get_sound_data("a2"));
    EXPECT_FALSE(get_sound_data("a3"));
    EXPECT_FALSE(get_sound_data("b"));
    EXPECT_TRUE(get_music_data("p"));
    EXPECT_FALSE(get_music_data("q"));

    // Unbinding drops the counts to 0; the next flush frees them.
    eval_ok("kiv_bind_sounds ctx; kiv_bind_music menu {} -1");
    EXPECT_EQ(sound_ref_count("a1"), 0);
    EXPECT_EQ(music_ref_count("p"), 0);
    flush_unreferenced_audio_data();
    EXPECT_FALSE(get_sound_data("a1"));
    EXPECT_FALSE(get_music_data("p"));
    // The contexts name nothing any more, so both starts answer 0.
    EXPECT_EQ(play_sound("ctx", 0), 0);
    EXPECT_EQ(play_music("menu"), 0);
}

// ------------------------------------------------------------------ binding

TEST_F(AudioTest, RebindingMovesTheCountsAndStopsTheOldLoop)
{
    start();
    load_standard_set();
    eval_ok("kiv_bind_sounds wind a1 a2");
    EXPECT_EQ(sound_ref_count("a1"), 1);
    EXPECT_EQ(sound_ref_count("a2"), 1);
    ASSERT_EQ(play_sound("wind", -1), 1);
    ASSERT_EQ(Mix_Playing(-1), 1);

    eval_ok("kiv_bind_sounds wind b");
    EXPECT_EQ(sound_ref_count("a1"), 0);
    EXPECT_EQ(sound_ref_count("a2"), 0);
    EXPECT_EQ(sound_ref_count("b"), 1);
    // The old loop would otherwise run on with nobody able to halt it.
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(play_sound("wind", -1), 1);
    EXPECT_GE(channel_playing(chunk_named("b")), 0);
    EXPECT_EQ(halt_sound("wind"), 1);
    EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(AudioTest, RebindingTheContextOfThePlayingPieceStopsIt)
{
    start();
    load_standard_set();
    // Two contexts share p. Rebinding one must lower the count to 1, not to 0, and still stop the
    // music, because the piece was started through the context being rebound.
    eval_ok("kiv_bind_music menu p -1; kiv_bind_music other p -1");
    EXPECT_EQ(music_ref_count("p"), 2);
    ASSERT_EQ(play_music("menu"), 1);

    eval_ok("kiv_bind_music menu q -1");
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_FALSE(is_music_playing("p"));
    EXPECT_EQ(music_ref_count("p"), 1);
    EXPECT_EQ(music_ref_count("q"), 1);
    // Rebinding stops the old piece without starting the new one; that takes another play_music.
    EXPECT_EQ(play_music("menu"), 1);
    EXPECT_TRUE(is_music_playing("q"));
}

TEST_F(AudioTest, NamesThatAreNotLoadedAreLeftOutWithAWarning)
{
    start();
    load_standard_set();
    CaptureStderr();
    // ctx keeps its one good name, while empty and menu end up with nothing to play.
    eval_ok("kiv_bind_sounds ctx nothing a1; kiv_bind_sounds empty nothing; kiv_bind_music menu nothing -1");
    const std::string warnings = GetCapturedStderr();
    EXPECT_TRUE(contains(warnings, "Sound nothing is not loaded; sound context ctx leaves it out"));
    EXPECT_TRUE(contains(warnings, "Music nothing is not loaded; music context menu stays unbound"));

    srand(1);
    // If the missing name had kept a place in ctx, about half of the random choices would hit it;
    // 20 starts in a row would all miss it about once in a million runs.
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(play_sound("ctx", 0), 1);
        EXPECT_GE(channel_playing(chunk_named("a1")), 0);
        // Stopping all channels means the next search finds only the newest play.
        Mix_HaltChannel(-1);
    }
    EXPECT_EQ(play_sound("empty", 0), 0);
    EXPECT_EQ(play_music("menu"), 0);
}

// ------------------------------------------------------------------ playing sounds

TEST_F(AudioTest, EachSoundOfAContextIsChosenAboutEquallyOften)
{
    start();
    load_standard_set();
    eval_ok("kiv_bind_sounds three a1 a2 a3; kiv_bind_sounds single b");
    const std::map<Mix_Chunk*, std::string> names = {
        {chunk_named("a1"), "a1"}, {chunk_named("a2"), "a2"}, {chunk_named("a3"), "a3"}};

    // A fixed seed makes the counts the same on each run with the same C library.
    srand(12345);
    std::map<std::string, int> counts;
    const int plays = 3000;
    for (int i = 0; i < plays; i++) {
        ASSERT_EQ(play_sound("three", 0), 1);
        ASSERT_EQ(Mix_Playing(-1), 1);
        // Channel 0 is the one to read because everything was halted before the play, so the first
        // free channel is taken. at() throws if a chunk outside the three turns up.
        counts[names.at(Mix_GetChunk(0))]++;
        Mix_HaltChannel(-1);
    }
    // Binomial(3000, 1/3): a standard deviation of about 26.
    for (const char* n : {"a1", "a2", "a3"}) {
        // 1000 plays are expected for each, so the limits lie almost four standard deviations
        // away.
        EXPECT_GT(counts[n], 900) << n;
        EXPECT_LT(counts[n], 1100) << n;
    }
    // A context with a single sound has no choice to make and must play it each time.
    for (int i = 0; i < 50; i++) {
        ASSERT_EQ(play_sound("single", 0), 1);
        EXPECT_EQ(Mix_GetChunk(0), chunk_named("b"));
        Mix_HaltChannel(-1);
    }
}

TEST_F(AudioTest, ALoopingContextStartsOnceUntilHalted)
{
    start();
    load_standard_set();
    eval_ok("kiv_bind_sounds snow a1");
    ASSERT_EQ(play_sound("snow", -1), 1);
    EXPECT_EQ(play_sound("snow", -1), 0);
    // A running loop blocks a single play of the same context too, not only a second loop.
    EXPECT_EQ(play_sound("snow", 0), 0);
    EXPECT_EQ(Mix_Playing(-1), 1);

    EXPECT_EQ(halt_sound("snow"), 1);
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(play_sound("snow", -1), 1);
    EXPECT_EQ(Mix_Playing(-1), 1);
    // An unknown context answers 0 and is no error.
    EXPECT_EQ(halt_sound("nobody"), 0);
}

TEST_F(AudioTest, HaltLeavesASinglePlayToFinish)
{
    start();
    load_standard_set();
    eval_ok("kiv_bind_sounds item a1");
    ASSERT_EQ(play_sound("item", 0), 1);
    // The 1 says that the context is known, not that something was stopped: the play is still
    // counted below.
    EXPECT_EQ(halt_sound("item"), 1);
    EXPECT_EQ(Mix_Playing(-1), 1);
    // Single plays may overlap.
    EXPECT_EQ(play_sound("item", 0), 1);
    EXPECT_EQ(Mix_Playing(-1), 2);
}

TEST_F(AudioTest, AStartWithoutAFreeChannelFailsAndItsHaltStopsNothingElse)
{
    start();
    load_standard_set();
    // A single channel, which the item sound then fills, leaves the loop nowhere to start.
    Mix_AllocateChannels(1);
    eval_ok("kiv_bind_sounds item a1; kiv_bind_sounds wind b");
    ASSERT_EQ(play_sound("item", 0), 1);
    EXPECT_EQ(play_sound("wind", -1), 0);
    // To the mixer, channel -1 means all channels. A context that kept the -1 of its failed start
    // and passed it on here would silence the item sound as well.
    EXPECT_EQ(halt_sound("wind"), 1);
    EXPECT_GE(channel_playing(chunk_named("a1")), 0);
}

TEST_F(AudioTest, ContextVolumeIsClampedAndAppliedToItsSounds)
{
    start();
    load_standard_set();
    eval_ok("kiv_bind_sounds ice a1 a2");
    // The mixer's range is 0 to 128. A negative volume has to become 0 before it reaches the
    // mixer, which takes a negative value as a question and changes nothing.
    for (const auto& [asked, applied] : std::vector<std::pair<int, int>>{{64, 64}, {300, 128}, {-7, 0}, {0, 0}}) {
        EXPECT_EQ(set_sound_volume("ice", asked), 1);
        EXPECT_EQ(Mix_VolumeChunk(chunk_named("a1"), -1), applied) << asked;
        EXPECT_EQ(Mix_VolumeChunk(chunk_named("a2"), -1), applied) << asked;
    }
    set_sound_volume("ice", 90);
    // A chunk's volume set elsewhere is put back when the context plays.
    Mix_VolumeChunk(chunk_named("a1"), 10);
    Mix_VolumeChunk(chunk_named("a2"), 10);
    ASSERT_EQ(play_sound("ice", 0), 1);
    EXPECT_EQ(Mix_VolumeChunk(Mix_GetChunk(0), -1), 90);
    EXPECT_EQ(set_sound_volume("nobody", 10), 0);
}

TEST_F(AudioTest, SoundOffStopsStartsButNotHalts)
{
    start();
    load_standard_set();
    eval_ok("kiv_bind_sounds wind a1; kiv_bind_sounds item b");
    ASSERT_EQ(play_sound("wind", -1), 1);
    // Switched off while the loop runs: new sounds are refused, but the halt must still work or
    // the loop could not be ended.
    config_set_sound_enabled(false);
    EXPECT_EQ(play_sound("item", 0), 0);
    EXPECT_EQ(halt_sound("wind"), 1);
    EXPECT_EQ(Mix_Playing(-1), 0);
}

// ------------------------------------------------------------------ music

TEST_F(AudioTest, MusicRestartsOnlyWhenThePieceChanges)
{
    start();
    load_standard_set();
    // The first two contexts name the same piece and the third another, so switching between the
    // first two must not interrupt the music.
    eval_ok("kiv_bind_music splash_screen p -1; kiv_bind_music start_screen p -1; kiv_bind_music racing q -1");

    ASSERT_EQ(play_music("splash_screen"), 1);
    EXPECT_TRUE(is_music_playing("p"));
    EXPECT_EQ(play_music("start_screen"), 1);
    EXPECT_EQ(play_music("splash_screen"), 1);
    // A restart would have halted the piece first and raised the counter.
    EXPECT_EQ(music_halts, 0);
    EXPECT_TRUE(Mix_PlayingMusic());

    EXPECT_EQ(play_music("racing"), 1);
    EXPECT_EQ(music_halts, 1);
    EXPECT_FALSE(is_music_playing("p"));
    EXPECT_TRUE(is_music_playing("q"));
    // An unknown context leaves the current piece playing; only null stops it.
    EXPECT_EQ(play_music("unknown"), 0);
    EXPECT_TRUE(is_music_playing("q"));

    EXPECT_EQ(play_music(nullptr), 0);
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_FALSE(is_music_playing("q"));
}

TEST_F(AudioTest, APieceThatEndedIsForgottenAndStartsAgain)
{
    start();
    load_standard_set();
    eval_ok("kiv_bind_music game_over p 1");
    ASSERT_EQ(play_music("game_over"), 1);
    Mix_HaltMusic();  // as if it had played to its end
    // The per-frame update is what notices that the mixer has gone quiet and forgets the piece.
    // Otherwise play_music would take it as still playing and start nothing.
    update_audio();
    EXPECT_FALSE(is_music_playing("p"));
    EXPECT_EQ(play_music("game_over"), 1);
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_TRUE(is_music_playing("p"));
}

TEST_F(AudioTest, MusicOffStopsTheMusicWithinOneFrame)
{
    start();
    load_standard_set();
    eval_ok("kiv_bind_music racing p -1");
    ASSERT_EQ(play_music("racing"), 1);
    config_set_music_enabled(false);
    // Changing the setting alone stops nothing; the next update acts on it.
    update_audio();
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_FALSE(is_music_playing("p"));
    EXPECT_EQ(play_music("racing"), 0);

    config_set_music_enabled(true);
    // Here the piece is asked for again after the setting comes back on.
    EXPECT_EQ(play_music("racing"), 1);
    EXPECT_TRUE(Mix_PlayingMusic());
}

// ------------------------------------------------------------------ settings

TEST_F(AudioTest, FrameVolumesAreClampedAppliedAndWrittenBack)
{
    start();
    struct volume_case {
        int sound, music, sound_applied, music_applied;
    };
    // Each case leaves one volume inside 0 to 128, or both, next to values beyond either end, so
    // clamping one must not disturb the other.
    for (const volume_case& c : {volume_case{200, 64, 128, 64}, volume_case{-3, 500, 0, 128},
                                 volume_case{127, 0, 127, 0}}) {
        config_set_sound_volume(c.sound);
        config_set_music_volume(c.music);
        update_audio();
        EXPECT_EQ(config_get_sound_volume(), c.sound_applied);
        EXPECT_EQ(config_get_music_volume(), c.music_applied);
        EXPECT_EQ(Mix_Volume(0, -1), c.sound_applied);
        // The first and the last channel are both checked, to show that the volume reaches more
        // than channel 0.
        EXPECT_EQ(Mix_Volume(Mix_AllocateChannels(-1) - 1, -1), c.sound_applied);
        EXPECT_EQ(Mix_VolumeMusic(-1), c.music_applied);
    }
    // The clamped value goes back into the configuration, so the options file gets 128 and not the
    // 200 that was set.
    config_set_sound_volume(200);
    update_audio();
    config_write_options();
    std::string path;
    ASSERT_TRUE(get_options_path(path));
    EXPECT_TRUE(contains(read_file(path), "set sound_volume 128\n"));
}

TEST_F(AudioTest, DeviceFollowsTheAudioParameters)
{
    struct device_case {
        int freq_mode, format_mode;
        bool stereo;
        int frequency;
        Uint16 format;
        int channels, freq_mode_after, format_mode_after;
    };
    // The first three cases use modes in range and keep them. In the last, 7 and 9 are out of
    // range: both fall back to 1, and the configuration is corrected to match.
    for (const device_case& c : {device_case{0, 0, false, 11025, AUDIO_U8, 1, 0, 0},
                                 device_case{1, 1, true, 22050, AUDIO_S16LSB, 2, 1, 1},
                                 device_case{2, 1, true, 44100, AUDIO_S16LSB, 2, 2, 1},
                                 device_case{7, 9, true, 22050, AUDIO_S16LSB, 2, 1, 1}}) {
        SCOPED_TRACE(c.freq_mode);
        // All three settings come before start, because they are read when the device is opened.
        config_set_audio_freq_mode(c.freq_mode);
        config_set_audio_format_mode(c.format_mode);
        config_set_audio_stereo(c.stereo);
        start();
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        // The query answers 0 when no device is open, and the comparisons below would then mean
        // nothing.
        ASSERT_NE(Mix_QuerySpec(&frequency, &format, &channels), 0);
        EXPECT_EQ(frequency, c.frequency);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(config_get_audio_freq_mode(), c.freq_mode_after);
        EXPECT_EQ(config_get_audio_format_mode(), c.format_mode_after);
        // Closed within the loop, since the next case calls init_audio again and a second call
        // without this is an internal check.
        shutdown_audio();
    }
}

// Without a device nothing loads, binds or plays, and nothing complains
// beyond the one warning of a device that failed.
void expect_silent_but_working(script_env& env, temp_dir& files)
{
    EXPECT_FALSE(audio_is_open());
    std::string result;
    EXPECT_EQ(env.eval("kiv_load_sound a {" + files.file("a1.wav") + "}", &result), TCL_OK);
    // The load answers 0 although the file is good, and the script still succeeds, so content
    // scripts run to their end without sound.
    EXPECT_EQ(result, "0");
    EXPECT_EQ(env.eval("kiv_load_music p {" + files.file("p.wav") + "}", &result), TCL_OK);
    EXPECT_EQ(result, "0");
    EXPECT_FALSE(get_sound_data("a"));
    // Neither name was loaded. With a device this binding would warn; here it has to stay quiet,
    // which the callers check on stderr.
    EXPECT_EQ(env.eval("kiv_bind_sounds ctx a; kiv_bind_music racing p -1", &result), TCL_OK) << result;
    EXPECT_EQ(play_sound("ctx", -1), 0);
    // 0 rather than 1: without a device the binding made no context that could be halted.
    EXPECT_EQ(halt_sound("ctx"), 0);
    EXPECT_EQ(set_sound_volume("ctx", 10), 0);
    EXPECT_EQ(play_music("racing"), 0);
    EXPECT_EQ(play_music(nullptr), 0);
    // The last two calls have no result to check; they only have to get through without a device.
    update_audio();
    flush_unreferenced_audio_data();
}

TEST_F(AudioTest, NoAudioLeavesEverythingWorkingAndSilent)
{
    CaptureStderr();
    // Capturing began before this, so a complaint from the start itself would be caught too. Audio
    // switched off by choice deserves no warning.
    start(true);
    expect_silent_but_working(env, files);
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(AudioTest, ADeviceThatCannotBeOpenedLeavesTheGameSilent)
{
    // Replaces the dummy driver from SetUp, and must come before start to have an effect.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    CaptureStderr();
    start();
    const std::string warnings = GetCapturedStderr();
    EXPECT_TRUE(contains(warnings, "Couldn't initialize SDL audio: "));
    // A second capture separates the one expected warning from the silence required afterwards.
    CaptureStderr();
    expect_silent_but_working(env, files);
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(AudioTest, ScriptsRunBeforeTheDeviceIsStartedLoadAndBindNothing)
{
    // As a tool that loads the game's content without sound does.
    std::string result;
    EXPECT_EQ(env.eval("kiv_load_sound a {" + files.file("a1.wav") + "}", &result), TCL_OK);
    EXPECT_EQ(result, "0");
    EXPECT_EQ(env.eval("kiv_bind_sounds ctx a; kiv_bind_music racing p -1", &result), TCL_OK) << result;
    // The device comes too late for the scripts above: what they bound without it stays unbound,
    // and neither context plays.
    start();
    EXPECT_EQ(play_sound("ctx", 0), 0);
    EXPECT_EQ(play_music("racing"), 0);
}

TEST_F(AudioTest, MisuseIsAnInternalCheck)
{
    // Checked before start, while the module is still down. A death test runs its statement in a
    // child process, so the test itself carries on unharmed and can start the device next.
    EXPECT_DEATH(play_music("racing"), "audio module not initialized");
    start();
    EXPECT_DEATH(init_audio(), "init_audio called twice");
    EXPECT_DEATH(play_sound(nullptr, 0), "sound_context is null");
}

}  // namespace
