#include "course/tree_outline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr unsigned char opaque_alpha = 128;   // the alpha test lets through from one half
constexpr int grid_steps = 256;               // the places an edge's vertex may take
constexpr double tolerance = 1e-6;

// How far filtering and the smaller mipmaps spread a texel, in texels of
// the picture.
double spread_texels(int width) { return 2 + 0.03 * width; }

// The s each row needs its left edge at or left of and its right edge at
// or right of: its opaque texels and those the spread brings from the rows
// and columns around it.
struct row_needs {
    std::vector<float> left, right;
    std::vector<bool> any;
};

row_needs needs_of(const tree_picture& p)
{
    const int w = p.width, h = p.height;
    std::vector<int> low(h, w), high(h, -1);
    for (int row = 0; row < h; row++) {
        const unsigned char* line = p.rgba.data() + static_cast<std::size_t>(row) * w * 4;
        for (int col = 0; col < w; col++) {
            if (line[col * 4 + 3] < opaque_alpha) continue;
            low[row] = std::min(low[row], col);
            high[row] = col;
        }
    }
    const double spread = spread_texels(w);
    const int reach = static_cast<int>(std::ceil(spread));
    const float margin = static_cast<float>(spread / w);
    row_needs needs{std::vector<float>(h), std::vector<float>(h), std::vector<bool>(h)};
    for (int row = 0; row < h; row++) {
        int lo = w, hi = -1;
        for (int q = std::max(0, row - reach); q <= std::min(h - 1, row + reach); q++) {
            lo = std::min(lo, low[q]);
            hi = std::max(hi, high[q]);
        }
        if (hi < lo) continue;
        needs.any[row] = true;
        needs.left[row] = static_cast<float>(lo) / w - margin;
        needs.right[row] = static_cast<float>(hi + 1) / w + margin;
    }
    return needs;
}

// A bound on an edge within one band: at height u (0 at the band's foot,
// 1 at its top) the edge lies at or below `at`.
struct edge_bound {
    double u, at;
};

// The bounds of band `band` of `bands`: each row it overlaps bounds the
// edge at both ends of the overlap (an edge that is straight within the
// band then keeps to the bound all along the row).
std::vector<edge_bound> band_bounds(const std::vector<float>& bound, const std::vector<bool>& any, int band,
                                    int bands, double lowest)
{
    const int h = static_cast<int>(bound.size());
    const double foot = static_cast<double>(band) / bands, top = static_cast<double>(band + 1) / bands;
    std::vector<edge_bound> out;
    for (int row = band * h / bands; row < h && row < ((band + 1) * h + bands - 1) / bands; row++) {
        if (!any[row]) continue;
        const double from = std::max(foot, static_cast<double>(row) / h);
        const double to = std::min(top, static_cast<double>(row + 1) / h);
        if (from > to) continue;
        const double at = std::max(lowest, static_cast<double>(bound[row]));
        out.push_back({(from - foot) * bands, at});
        out.push_back({(to - foot) * bands, at});
    }
    return out;
}

