// Tree and item types, their commands and messages, and placement from the
// tree image.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "course/course_load.h"
#include "course/trees.h"
#include "render/textures.h"
#include "course/surface.h"
#include "test_course.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Builds one complete stderr line, newline included, because the tests compare captured output
// exactly. Two warnings in a row are expected as two of these strings joined in the order they are
// printed.
std::string warning(const std::string& text) { return "%%% glissora warning: " + text + "\n"; }

// Holds a vertex list of three points, then a polygon list with one polygon that refers to them by
// index from 0. The outermost braces make the whole shape one Tcl word, so it can be pasted after
// -polyhedron as it stands.
const std::string triangle = "{{{0 0 0} {1 0 0} {0 1 0}} {{0 1 2}}}";

// The colour is passed as bare numbers, since the braces are added here. Anything in extra lands
// after the mandatory options, and the closing newline ends the Tcl command, so several
// declarations can simply be joined into one script.
std::string tree_decl(const std::string& name, const std::string& colour, const std::string& extra = "")
{
    return "kiv_tree_props -name " + name + " -texture tex -colour {" + colour + "} -polyhedron " + triangle + " " +
           extra + "\n";
}

// Works like tree_decl, without a polyhedron. It always passes -texture, so tests that need an
// item without a texture write their kiv_item_spec line out by hand.
std::string item_decl(const std::string& name, const std::string& colour, const std::string& extra = "")
{
    return "kiv_item_spec -name " + name + " -texture tex -colour {" + colour + "} " + extra + "\n";
}

// Each test gets a new fixture and so its own course_env. Within one test the types, instances and
// texture bindings stay until the next load, which is why several tests compare counts before and
// after a command.
class TreesTest : public ::testing::Test {
protected:
    // The declaration helpers name the texture "tex", and a type whose texture cannot be bound is
    // refused, so it has to be loaded before a test declares anything. If the load fails, the
    // ASSERT keeps the test body from running.
    void SetUp() override
    {
        const std::string file = env.data().path() + "/tex.rgb";
        write_sgi_image(file, make_test_image(4, 4, 3, 128));
        ASSERT_TRUE(load_texture("tex", file, true));
    }

    // Loads a flat 3 x 3 course (50 x 130) whose script declares the types
    // in `declarations` and then places from `image` (if it has pixels).
    void load_with_trees(const std::string& declarations, const test_image& image)
    {
        env.data().add_image("c", "trees.rgb", image);
        // The kiv_trees line comes after the declarations because pixels are matched against the
        // types declared by then. An empty image leaves the line out, which gives a course with
        // types but no placement attempt.
        env.add_flat_course("c", 3, 3, "", declarations + (image.pixels.empty() ? "" : "kiv_trees trees.rgb\n"));
        // Google Test allows one stderr capture at a time, so each capture must be ended before
        // another starts. The text replaces what errors held from an earlier load or run.
        CaptureStderr();
        load_course("c");
        errors = GetCapturedStderr();
    }

    // Returns the Tcl status and overwrites both result and errors, so a test must check them
    // before its next run. Loading through load_with_trees renews errors but leaves result as it
    // was.
    int run(const std::string& script) { return env.eval_capturing(script, &result, &errors); }

    course_env env;
    std::string result;
    std::string errors;
};

// A 2 x 2 tree image, black but for one pixel.
test_image one_pixel(int r, int g, int b)
{
    // Uses 2 x 2 because kiv_trees refuses anything smaller. The three pixels left black place
    // nothing, so at most one tree or item can come from this image.
    test_image image = make_test_image(2, 2, 3, 0);
    image.at(1, 1, 0) = static_cast<unsigned char>(r);
    image.at(1, 1, 1) = static_cast<unsigned char>(g);
    image.at(1, 1, 2) = static_cast<unsigned char>(b);
    return image;
}

