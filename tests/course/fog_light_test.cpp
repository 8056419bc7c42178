// Fog and course lights: their commands walk options left to right, and
// the per-frame set-up hands the settings to OpenGL.
#include <cmath>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "course/course_light.h"
#include "course/fog.h"
#include "test_course.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Sends kiv_fog and kiv_course_light scripts to the interpreter in the fixture's `env`, runs the
// set-up functions, and compares what OpenGL then holds or paints with what the scripts asked for.
// The settings and the GL context are shared between tests, so each test begins by resetting fog
// and lights. GL is read back only after setup_fog or setup_course_lighting has run. The error
// tests instead compare status, interpreter result and captured warnings as exact strings, put
// together from the warning and usage texts here.
std::string warning(const std::string& text) { return "%%% glissora warning: " + text + "\n"; }

// Starts with a newline because the command puts it after any message already in the result: `-end
// far` yields Tcl's "expected floating-point number..." and then this text. The trailing space is
// compared too.
const std::string fog_usage =
    "\nUsage: kiv_fog [-on|-off] [-mode [exp|exp2|linear]] [-density <value>] [-start <value>] [-end <value>] "
    "[-colour { r g b a }] ";
const std::string light_usage =
    "\nUsage: kiv_course_light <light_number> [-on|-off] [-ambient { r g b a }] [-diffuse { r g b a }] "
    "[-specular { r g b a }] [-position { x y z w }] [-spot_direction { x y z }] [-spot_exponent <value>] "
    "[-spot_cutoff <value>] [-constant_attenuation <value>] [-linear_attenuation <value>] "
    "[-quadratic_attenuation <value>] ";

// Fog state as OpenGL reports it, kept apart from the stored course settings so that a test sees
// only what the set-up really passed on.
struct gl_fog {
    GLint mode;
    GLfloat density, start, end;
    GLfloat colour[4];
    GLint hint;
    bool enabled;
};

// Needs a current GL context, and reflects a kiv_fog call only once setup_fog has run after it. GL
// writes four floats for the colour, so that array must not shrink.
gl_fog read_gl_fog()
{
    gl_fog f;
    glGetIntegerv(GL_FOG_MODE, &f.mode);
    glGetFloatv(GL_FOG_DENSITY, &f.density);
    glGetFloatv(GL_FOG_START, &f.start);
    glGetFloatv(GL_FOG_END, &f.end);
    glGetFloatv(GL_FOG_COLOR, f.colour);
    glGetIntegerv(GL_FOG_HINT, &f.hint);
    f.enabled = glIsEnabled(GL_FOG);
    return f;
}

// Fog and lights as they reach OpenGL.
class FogLightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come first: the matrix calls below need a current context.
        use_shared_gl_context();
        reset_course_lights();
        reset_fog();
        // OpenGL transforms a light's position and spot direction by the modelview matrix in force
        // when they are set. With the identity here, they read back as the very numbers given in
        // the script.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Leaves the interpreter's result and the captured warnings of this call in the fixture, so
    // check them before the next run.
    int run(const std::string& script) { return env.eval_capturing(script, &result, &errors); }

    course_env env;
    std::string result;
    std::string errors;
};

TEST_F(FogLightTest, DefaultFogIsWhiteLinearToTheClipDistance)
{
    // SetUp has already reset the fog with whatever distance was configured then, so the new
    // distance needs a second reset to take effect. If setup_fog read the configuration itself,
    // the end would come out as 40 instead of 90.
    config_set_forward_clip_distance(90);
    reset_fog();
    config_set_forward_clip_distance(40);   // read only at the reset
    setup_fog();
    const gl_fog f = read_gl_fog();
    EXPECT_TRUE(f.enabled);
    EXPECT_TRUE(is_fog_on());
    EXPECT_EQ(f.mode, GL_LINEAR);
    EXPECT_FLOAT_EQ(f.density, 0.005f);
    EXPECT_EQ(f.start, 0);
    EXPECT_EQ(f.end, 90);
    for (int k = 0; k < 4; k++) EXPECT_EQ(f.colour[k], 1.0f);
    EXPECT_EQ(f.hint, GL_NICEST);
    EXPECT_EQ(get_fog_colour(), (std::array<float, 4>{1, 1, 1, 1}));
}

