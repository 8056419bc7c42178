// The texture tables, uploads and script commands in a real GL context.
#include <filesystem>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "render/textures.h"
#include "render_support.h"
#include "test_support.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// The texture tables outlive a single test, while the interpreter and the directory are made anew
// for each one. Tests therefore use texture names of their own, or unbind and flush what could
// disturb a later test.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The context has to be current before the texture module starts and before any helper
        // below calls OpenGL.
        use_shared_gl_context();
        init_textures();
        register_texture_commands(env_.interp());
        set_texture_size_cap(0);
    }
    void TearDown() override
    {
        // Repeated here because a failed assertion can leave a test before it has reset the cap or
        // the debug mode itself.
        set_texture_size_cap(0);
        set_debug_mode(DEBUG_TEXTURE, false);
    }

    // Writes a verbatim SGI file into the test directory.
    std::string image_file(const std::string& name, int width, int height, int channels, const bytes& pixels)
    {
        const std::string path = dir_.file(name);
        write_bytes(path, make_verbatim_sgi(width, height, channels, pixels));
        return path;
    }

    // Makes a 2 x 2 picture of a single colour, so whichever texel a test looks at identifies the
    // file. A second call with the same name overwrites the first file.
    std::string rgb_file(const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        bytes pixels;
        for (int i = 0; i < 4; i++) pixels.insert(pixels.end(), {r, g, b});
        return image_file(name, 2, 2, 3, pixels);
    }

    // Tells a texture that is loaded but unbound (0) from one that is not in the table (-1).
    static int ref_count(const std::string& texture)
    {
        texture_record* record = nullptr;
        return get_texture(texture, &record) ? record->ref_count : -1;
    }

    // This is more than a query: looking up a binding reads a deferred picture, and may release
    // another one in turn. Several tests call it just for that effect. OpenGL never hands out 0 as
    // a texture name, so 0 can stand for a missing binding.
    static GLuint bound_id(const std::string& binding)
    {
        GLuint id = 0;
        return get_texture_binding(binding, &id) ? id : 0;
    }

    // Leaves the queried texture bound, as do level_size and texels. Code that draws afterwards
    // has to bind its own texture again.
    static GLint parameter(GLuint id, GLenum name)
    {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    }

    static GLint level_size(GLuint id, int level, GLenum what)
    {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &value);
        return value;
    }

    // Level 0 of a texture as RGBA (or luminance) bytes.
    static bytes texels(GLuint id, GLenum format = GL_RGBA)
    {
        const int w = level_size(id, 0, GL_TEXTURE_WIDTH), h = level_size(id, 0, GL_TEXTURE_HEIGHT);
        // Formats other than GL_RGBA are counted as one byte per texel, so passing a format like
        // GL_RGB would make the buffer too small.
        bytes out(static_cast<size_t>(w) * h * (format == GL_RGBA ? 4 : 1));
        glBindTexture(GL_TEXTURE_2D, id);
        // The buffer has no room for row padding. With an alignment of 4, luminance rows whose
        // width is not a multiple of four would be written past its end. The setting stays at 1
        // afterwards.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    script_env env_;
    temp_dir dir_;
};

TEST_F(TextureTest, CommandsReportTheirErrorsExactly)
{
    struct command_case { std::string script, result; };
    const std::string missing = dir_.file("missing.sgi");
    const std::vector<command_case> cases = {
        {"kiv_load_texture a", "kiv_load_texture: invalid number of arguments\n"
                               "Usage: kiv_load_texture <texture name> <image file> [repeatable]"},
        {"kiv_load_texture a b 1 2", "kiv_load_texture: invalid number of arguments\n"
                                     "Usage: kiv_load_texture <texture name> <image file> [repeatable]"},
        {"kiv_load_texture a b yes", "kiv_load_texture: invalid repeatable flag"},
        {"kiv_load_texture a " + missing, "kiv_load_texture: Could not load texture " + missing},
        {"kiv_bind_texture a", "kiv_bind_texture: invalid number of arguments\n"
                               "Usage: kiv_bind_texture <object name> <texture name>"},
        {"kiv_bind_texture role never_loaded", "kiv_bind_texture: Could not bind texture never_loaded"},
    };
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.script);
        // A failed load or bind may also warn on stderr. That output is swallowed here, because
        // this test is about the result handed to the script.
        testing::internal::CaptureStderr();
        std::string result;
        EXPECT_EQ(env_.eval(c.script, &result), TCL_ERROR);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result);
    }
    // None of the failed commands may leave an entry behind, neither the binding nor the texture
    // named in them.
    EXPECT_EQ(bound_id("role"), 0u);
    EXPECT_EQ(ref_count("a"), -1);
}