// A pixel goes to the nearest colour among the tree types, the item types and black, where black
// means that nothing is placed. Each row fixes one rule for that choice or for breaking a tie.
TEST_F(TreesTest, ColourMatching)
{
    // The type is compared only when a count is 1, so the 0 in the rows that place nothing is a
    // filler.
    struct match_case {
        const char* what;
        std::string declarations;
        int r, g, b;
        int trees, items;   // how many placed
        int type;           // of the placed one
    };
    // In "item nearer than black, tree not" the pixel is 100 0 150. It differs from the tree
    // colour by 155 and 150, from the item colour by 100 and 105, and from black by 100 and 150,
    // so the item wins. In the row before, 200 0 50 is only 55 and 50 away from the tree colour,
    // so the tree wins.
    const match_case cases[] = {
        {"black places nothing", tree_decl("t", "0 0 0") + item_decl("i", "0 0 0"), 0, 0, 0, 0, 0, 0},
        {"ties go to items", tree_decl("t", "0 255 0") + item_decl("i", "0 255 0"), 0, 255, 0, 0, 1, 0},
        {"legacy red near", "kiv_tree_size 2 4\n", 200, 10, 10, 1, 0, 0},
        {"legacy red not nearer than black", "kiv_tree_size 2 4\n", 60, 60, 60, 0, 0, 0},
        {"equal tree distances: first type", tree_decl("a", "100 0 0") + tree_decl("b", "0 100 0"), 60, 60, 0, 1, 0, 0},
        {"nearer tree type wins", tree_decl("a", "100 0 0") + tree_decl("b", "0 100 0"), 40, 60, 0, 1, 0, 1},
        {"equal item distances: first type",
         item_decl("a", "10 10 10") + item_decl("b", "30 30 30") + item_decl("c", "10 10 10"), 20, 20, 20, 0, 1, 0},
        {"nearer tree beats item", tree_decl("t", "255 0 0") + item_decl("i", "0 0 255"), 200, 0, 50, 1, 0, 0},
        {"item nearer than black, tree not", tree_decl("t", "255 0 0") + item_decl("i", "0 0 255"), 100, 0, 150, 0,
         1, 0},
        {"fourth colour element ignored", tree_decl("t", "0 0 200 17"), 0, 0, 190, 1, 0, 0},
    };
    for (const match_case& c : cases) {
        // Every row loads the course again, which clears the types and instances of the row
        // before. Without that, the type indexes and counts would depend on the order of the rows.
        load_with_trees(c.declarations, one_pixel(c.r, c.g, c.b));
        EXPECT_EQ(get_num_trees(), c.trees) << c.what;
        EXPECT_EQ(get_num_items(), c.items) << c.what;
        // Guards the index: rows that expect no tree must not read element 0 of an empty list. A
        // wrong count has already been reported above.
        if (c.trees == 1) {
            EXPECT_EQ(get_trees()[0].tree_type, c.type) << c.what;
        }
        if (c.items == 1) {
            EXPECT_EQ(get_items()[0].item_type, c.type) << c.what;
        }
    }
}

// Checks the mapping from pixel to course position, including pixels that land outside the course,
// and the default tree size.
TEST_F(TreesTest, PositionsFollowTheImageBeyondTheFirstColumnAndRow)
{
    // On a 50 x 130 course a 3 x 3 image puts its first stored pixel at
    // x = 75, z = -195 and its last at x = 25, z = -65.
    test_image image = make_test_image(3, 3, 3, 0);
    // Makes every pixel pure green, the colour of the only type, so all nine pixels must place a
    // tree.
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 3; x++) image.at(x, y, 1) = 255;
    }
    // A variance of 0 switches off the random scaling, so the default height of 4.5 and diameter
    // of 2 can be compared exactly below.
    load_with_trees(tree_decl("t", "0 255 0", "-size_varies 0"), image);
    // Stops the test on a wrong count, because the loops below index nine elements without
    // checking.
    ASSERT_EQ(get_num_trees(), 9);

    const auto trees = get_trees();
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 3; x++) {
            const tree_instance& t = trees[x + 3 * y];   // scan order
            // The divisor is the image width less one, and 50 is the course width: x = 0, 1, 2
            // gives 75, 50, 25. The first column therefore lies beyond the side of the course.
            EXPECT_DOUBLE_EQ(t.position.x, (3.0 - x) / 2 * 50) << x << "," << y;
            // The same rule runs along the length: y = 0, 1, 2 gives -195, -130, -65, so the first
            // row lies beyond the far end at -130.
            EXPECT_DOUBLE_EQ(t.position.z, -(3.0 - y) / 2 * 130) << x << "," << y;
            EXPECT_EQ(t.position.y, surface_height_at(t.position.x, t.position.z));
            EXPECT_EQ(t.normal, (vector3{0, 1, 0}));
            EXPECT_EQ(t.height, 4.5);
            EXPECT_EQ(t.diameter, 2.0);
        }
    }
    // The two corners are repeated as plain numbers, so an error in the formula used above could
    // not hide one in the placement.
    EXPECT_EQ(trees[0].position.x, 75);
    EXPECT_EQ(trees[0].position.z, -195);
    EXPECT_EQ(trees[8].position.x, 25);
    EXPECT_EQ(trees[8].position.z, -65);
}

TEST_F(TreesTest, InstancesAreGroupedByTypeInScanOrder)
{
    // Types 0 (red) and 1 (green) alternate along the rows.
    test_image image = make_test_image(4, 3, 3, 0);
    for (int y = 0; y < 3; y++) {
        // Even sums of x and y light the red channel, odd sums the green one. That gives six
        // pixels of each type, interleaved, so grouped output cannot come from scan order alone.
        for (int x = 0; x < 4; x++) image.at(x, y, (x + y) % 2) = 255;
    }
    load_with_trees(tree_decl("red", "255 0 0") + tree_decl("green", "0 255 0") + item_decl("i", "0 0 255"), image);
    ASSERT_EQ(get_num_trees(), 12);
    const auto trees = get_trees();
    // Elements 0 to 5 must be all the red trees and 6 to 11 all the green ones, although the two
    // types alternate in the image.
    for (int k = 0; k < 6; k++) EXPECT_EQ(trees[k].tree_type, 0) << k;
    for (int k = 6; k < 12; k++) EXPECT_EQ(trees[k].tree_type, 1) << k;
    // Within a type, scan order: row by row (z growing), and along a row
    // x shrinking.
    for (int k = 1; k < 6; k++) {
        // The reds come from pixels (0,0), (2,0), (1,1), (3,1), (0,2) and (2,2). From (2,0) to
        // (1,1) the position x grows, which is allowed only because z has grown too. Within one
        // row x must shrink.
        const bool next_row = trees[k].position.z > trees[k - 1].position.z;
        EXPECT_TRUE(next_row || trees[k].position.x < trees[k - 1].position.x) << k;
    }
    // An item type is declared but the image has no blue pixel, so declaring a type must not place
    // anything by itself.
    EXPECT_EQ(get_num_items(), 0);
    EXPECT_EQ(get_num_tree_types(), 2);
    EXPECT_EQ(get_tree_name(1), "green");
    EXPECT_EQ(get_tree_polyhedron(0).vertex_count(), 3);
    EXPECT_EQ(get_tree_polyhedron(0).polygon_count(), 1);
}

