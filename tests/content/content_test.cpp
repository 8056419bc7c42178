// Generates the whole content twice and checks what the game will read:
// identical bytes from run to run, images and metrics the game's readers
// accept, textures that tile, sky faces that join, and data scripts that
// load and bind everything the game asks for.
#include <gtest/gtest.h>

#include "content.h"
#include "render/image.h"
#include "sky.h"
#include "test_support.h"
#include "tfm_parse.h"

#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// Reads a whole file unchanged. One that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> file_bytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The data directory the build generated (with two threads): the files the
// game reads.
class Generated : public ::testing::Test {
protected:
    static fs::path data_dir() { return fs::path(GLISSORA_BUILD_DIR) / "data"; }
    static fs::path path(const std::string& relative) { return data_dir() / relative; }

    // Every generated file, relative to the data directory.
    static std::vector<std::string> generated_files(const std::string& suffix)
    {
        // An entry counts if its path ends in the suffix. Paths use forward slashes on every
        // platform, so callers can test for prefixes such as "courses/".
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(data_dir())) {
            const std::string f = fs::relative(entry.path(), data_dir()).generic_string();
            // The size is compared first because the subtraction below is unsigned and would wrap
            // for a path shorter than the suffix.
            if (entry.is_regular_file() && f.size() > suffix.size() &&
                f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(f);
        }
        // Directory iteration has no fixed order; sorting keeps the order of checks and messages
        // the same from run to run.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Throws with the file's name and the reader's message, which GoogleTest reports as a failure
    // of the running test, so callers need not check for a missing image.
    static rgb_image image(const std::string& relative)
    {
        std::string error;
        std::optional<rgb_image> img = read_rgb_image(path(relative).string(), &error);
        if (!img) throw std::runtime_error(relative + ": " + error);
        return *img;
    }
};

TEST_F(Generated, AnotherGenerationIsByteIdentical)
{
    temp_dir other;
    const auto start = std::chrono::steady_clock::now();
    // The last argument asks for one thread, whereas the build used two, so equal bytes also show
    // that the output does not depend on how the work is shared out.
    const content::generation_report again = content::generate_content(other.path(), {GLISSORA_FONT_DIR, GLISSORA_RECIPE_DIR}, 1);
    std::printf("generated %zu files (%.1f MB) in %.2f s on one thread\n", again.files.size(),
                again.bytes / 1048576.0, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Without a lower bound, an empty report would let the comparison loop below pass without
    // comparing anything.
    ASSERT_GE(again.files.size(), 40u);
    EXPECT_GE(std::count_if(again.files.begin(), again.files.end(),
                            [](const std::string& f) { return f.ends_with("/course.tcl"); }),
              5);
    // The vectors are compared inside EXPECT_TRUE so that a difference prints the file's name and
    // not the contents of both files.
    for (const std::string& f : again.files)
        EXPECT_TRUE(file_bytes(path(f)) == file_bytes(fs::path(other.path()) / f)) << f << " differs";
}

TEST_F(Generated, EveryImageLoadsWithTheGamesReader)
{
    const std::vector<std::string> images = generated_files(".rgb");
    ASSERT_GE(images.size(), 30u);
    for (const std::string& f : images) {
        SCOPED_TRACE(f);
        // Loading comes before the skip below, so course maps too must be readable, though their
        // sizes are not checked here.
        const rgb_image img = image(f);
        // Course maps are grids, not textures (their own tests load them).
        if (f.starts_with("courses/")) continue;
        // Power-of-two sides, as every OpenGL 1.x implementation needs.
        EXPECT_EQ(img.width & (img.width - 1), 0);
        // Clearing the lowest set bit leaves nothing of a power of two: 256 & 255 is 0, while 192
        // & 191 is 128.
        EXPECT_EQ(img.height & (img.height - 1), 0);
        // Fonts are drawn sharp on large windows from atlases up to 2048
        // texels a side, which OpenGL implementations of the last twenty
        // years take.
        EXPECT_LE(std::max(img.width, img.height), 2048);
        // Fonts of white ink are grey and alpha.
        EXPECT_TRUE(img.channels == 3 || img.channels == 4 || (f.starts_with("fonts/") && img.channels == 2));
    }
}

// Mean absolute difference between two columns (or rows) of an image.
double line_difference(const rgb_image& img, bool columns, int a, int b)
{
    // The number of texels along one line: a column is as long as the image is high.
    const int n = columns ? img.height : img.width;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        // For columns, i walks down the rows while a and b pick the column; for rows the roles are
        // swapped.
        const std::uint8_t* p = &img.data[(columns ? i : a) * img.stride() + (columns ? a : i) * img.channels];
        const std::uint8_t* q = &img.data[(columns ? i : b) * img.stride() + (columns ? b : i) * img.channels];
        // Compares the first three channels, so the image must have at least three; alpha is left
        // out. The bytes are promoted to int, so the difference can be negative before abs.
        for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - q[c]);
    }
    // The mean per channel and texel, on the 0 to 255 scale, which makes images of different sizes
    // comparable.
    return sum / (3.0 * n);
}

