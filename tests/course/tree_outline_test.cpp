// The outline a tree is drawn within: it holds every texel its picture
// shows, and spares the clear ones where a few bands can.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "course/tree_outline.h"

namespace {

using shape = std::function<bool(double s, double t)>;   // opaque at texture (s, t)?

// Builds an RGBA picture whose colours stay zero and whose alpha is 255 where the shape holds at
// the texel's centre. In a picture 8 wide, column 3 is asked at s = 3.5 / 8 = 0.4375. Row 0 has
// the smallest t, the same direction in which sides_at counts its bands.
std::vector<unsigned char> paint(int width, int height, const shape& opaque)
{
    // Widening the first factor makes the whole product a std::size_t instead of an int.
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    for (int row = 0; row < height; row++)
        for (int col = 0; col < width; col++)
            if (opaque((col + 0.5) / width, (row + 0.5) / height))
                rgba[(static_cast<std::size_t>(row) * width + col) * 4 + 3] = 255;
    return rgba;
}

// The outline's left and right s at height t.
std::pair<double, double> sides_at(const tree_outline& o, double t)
{
    // Heights are mapped to band units: with 4 bands, t = 0.6 gives 2.4, so k = 2 and u = 0.4
    // blend entries 2 and 3.
    const double band_at = std::clamp(t, 0.0, 1.0) * o.bands;
    // At t = 1, band_at equals the number of bands; the clamp keeps the last band with u = 1, so
    // entry k + 1 is still the last of the bands + 1 entries.
    const int k = std::min(static_cast<int>(band_at), o.bands - 1);
    const double u = band_at - k;
    return {o.left[k] + (o.left[k + 1] - o.left[k]) * u, o.right[k] + (o.right[k + 1] - o.right[k]) * u};
}

// The first opaque texel whose whole square the outline does not hold.
std::string texel_outside(const std::vector<unsigned char>& rgba, int width, int height, const tree_outline& o)
{
    // Returns an empty string when the outline holds everything, so a failed comparison prints the
    // offending texel.
    for (int row = 0; row < height; row++)
        for (int col = 0; col < width; col++) {
            // Half alpha is the line between clear and shown; paint writes only 0 or 255, so its
            // texels are never near it.
            if (rgba[(static_cast<std::size_t>(row) * width + col) * 4 + 3] < 128) continue;
            // Both edges of the row are tried, because a slanting side can clear the texel at one
            // edge and cut it at the other.
            for (double t : {static_cast<double>(row) / height, static_cast<double>(row + 1) / height}) {
                const auto [left, right] = sides_at(o, t);
                // The slack of 1e-6 absorbs rounding when a side runs exactly along a texel's
                // border.
                if (left > static_cast<double>(col) / width + 1e-6 || right < static_cast<double>(col + 1) / width - 1e-6)
                    return "texel " + std::to_string(col) + "," + std::to_string(row) + " at t " + std::to_string(t);
            }
        }
    return "";
}

// One painted shape and the area its outline may take, as a fraction of the whole picture, which
// counts as 1.
struct picture_case {
    const char* name;
    int width, height;
    shape opaque;
    double most_area;   // what a six-band outline covers at most
};

// The conifer must stay first: the test of triangle costs picks it by index 0. A limit of 1.0, as
// for the tiny picture, asks for no saving.
const picture_case pictures[] = {
    {"conifer", 128, 256, [](double s, double t) { return t > 0.05 && std::abs(s - 0.5) < 0.48 * (1 - t); }, 0.7},
    {"trunk and crown", 64, 128,
     [](double s, double t) { return t < 0.3 ? std::abs(s - 0.5) < 0.06 : std::hypot(s - 0.5, t - 0.65) < 0.33; }, 0.85},
    {"leaning to the left", 128, 128, [](double s, double t) { return std::abs(s - (0.8 - 0.6 * t)) < 0.1; }, 0.6},
    {"ragged", 128, 256,
     [](double s, double t) {
         const double half = 0.25 + 0.2 * std::sin(t * 40) * (1 - t);
         return std::abs(s - 0.5) < half * (1 - t);
     },
     0.75},
    {"tiny", 8, 16, [](double s, double t) { return std::abs(s - 0.5) < 0.3 * (1 - t); }, 1.0},
};

TEST(TreeOutlineTest, HoldsEveryOpaqueTexelAndSparesClearOnes)
{
    // The band limits rise from 1 to 6 for each picture, so every area can be compared with the
    // one before it.
    for (const picture_case& c : pictures) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> rgba = paint(c.width, c.height, c.opaque);
        const tree_picture picture{rgba, c.width, c.height};
        // Starts above 1, the area of the whole rectangle, so the first fit has nothing to beat.
        double last_area = 2;
        for (int bands : {1, 2, 3, 6}) {
            SCOPED_TRACE(bands);
            // A triangle cost of 0 leaves area as the only concern. The fit may still use fewer
            // bands than allowed, hence the range check below.
            const tree_outline o = fit_tree_outline(picture, bands, 0);
            ASSERT_GE(o.bands, 1);
            ASSERT_LE(o.bands, bands);
            EXPECT_EQ(texel_outside(rgba, c.width, c.height, o), "");
            for (int k = 0; k <= o.bands; k++) {
                EXPECT_GE(o.left[k], 0);
                EXPECT_LE(o.right[k], 1);
                EXPECT_LE(o.left[k], o.right[k]);
            }
            // With triangles free, more bands never cover more.
            EXPECT_LE(outline_area(o), last_area + 1e-9);
            last_area = outline_area(o);
        }
        // Here last_area comes from the final pass of the loop, the one allowed six bands.
        EXPECT_LE(last_area, c.most_area);
    }
}