// Each tree is scaled by its own random factor. The test covers the range, the kept proportions
// and the repeatability of those factors.
TEST_F(TreesTest, SizesVaryAroundTheTypeSize)
{
    test_image image = make_test_image(10, 10, 3, 0);
    for (unsigned char& p : image.pixels) p = 255;
    // With height 6 and variance 0.5 the heights may run from 6 - 3 = 3 to 6 + 3 = 9, which are
    // the bounds checked below.
    load_with_trees(tree_decl("t", "255 255 255", "-height 6 -diameter 3 -size_varies 0.5"), image);
    ASSERT_EQ(get_num_trees(), 100);
    double lowest = 1e9, highest = 0;
    for (const tree_instance& t : get_trees()) {
        EXPECT_GE(t.height, 3.0);
        EXPECT_LE(t.height, 9.0);
        // Height and diameter share one factor, so 3 / 6 = 0.5 holds for every tree whatever its
        // size.
        EXPECT_DOUBLE_EQ(t.diameter / t.height, 0.5);
        lowest = std::min(lowest, t.height);
        highest = std::max(highest, t.height);
    }
    // The range check alone would also pass if all trees had the same height, so at least two must
    // differ.
    EXPECT_LT(lowest, highest);

    // Loaded again after other random draws (the menus' snow, a sound), the
    // course has the same trees: a race depends on nothing else.
    std::vector<double> first;
    // Keeps the heights as plain numbers before the second load replaces the instances.
    for (const tree_instance& t : get_trees()) first.push_back(t.height);
    // Moves the C random generator to a different state. If placement drew from whatever state it
    // found, the second set of heights would differ from the first.
    std::srand(12345);
    for (int k = 0; k < 17; k++) static_cast<void>(std::rand());
    load_with_trees(tree_decl("t", "255 255 255", "-height 6 -diameter 3 -size_varies 0.5"), image);
    ASSERT_EQ(get_num_trees(), 100);
    // The comparison is exact and by index, so both the sizes and the order of the trees must come
    // out the same.
    for (int k = 0; k < 100; k++) EXPECT_EQ(get_trees()[k].height, first[k]) << k;
}

// Places one item of each kind and checks how the options of its type reach the instance: size,
// height above ground, and whether it can be collected or drawn.
TEST_F(TreesTest, ItemsSitAboveGroundWithTheirFlags)
{
    test_image image = make_test_image(3, 2, 3, 0);
    image.at(0, 0, 0) = 255;   // herring
    image.at(1, 0, 1) = 255;   // flag
    image.at(2, 1, 2) = 255;   // reset point
    // The declaration order sets the type indexes 0, 1 and 2. The three pixels are scanned in that
    // same order, so item k is of type k.
    load_with_trees(item_decl("herring", "255 0 0", "-height 0.3 -diameter 0.6 -above_ground 0.2") +
                        item_decl("flag", "0 255 0", "-nocollect") +
                        "kiv_item_spec -name reset -reset_point -colour {0 0 255} -above_ground 1\n",
                    image);
    ASSERT_EQ(get_num_items(), 3);
    const auto items = get_items();
    struct expected_item {
        int type, collectable, drawable;
        double height, diameter, above;
    };
    // The flag and the reset point give no size and so get the defaults 0.5 and 0.8. Something
    // that cannot be collected has -1, not 0, and the reset point has it without asking for
    // -nocollect.
    const expected_item expected[] = {{0, 1, 1, 0.3, 0.6, 0.2}, {1, -1, 1, 0.5, 0.8, 0}, {2, -1, 0, 0.5, 0.8, 1}};
    for (int k = 0; k < 3; k++) {
        const item_instance& item = items[k];
        EXPECT_EQ(item.item_type, expected[k].type);
        EXPECT_EQ(item.collectable, expected[k].collectable) << k;
        EXPECT_EQ(item.drawable, expected[k].drawable) << k;
        EXPECT_EQ(item.height, expected[k].height) << k;
        EXPECT_EQ(item.diameter, expected[k].diameter) << k;
        // The offset is added to the surface height under the item, so the expected value is built
        // from the item's own x and z.
        EXPECT_EQ(item.position.y, surface_height_at(item.position.x, item.position.z) + expected[k].above) << k;
        EXPECT_EQ(item.normal, (vector3{0, 1, 0}));
    }
    const auto types = get_item_types();
    EXPECT_EQ(types[0].num_items, 1);
    EXPECT_FALSE(types[2].texture_name.has_value());
    EXPECT_EQ(get_item_name(1), "flag");
    // A reset point binds no texture.
    GLuint id;
    // Bindings are looked up by the name of the type, not by the name of the texture it uses. Only
    // the return value matters here.
    EXPECT_TRUE(get_texture_binding("herring", &id));
    EXPECT_FALSE(get_texture_binding("reset", &id));
}