TEST_F(FogLightTest, FogOptionsReachOpenGL)
{
    // The mode is given twice to show the order of evaluation, and `-color` is accepted as well as
    // `-colour`.
    ASSERT_EQ(run("kiv_fog -mode exp2 -density 0.02 -start 5 -end 60 -color {0.5 0.25 1 0.75} -mode exp"), TCL_OK);
    EXPECT_EQ(result, "");
    config_set_nice_fog(false);
    setup_fog();
    const gl_fog f = read_gl_fog();
    EXPECT_EQ(f.mode, GL_EXP);   // the last -mode wins
    // 0.02 has no exact binary form, so it gets a tolerant comparison; 5, 60, 0.25 and 0.75 are
    // exact and can be compared for equality.
    EXPECT_FLOAT_EQ(f.density, 0.02f);
    EXPECT_EQ(f.start, 5);
    EXPECT_EQ(f.end, 60);
    EXPECT_EQ(f.colour[1], 0.25f);
    EXPECT_EQ(f.colour[3], 0.75f);
    EXPECT_EQ(f.hint, GL_FASTEST);

    // Switching off is a setting like the others: `-on` alone brings the fog back. is_fog_on is
    // asked after setup_fog each time, as GL is.
    ASSERT_EQ(run("kiv_fog -mode linear -off"), TCL_OK);
    setup_fog();
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(is_fog_on());
    ASSERT_EQ(run("kiv_fog -on"), TCL_OK);
    setup_fog();
    EXPECT_TRUE(is_fog_on());

    // With disable_fog the course's fog never reaches the screen.
    config_set_disable_fog(true);
    // The course still has its fog on from the call above, so only the configuration flag can
    // account for both answers being false.
    setup_fog();
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(is_fog_on());
    config_set_disable_fog(false);
}

// Two kinds of mistake are told apart. An unknown word only draws a warning and parsing goes on,
// word by word, so `-thick 3 -on` warns twice and still succeeds. A missing or malformed value
// ends the call with TCL_ERROR, the usage text and a closing warning.
TEST_F(FogLightTest, FogErrors)
{
    const std::string error_warning = warning("error in call to kiv_fog");
    struct fog_case {
        const char* script;
        int status;
        std::string result;
        std::string errors;
    };
    // Option names and modes are case-sensitive, hence the `Linear` and `-ON` rows. A bad tuple
    // yields two messages run together without a separator: the one from Tcl, then the one about
    // the tuple. In `"{1"` the quotes let the script itself parse, so the open brace is noticed
    // only when the value is split as a list.
    const fog_case cases[] = {
        {"kiv_fog", TCL_ERROR, fog_usage, error_warning},
        {"kiv_fog -mode fuzzy", TCL_ERROR, fog_usage,
         warning("kiv_fog: mode must be one of `exp', `exp2', or `linear'") + error_warning},
        {"kiv_fog -mode Linear", TCL_ERROR, fog_usage,
         warning("kiv_fog: mode must be one of `exp', `exp2', or `linear'") + error_warning},
        {"kiv_fog -density", TCL_ERROR, fog_usage, error_warning},
        {"kiv_fog -end far", TCL_ERROR, "expected floating-point number but got \"far\"" + fog_usage, error_warning},
        {"kiv_fog -colour {1 1 1}", TCL_ERROR, "Expected a tuple of 4 doubles.\n" + fog_usage, error_warning},
        {"kiv_fog -thick 3 -on", TCL_OK, "",
         warning("kiv_fog: unrecognized parameter `-thick'") + warning("kiv_fog: unrecognized parameter `3'")},
        {"kiv_fog -mode", TCL_ERROR, fog_usage, error_warning},
        {"kiv_fog -start", TCL_ERROR, fog_usage, error_warning},
        {"kiv_fog -end", TCL_ERROR, fog_usage, error_warning},
        {"kiv_fog -colour", TCL_ERROR, fog_usage, error_warning},
        {"kiv_fog -density x", TCL_ERROR, "expected floating-point number but got \"x\"" + fog_usage, error_warning},
        {"kiv_fog -start x", TCL_ERROR, "expected floating-point number but got \"x\"" + fog_usage, error_warning},
        {"kiv_fog -color {1 x 1 1}", TCL_ERROR,
         "expected floating-point number but got \"x\"Expected a tuple of 4 doubles.\n" + fog_usage, error_warning},
        {"kiv_fog -colour \"{1\"", TCL_ERROR,
         "unmatched open brace in listExpected a tuple of 4 doubles.\n" + fog_usage, error_warning},
        {"kiv_fog -on -thick", TCL_OK, "", warning("kiv_fog: unrecognized parameter `-thick'")},
        {"kiv_fog -ON", TCL_OK, "", warning("kiv_fog: unrecognized parameter `-ON'")},
        {"kiv_fog -on -mode exp -bogus -density", TCL_ERROR, fog_usage,
         warning("kiv_fog: unrecognized parameter `-bogus'") + error_warning},
        {"kiv_fog -on -off -mode linear -density 0.1 -start 1 -end 2 -colour {1 1 1 1} -color {0 0 0 0}", TCL_OK, "",
         ""},
    };
    // All rows share one interpreter, so this also shows that no result or warning is carried over
    // from the row before. The script is printed with each failure to identify the row.
    for (const fog_case& c : cases) {
        EXPECT_EQ(run(c.script), c.status) << c.script;
        EXPECT_EQ(result, c.result) << c.script;
        EXPECT_EQ(errors, c.errors) << c.script;
    }
}