TEST_F(TextureTest, UnreadableImagesWarnAndChangeNothing)
{
    ASSERT_TRUE(load_texture("kept", rgb_file("red.sgi", 255, 0, 0), 1));
    ASSERT_TRUE(bind_texture("kept_role", "kept"));
    const GLuint id = bound_id("kept_role");
    const std::string broken = dir_.file("broken.sgi");
    bytes file = make_verbatim_sgi(2, 2, 3, bytes(12, 0));
    // One byte less than the pixels need makes the reader refuse the file, though its header is
    // intact.
    file.resize(file.size() - 1);
    write_bytes(broken, file);

    for (const std::string& path : {broken, dir_.file("missing.sgi")}) {
        testing::internal::CaptureStderr();
        // Uses the name of a texture that is loaded and bound, so a load that cleared the old
        // entry before reading the file would be noticed below.
        EXPECT_FALSE(load_texture("kept", path, 1));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "%%% glissora warning: couldn't load image " + path + "\n");
    }
    // The binding must still lead to the same OpenGL texture, and that texture must still hold the
    // red picture.
    EXPECT_EQ(bound_id("kept_role"), id);
    EXPECT_EQ(ref_count("kept"), 1);
    EXPECT_EQ(texels(id)[0], 255);
}

TEST_F(TextureTest, LoadedTexturesShowTheirPicture)
{
    // Type 0 selects GL_NEAREST for minification. The magnification filter is linear whatever the
    // type, which is why the pixels are sampled near texel centres further down.
    config_set_mipmap_type(0);
    struct upload_case {
        int channels;
        bytes pixels;    // 2 x 2, bottom row first
        bytes expected;  // RGBA as drawn over opaque black with blending
    };
    // Blending over black scales a colour by its alpha: green 255 at alpha 128 gives 128, and grey
    // 40 at alpha 128 gives 40 x 128 / 255, about 20. Alpha 0 leaves black. One- and two-channel
    // pictures spread their grey over red, green and blue.
    const std::vector<upload_case> cases = {
        {3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30},
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30}},
        {4, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 90, 90, 90, 255},
         {255, 0, 0, 0, 128, 0, 0, 0, 0, 90, 90, 90}},
        {1, {0, 60, 128, 255}, {0, 0, 0, 60, 60, 60, 128, 128, 128, 255, 255, 255}},
        {2, {200, 255, 200, 0, 100, 255, 40, 128}, {200, 200, 200, 0, 0, 0, 100, 100, 100, 20, 20, 20}},
    };
    // The viewport and the projection from 0 to 1 make the quad fill 256 x 256 pixels, so one
    // texel of a 2 x 2 picture covers 128 x 128.
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (const upload_case& c : cases) {
        SCOPED_TRACE(c.channels);
        const std::string name = "picture" + std::to_string(c.channels);
        ASSERT_TRUE(load_and_bind_texture(name, image_file(name + ".sgi", 2, 2, c.channels, c.pixels)));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindTexture(GL_TEXTURE_2D, bound_id(name));
        // GL_MODULATE multiplies the texture by the current colour, so white with full alpha
        // leaves the texels as they are.
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        // Texture coordinate (0, 0) is put at the lower left corner, where the first row of the
        // file belongs. A flipped upload would swap the two rows of expected values.
        glTexCoord2f(0, 0), glVertex2f(0, 0);
        glTexCoord2f(1, 0), glVertex2f(1, 0);
        glTexCoord2f(1, 1), glVertex2f(1, 1);
        glTexCoord2f(0, 1), glVertex2f(0, 1);
        glEnd();
        glFinish();
        // Texel (x, y) covers the 128 x 128 block whose centre is read.
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < 2; x++) {
                std::uint8_t rgba[4];
                glReadPixels(64 + 128 * x, 64 + 128 * y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
                // The expected list has three bytes per texel, so texel (1, 1) starts at (1 x 2 +
                // 1) x 3 = 9.
                const size_t at = static_cast<size_t>(y * 2 + x) * 3;
                // Pixel 64 has its centre at 64.5, slightly off the texel centre at 64. Linear
                // magnification mixes in about 0.4 percent of the neighbour in each direction, up
                // to one or two steps of 255, and the tolerance leaves room for that and for
                // rounding.
                for (int k = 0; k < 3; k++) EXPECT_NEAR(rgba[k], c.expected[at + k], 4) << x << "," << y << "," << k;
            }
        }
    }
    // Later tests share this context and should not inherit texturing or blending.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