TEST_F(TreesTest, InstanceLimitsSkipTheRestOfEachRow)
{
    // 100 x 90 pixels of one type: 8191 fit; the row that reaches the limit
    // and every later row report it once.
    struct limit_case {
        const char* declaration;
        int r, g, b;
        const char* message;
    };
    // Each case declares a single type, so one run fills only the tree limit and the other only
    // the item limit.
    const limit_case cases[] = {
        {"kiv_tree_size 2 4\n", 255, 0, 0, "kiv_trees: maximum number of trees reached.\n"},
        {"kiv_item_spec -name h -reset_point -colour {0 0 255}\n", 0, 0, 255,
         "kiv_trees: maximum number of items reached.\n"},
    };
    for (const limit_case& c : cases) {
        test_image image = make_test_image(100, 90, 3, 0);
        for (int y = 0; y < 90; y++) {
            for (int x = 0; x < 100; x++) {
                image.at(x, y, 0) = static_cast<unsigned char>(c.r);
                image.at(x, y, 2) = static_cast<unsigned char>(c.b);
            }
        }
        load_with_trees(c.declaration, image);
        // One of the two counts is 0 in each case, so the sum serves both.
        EXPECT_EQ(get_num_trees() + get_num_items(), 8191) << c.message;
        std::string expected;
        // Rows 0 to 80 place 8100 instances, and row 81 places 91 more before the limit stops it.
        // Rows 81 to 89 then report once each, which makes nine messages. They carry no warning
        // prefix.
        for (int row = 81; row < 90; row++) expected += c.message;
        EXPECT_EQ(errors, expected);
    }
}

// Up to 31 tree types and 127 item types are accepted, and the next one of either kind is an error
// that adds nothing.
TEST_F(TreesTest, TypeLimits)
{
    std::string script;
    for (int k = 0; k < 30; k++) script += tree_decl("t" + std::to_string(k), "1 2 3");
    script += "kiv_tree_size 2 4\n";   // the legacy type is the 31st
    // Reset points need no texture, so the item types can be declared with nothing but a name.
    for (int k = 0; k < 127; k++) script += "kiv_item_spec -name i" + std::to_string(k) + " -reset_point\n";
    load_with_trees(script, {});
    EXPECT_EQ(get_num_tree_types(), 31);
    EXPECT_EQ(get_num_item_types(), 127);

    EXPECT_EQ(run(tree_decl("more", "1 2 3")), TCL_ERROR);
    EXPECT_EQ(result, "kiv_tree_props: max number of tree types reached");
    EXPECT_EQ(run("kiv_item_spec -name more -reset_point"), TCL_ERROR);
    EXPECT_EQ(result, "kiv_item_spec: max number of item types reached");

    // Without a legacy type yet, the legacy commands hit the limit too.
    script.clear();
    // Fills all 31 places with named types, so no place is left for the legacy type that the next
    // three commands would have to create.
    for (int k = 0; k < 31; k++) script += tree_decl("t" + std::to_string(k), "1 2 3");
    load_with_trees(script, {});
    // The arguments get past the count and number checks, so the limit is what stops each command.
    // For kiv_tree_tex it is reported before any complaint about the texture file.
    for (const char* command : {"kiv_tree_size 1 2", "kiv_tree_tex x.rgb", "kiv_tree_poly {} {}"}) {
        EXPECT_EQ(run(command), TCL_ERROR) << command;
        // The expected text starts with the command word, cut at the first space: "kiv_tree_size 1
        // 2" gives "kiv_tree_size".
        EXPECT_EQ(result, std::string(command).substr(0, std::string(command).find(' ')) +
                              ": max number of tree types reached");
    }

    // The next course starts with no types, and their bindings are gone.
    load_with_trees("", {});
    EXPECT_EQ(get_num_tree_types(), 0);
    EXPECT_EQ(get_num_item_types(), 0);
    GLuint id;
    EXPECT_FALSE(get_texture_binding("t0", &id));
}