TEST_F(Generated, TerrainTexturesTileWithoutSeams)
{
    for (const char* name : {"snow", "ice", "rock"}) {
        SCOPED_TRACE(name);
        const rgb_image img = image(std::string("textures/terrain/") + name + ".rgb");
        for (bool columns : {true, false}) {
            const int n = columns ? img.width : img.height;
            double inside = 0;
            // There are n - 1 neighbouring pairs inside the image; their mean is the texture's
            // ordinary change from one line to the next.
            for (int i = 0; i + 1 < n; ++i) inside += line_difference(img, columns, i, i + 1);
            inside /= (n - 1);
            // When the texture repeats, its last line lies beside its first, so this pair is the
            // seam.
            const double across_edge = line_difference(img, columns, n - 1, 0);
            // The limit follows the texture's own roughness: with a mean step of 4 inside, the
            // seam may reach 7. The added 1 leaves room for very smooth textures, whose mean step
            // is near zero.
            EXPECT_LT(across_edge, inside * 1.5 + 1.0) << (columns ? "left and right" : "top and bottom") << " edges";
        }
    }
}

TEST_F(Generated, TerrainTexturesHaveTheirOwnLook)
{
    // Average colours: bright snow, blue ice, dark rock.
    auto average = [&](const char* name) {
        // The sums below step three bytes per texel, so these textures must be RGB without alpha.
        const rgb_image img = image(std::string("textures/terrain/") + name + ".rgb");
        double sum[3] = {};
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                for (int c = 0; c < 3; ++c) sum[c] += img.data[y * img.stride() + x * 3 + c];
        const double n = 1.0 * img.width * img.height;
        return std::array<double, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
    };
    const auto snow = average("snow"), ice = average("ice"), rock = average("rock");
    // The three channel means are added, so 3 * 220 asks for an average brightness above 220
    // without fixing the hue.
    EXPECT_GT(snow[0] + snow[1] + snow[2], 3 * 220.0);
    // Ice is told by its hue: mean blue must exceed mean red by more than 40, however bright the
    // texture is.
    EXPECT_GT(ice[2], ice[0] + 40);
    EXPECT_LT(rock[0] + rock[1] + rock[2], 3 * 120.0);
}

// The sky box as the course drawing lays it out: each face's corners with
// texture coordinates (0, 0), (1, 0), (1, 1), (0, 1).
struct box_face {
    // Also the face's file name below textures/sky/ and the conditions' folder.
    const char* name;
    // Corner 1 minus corner 0 is the direction of s, and corner 3 minus corner 0 that of t. The
    // box runs from -1 to 1, so both have length 2, which locate() relies on.
    double corners[4][3];
};
// The index in this table is the face number used by locate() and by the list of loaded images, so
// all of them must keep the same order.
constexpr box_face box[] = {
    {"front", {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}},
    {"top", {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}},
    {"bottom", {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}},
    {"left", {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}}},
    {"right", {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}}},
    {"back", {{1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}}},
};

// Where a direction meets the box: the face and its texture coordinates.
bool locate(const double d[3], int* face, double* s, double* t)
{
    // Dividing by the largest coordinate moves the point along its ray onto the box, where that
    // coordinate becomes exactly 1 or -1. The direction must not be zero.
    const double m = std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])});
    const double p[3] = {d[0] / m, d[1] / m, d[2] / m};
    for (int f = 0; f < 6; ++f) {
        const double* c0 = box[f].corners[0];
        const double* c1 = box[f].corners[1];
        const double* c3 = box[f].corners[3];
        // The face plane holds the coordinate that all four corners share.
        int axis = 0;
        while (!(c0[axis] == c1[axis] && c0[axis] == c3[axis])) ++axis;
        // Skips faces whose plane does not hold the point. A point on an edge of the box lies in
        // two planes, and the first face in the table wins.
        if (std::fabs(p[axis] - c0[axis]) > 1e-9) continue;
        // Projects the offset from corner 0 onto the two sides. A side's squared length is 4, so
        // dividing by 4 gives 0 to 1: in the middle of the front face ds is 1 * 2 = 2, and s is
        // 0.5.
        double ds = 0, dt = 0;
        for (int k = 0; k < 3; ++k) {
            ds += (p[k] - c0[k]) * (c1[k] - c0[k]);
            dt += (p[k] - c0[k]) * (c3[k] - c0[k]);
        }
        *face = f;
        *s = ds / 4;
        *t = dt / 4;
        return true;
    }
    return false;
}