TEST(TreeOutlineTest, TakesBandsOnlyWhereTheyPayForThemselves)
{
    // The same conifer is fitted at three prices, so differences between the outlines come from
    // the price alone.
    const picture_case& conifer = pictures[0];
    const std::vector<unsigned char> rgba = paint(conifer.width, conifer.height, conifer.opaque);
    const tree_picture picture{rgba, conifer.width, conifer.height};
    const tree_outline free = fit_tree_outline(picture, 6, 0);
    const tree_outline dear = fit_tree_outline(picture, 6, 1.0);
    const tree_outline cheap = fit_tree_outline(picture, 6, 0.01);
    EXPECT_GT(free.bands, 1);
    EXPECT_EQ(dear.bands, 1);
    EXPECT_LE(cheap.bands, free.bands);
    EXPECT_LE(outline_area(free), outline_area(cheap));
    // Each band is charged as two triangles, 2 * 0.01 = 0.02. At that price the chosen outline
    // must score no worse than the single band; at a price of 1.0 a second band would add 2, more
    // than the whole area it could save.
    EXPECT_LE(outline_area(cheap) + 0.02 * cheap.bands, outline_area(dear) + 0.02 * dear.bands);

    // Several cuts at once are the cuts one by one.
    const outline_cut cuts[] = {{6, 0}, {6, 1.0}, {6, 0.01}, {3, 0.01}};
    // Results come back in the order of the cuts, and each must match its separate fit exactly,
    // not just closely.
    const std::vector<tree_outline> all = fit_tree_outlines(picture, cuts);
    ASSERT_EQ(all.size(), 4u);
    for (std::size_t k = 0; k < all.size(); k++) {
        const tree_outline one = fit_tree_outline(picture, cuts[k].max_bands, cuts[k].triangle_cost);
        EXPECT_EQ(all[k].bands, one.bands);
        EXPECT_EQ(all[k].left, one.left);
        EXPECT_EQ(all[k].right, one.right);
    }
}

TEST(TreeOutlineTest, PicturesWithNothingToSpareOrNothingToRead)
{
    // These 16 * 16 * 4 = 1024 bytes also serve as the short buffer below, where a 32 x 32 picture
    // would need 4096.
    const std::vector<unsigned char> solid(16 * 16 * 4, 255);
    const tree_outline whole = fit_tree_outline({solid, 16, 16}, 6, 0);
    EXPECT_DOUBLE_EQ(outline_area(whole), 1.0);
    EXPECT_EQ(texel_outside(solid, 16, 16, whole), "");

    // A wholly clear picture shows nothing: any outline will do.
    const std::vector<unsigned char> clear(16 * 16 * 4, 0);
    EXPECT_LE(outline_area(fit_tree_outline({clear, 16, 16}, 6, 0)), 1.0);

    // Too few texels for the size given, or no size: the whole rectangle.
    for (const tree_picture& bad : {tree_picture{solid, 32, 32}, tree_picture{solid, 0, 16}, tree_picture{{}, 16, 16}})
        EXPECT_DOUBLE_EQ(outline_area(fit_tree_outline(bad, 6, 0)), 1.0);
    EXPECT_DOUBLE_EQ(outline_area(whole_tree_rectangle()), 1.0);
}

}  // namespace