// Runs kiv_tree_props with good and bad arguments and compares the status, the Tcl result and
// stderr exactly. Unknown words go to stderr, while other complaints go to the result.
TEST_F(TreesTest, TreePropsMessages)
{
    load_with_trees("", {});
    struct props_case {
        std::string args;
        int status;
        std::string result;
        std::string errors;
    };
    const std::string mandatory =
        "kiv_tree_props: some mandatory elements not filled tree name, texture name and tree polygon must be supplied.";
    // The smallest argument list that is accepted. Most rows add one thing to it, so the outcome
    // can be put down to that addition.
    const std::string full = "-name a -texture tex -polyhedron " + triangle;
    // Messages are appended to the result with no separator, so two can run together as in
    // "textureexpected". A second -texture leaves a message but still creates the type. An option
    // is read only while another word follows it, so a trailing "-height" is ignored and "-name a
    // b" fails only for what is missing.
    const props_case cases[] = {
        {full, TCL_OK, "", ""},
        {full + " -texture other", TCL_OK, "kiv_tree_props: specify only one texture", ""},
        {"-name a -texture tex", TCL_ERROR, mandatory, ""},
        {"-texture tex -polyhedron " + triangle, TCL_ERROR, mandatory, ""},
        {"-name a -polyhedron " + triangle, TCL_ERROR, mandatory, ""},
        // An unknown word is skipped alone, so its value is read as an option.
        {"-bogus -name b " + full, TCL_OK, "", warning("kiv_props_cb: unrecognized parameter '-bogus'")},
        {"-shade 3 " + full, TCL_OK, "",
         warning("kiv_props_cb: unrecognized parameter '-shade'") + warning("kiv_props_cb: unrecognized parameter '3'")},
        {full + " -diameter wide", TCL_ERROR,
         "expected floating-point number but got \"wide\"kiv_tree_props: invalid diameter", ""},
        {full + " -height tall", TCL_ERROR, "expected floating-point number but got \"tall\"kiv_tree_props: invalid height",
         ""},
        {full + " -size_varies x", TCL_ERROR,
         "expected floating-point number but got \"x\"kiv_tree_props: invalid size variance", ""},
        {full + " -texture t2 -height x", TCL_ERROR,
         "kiv_tree_props: specify only one textureexpected floating-point number but got \"x\"kiv_tree_props: invalid "
         "height",
         ""},
        {full + " -colour {1 2}", TCL_ERROR, "kiv_tree_props: must specify three colours to link with tree type", ""},
        {full + " -colour {1 2 3 4 5}", TCL_ERROR, "kiv_tree_props: must specify three colours to link with tree type",
         ""},
        {full + " -colour \"{1 2\"", TCL_ERROR, "a list of colours must be provided\n", ""},
        {full + " -colour {1 green 3}", TCL_ERROR, "kiv_tree_props: colour components must be integers", ""},
        {"-name a -texture tex -polyhedron {{{0 0 0}}}", TCL_ERROR,
         "two sublists of vertices and polygons must be specified\n" + mandatory, ""},
        {"-name a -texture tex -polyhedron {{{0 0 0} {1 0 0} {0 1}} {{0 1 2}}}", TCL_ERROR,
         "Expected a tuple of 3 doubles.\n" + mandatory, ""},
        {"-name a -texture tex -polyhedron {{{0 0 0} {1 0 0} {0 1 0}} {{0 1 3}}}", TCL_ERROR,
         "polygon vertex index 3 does not name a vertex\n" + mandatory, ""},
        {"-name a -texture tex -polyhedron {{{0 0 0} {1 0 0} {0 1 0}} {{0 1}}}", TCL_ERROR,
         "each polygon must have at least three vertices\n" + mandatory, ""},
        {"-name a -texture tex -polyhedron {{{0 0 0} {1 0 0} {0 1 0}} {{0 1 2}x}}", TCL_ERROR,
         "A polygon list must be provided\n" + mandatory, ""},
        {"-name a -texture nothing -polyhedron " + triangle, TCL_ERROR,
         "kiv_tree_props: could not bind texture nothing", ""},
        // A last word alone is not read, whatever it is.
        {full + " -bogus", TCL_OK, "", ""},
        {full + " -height", TCL_OK, "", ""},
        {full + " -colour", TCL_OK, "", ""},
        {full + " -bogus -name", TCL_OK, "", warning("kiv_props_cb: unrecognized parameter '-bogus'")},
        {"-name", TCL_ERROR, mandatory, ""},
        {"-name a b", TCL_ERROR, mandatory, ""},
        // The first bad value ends the walk; the mandatory check still comes.
        {"-diameter x " + full, TCL_ERROR,
         "expected floating-point number but got \"x\"kiv_tree_props: invalid diameter" + mandatory, ""},
        {"-texture t -texture u", TCL_ERROR, "kiv_tree_props: specify only one texture" + mandatory, ""},
        {full + " -colour {1 2} -height x", TCL_ERROR,
         "kiv_tree_props: must specify three colours to link with tree type", ""},
        {full + " -height x -colour {1 2}", TCL_ERROR,
         "expected floating-point number but got \"x\"kiv_tree_props: invalid height", ""},
        {"-name a -texture tex -polyhedron \"{\"", TCL_ERROR,
         "two sublists of vertices and polygons must be specified\n" + mandatory, ""},
        {"-name a -texture tex -polyhedron {{{0 0 0} {1 0 0} {0 1 0}} {{0 x 2}}}", TCL_ERROR,
         "expected integer but got \"x\"\n" + mandatory, ""},
        {full + " -diameter 3 -height 5 -size_varies 0.1 -colour {1 2 3 4}", TCL_OK, "", ""},
    };
    for (const props_case& c : cases) {
        // Types pile up from row to row, so each row is measured against the count just before it.
        // Nine rows succeed, well below the limit of 31, and repeating the name "a" is no
        // obstacle.
        const int before = get_num_tree_types();
        EXPECT_EQ(run("kiv_tree_props " + c.args), c.status) << c.args;
        EXPECT_EQ(result, c.result) << c.args;
        EXPECT_EQ(errors, c.errors) << c.args;
        EXPECT_EQ(get_num_tree_types(), before + (c.status == TCL_OK ? 1 : 0)) << c.args;
    }
}