// One side of the outline, as an edge that must lie at or below every
// row's bound: the vertices from `lowest` to `highest` that lie as high as
// they can, each weighted by the share of the area it moves. Dynamic
// programming over the band edges: an edge straight within each band
// meets the bounds of that band alone.
std::array<double, max_outline_bands + 1> fit_edge(const std::vector<float>& bound, const std::vector<bool>& any,
                                                   int bands, double lowest, double highest)
{
    constexpr double none = -std::numeric_limits<double>::infinity();
    constexpr int g = grid_steps;
    const auto at = [&](int i) { return lowest + (highest - lowest) * i / g; };
    const auto weight = [&](int k) { return k == 0 || k == bands ? 0.5 : 1.0; };

    std::vector<double> value(g + 1), next(g + 1), highest_above(g + 1), best(g + 1);
    std::vector<int> best_from(g + 1);
    std::vector<std::vector<int>> from(bands, std::vector<int>(g + 1, -1));
    for (int i = 0; i <= g; i++) value[i] = weight(0) * at(i);
    for (int band = 0; band < bands; band++) {
        const std::vector<edge_bound> bounds = band_bounds(bound, any, band, bands, lowest);
        // How high the band's upper vertex may go above each lower one;
        // never higher for a higher lower vertex.
        for (int i = 0; i <= g; i++) {
            double most = std::numeric_limits<double>::infinity();
            for (const edge_bound& b : bounds) {
                if (b.u <= 0) {
                    if (at(i) > b.at + tolerance) most = none;
                } else {
                    most = std::min(most, (b.at - at(i) * (1 - b.u)) / b.u);
                }
            }
            highest_above[i] = most;
        }
        for (int i = 0; i <= g; i++) {
            const bool better = i == 0 || value[i] > best[i - 1];
            best[i] = better ? value[i] : best[i - 1];
            best_from[i] = better ? i : best_from[i - 1];
        }
        int i = g;
        for (int j = 0; j <= g; j++) {
            while (i >= 0 && highest_above[i] < at(j) - tolerance) i--;
            next[j] = i < 0 || best[i] == none ? none : best[i] + weight(band + 1) * at(j);
            from[band][j] = i < 0 ? -1 : best_from[i];
        }
        value.swap(next);
    }
    int j = static_cast<int>(std::max_element(value.begin(), value.end()) - value.begin());
    std::array<double, max_outline_bands + 1> edge{};
    for (int k = bands; k >= 0; k--) {
        edge[k] = at(j);
        if (k > 0) j = std::max(0, from[k - 1][j]);
    }
    return edge;
}

tree_outline fit_with_bands(const row_needs& needs, int bands)
{
    // Within the picture: beyond it a texture that repeats or clamps to
    // opaque edge texels would show. The right edge as an edge that lies
    // low: mirrored.
    std::vector<float> mirrored(needs.right.size());
    std::transform(needs.right.begin(), needs.right.end(), mirrored.begin(), [](float s) { return -s; });
    const auto left = fit_edge(needs.left, needs.any, bands, 0, 1);
    const auto right = fit_edge(mirrored, needs.any, bands, -1, 0);
    tree_outline o;
    o.bands = bands;
    for (int k = 0; k <= bands; k++) {
        double l = left[k], r = -right[k];
        // Where no texel holds them apart the sides cross; meeting half
        // way only widens both bands at that edge.
        if (l > r) l = r = (l + r) / 2;
        o.left[k] = static_cast<float>(l);
        o.right[k] = static_cast<float>(r);
    }
    return o;
}

}  // namespace

tree_outline whole_tree_rectangle()
{
    tree_outline o;
    o.left[0] = o.left[1] = 0;
    o.right[0] = o.right[1] = 1;
    return o;
}

double outline_area(const tree_outline& o)
{
    double area = 0;
    for (int k = 0; k < o.bands; k++) area += (o.right[k] - o.left[k] + o.right[k + 1] - o.left[k + 1]) / 2;
    return area / o.bands;
}

tree_outline fit_tree_outline(const tree_picture& picture, int max_bands, double triangle_cost)
{
    const outline_cut cut = {max_bands, triangle_cost};
    return fit_tree_outlines(picture, {&cut, 1}).front();
}

std::vector<tree_outline> fit_tree_outlines(const tree_picture& picture, std::span<const outline_cut> cuts)
{
    const std::size_t texels = static_cast<std::size_t>(std::max(0, picture.width)) * std::max(0, picture.height);
    if (picture.width <= 0 || picture.height <= 0 || picture.rgba.size() < texels * 4)
        return std::vector<tree_outline>(cuts.size(), whole_tree_rectangle());
    const row_needs needs = needs_of(picture);
    std::array<std::optional<tree_outline>, max_outline_bands + 1> fitted;
    std::vector<tree_outline> chosen;
    for (const outline_cut& cut : cuts) {
        tree_outline best = whole_tree_rectangle();
        double least = outline_area(best) + cut.triangle_cost * 2;
        for (int bands = 1; bands <= std::clamp(cut.max_bands, 1, max_outline_bands); bands++) {
            if (!fitted[bands]) fitted[bands] = fit_with_bands(needs, bands);
            const double cost = outline_area(*fitted[bands]) + cut.triangle_cost * 2 * bands;
            if (cost < least - tolerance) {
                least = cost;
                best = *fitted[bands];
            }
        }
        chosen.push_back(best);
    }
    return chosen;
}