TEST_F(TextureTest, FiltersWrapAndMipmaps)
{
    struct filter_case { int mipmap_type; GLint filter; };
    // Types 0 to 5 select the six minification filters. Values outside that range, here 6 and -1,
    // fall back to the filter of type 3.
    for (const filter_case c : {filter_case{0, GL_NEAREST}, {1, GL_LINEAR}, {2, GL_NEAREST_MIPMAP_NEAREST},
                                {3, GL_LINEAR_MIPMAP_NEAREST}, {4, GL_NEAREST_MIPMAP_LINEAR},
                                {5, GL_LINEAR_MIPMAP_LINEAR}, {6, GL_LINEAR_MIPMAP_NEAREST},
                                {-1, GL_LINEAR_MIPMAP_NEAREST}}) {
        SCOPED_TRACE(c.mipmap_type);
        config_set_mipmap_type(c.mipmap_type);
        // The filter is chosen when a texture is loaded, so the same name is loaded again after
        // each change of the type.
        ASSERT_TRUE(load_and_bind_texture("filtered", rgb_file("f.sgi", 1, 2, 3)));
        const GLuint id = bound_id("filtered");
        EXPECT_EQ(parameter(id, GL_TEXTURE_MIN_FILTER), c.filter);
        EXPECT_EQ(parameter(id, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(level_size(id, 1, GL_TEXTURE_WIDTH), 1);  // mipmaps are always built
    }

    const std::string file = rgb_file("w.sgi", 1, 2, 3);
    // The explicit 0 asks for clamping. The next command leaves the flag out and gets a repeating
    // texture.
    ASSERT_EQ(env_.eval("kiv_load_texture clamped " + file + " 0"), TCL_OK);
    ASSERT_EQ(env_.eval("kiv_load_texture repeated " + file), TCL_OK);
    ASSERT_EQ(env_.eval("kiv_bind_texture clamped clamped; kiv_bind_texture repeated repeated"), TCL_OK);
    EXPECT_EQ(parameter(bound_id("clamped"), GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(parameter(bound_id("clamped"), GL_TEXTURE_WRAP_T), GL_CLAMP);
    EXPECT_EQ(parameter(bound_id("repeated"), GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(bound_id("repeated"), GL_TEXTURE_WRAP_T), GL_REPEAT);
    texture_record* record = nullptr;
    ASSERT_TRUE(get_texture("clamped", &record));
    EXPECT_EQ(record->repeatable, 0);
}

TEST_F(TextureTest, ReloadingANameKeepsItsBindingsAndCount)
{
    ASSERT_TRUE(load_texture("reloaded", rgb_file("one.sgi", 255, 0, 0), 1));
    ASSERT_TRUE(bind_texture("first_role", "reloaded"));
    ASSERT_TRUE(bind_texture("second_role", "reloaded"));
    texture_record* before = nullptr;
    ASSERT_TRUE(get_texture("reloaded", &before));

    ASSERT_TRUE(load_texture("reloaded", rgb_file("two.sgi", 0, 0, 255), 1));
    texture_record* after = nullptr;
    ASSERT_TRUE(get_texture("reloaded", &after));
    // The record is updated in place, so pointers obtained before a reload remain usable and the
    // count of bindings carries over.
    EXPECT_EQ(after, before);
    EXPECT_EQ(after->ref_count, 2);
    // Neither role was bound again after the reload, yet both must show the blue picture. Its
    // alpha reads 255 because the file has no alpha channel.
    for (const char* role : {"first_role", "second_role"}) {
        const bytes shown = texels(bound_id(role));
        EXPECT_EQ(bytes(shown.begin(), shown.begin() + 4), (bytes{0, 0, 255, 255})) << role;
    }
}

TEST_F(TextureTest, DeferredPicturesLoadWhenLookedUpAndOnlyTheLastFewStay)
{
    // Looks at the record without causing a read. An id of 0 means that the picture is known but
    // not in memory, and ~0u marks a name that is not in the table, so the two cannot be confused.
    const auto id_of = [](const char* name) {
        texture_record* record = nullptr;
        return get_texture(name, &record) ? record->id : ~0u;
    };
    const char* names[] = {"pic_a", "pic_b", "pic_c", "pic_d"};
    for (int k = 0; k < 4; k++) {
        // Red values of 40, 80, 120 and 160 tell the four pictures apart when they are read back.
        const auto shade = static_cast<std::uint8_t>(40 * (k + 1));
        ASSERT_TRUE(defer_texture(names[k], rgb_file(std::string(names[k]) + ".sgi", shade, 0, 0), 0));
        ASSERT_TRUE(bind_texture(names[k], names[k]));
        EXPECT_EQ(id_of(names[k]), 0u) << "nothing read before it is shown";
    }
    // Three pictures may stay, so looking up pic_d, the fourth, pushes out pic_a.
    for (int k = 0; k < 4; k++) {
        const GLuint id = bound_id(names[k]);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(texels(id)[0], 40 * (k + 1)) << names[k];
    }
    // The picture looked up longest ago went; looking it up brings it back.
    EXPECT_EQ(id_of("pic_a"), 0u);
    for (const char* kept : {"pic_b", "pic_c", "pic_d"}) EXPECT_NE(id_of(kept), 0u) << kept;
    // After the loop the order of use is b, c, d. Reading pic_a again makes it the newest and
    // drops pic_b, now the oldest.
    EXPECT_EQ(texels(bound_id("pic_a"))[0], 40);
    EXPECT_EQ(id_of("pic_b"), 0u);

    // A missing file is refused at once; one that breaks later warns when
    // shown and leaves the binding without a picture.
    CaptureStderr();
    EXPECT_FALSE(defer_texture("pic_missing", dir_.file("nowhere.sgi"), 0));
    const std::string broken = image_file("broken.sgi", 2, 2, 3, bytes(12, 9));
    // The file is still valid at this point, so the deferral succeeds. It is overwritten with
    // three bytes afterwards, and the error surfaces at the first look-up.
    ASSERT_TRUE(defer_texture("pic_broken", broken, 0));
    ASSERT_TRUE(bind_texture("pic_broken", "pic_broken"));
    write_bytes(broken, bytes{1, 2, 3});
    GLuint id = 0;
    EXPECT_FALSE(get_texture_binding("pic_broken", &id)) << "a broken picture counts as missing";
    EXPECT_FALSE(get_texture_binding("pic_broken", &id));
    const std::string said = GetCapturedStderr();
    EXPECT_NE(said.find("couldn't load image " + dir_.file("nowhere.sgi")), std::string::npos) << said;
    EXPECT_NE(said.find("couldn't load image " + broken), std::string::npos) << said;
    // The first and the last occurrence are at the same place exactly when the warning was printed
    // once.
    EXPECT_EQ(said.find("couldn't load image " + broken), said.rfind("couldn't load image " + broken))
        << "said once, not at every look-up";

    // A file named from the folder a script runs in is found from anywhere.
    rgb_file("relative.sgi", 90, 0, 0);
    const std::filesystem::path before = std::filesystem::current_path();
    // The relative name is valid in this directory alone. The look-up happens from the root
    // directory, so it succeeds only if the full path was worked out when the texture was
    // deferred.
    std::filesystem::current_path(dir_.path());
    ASSERT_TRUE(defer_texture("pic_relative", "relative.sgi", 0));
    ASSERT_TRUE(bind_texture("pic_relative", "pic_relative"));
    std::filesystem::current_path("/");
    const GLuint relative = bound_id("pic_relative");
    // The old directory is restored before the assertion, so a failure does not leave the rest of
    // the program running in the root directory.
    std::filesystem::current_path(before);
    ASSERT_NE(relative, 0u);
    EXPECT_EQ(texels(relative)[0], 90);
    unbind_texture("pic_relative");

    // Loading the name for real ends the deferral.
    ASSERT_TRUE(load_texture("pic_a", rgb_file("real.sgi", 7, 7, 7), 0));
    // Three look-ups of deferred pictures would push out pic_a if it still counted as one of them.
    for (const char* name : {"pic_b", "pic_c", "pic_d"}) bound_id(name);
    EXPECT_NE(id_of("pic_a"), 0u);
    // Unbinding comes first, because flush_textures keeps textures that still have bindings.
    for (const char* name : {"pic_a", "pic_b", "pic_c", "pic_d", "pic_broken"}) unbind_texture(name);
    flush_textures();
}

// Pictures deferred with the keep flag are read ahead a few at a time
// (the splash does it), keep their clamping, and are never let go; the
// others wait to be shown. A font draws from such a picture once ready.
TEST_F(TextureTest, KeptPicturesAreReadAheadAFewAtATime)
{
    // Fetches the record by texture name, which does not read a deferred picture. That lets the
    // test watch the id change from 0 as pictures are read.
    const auto record_of = [](const char* name) {
        texture_record* record = nullptr;
        return get_texture(name, &record) ? record : nullptr;
    };
    // The two trailing arguments are the repeatable flag, 0, and the keep flag, 1.
    for (const char* name : {"kept_a", "kept_b", "kept_c"}) {
        ASSERT_EQ(env_.eval(std::string("kiv_defer_texture ") + name + " " +
                            rgb_file(std::string(name) + ".sgi", 50, 60, 70) + " 0 1"),
                  TCL_OK)
            << env_.result();
    }
    ASSERT_TRUE(defer_texture("shown_later", rgb_file("later.sgi", 1, 2, 3), 0));
    const std::string broken = image_file("kept_broken.sgi", 2, 2, 3, bytes(12, 9));
    ASSERT_EQ(env_.eval("kiv_defer_texture kept_broken " + broken + " 0 1"), TCL_OK);
    // Broken after the deferral, because a file that is unreadable from the start is refused by
    // the command itself.
    write_bytes(broken, bytes{1, 2, 3});
    EXPECT_EQ(record_of("kept_a")->repeatable, 0) << "the repeatable flag counts beside the keep flag";

    CaptureStderr();
    // Four kept pictures are waiting, and shown_later does not count. Reading two leaves two; the
    // argument limits the pictures per call and the result is how many remain.
    int waiting = read_waiting_pictures(2);
    EXPECT_EQ(waiting, 2);
    // One of the remaining pictures loads and kept_broken fails. The failed one must leave the
    // queue too, or a caller that repeats until 0 would never finish.
    waiting = read_waiting_pictures(10);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(read_waiting_pictures(10), 0) << "a broken picture is tried once";
    EXPECT_NE(GetCapturedStderr().find("couldn't load image " + broken), std::string::npos);
    for (const char* name : {"kept_a", "kept_b", "kept_c"}) {
        texture_record* record = record_of(name);
        ASSERT_NE(record->id, 0u) << name;
        EXPECT_TRUE(texture_ready(*record));
        EXPECT_EQ(texels(record->id)[1], 60) << name;
    }
    EXPECT_EQ(record_of("shown_later")->id, 0u) << "pictures without keep wait to be shown";
    EXPECT_FALSE(texture_ready(*record_of("kept_broken")));

    // More looked-up pictures than the limit of those let go leave the kept ones.
    const char* others[] = {"other_a", "other_b", "other_c", "other_d", "other_e"};
    // Five pictures are shown where three may stay. The kept ones were read before them and would
    // be the first to go if they counted towards that limit.
    for (const char* name : others) {
        ASSERT_TRUE(defer_texture(name, rgb_file(std::string(name) + ".sgi", 9, 9, 9), 0));
        ASSERT_TRUE(bind_texture(name, name));
        bound_id(name);
    }
    for (const char* name : {"kept_a", "kept_b", "kept_c"}) EXPECT_NE(record_of(name)->id, 0u) << name;

    // A record not yet read is read by texture_ready itself.
    ASSERT_TRUE(defer_texture("kept_late", rgb_file("late.sgi", 5, 6, 7), 0, true));
    // The kept flag alone does not read anything, so the id still has to be 0 before texture_ready
    // is called.
    texture_record* late = record_of("kept_late");
    ASSERT_EQ(late->id, 0u);
    EXPECT_TRUE(texture_ready(*late));
    EXPECT_NE(late->id, 0u);
    for (const char* name : others) unbind_texture(name);
    flush_textures();
}

// A picture read when first looked up goes back to waiting once nothing
// holds it: the sky of one light is let go when a race binds another's,
// and read again when it is bound and shown again. Binding the picture a
// binding already names keeps it.
TEST_F(TextureTest, ADeferredPictureNothingHoldsIsLetGoAndReadAgainWhenShown)
{
    const auto record_of = [](const char* name) {
        texture_record* record = nullptr;
        return get_texture(name, &record) ? record : nullptr;
    };
    // Both pictures carry the keep flag. It protects them from the limit on shown pictures, but
    // not from being released when their last binding goes.
    ASSERT_TRUE(defer_texture("sky_day", rgb_file("day.sgi", 100, 150, 200), 1, true));
    ASSERT_TRUE(defer_texture("sky_dark", rgb_file("dark.sgi", 10, 20, 30), 1, true));
    ASSERT_TRUE(bind_texture("sky", "sky_day"));
    // The look-up makes the picture resident, and its id is remembered to notice a release and a
    // second read.
    const texture_object day = bound_id("sky");
    ASSERT_NE(day, 0u);
    // Dropping the old binding before adding the new one would take the count to 0 in between and
    // release the picture for nothing.
    ASSERT_TRUE(bind_texture("sky", "sky_day"));
    EXPECT_EQ(record_of("sky_day")->id, day) << "bound again to the same picture: kept";

    // Moving the binding takes the last hold from sky_day at once, before the new picture has been
    // looked up.
    ASSERT_TRUE(bind_texture("sky", "sky_dark"));
    EXPECT_EQ(record_of("sky_day")->id, 0u) << "nothing holds the day sky";
    // Byte 1 is the green value: 20 for the dark picture and 150 for the day one.
    EXPECT_EQ(texels(bound_id("sky"))[1], 20);

    ASSERT_TRUE(bind_texture("sky", "sky_day"));
    EXPECT_EQ(record_of("sky_dark")->id, 0u);
    EXPECT_EQ(texels(bound_id("sky"))[1], 150) << "read again when shown";

    // With a second binding the count is 2, so removing the first must not release the picture and
    // removing the second must.
    ASSERT_TRUE(bind_texture("other", "sky_day"));
    ASSERT_TRUE(unbind_texture("sky"));
    EXPECT_NE(record_of("sky_day")->id, 0u) << "still held by the other binding";
    ASSERT_TRUE(unbind_texture("other"));
    EXPECT_EQ(record_of("sky_day")->id, 0u);
    flush_textures();
}

// The painted part of a picture is where its alpha is above zero, in
// texture coordinates that take in those texels whole; a deferred picture
// reports it once read.
TEST_F(TextureTest, PaintedPartIsWhereAlphaIsAboveZero)
{
    // 4 x 2, rows bottom first; in grey-alpha the second byte is alpha.
    struct painted_case {
        const char* name;
        int channels;
        bytes pixels;
        painted_part part;
    };
    // The parts are listed as s0, t0, s1, t1. In the first case the alpha of 1 is in texel x = 2
    // of the upper row, giving s from 2/4 to 3/4 and t from 1/2 to 1. The two opposite corners
    // stretch the part over the whole picture, no paint at all gives an empty part, and a picture
    // without alpha counts as fully painted.
    const painted_case cases[] = {
        {"one texel", 2, {9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 1, 9, 0}, {0.5f, 0.5f, 0.75f, 1}},
        {"corners", 2, {9, 5, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 255}, {0, 0, 1, 1}},
        {"nothing", 2, bytes(16, 0), {0, 0, 0, 0}},
        {"no alpha", 3, bytes(24, 0), {0, 0, 1, 1}},
        {"rgba bottom row", 4, {1, 1, 1, 0, 1, 1, 1, 7, 1, 1, 1, 7, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0},
         {0.25f, 0, 0.75f, 0.5f}},
    };
    for (const painted_case& c : cases) {
        ASSERT_TRUE(load_texture(c.name, image_file(std::string(c.name) + ".sgi", 4, 2, c.channels, c.pixels), 0));
        ASSERT_TRUE(bind_texture(c.name, c.name));
        painted_part p;
        ASSERT_TRUE(get_painted_part(c.name, &p)) << c.name;
        // Halves and quarters are exact in binary floating point, so the values can be compared
        // for equality.
        EXPECT_EQ(p.s0, c.part.s0) << c.name;
        EXPECT_EQ(p.t0, c.part.t0) << c.name;
        EXPECT_EQ(p.s1, c.part.s1) << c.name;
        EXPECT_EQ(p.t1, c.part.t1) << c.name;
        unbind_texture(c.name);
    }
    // Uses the pixels of the first case again, so the expected part is the one already checked for
    // an ordinary load.
    ASSERT_TRUE(defer_texture("painted_later", image_file("later.sgi", 4, 2, 2, cases[0].pixels), 0));
    ASSERT_TRUE(bind_texture("painted_later", "painted_later"));
    painted_part p;
    // This is the first use of the picture, so asking for its painted part has to read the file.
    ASSERT_TRUE(get_painted_part("painted_later", &p));
    EXPECT_EQ(p.s0, 0.5f);
    EXPECT_EQ(p.t1, 1.0f);
    EXPECT_FALSE(get_painted_part("no_such_binding", &p));
    unbind_texture("painted_later");
    flush_textures();
}

TEST_F(TextureTest, BindingCountsAndFlush)
{
    ASSERT_TRUE(load_texture("t1", rgb_file("t1.sgi", 1, 1, 1), 1));
    ASSERT_TRUE(load_texture("t2", rgb_file("t2.sgi", 2, 2, 2), 1));
    texture_record* t1 = nullptr;
    ASSERT_TRUE(get_texture("t1", &t1));
    // The id is kept apart from the record, because the flush below removes t1 and its record must
    // not be used after that.
    const GLuint t1_id = t1->id;

    ASSERT_TRUE(bind_texture("role", "t1"));
    // Binding a role to the texture it already names must not count twice, or the texture would
    // never get back to 0.
    ASSERT_TRUE(bind_texture("role", "t1"));
    EXPECT_EQ(ref_count("t1"), 1);
    ASSERT_TRUE(bind_texture("role", "t2"));
    EXPECT_EQ(ref_count("t1"), 0);
    EXPECT_EQ(ref_count("t2"), 1);
    EXPECT_EQ(bound_id("role"), [] { texture_record* r; get_texture("t2", &r); return r->id; }());

    // The deletions are logged in this debug mode, which lets the test tell which textures the
    // flush picked.
    set_debug_mode(DEBUG_TEXTURE, true);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(flush_textures());
    const std::string log = testing::internal::GetCapturedStderr();
    set_debug_mode(DEBUG_TEXTURE, false);
    EXPECT_NE(log.find("glissora debug (texture): Deleting texture t1\n"), std::string::npos);
    EXPECT_EQ(log.find("Deleting texture t2"), std::string::npos);
    EXPECT_EQ(ref_count("t1"), -1);
    // Removing the table entry is not enough: the OpenGL texture has to be deleted as well, or its
    // memory would stay in use.
    EXPECT_EQ(glIsTexture(t1_id), GL_FALSE);
    EXPECT_EQ(ref_count("t2"), 1);
    EXPECT_NE(bound_id("role"), 0u);

    EXPECT_TRUE(unbind_texture("role"));
    // The role is gone after the first call, so the second has nothing to remove and reports
    // false.
    EXPECT_FALSE(unbind_texture("role"));
    EXPECT_EQ(bound_id("role"), 0u);
    EXPECT_EQ(ref_count("t2"), 0);  // still loaded until the next flush
    flush_textures();
    EXPECT_EQ(ref_count("t2"), -1);
}

TEST_F(TextureTest, OverLargeImagesAreScaledToASquareOfTheMaximumSize)
{
    // With a cap of 256 the width of 512 is too large while the height of 256 still fits. The
    // result is nevertheless square.
    set_texture_size_cap(256);
    bytes pixels(512 * 256 * 3);
    // Red is the first of three bytes and the others stay 0, so a scaler that slips by a byte
    // would bring in green or blue.
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = 200;  // all red
    const std::string path = image_file("wide.sgi", 512, 256, 3, pixels);
    set_debug_mode(DEBUG_TEXTURE, true);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(load_and_bind_texture("wide", path));
    const std::string log = testing::internal::GetCapturedStderr();
    set_debug_mode(DEBUG_TEXTURE, false);
    EXPECT_NE(log.find("Texture `" + path + "' too large -- scaling to maximum allowed size"), std::string::npos);

    const GLuint id = bound_id("wide");
    EXPECT_EQ(level_size(id, 0, GL_TEXTURE_WIDTH), 256);
    EXPECT_EQ(level_size(id, 0, GL_TEXTURE_HEIGHT), 256);
    const bytes shown = texels(id);
    // The first and the last texel are checked, so an output filled only in part, or read past the
    // image, would show.
    EXPECT_EQ(bytes(shown.begin(), shown.begin() + 4), (bytes{200, 0, 0, 255}));
    EXPECT_EQ(bytes(shown.end() - 4, shown.end()), (bytes{200, 0, 0, 255}));

    // A grey image keeps its channel count through the scaling.
    set_texture_size_cap(4);
    // A 7 x 3 picture becomes 4 x 4, so the height grows although it was within the cap. Decoded
    // rows are 7 bytes padded to 8, and a scaler that took the zero padding for pixels would
    // darken some of the texels compared below.
    ASSERT_TRUE(load_and_bind_texture("grey", image_file("grey.sgi", 7, 3, 1, bytes(21, 77))));
    EXPECT_EQ(level_size(bound_id("grey"), 0, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(level_size(bound_id("grey"), 0, GL_TEXTURE_HEIGHT), 4);
    // Eight luminance bits show that the upload stayed greyscale instead of being widened to RGB.
    EXPECT_EQ(level_size(bound_id("grey"), 0, GL_TEXTURE_LUMINANCE_SIZE), 8);
    EXPECT_EQ(texels(bound_id("grey"), GL_LUMINANCE), bytes(16, 77));
}

// Does not use the fixture, whose SetUp would initialise the module. GoogleTest runs suites with
// names ending in DeathTest before the others, so no earlier test has initialised it in this
// process either; renaming the suite would lose that order.
TEST(TextureDeathTest, LoadingBeforeInitialisationIsAnInternalError)
{
    EXPECT_DEATH(load_texture("x", "x.sgi", 1), "texture module not initialized");
}

}  // namespace