// kiv_item_spec treats faults in two ways: a bad number is noted in the result and the default
// kept, while a bad list, an unknown option or a missing argument fails the command.
TEST_F(TreesTest, ItemSpecMessages)
{
    load_with_trees("", {});
    const std::string usage =
        "\nUsage: kiv_item_spec -name <name> -height <height> -diameter <diameter> -colour {r g b [a]} "
        "[-texture <texture>] [-above_ground <distance>] [-nocollect] [-reset_point] [-normal {x y z}]";
    // A failure is one message wrapped in a fixed prefix and the usage text. Notes on earlier bad
    // numbers stand in front of it, as in the row with "-height x -shiny".
    const auto failure = [&](const std::string& message) {
        return "Error in call to kiv_item_spec: " + message + usage;
    };
    struct spec_case {
        std::string args;
        int status;
        std::string result;
    };
    // Unlike kiv_tree_props, an option in last place without its value is an error here. A texture
    // may be left out only with -reset_point, but the name never. Both -colour and -color are
    // understood.
    const spec_case cases[] = {
        {"-name a -texture tex", TCL_OK, ""},
        {"-name a -texture tex -height high", TCL_OK, "high: invalid height\n"},
        {"-name a -texture tex -diameter d -above_ground g -texture t2", TCL_OK,
         "d: invalid diameter\ng: invalid height above ground\nt2: specify only one texture\n"},
        {"-name a -reset_point", TCL_OK, ""},
        {"-name a -texture tex -normal {0 2 0}", TCL_OK, ""},
        {"-name", TCL_ERROR, failure("No argument supplied for -name")},
        {"-name a -texture tex -colour", TCL_ERROR, failure("No argument supplied for -colour")},
        {"-name a -texture tex -shiny", TCL_ERROR, failure("Unrecognized option `-shiny'")},
        {"-name a", TCL_ERROR,
         failure("Some mandatory elements not filled.  Item name and texture name must be supplied.")},
        {"-texture tex -nocollect", TCL_ERROR,
         failure("Some mandatory elements not filled.  Item name and texture name must be supplied.")},
        {"-name a -texture nothing", TCL_ERROR, failure("could not bind specified texture")},
        {"-name a -texture tex -colour \"{1 2\"", TCL_ERROR, failure("Must provide a list of colours for -colour")},
        {"-name a -texture tex -color {1 2}", TCL_ERROR, failure("Colour specification must have 3 or 4 elements")},
        {"-name a -texture tex -colour {1 2 x}", TCL_ERROR, failure("Colour components must be integers")},
        {"-name a -texture tex -normal {0 1}", TCL_ERROR, failure("Must specify a list of size three for -normal")},
        {"-name a -texture tex -normal {0 0 0}", TCL_ERROR,
         failure("The normal given with -normal must not be zero")},
        {"-name a -texture tex -height x -shiny", TCL_ERROR,
         "x: invalid height\n" + failure("Unrecognized option `-shiny'")},
        {"-name a -texture tex x", TCL_ERROR, failure("Unrecognized option `x'")},
        {"-name a -texture tex -height", TCL_ERROR, failure("No argument supplied for -height")},
        {"-name a -texture tex -reset_point -texture", TCL_ERROR, failure("No argument supplied for -texture")},
        {"-name a -texture tex -normal", TCL_ERROR, failure("No argument supplied for -normal")},
        {"-name a -texture tex -normal {0 x 0}", TCL_ERROR, failure("Must specify a list of size three for -normal")},
        {"-name a -texture tex -normal \"{\"", TCL_ERROR, failure("Must specify a list of size three for -normal")},
        {"-name a -texture tex -height x -diameter y -normal {0 0 0}", TCL_ERROR,
         "x: invalid height\ny: invalid diameter\n" + failure("The normal given with -normal must not be zero")},
        {"-reset_point", TCL_ERROR,
         failure("Some mandatory elements not filled.  Item name and texture name must be supplied.")},
        {"-name a -texture tex -nocollision", TCL_OK, ""},
    };
    for (const spec_case& c : cases) {
        const int before = get_num_item_types();
        EXPECT_EQ(run("kiv_item_spec " + c.args), c.status) << c.args;
        EXPECT_EQ(result, c.result) << c.args;
        EXPECT_EQ(get_num_item_types(), before + (c.status == TCL_OK ? 1 : 0)) << c.args;
    }
    // Only accepted rows leave a type, so the indexes count those rows alone: 1 is the row with
    // the bad height, 4 the one with a normal, and the last the one with -nocollision.
    const auto types = get_item_types();
    EXPECT_EQ(types[1].height, 0.5);   // the bad height left the default
    EXPECT_TRUE(types[4].use_normal);
    // The normal was given as {0 2 0} and is stored with length 1. This is also why a zero normal
    // has to be refused.
    EXPECT_EQ(types[4].normal, (vector3{0, 1, 0}));
    // The last accepted row used -nocollision, which must act as -nocollect.
    EXPECT_TRUE(types.back().nocollect);
    EXPECT_FALSE(types.back().reset_point);
}

