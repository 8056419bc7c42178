// Render modes, projection, clearing, materials and billboards, read back
// from a real GL context.
#include <cmath>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "render/gl_util.h"
#include "render_support.h"
#include "runtime/winsys.h"
#include "sim/player_state.h"
#include "test_support.h"

namespace {

// Base fixture for the tests that need GL. SetUp makes the shared context current and starts with
// no pending GL errors, and TearDown fails any test that leaves one behind, so the bodies need no
// error checks of their own.
class GlUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        use_shared_gl_context();
        // Each glGetError call returns and clears one recorded flag, and several may be pending,
        // hence the loop. A leftover would otherwise be blamed on this test in TearDown.
        while (glGetError() != GL_NO_ERROR) {}
    }
    void TearDown() override
    {
        // ExtensionProbeAndInformation turns this on. Resetting it here covers every way out of
        // that test.
        set_debug_mode(DEBUG_GL_EXT, false);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    script_env env_;
};

bool enabled(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

// Has room for one value only, so use it for single-valued state. GL_VIEWPORT writes four integers
// and needs its own array.
GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

bool depth_mask()
{
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    return mask == GL_TRUE;
}

// Every capability the modes set, turned the other way first so that each
// row must really set its values.
void scramble_state(bool on)
{
    for (GLenum c : {GL_TEXTURE_2D, GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_NORMALIZE, GL_ALPHA_TEST, GL_BLEND,
                     GL_STENCIL_TEST, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_COLOR_MATERIAL, GL_FOG}) {
        if (on) glEnable(c);
        else glDisable(c);
    }
    // Inverted on purpose: when the capabilities are on, depth writes are off. Over the two passes
    // each flag therefore starts at least once at the opposite of what a row expects.
    glDepthMask(on ? GL_FALSE : GL_TRUE);
    // From here on the values are the same in both passes. They are ones no row expects, so a mode
    // that fails to set its own is caught.
    glDepthFunc(GL_ALWAYS);
    glAlphaFunc(GL_NEVER, 0.25f);
    glShadeModel(GL_FLAT);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
}

TEST_F(GlUtilTest, RenderModesSetTheirWholeRow)
{
    // texture, depth test, cull, lighting, normalize, alpha test, texgen
    // (-1 untouched), colour material, depth mask, depth func
    struct row { int mode; int tex, depth, cull, light, norm, alpha, gen, cmat, mask; GLenum func; };
    // For example, the row for mode 4 reads: texture, depth test, culling and lighting on,
    // normalize and alpha test off, texgen, colour material and depth writes on, depth func
    // GL_LEQUAL. Blending, stencil, shading and fog have no column because they follow one rule
    // across the rows, checked in the loop.
    const row rows[] = {
        {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, GL_LESS},   {1, 1, 0, 0, 0, 0, 0, 1, 0, 1, GL_LESS},
        {2, 1, 0, 0, 0, 0, 0, 0, 0, 1, GL_LESS},   {3, 0, 0, 0, 0, 0, 0, 0, 0, 1, GL_LESS},
        {15, 0, 0, 0, 0, 0, 0, 0, 0, 1, GL_LESS},  {4, 1, 1, 1, 1, 0, 0, 1, 1, 1, GL_LEQUAL},
        {5, 1, 1, 0, 1, 0, 1, 0, 0, 1, GL_LESS},   {6, 1, 1, 0, 0, 0, 1, 0, 0, 1, GL_LESS},
        {7, 0, 1, 0, 0, 0, 0, 0, 0, 1, GL_LESS},   {12, 0, 1, 0, 0, 0, 0, 0, 0, 1, GL_LESS},
        {9, 0, 1, 1, 1, 1, 0, 0, 0, 1, GL_LESS},   {10, 0, 1, 1, 0, 0, 0, -1, 0, 1, GL_LESS},
        {11, 1, 0, 0, 0, 0, 0, 0, 0, 0, GL_LESS},  {13, 1, 1, 0, 1, 0, 0, 0, 0, 0, GL_LEQUAL},
        {14, 1, 0, 0, 0, 0, 1, 0, 0, 1, GL_LESS},
    };
    for (const row& r : rows) {
        for (bool before : {true, false}) {
            SCOPED_TRACE(testing::Message() << "mode " << r.mode << " after state " << before);
            scramble_state(before);
            set_render_mode(static_cast<render_mode>(r.mode));
            EXPECT_EQ(enabled(GL_TEXTURE_2D), r.tex == 1);
            EXPECT_EQ(enabled(GL_DEPTH_TEST), r.depth == 1);
            EXPECT_EQ(enabled(GL_CULL_FACE), r.cull == 1);
            EXPECT_EQ(enabled(GL_LIGHTING), r.light == 1);
            EXPECT_EQ(enabled(GL_NORMALIZE), r.norm == 1);
            EXPECT_EQ(enabled(GL_ALPHA_TEST), r.alpha == 1);
            EXPECT_TRUE(enabled(GL_BLEND));
            EXPECT_FALSE(enabled(GL_STENCIL_TEST));
            // Mode 10 is the one row with -1: it must keep whatever scramble_state left, so the
            // expected value flips between the two passes.
            const bool gen = r.gen == -1 ? before : r.gen == 1;
            EXPECT_EQ(enabled(GL_TEXTURE_GEN_S), gen);
            EXPECT_EQ(enabled(GL_TEXTURE_GEN_T), gen);
            EXPECT_EQ(enabled(GL_COLOR_MATERIAL), r.cmat == 1);
            EXPECT_EQ(depth_mask(), r.mask == 1);
            EXPECT_EQ(integer(GL_DEPTH_FUNC), static_cast<GLint>(r.func));
            EXPECT_EQ(integer(GL_SHADE_MODEL), GL_SMOOTH);
            // Mode 0 switches fog off. Every other mode listed must leave it as it was, because
            // fog is not part of their state.
            EXPECT_EQ(enabled(GL_FOG), r.mode == 0 ? false : before);
            // The generation mode is compared only where texgen is switched on, and likewise the
            // alpha function and reference below. In the other rows the scrambled values may
            // remain, as they have no effect while disabled.
            if (r.gen == 1) {
                GLint s = 0, t = 0;
                glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &s);
                glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &t);
                EXPECT_EQ(s, GL_OBJECT_LINEAR);
                EXPECT_EQ(t, GL_OBJECT_LINEAR);
            }
            if (r.alpha == 1) {
                GLfloat ref = 0;
                glGetFloatv(GL_ALPHA_TEST_REF, &ref);
                EXPECT_EQ(integer(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
                EXPECT_FLOAT_EQ(ref, 0.5f);
            }
        }
    }
}

// The depth mask is sticky GL state, so it stays off after sky_mode until another mode sets it.
// The second half shows that a following mode does turn it back on.
TEST_F(GlUtilTest, SkyModeStopsDepthWritesUntilTheNextMode)
{
    set_render_mode(sky_mode);
    EXPECT_FALSE(depth_mask());
    set_render_mode(kiv_shadow_mode);
    EXPECT_TRUE(depth_mask());
}

// Both directions are needed. After course_mode generation is on and must stay on, after gui_mode
// it is off and must stay off, so a mode that forced either value would fail one half.
TEST_F(GlUtilTest, ShadowModeLeavesTextureGenerationAsItWas)
{
    set_render_mode(course_mode);
    set_render_mode(kiv_shadow_mode);
    EXPECT_TRUE(enabled(GL_TEXTURE_GEN_S));
    set_render_mode(gui_mode);
    set_render_mode(kiv_shadow_mode);
    EXPECT_FALSE(enabled(GL_TEXTURE_GEN_S));
}

// 8 is the gap inside the table of modes above, 16 is one past its highest entry and -1 lies below
// it. EXPECT_DEATH runs each call in a child process and matches the text on its stderr, so the
// abort does not end the test run.
TEST(RenderModeDeathTest, ModesWithoutAStateSetAreInternalErrors)
{
    for (int mode : {8, 16, -1}) {
        EXPECT_DEATH(set_render_mode(static_cast<render_mode>(mode)), "supposedly unreachable code reached!");
    }
}

TEST_F(GlUtilTest, ReshapeSetsViewportAndPerspective)
{
    struct reshape_case { int width, height, fov, clip; };
    for (const reshape_case c : {reshape_case{640, 480, 60, 75}, {256, 128, 45, 195}, {100, 0, 60, 75}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        config_set_fov(c.fov);
        config_set_forward_clip_distance(c.clip);
        // Starts from an unrelated matrix mode, so that finding GL_MODELVIEW afterwards proves
        // reshape selected it.
        glMatrixMode(GL_TEXTURE);
        winsys_set_reshape_handler(reshape);
        reshape(c.width, c.height);

        EXPECT_EQ(config_get_x_resolution(), c.width);
        EXPECT_EQ(config_get_y_resolution(), c.height);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
        EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);

        // gluPerspective(fov, aspect, 0.1, clip + 5)
        const double aspect = static_cast<double>(c.width) / std::max(c.height, 1);
        // fov is the full vertical angle in degrees, so fov * pi / 360 is half of it in radians. A
        // fov of 60 gives f = 1 / tan(30 degrees), about 1.732, and a clip distance of 75 gives
        // far = 80.
        const double f = 1 / std::tan(c.fov * M_PI / 360), near = 0.1, far = c.clip + 5.0;
        // Column by column, as GL returns matrices: index 11 is the bottom row of the third column
        // and index 14 the depth offset in the fourth.
        const double expected[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + near) / (near - far), -1,
                                     0, 0, 2 * far * near / (near - far), 0};
        GLdouble projection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        for (int i = 0; i < 16; i++) EXPECT_NEAR(projection[i], expected[i], 1e-5) << i;
    }
    winsys_set_reshape_handler(nullptr);
}