TEST_F(Generated, SkyFacesJoinAtTheirEdges)
{
    for (const char* conditions : {"sunny", "cloudy", "night"}) {
        std::vector<rgb_image> faces;
        for (const box_face& f : box)
            faces.push_back(image(std::string("textures/sky/") + conditions + "/" + f.name + ".rgb"));
        // The front face's width serves as both sides of every face, so the faces must be square
        // and equal in size.
        const int n = faces[0].width;
        auto texel = [&](int f, int x, int y) { return &faces[f].data[y * faces[f].stride() + x * 3]; };
        for (int f = 0; f < 6; ++f) {
            const box_face& face = box[f];
            // Walk each edge's texels; step half a texel past the edge and
            // find the texel of the neighbouring face there.
            for (int edge = 0; edge < 4; ++edge) {
                // Sums over one edge: the change to the neighbouring face, and the change to the
                // texel one step inward, which is the measure for it.
                double across = 0, along = 0;
                for (int i = 0; i < n; ++i) {
                    // Edges 0 and 1 are the first and last column, edges 2 and 3 the first and
                    // last row; i runs along the edge.
                    const int x = edge == 0 ? 0 : edge == 1 ? n - 1 : i;
                    const int y = edge == 2 ? 0 : edge == 3 ? n - 1 : i;
                    // The texel's centre, moved one texel outward for edges 0 and 1. At x = 0 this
                    // is 0.5 / n - 1 / n, half a texel outside the face.
                    const double s = (x + 0.5) / n + (edge == 0 ? -1.0 : edge == 1 ? 1.0 : 0.0) / n;
                    const double t = (y + 0.5) / n + (edge == 2 ? -1.0 : edge == 3 ? 1.0 : 0.0) / n;
                    double d[3];
                    // Follows the face's plane to that point, which lies just beyond the box. On
                    // the front face's left edge x becomes -1 - 1 / n, now the largest coordinate,
                    // so locate() projects the point onto the left face, near the middle of its
                    // outermost texel.
                    for (int k = 0; k < 3; ++k)
                        d[k] = face.corners[0][k] + s * (face.corners[1][k] - face.corners[0][k]) +
                               t * (face.corners[3][k] - face.corners[0][k]);
                    int g = -1;
                    double gs = 0, gt = 0;
                    ASSERT_TRUE(locate(d, &g, &gs, &gt));
                    // A point beyond the edge must land on another face; on the same one the texel
                    // would be compared with its own surroundings.
                    ASSERT_NE(g, f);
                    // Truncation turns the coordinate into a texel index; the clamp keeps a
                    // coordinate of exactly 1 from giving n.
                    const int gx = std::clamp(static_cast<int>(gs * n), 0, n - 1);
                    const int gy = std::clamp(static_cast<int>(gt * n), 0, n - 1);
                    const std::uint8_t* a = texel(f, x, y);
                    const std::uint8_t* b = texel(g, gx, gy);
                    // The neighbour one texel inside, for the usual texel-to-texel change.
                    const std::uint8_t* inner = texel(f, edge == 0 ? 1 : edge == 1 ? n - 2 : x,
                                                      edge == 2 ? 1 : edge == 3 ? n - 2 : y);
                    for (int c = 0; c < 3; ++c) {
                        across += std::abs(a[c] - b[c]);
                        along += std::abs(a[c] - inner[c]);
                    }
                }
                // The step across may be twice the ordinary one. The 3.0 * n allows one more level
                // per channel and texel, so that a nearly even sky does not fail over rounding.
                EXPECT_LT(across, along * 2.0 + 3.0 * n)
                    << conditions << " " << face.name << " edge " << edge << " does not join its neighbour";
            }
        }
    }
}