// The three older commands each set one part of a single shared type named "tree", created by
// whichever of them first gets past its argument checks.
TEST_F(TreesTest, LegacyTreeCommands)
{
    const std::string dir = env.data().path();
    write_sgi_image(dir + "/bark.rgb", make_test_image(4, 4, 3, 60));
    load_with_trees("", {});

    struct legacy_case {
        std::string script;
        int status;
        std::string result;
    };
    const legacy_case cases[] = {
        {"kiv_tree_size 1", TCL_ERROR, "kiv_tree_size: invalid number of arguments\nUsage: kiv_tree_size <diameter> <height>"},
        {"kiv_tree_size x 2", TCL_ERROR, "expected floating-point number but got \"x\"kiv_tree_size: invalid diameter"},
        {"kiv_tree_size 1 y", TCL_ERROR, "expected floating-point number but got \"y\"kiv_tree_size: invalid height"},
        {"kiv_tree_tex", TCL_ERROR, "kiv_tree_tex: invalid number of arguments\nUsage: kiv_tree_tex <tree texture>"},
        {"kiv_tree_poly {}", TCL_ERROR,
         "kiv_tree_polyinvalid number of arguments\nUsage: kiv_tree_poly <vertex list> <face list> <polygon list>"},
    };
    for (const legacy_case& c : cases) {
        EXPECT_EQ(run(c.script), c.status) << c.script;
        EXPECT_EQ(result, c.result) << c.script;
    }
    // None of the usage or parse errors created the legacy type.
    EXPECT_EQ(get_num_tree_types(), 0);

    // The file was never written, so the load fails. The argument count is right, though, so the
    // command has already got as far as creating the type.
    EXPECT_EQ(run("kiv_tree_tex " + dir + "/missing.rgb"), TCL_ERROR);
    EXPECT_EQ(result, "kiv_tree_tex: could not load texture");
    EXPECT_EQ(get_num_tree_types(), 1);   // created before the texture failed
    EXPECT_EQ(get_tree_name(0), "tree");

    // The order of the rows matters. The one good shape comes second to last and a bad index
    // follows it, so the counts checked afterwards show that a failure does not replace the stored
    // shape.
    const legacy_case shapes[] = {
        {"kiv_tree_poly {{0 0 0} {1 0}} {{0 1}}", TCL_ERROR,
         "Expected a tuple of 3 doubles.\nkiv_tree_poly: error obtaining polyhedron data"},
        {"kiv_tree_poly \"{0 0 0}x\" {}", TCL_ERROR,
         "A vertex list must be provided\nkiv_tree_poly: error obtaining polyhedron data"},
        {"kiv_tree_poly {{0 0 0} {1 0 0} {0 1 0}} \"{0 1 2}x\"", TCL_ERROR,
         "A polygon list must be provided\nkiv_tree_poly: error obtaining polyhedron data"},
        {"kiv_tree_poly {{0 0 0} {1 0 0} {0 1 0}} {{{0}x} {0 1 2}}", TCL_ERROR,
         "a list of vertices must be provided for each polygon\nkiv_tree_poly: error obtaining polyhedron data"},
        {"kiv_tree_poly {{0 0 0} {1 0 0} {0 1 0}} {{0 x 2}}", TCL_ERROR,
         "expected integer but got \"x\"\nkiv_tree_poly: error obtaining polyhedron data"},
        {"kiv_tree_poly {{0 0 0} {1 0 0} {0 1 0} {0 0 1}} {{0 1 2} {0 1 3} {0 2 3}}", TCL_OK, ""},
        {"kiv_tree_poly {{0 0 0} {1 0 0} {0 1 0}} {{0 1 -1}}", TCL_ERROR,
         "polygon vertex index -1 does not name a vertex\nkiv_tree_poly: error obtaining polyhedron data"},
    };
    for (const legacy_case& c : shapes) {
        EXPECT_EQ(run(c.script), c.status) << c.script;
        EXPECT_EQ(result, c.result) << c.script;
    }
    // Failed shapes leave the last good one in place.
    EXPECT_EQ(get_tree_polyhedron(0).vertex_count(), 4);
    EXPECT_EQ(get_tree_polyhedron(0).polygon_count(), 3);
    EXPECT_EQ(run("kiv_tree_tex " + dir + "/bark.rgb"), TCL_OK);
    EXPECT_EQ(run("kiv_tree_size 3 7"), TCL_OK);
    EXPECT_EQ(get_num_tree_types(), 1);   // all three share the one legacy type

    test_image image = make_test_image(2, 2, 3, 0);
    image.at(0, 0, 0) = 255;
    write_sgi_image(dir + "/trees.rgb", image);
    // kiv_trees is run by hand after the load, when the course already has its surface and the
    // legacy type has its shape, texture and size.
    ASSERT_EQ(run("kiv_trees " + dir + "/trees.rgb"), TCL_OK);
    ASSERT_EQ(get_num_trees(), 1);
    const tree_instance& t = get_trees()[0];
    // No variance was given, so the default of 0.5 applies: 7 - 3.5 = 3.5 and 7 + 3.5 = 10.5.
    EXPECT_GE(t.height, 3.5);
    EXPECT_LE(t.height, 10.5);
    // kiv_tree_size takes the diameter first, so "3 7" must give the ratio 3 / 7. Swapped
    // arguments would show up here.
    EXPECT_DOUBLE_EQ(t.diameter / t.height, 3.0 / 7);
    GLuint id;
    EXPECT_TRUE(get_texture_binding("tree", &id));
}