TEST_F(FogLightTest, FailedFogCallKeepsWhatItApplied)
{
    // Options take effect as they are read: the density before the bad mode stays, the mode
    // remains the linear default, and `-start 9` is never reached, leaving the start at 0.
    EXPECT_EQ(run("kiv_fog -density 0.01 -mode foggy -start 9"), TCL_ERROR);
    setup_fog();
    const gl_fog f = read_gl_fog();
    EXPECT_FLOAT_EQ(f.density, 0.01f);
    EXPECT_EQ(f.mode, GL_LINEAR);
    EXPECT_EQ(f.start, 0);
}

// What GL paints of a white square at depth d in black fog is the share
// of its colour the fog leaves: fog_visibility must agree with it in every
// mode, or a sky shaded from it stands out against fogged terrain.
TEST_F(FogLightTest, FogVisibilityIsWhatGLPaints)
{
    struct visibility_case {
        const char* script;
        double depth;
    };
    // Linear fog leaves (end - depth) / (end - start), held between 0 and 1: 0.75, 1, 0.25 and 0
    // for the first four rows, two of them beyond the ends of the range. The exponential rows
    // leave exp(-0.6), about 0.55, and exp(-0.75 * 0.75), about 0.57.
    const visibility_case cases[] = {
        {"kiv_fog -mode linear -start 0 -end 10", 2.5},  {"kiv_fog -mode linear -start 2 -end 6", 1},
        {"kiv_fog -mode linear -start 2 -end 6", 5},     {"kiv_fog -mode linear -start 0 -end 4", 9},
        {"kiv_fog -mode exp -density 0.3", 2},           {"kiv_fog -mode exp2 -density 0.25", 3},
    };
    glMatrixMode(GL_PROJECTION);
    // The projection is saved because the context is shared with other tests. The modelview is
    // still the identity from SetUp, so a vertex's -z is its depth before the eye.
    glPushMatrix();
    glLoadIdentity();
    glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    // Any of these, left on by earlier drawing, could change or reject the white pixel, and the
    // value read would no longer be the fog's share alone.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    for (const visibility_case& c : cases) {
        ASSERT_EQ(run(std::string(c.script) + " -colour {0 0 0 1}"), TCL_OK) << c.script;
        setup_fog();
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        const double z = -c.depth, r = c.depth;   // wider than the view
        glBegin(GL_QUADS);
        glVertex3d(-r, -r, z);
        glVertex3d(r, -r, z);
        glVertex3d(r, r, z);
        glVertex3d(-r, r, z);
        glEnd();
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLubyte pixel[4];
        // The middle of the view is read because there the distance from the eye and the depth
        // along z practically agree, so it does not matter which of the two GL uses for fog.
        glReadPixels(viewport[2] / 2, viewport[3] / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // The colour buffer may hold only 8 bits a channel, so two steps of 1/255 are allowed for
        // rounding.
        EXPECT_NEAR(pixel[0] / 255.0, fog_visibility(c.depth), 2.0 / 255) << c.script << " at " << c.depth;
        // The sign of the depth must not matter: in the exponential mode a negative depth taken as
        // it is would give a share above 1.
        EXPECT_FLOAT_EQ(fog_visibility(-c.depth), fog_visibility(c.depth)) << c.script;
    }
    // glPopMatrix works on the current matrix mode, so the projection has to be selected again
    // before its pop.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    // No fog, nothing taken.
    ASSERT_EQ(run("kiv_fog -off"), TCL_OK);
    setup_fog();
    EXPECT_EQ(fog_visibility(50), 1.0f);
}