TEST_F(Generated, FontsCoverPrintableLatin1AndFitTheirTextures)
{
    // Codes 32 to 126 and 160 to 255, 191 in all; the control codes between them are left out.
    std::set<int> wanted;
    for (int c = 32; c <= 126; ++c) wanted.insert(c);
    for (int c = 160; c <= 255; ++c) wanted.insert(c);
    const std::vector<std::string> metrics_files = generated_files(".tfm");
    ASSERT_EQ(metrics_files.size(), 4u) << "sans, sans_bold and their outlined forms";
    for (const std::string& f : metrics_files) {
        SCOPED_TRACE(f);
        const parsed_metrics m = parse_font_metrics(file_bytes(path(f)));
        // The texture has the metrics file's name, with the four characters of ".tfm" replaced.
        const rgb_image tex = image(f.substr(0, f.size() - 4) + ".rgb");
        EXPECT_EQ(m.texture_width, tex.width);
        EXPECT_EQ(m.texture_height, tex.height);
        const bool outlined = f.find("outline") != std::string::npos;
        EXPECT_EQ(tex.channels, 2) << "grey and alpha";
        EXPECT_GE(m.max_ascent, 48);
        EXPECT_GT(m.max_descent, 8);
        std::set<int> codes;
        for (const content::glyph_record& g : m.glyphs) {
            codes.insert(g.code);
            // A character without width, such as a space may be, has no ink to check, but its code
            // has already been counted as covered.
            if (g.width == 0) continue;
            // The glyph and the texel and a half its quad samples beyond it
            // lie inside the texture.
            EXPECT_GE(g.tex_x, 0);
            EXPECT_GE(g.tex_y, 0);
            // The texel and a half is rounded up to two whole texels.
            EXPECT_LE(g.tex_x + g.width + 2, tex.width);
            EXPECT_LE(g.tex_y + g.height + 2, tex.height);
            // The image holds ink, and its edge texels are clear.
            int ink = 0, edge_ink = 0, dark = 0, white = 0;
            for (int y = g.tex_y; y < g.tex_y + g.height; ++y)
                for (int x = g.tex_x; x < g.tex_x + g.width; ++x) {
                    // Alpha is the last channel and grey the first, so with two channels they are
                    // neighbouring bytes.
                    const int a = tex.data[y * tex.stride() + x * tex.channels + tex.channels - 1];
                    const int grey = tex.data[y * tex.stride() + x * tex.channels];
                    // Counts texels that are more than half opaque; the faint ones of smoothed
                    // edges count neither as ink nor as dark or white.
                    ink += a > 128;
                    dark += a > 128 && grey < 64;
                    white += a > 128 && grey > 200;
                    // Here alpha itself is summed, without a threshold, so a single faint texel on
                    // the glyph's border is enough to fail the check.
                    if (x == g.tex_x || y == g.tex_y || x == g.tex_x + g.width - 1 || y == g.tex_y + g.height - 1)
                        edge_ink += a;
                }
            EXPECT_GT(ink, 0) << "character " << g.code;
            EXPECT_EQ(edge_ink, 0) << "character " << g.code;
            // White ink, inside a dark outline when the font has one.
            EXPECT_GT(white, 0) << "character " << g.code;
            // Works both ways: an outlined font needs dark texels in each glyph that has a width,
            // and a plain one must have none.
            EXPECT_EQ(dark > 0, outlined) << "character " << g.code;
        }
        // Comparing whole sets catches missing characters as well as unexpected ones.
        EXPECT_EQ(codes, wanted);
    }
}