TEST_F(TreesTest, TreeImageChecks)
{
    const std::string dir = env.data().path();
    test_image green = make_test_image(3, 3, 3, 0);
    green.at(1, 1, 1) = 255;
    write_sgi_image(dir + "/green.rgb", green);
    write_sgi_image(dir + "/grey.rgb", make_test_image(3, 3, 1, 200));
    write_sgi_image(dir + "/line.rgb", make_test_image(4, 1, 3, 200));
    // Puts one tree in place first, so the failing commands below have something they could
    // wrongly remove.
    load_with_trees(tree_decl("t", "0 255 0"), green);
    ASSERT_EQ(get_num_trees(), 1);

    struct image_case {
        std::string file;
        std::string result;
        std::string errors;
    };
    // An unusable image is reported twice, in the result and as a warning on stderr. For the
    // channel and size checks only the warning names the file. A wrong argument count is reported
    // in the result alone.
    const image_case cases[] = {
        {"kiv_trees", "kiv_trees: invalid number of arguments\nUsage: kiv_trees <tree location bitmap>", ""},
        {"kiv_trees " + dir + "/none.rgb", "kiv_trees: couldn't load " + dir + "/none.rgb",
         warning("kiv_trees: couldn't load " + dir + "/none.rgb")},
        {"kiv_trees " + dir + "/grey.rgb", "kiv_trees: tree location bitmap must have at least 3 channels",
         warning("kiv_trees: tree location bitmap " + dir + "/grey.rgb must have at least 3 channels")},
        {"kiv_trees " + dir + "/line.rgb", "kiv_trees: tree location bitmap must be at least 2 x 2 pixels",
         warning("kiv_trees: tree location bitmap " + dir + "/line.rgb must be at least 2 x 2 pixels")},
    };
    for (const image_case& c : cases) {
        EXPECT_EQ(run(c.file), TCL_ERROR) << c.file;
        EXPECT_EQ(result, c.result) << c.file;
        EXPECT_EQ(errors, c.errors) << c.file;
        // The image is checked before the current instances are touched, so a refused image leaves
        // the earlier tree.
        EXPECT_EQ(get_num_trees(), 1) << c.file;   // the placement stands
    }
}

TEST_F(TreesTest, PlacementWithoutTypesOrElevation)
{
    const std::string dir = env.data().path();
    write_sgi_image(dir + "/trees.rgb", one_pixel(255, 255, 255));
    load_with_trees("", {});
    // Having no types is not an error: the command succeeds, warns and places nothing, even for a
    // white pixel.
    EXPECT_EQ(run("kiv_trees " + dir + "/trees.rgb"), TCL_OK);
    EXPECT_EQ(errors, warning("kiv_trees callback called with no tree or item types set"));
    EXPECT_EQ(get_num_trees() + get_num_items(), 0);

    // Trees need the surface: placing before the elevation image fails
    // with a message instead of reading a grid that is not there.
    env.data().add_image("early", "trees.rgb", one_pixel(255, 0, 0));
    // The catch keeps the failure from ending the script, so the elevation and terrain lines still
    // run. It yields the status and puts the message in m, and both are kept in global variables
    // that the test reads after the load.
    env.data().add_course("early", "kiv_tree_size 2 4\nkiv_test_keep status [catch {kiv_trees trees.rgb} m]\n"
                                   "kiv_test_keep message $m\n"
                                   "kiv_elev trees.rgb\nkiv_terrain trees.rgb\n");
    CaptureStderr();
    load_course("early");
    errors = GetCapturedStderr();
    // The status 1 is TCL_ERROR. If the script had never set the variable, Tcl_GetVar would return
    // null, which EXPECT_STREQ reports as a mismatch.
    EXPECT_STREQ(Tcl_GetVar(env.interp(), "status", TCL_GLOBAL_ONLY), "1");
    EXPECT_STREQ(Tcl_GetVar(env.interp(), "message", TCL_GLOBAL_ONLY),
                 "kiv_trees: the elevation bitmap must be loaded before the trees");
    // The warning is printed although the script caught the error, so the cause still shows on
    // stderr.
    EXPECT_EQ(errors, warning("kiv_trees: the elevation bitmap must be loaded before the trees"));
}

}  // namespace