// Where fog starts to touch colours, and what lies wholly nearer, measured
// straight from the eye (GL's fog depth is that or |z| in eye space).
TEST_F(FogLightTest, FogFreeDepthAndWhatLiesWithinIt)
{
    struct free_case {
        const char* script;
        double free_depth;
    };
    // Only linear fog with a start beyond 0 leaves a clear stretch. Exponential fog begins at the
    // eye, and an empty range such as 30 to 30, where the linear formula would divide by zero,
    // counts as no clear stretch at all.
    const free_case cases[] = {
        {"kiv_fog -on -mode linear -start 20 -end 75", 20},
        {"kiv_fog -on -mode linear -start 0 -end 75", 0},
        {"kiv_fog -on -mode linear -start 30 -end 30", 0},
        {"kiv_fog -on -mode exp -density 0.01", 0},
        {"kiv_fog -on -mode exp2 -density 0.01", 0},
    };
    for (const free_case& c : cases) {
        ASSERT_EQ(run(c.script), TCL_OK) << c.script;
        setup_fog();
        EXPECT_EQ(fog_free_depth(), c.free_depth) << c.script;
        EXPECT_EQ(fog_free_test().active(), c.free_depth > 0) << c.script;
    }
    ASSERT_EQ(run("kiv_fog -off"), TCL_OK);
    setup_fog();
    // No fog means an unlimited clear depth, yet the test is inactive: the rule in the loop,
    // active when the depth is above 0, holds only while fog is on.
    EXPECT_TRUE(std::isinf(fog_free_depth()));
    EXPECT_FALSE(fog_free_test().active()) << "without fog there is nothing to switch off";

    ASSERT_EQ(run("kiv_fog -on -mode linear -start 20 -end 75"), TCL_OK);
    setup_fog();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The fog-free test gets no eye position as an argument, so the modelview matrix must be in
    // place before it is built and used. The points and boxes below are in the coordinates before
    // this shift: z = -10 is 15 m ahead of the eye.
    glTranslated(0, 0, -5);   // the eye at z = 5, looking along -z
    const fog_free_test clear;
    // Distances from the eye at z = 5, against a start of 20: `in_front` is about 15.4 m away,
    // `past_start` 21, `behind` 19, and `aside` sqrt(16 * 16 + 13 * 13), about 20.6.
    const float in_front[3] = {3, 2, -10}, past_start[3] = {0, 0, -16}, behind[3] = {0, 0, 24},
                aside[3] = {16, 0, -8};
    EXPECT_TRUE(clear.point(in_front));
    EXPECT_FALSE(clear.point(past_start));
    EXPECT_TRUE(clear.point(behind)) << "19 m behind the eye";
    EXPECT_FALSE(clear.point(aside)) << "13 m deep but 20.6 m away: GL may measure either";
    // The farthest corners decide for a box: here they are 19 m deep and about 19.05 m away, just
    // inside 20. In the next box the far side at z = -15.5 is 20.5 m deep, which rules out the
    // whole box.
    EXPECT_TRUE(clear.box({-1, -1, -14}, {1, 1, -10}));
    EXPECT_FALSE(clear.box({-1, -1, -15.5}, {1, 1, -14})) << "a box reaching past the start";
    EXPECT_FALSE(clear.box({-1, -1, 20}, {1, 1, 26})) << "nor behind the eye";
    EXPECT_FALSE(clear.box({-50, -1, -14}, {50, 1, -10})) << "nor sideways";
    glPopMatrix();
}

struct gl_light {
    // GL writes four floats for each colour and for the position, but three for the spot
    // direction.
    GLfloat ambient[4], diffuse[4], specular[4], position[4], spot_direction[3];
    GLfloat exponent, cutoff, constant, linear, quadratic;
};

// GL numbers its lights consecutively from GL_LIGHT0, so `i` is the same number that
// kiv_course_light takes. Call setup_course_lighting first, or the values are those of an earlier
// set-up.
gl_light read_gl_light(int i)
{
    gl_light l;
    const GLenum id = GL_LIGHT0 + i;
    glGetLightfv(id, GL_AMBIENT, l.ambient);
    glGetLightfv(id, GL_DIFFUSE, l.diffuse);
    glGetLightfv(id, GL_SPECULAR, l.specular);
    glGetLightfv(id, GL_POSITION, l.position);
    glGetLightfv(id, GL_SPOT_DIRECTION, l.spot_direction);
    glGetLightfv(id, GL_SPOT_EXPONENT, &l.exponent);
    glGetLightfv(id, GL_SPOT_CUTOFF, &l.cutoff);
    glGetLightfv(id, GL_CONSTANT_ATTENUATION, &l.constant);
    glGetLightfv(id, GL_LINEAR_ATTENUATION, &l.linear);
    glGetLightfv(id, GL_QUADRATIC_ATTENUATION, &l.quadratic);
    return l;
}