// Runs the data scripts in a bare interpreter whose kiv_ commands check
// their arguments and record what was loaded and bound.
class DataScripts : public Generated {
protected:
    void SetUp() override
    {
        interp_ = Tcl_CreateInterp();
        ASSERT_EQ(eval(R"tcl(
            proc kiv_load_texture {name file {repeatable 1}} {
                if {![file isfile $file]} { error "no image $file" }
                set ::textures($name) $file
            }
            proc kiv_defer_texture {name file {repeatable 1} {keep 0}} {
                kiv_load_texture $name $file $repeatable
            }
            proc kiv_bind_texture {binding name} {
                if {![info exists ::textures($name)]} { error "texture $name not loaded" }
                set ::texture_bindings($binding) $name
            }
            proc kiv_load_font {args} {
                array set o $args
                if {[array size o] != 3} { error "kiv_load_font $args" }
                if {![file isfile $o(-file)]} { error "no metrics $o(-file)" }
                if {![info exists ::textures($o(-texture))]} { error "font texture $o(-texture) not loaded" }
                set ::fonts($o(-name)) $o(-file)
            }
            proc kiv_bind_font {args} {
                array set o $args
                if {![info exists ::fonts($o(-font))]} { error "font $o(-font) not loaded" }
                if {![string is integer -strict $o(-size)] || $o(-size) <= 0} { error "size $o(-size)" }
                if {[llength $o(-colour)] != 4} { error "colour $o(-colour)" }
                foreach c $o(-colour) { if {![string is double -strict $c] || $c < 0 || $c > 1} { error "colour $c" } }
                set ::font_bindings($o(-binding)) $o(-font)
            }
        )tcl"), TCL_OK);
        // Lets the scripts find their files by relative paths. The braces keep a path with spaces
        // as one word. Tcl's cd changes the directory of the whole process, not just of this
        // interpreter.
        ASSERT_EQ(eval("cd {" + data_dir().string() + "}"), TCL_OK);
    }
    void TearDown() override
    {
        Tcl_DeleteInterp(interp_);
        // Undoes the scripts' cd, which would otherwise outlast the interpreter and carry over
        // into later tests.
        fs::current_path(GLISSORA_BUILD_DIR);
    }

    // Runs at the global level and leaves its value or error message in the interpreter, where
    // result() finds it until the next eval().
    int eval(const std::string& script) { return Tcl_Eval(interp_, script.c_str()); }
    std::string result() { return Tcl_GetStringResult(interp_); }
    std::string var(const std::string& array, const std::string& key)
    {
        // Gives null for an element that does not exist, which becomes an empty string, so a test
        // can check for a binding by comparing with "".
        const char* v = Tcl_GetVar2(interp_, array.c_str(), key.c_str(), 0);
        return v ? v : "";
    }

    Tcl_Interp* interp_ = nullptr;
};

TEST_F(DataScripts, BindEveryTextureTheGameDraws)
{
    ASSERT_EQ(eval("source textures.tcl"), TCL_OK) << result();
    for (const char* binding : {"sky_front", "sky_top", "sky_bottom", "sky_left", "sky_right", "sky_back",
                                "terrain_envmap", "ice", "rock", "snow", "snow_particle", "track_head", "track_mark",
                                "track_tail", "herring_icon"})
        EXPECT_NE(var("texture_bindings", binding), "") << binding;
    // Loaded for the courses' tree and item types.
    for (const char* texture : {"tree_spruce", "tree_snowy_fir", "tree_pine", "tree_bare_tree", "herring"})
        EXPECT_NE(var("textures", texture), "") << texture;
    // Sunny is the sky that sourcing the script binds, before any course asks for another.
    EXPECT_EQ(var("texture_bindings", "sky_front"), "sky_sunny_front");

    // Course scripts run from their own directories.
    temp_dir course;
    // The new directory is empty, so an image these procedures tried to load by a relative path
    // would not be found, and the script would fail.
    ASSERT_EQ(eval("cd {" + course.path() + "}; glissora_sky night; glissora_terrain_textures"), TCL_OK) << result();
    EXPECT_EQ(var("texture_bindings", "sky_top"), "sky_night_top");
    EXPECT_EQ(var("texture_bindings", "terrain_envmap"), "sky_night_envmap");
    ASSERT_EQ(eval("glissora_sky cloudy"), TCL_OK) << result();
    EXPECT_EQ(var("texture_bindings", "sky_back"), "sky_cloudy_back");
    // Unknown conditions must be an error, not a silent fall back to another sky; result() then
    // holds the message.
    EXPECT_EQ(eval("glissora_sky dusk"), TCL_ERROR);
    EXPECT_NE(result().find("unknown conditions `dusk'"), std::string::npos);
    // The horizon colour needs four components, because courses use it as their fog colour. Tcl
    // returns the count as text, hence the comparison with "4".
    ASSERT_EQ(eval("llength $glissora_sky_horizon(cloudy)"), TCL_OK);
    EXPECT_EQ(result(), "4");
}

TEST_F(DataScripts, BindEveryFontTheGameDrawsWith)
{
    ASSERT_EQ(eval("source fonts.tcl"), TCL_OK) << result();
    for (const char* binding :
         {"time_label", "time_value", "time_hundredths", "herring_count", "speed_digits", "speed_units", "fps",
          "paused", "loading", "race_over", "race_stats_label", "race_stats", "race_result_msg", "menu_label",
          "button_label", "button_label_hilit", "button_label_disabled", "listbox_item", "race_description",
          "race_requirements_label", "race_requirements", "event_and_cup_label", "cup_status", "credits_h1",
          "credits_h2", "credits_text", "credits_text_small"})
        EXPECT_NE(var("font_bindings", binding), "") << binding;
    // The other generated fonts load the same way.
    ASSERT_EQ(eval("glissora_load_font sans; glissora_load_font sans_bold"), TCL_OK) << result();
}

} // namespace