TEST_F(GlUtilTest, ReshapeKeepsNonsenseSettingsToASoundProjection)
{
    struct bad_case { int fov, clip; };
    // Put straight into the formula of the previous test, a fov of 0 makes the focal scale
    // infinite and -30 makes it negative, about -3.73. A clip of -5 puts the far plane at 0, in
    // front of the near plane at 0.1, which turns projection[10] positive. The checks below reject
    // each of these results.
    for (const bad_case c : {bad_case{0, 75}, {-30, 75}, {180, 75}, {60, -5}, {60, -100}}) {
        SCOPED_TRACE(testing::Message() << "fov " << c.fov << ", clip " << c.clip);
        config_set_fov(c.fov);
        config_set_forward_clip_distance(c.clip);
        reshape(320, 240);
        GLdouble projection[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        for (double v : projection) EXPECT_TRUE(std::isfinite(v));
        // A perspective that sees something: a finite positive focal scale
        // and depth mapped the right way round.
        EXPECT_GT(projection[5], 0);
        EXPECT_LT(projection[10], 0);
        EXPECT_EQ(projection[11], -1);
    }
    // The settings outlive the test, so the last bad pair is replaced with usable values.
    config_set_fov(60);
    config_set_forward_clip_distance(75);
}

// x and y count from the lower left corner of the window. One RGBA pixel is exactly four bytes, so
// row alignment adds no padding and the buffer is just large enough.
std::vector<std::uint8_t> read_rgba(int x, int y)
{
    std::vector<std::uint8_t> rgba(4);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

TEST_F(GlUtilTest, ClearingFillsTheBackgroundAndResetsDepthAndStencil)
{
    glViewport(0, 0, 256, 256);
    glClearColor(0, 0, 0, 0);
    // Seeds the buffers with black and a depth of 0.25, neither of which is expected later. The
    // clear value then goes back to 1.0 before the call under test.
    glClearDepth(0.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    // glClear skips the depth buffer while depth writes are off. clear_rendering_context must turn
    // them on first, or the 0.25 would still be read back.
    glDepthMask(GL_FALSE);
    clear_rendering_context();
    glFinish();
    EXPECT_TRUE(depth_mask());
    const auto colour = read_rgba(100, 100);
    // The tolerance of one step allows for rounding to 8 bits: 0.90 * 255 is 229.5 and may be
    // stored as 229 or 230.
    EXPECT_NEAR(colour[0], 0.48 * 255, 1);
    EXPECT_NEAR(colour[1], 0.63 * 255, 1);
    EXPECT_NEAR(colour[2], 0.90 * 255, 1);
    GLfloat depth = 0;
    glReadPixels(100, 100, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);
    EXPECT_EQ(integer(GL_STENCIL_CLEAR_VALUE), 0);
}

// The first colour must end up as diffuse, as ambient and as the current colour, so that it also
// applies when lighting is off. Both faces are queried because GL stores their materials
// separately.
TEST_F(GlUtilTest, MaterialsAndCurrentColour)
{
    set_material({0.25, 0.5, 0.75, 1}, {0.1, 0.2, 0.3, 0.4}, 42);
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        GLfloat v[4];
        glGetMaterialfv(face, GL_DIFFUSE, v);
        EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
        glGetMaterialfv(face, GL_AMBIENT, v);
        EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
        glGetMaterialfv(face, GL_SPECULAR, v);
        EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
        glGetMaterialfv(face, GL_SHININESS, v);
        EXPECT_EQ(v[0], 42.0f);
    }
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_EQ(std::vector<float>(current, current + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));

    GLfloat array[3];
    // 1e-3 has no exact binary form, so the exact comparison holds only if each double is narrowed
    // to the nearest float.
    const double source[3] = {1.5, -2.25, 1e-3};
    copy_to_glfloat_array(array, source, 3);
    EXPECT_EQ(std::vector<float>(array, array + 3), (std::vector<float>{1.5f, -2.25f, 1e-3f}));
    init_glfloat_array(array, {4, 5, 6});
    EXPECT_EQ(std::vector<float>(array, array + 3), (std::vector<float>{4, 5, 6}));
}

TEST_F(GlUtilTest, ErrorsAreReportedOnce)
{
    // An unknown capability records GL_INVALID_ENUM and changes nothing else. The first
    // check_gl_error must both print the error and consume it, so the second stays silent and
    // TearDown finds none.
    glEnable(0x7FFF);
    testing::internal::CaptureStderr();
    check_gl_error();
    check_gl_error();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "%%% glissora warning: OpenGL Error: invalid enumerant\n");
}

TEST_F(GlUtilTest, ExtensionProbeAndInformation)
{
    set_debug_mode(DEBUG_GL_EXT, true);
    testing::internal::CaptureStderr();
    init_opengl_extensions();
    const std::string probe = testing::internal::GetCapturedStderr();
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The spaces on both ends let the name match as a whole word, even as first or last entry, and
    // keep a longer name that begins the same way from counting.
    const bool listed = (" " + extensions + " ").find(" GL_EXT_compiled_vertex_array ") != std::string::npos;
    EXPECT_EQ(probe, listed ? "glissora debug (gl_ext): GL_EXT_compiled_vertex_array extension supported\n"
                            : "glissora debug (gl_ext): GL_EXT_compiled_vertex_array extension NOT supported\n");
    // Both entry points must follow the driver's own list, so the test holds with and without the
    // extension.
    EXPECT_EQ(gl_lock_arrays() != nullptr, listed);
    EXPECT_EQ(gl_unlock_arrays() != nullptr, listed);

    testing::internal::CaptureStderr();
    print_gl_info();
    const std::string info = testing::internal::GetCapturedStderr();
    // rfind with position 0 can only match at the very start, which makes this a prefix test.
    EXPECT_EQ(info.rfind("  vendor: " + std::string(reinterpret_cast<const char*>(glGetString(GL_VENDOR))) + "\n"
                         "  renderer: ", 0), 0u);
    EXPECT_NE(info.find("\n  extensions:\n    GL_"), std::string::npos);
    // The newlines on both sides pin the whole line, so a size of 1024 cannot match inside 10240.
    EXPECT_NE(info.find("\n  max texture size: " + std::to_string(integer(GL_MAX_TEXTURE_SIZE)) + "\n"),
              std::string::npos);
    EXPECT_NE(info.find("\n  double buffering: 1\n"), std::string::npos);
    EXPECT_EQ(info.substr(info.size() - 2), "\n\n");
    EXPECT_NE(info.find("\n  stencil bits: "), std::string::npos);
}

// Draws a billboard textured with four coloured texels (red, green at the
// bottom; blue, white at the top) as the camera sees it, under an
// orthographic projection two units across.
class BillboardTest : public GlUtilTest {
protected:
    void SetUp() override
    {
        // The base must run first: the texture calls need a current context.
        GlUtilTest::SetUp();
        const std::uint8_t texels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        // Each row of texels is 6 bytes. With the default alignment of 4, GL would look for the
        // second row at byte 8 instead of 6 and read past the 12-byte array.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // There is only one level, and the default minifying filter needs mipmaps, without which
        // the texture would be incomplete. Nearest sampling also keeps the four colours unmixed
        // for at().
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    void TearDown() override
    {
        // Deleted before the base TearDown, so that an error raised here is still caught by its
        // check.
        glDeleteTextures(1, &texture_);
        GlUtilTest::TearDown();
    }

    // The camera at the origin with the given orientation (camera to world).
    void draw(const matrix4& camera, bool use_world_y, const point3& centre)
    {
        player_state player;
        player.view.inverse_view_matrix = camera;
        glViewport(0, 0, 256, 256);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Two units across 256 pixels make 128 pixels per unit, so a facing 1 x 1 quad at the
        // centre covers pixels 64 to 192 in both directions.
        glOrtho(-1, 1, -1, 1, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        // The modelview needs world to camera. The transpose equals the inverse only for a pure
        // rotation, so callers must not pass a camera with a translation.
        glLoadMatrixd(transpose(camera).data());
        set_render_mode(gui_mode);
        // Must come after set_render_mode, which turns blending on. The pixels then hold the plain
        // texel colours.
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        draw_billboard(player.view.inverse_view_matrix, centre, 1.0, 1.0, use_world_y, make_point2(0, 0), make_point2(1, 1));
        glFinish();
        glGetFloatv(GL_CURRENT_NORMAL, normal_);
    }

    // Colour at a window position: 'r', 'g', 'b', 'w' or '.' (background).
    static char at(int x, int y)
    {
        const auto c = read_rgba(x, y);
        // White has to be tested first, since it would also pass the red test.
        if (c[0] > 200 && c[1] > 200 && c[2] > 200) return 'w';
        if (c[0] > 200) return 'r';
        if (c[1] > 200) return 'g';
        if (c[2] > 200) return 'b';
        return '.';
    }

    GLuint texture_ = 0;
    // The current normal as draw_billboard left it, stored by draw() for the tests to compare.
    GLfloat normal_[3] = {};
};

TEST_F(BillboardTest, FacesTheCamera)
{
    // Camera turned 90 degrees to the left: it looks along -x, its right is -z.
    const matrix4 camera = axis_rotation_matrix(90, 'y');
    // The centre lies five units along the viewing direction, so it lands in the middle of the
    // window at (128, 128).
    draw(camera, false, make_point3(-5, 0, 0));
    // The quad spans a quarter of the window around the centre.
    EXPECT_EQ(at(100, 100), 'r');
    EXPECT_EQ(at(156, 100), 'g');
    EXPECT_EQ(at(100, 156), 'b');
    EXPECT_EQ(at(156, 156), 'w');
    // These four points lie just outside the edges at 64 and 192, one per side, and so bound the
    // size of the quad.
    EXPECT_EQ(at(60, 128), '.');
    EXPECT_EQ(at(196, 128), '.');
    EXPECT_EQ(at(128, 60), '.');
    EXPECT_EQ(at(128, 196), '.');
    EXPECT_NEAR(normal_[0], 1, 1e-6);  // the camera's z axis
    EXPECT_NEAR(normal_[2], 0, 1e-6);
}

TEST_F(BillboardTest, WorldUpBillboardsStayUpright)
{
    // Camera pitched 60 degrees down: a facing quad looks square, an upright
    // one is foreshortened to half its height.
    const matrix4 camera = axis_rotation_matrix(-60, 'x');
    // Five units straight ahead of the pitched camera, which again puts the centre at the middle
    // of the window.
    const point3 ahead = transform_point(camera, make_point3(0, 0, -5));
    draw(camera, false, ahead);
    EXPECT_EQ(at(100, 100), 'r');
    EXPECT_EQ(at(156, 156), 'w');
    EXPECT_EQ(at(100, 80), 'r');
    draw(camera, true, ahead);
    // Upright, the height shrinks to cos(60 degrees) = 0.5 unit or 64 pixels, covering rows 96 to
    // 160. Rows 110 and 146 are inside, while 80 and 176 are now background although the facing
    // quad covers both.
    EXPECT_EQ(at(100, 110), 'r');
    EXPECT_EQ(at(156, 146), 'w');
    EXPECT_EQ(at(128, 80), '.');
    EXPECT_EQ(at(128, 176), '.');
    // Right (1, 0, 0) cross world up (0, 1, 0) gives (0, 0, 1). The camera's own z axis would have
    // a y of about 0.87, so the check on normal_[1] tells the two cases apart.
    EXPECT_NEAR(normal_[0], 0, 1e-6);  // right x up
    EXPECT_NEAR(normal_[1], 0, 1e-6);
    EXPECT_NEAR(normal_[2], 1, 1e-6);
}

}  // namespace