TEST_F(FogLightTest, LightsAreOffUntilACourseSwitchesThemOn)
{
    // Nearly every field gets a value unlike the default, so that a setting passed to the wrong GL
    // parameter shows up. The cutoff of 200 is not among the checks on this light: it lies outside
    // what GL accepts, 0 to 90 or 180.
    ASSERT_EQ(run("kiv_course_light 3 -on -diffuse {1 0.5 0.25 1} -ambient {0.1 0.2 0.3 1} -specular {1 1 1 0.5} "
                  "-position {1 2 3 0} -spot_direction {0 -1 0} -spot_exponent 4 -spot_cutoff 200 "
                  "-constant_attenuation 2 -linear_attenuation 0.5 -quadratic_attenuation 0.25"),
              TCL_OK);
    ASSERT_EQ(run("kiv_course_light 5 -on -off -on"), TCL_OK);
    setup_course_lighting();

    // Goes through all the lights, so that one switched on by mistake is caught as well as one
    // left off.
    for (int i = 0; i < num_course_lights; i++) EXPECT_EQ(glIsEnabled(GL_LIGHT0 + i), i == 3 || i == 5) << i;
    const gl_light l = read_gl_light(3);
    EXPECT_EQ(l.diffuse[1], 0.5f);
    EXPECT_EQ(l.ambient[2], 0.3f);
    EXPECT_EQ(l.specular[3], 0.5f);
    EXPECT_EQ(l.position[0], 1);
    EXPECT_EQ(l.position[2], 3);
    EXPECT_EQ(l.spot_direction[1], -1);
    EXPECT_EQ(l.exponent, 4);
    EXPECT_EQ(l.constant, 2);
    EXPECT_EQ(l.linear, 0.5f);
    EXPECT_EQ(l.quadratic, 0.25f);

    // A light switched on without options gives no light.
    const gl_light plain = read_gl_light(5);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(plain.diffuse[k], 0);
        EXPECT_EQ(plain.ambient[k], 0);
        EXPECT_EQ(plain.specular[k], 0);
    }
    // These equal GL's own initial values: a cutoff of 180 means no cone, and a constant
    // attenuation of 1 leaves the light undimmed.
    EXPECT_EQ(plain.position[2], 1);
    EXPECT_EQ(plain.spot_direction[2], -1);
    EXPECT_EQ(plain.cutoff, 180);
    EXPECT_EQ(plain.constant, 1);

    // The next course load starts dark again.
    reset_course_lights();
    // Lights 3 and 5 are still enabled in GL at this point, so the set-up has to disable lights
    // that are off, not merely enable those that are on.
    setup_course_lighting();
    for (int i = 0; i < num_course_lights; i++) EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i)) << i;
    GLfloat ambient[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // GL starts with a global ambient of 0.2; it must be 0 here, or a course without lights would
    // still be faintly lit.
    EXPECT_EQ(ambient[0], 0);
    EXPECT_EQ(ambient[3], 1);
}

// The fourth position component decides: 0 makes a light directional, anything else gives it a
// place in the world. Settings add up from call to call, so the bare `-on` for light 5 uses the
// position given while it was off.
TEST_F(FogLightTest, OnlyLightsThatAreOnDecideWhetherAllAreDirectional)
{
    reset_course_lights();
    EXPECT_TRUE(course_lights_are_directional()) << "no light on";
    ASSERT_EQ(run("kiv_course_light 3 -on -position {1 2 3 0}"), TCL_OK);
    EXPECT_TRUE(course_lights_are_directional()) << "one directional light";
    ASSERT_EQ(run("kiv_course_light 5 -position {1 2 3 1}"), TCL_OK);
    EXPECT_TRUE(course_lights_are_directional()) << "a positional light that is off";
    ASSERT_EQ(run("kiv_course_light 5 -on"), TCL_OK);
    EXPECT_FALSE(course_lights_are_directional()) << "a positional light on";
    ASSERT_EQ(run("kiv_course_light 5 -position {0 0 1 0.5}"), TCL_OK);
    EXPECT_FALSE(course_lights_are_directional()) << "any w but 0 places the light";
    reset_course_lights();
    EXPECT_TRUE(course_lights_are_directional()) << "the next course starts dark";
}

TEST_F(FogLightTest, LightErrors)
{
    const std::string error_warning = warning("error in call to kiv_course_light");
    struct light_case {
        const char* script;
        int status;
        std::string result;
        std::string errors;
    };
    // The light number is read first and must be an integer from 0 to 7, with 8 and -1 as the
    // nearest misses; at least one option must follow it. `one` and `1.5` fail in Tcl's integer
    // conversion and so carry its message before the usage text.
    const light_case cases[] = {
        {"kiv_course_light", TCL_ERROR, light_usage, error_warning},
        {"kiv_course_light 2", TCL_ERROR, light_usage, error_warning},
        {"kiv_course_light 8 -on", TCL_ERROR, light_usage, error_warning},
        {"kiv_course_light -1 -on", TCL_ERROR, light_usage, error_warning},
        {"kiv_course_light one -on", TCL_ERROR, "expected integer but got \"one\"" + light_usage, error_warning},
        {"kiv_course_light 1 -diffuse", TCL_ERROR, light_usage, error_warning},
        {"kiv_course_light 1 -diffuse {1 1 1}", TCL_ERROR, "Expected a tuple of 4 doubles.\n" + light_usage,
         error_warning},
        {"kiv_course_light 1 -spot_direction {0 -1 0 0}", TCL_ERROR, "Expected a tuple of 3 doubles.\n" + light_usage,
         error_warning},
        {"kiv_course_light 1 -spot_cutoff wide", TCL_ERROR,
         "expected floating-point number but got \"wide\"" + light_usage, error_warning},
        {"kiv_course_light 1 -bright 9 -on", TCL_OK, "",
         warning("kiv_course_light: unrecognized parameter `-bright'") +
             warning("kiv_course_light: unrecognized parameter `9'")},
        {"kiv_course_light 1 -on -bright", TCL_OK, "", warning("kiv_course_light: unrecognized parameter `-bright'")},
        {"kiv_course_light 1.5 -on", TCL_ERROR, "expected integer but got \"1.5\"" + light_usage, error_warning},
        {"kiv_course_light 1 -spot_exponent", TCL_ERROR, light_usage, error_warning},
        {"kiv_course_light 1 -quadratic_attenuation x", TCL_ERROR,
         "expected floating-point number but got \"x\"" + light_usage, error_warning},
        {"kiv_course_light 1 -position \"{0\"", TCL_ERROR,
         "unmatched open brace in listExpected a tuple of 4 doubles.\n" + light_usage, error_warning},
        {"kiv_course_light 1 -ambient {1 x 1 1}", TCL_ERROR,
         "expected floating-point number but got \"x\"Expected a tuple of 4 doubles.\n" + light_usage, error_warning},
    };
    for (const light_case& c : cases) {
        EXPECT_EQ(run(c.script), c.status) << c.script;
        EXPECT_EQ(result, c.result) << c.script;
        EXPECT_EQ(errors, c.errors) << c.script;
    }

    // A failing call keeps the options before the bad one.
    EXPECT_EQ(run("kiv_course_light 6 -on -linear_attenuation 0.5 -position {1 2}"), TCL_ERROR);
    // No row above touches light 6, so what is read here comes from the failed call alone. The
    // two-number position is refused, and z keeps its default of 1.
    setup_course_lighting();
    EXPECT_TRUE(glIsEnabled(GL_LIGHT6));
    EXPECT_EQ(read_gl_light(6).linear, 0.5f);
    EXPECT_EQ(read_gl_light(6).position[2], 1);
}

TEST_F(FogLightTest, CourseLoadResetsFogAndLights)
{
    // The first course changes fog and light settings and the second mentions neither, so anything
    // left over from the first would show after the second load. The order of the two loads is
    // what makes this a test.
    env.add_flat_course("dark", 3, 3, "", "kiv_fog -off -density 0.5\nkiv_course_light 0 -on");
    env.add_flat_course("plain", 3, 3);
    load_course("dark");
    setup_fog();
    setup_course_lighting();
    EXPECT_FALSE(is_fog_on());
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));

    load_course("plain");
    // Loading alone does not update what is read here: both set-ups must run again before GL and
    // is_fog_on are asked about the new course.
    setup_fog();
    setup_course_lighting();
    EXPECT_TRUE(is_fog_on());
    // 0.005 is the default density; 0.5 here would mean the first course's fog had survived the
    // load.
    EXPECT_FLOAT_EQ(read_gl_fog().density, 0.005f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

}  // namespace
