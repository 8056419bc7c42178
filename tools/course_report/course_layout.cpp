#include "course_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "render/image.h"

namespace course_layout {

namespace {

// ------------------------------------------------------------ the figures' constants

constexpr double end_skip = 20;          // swing and turns ignore this much at each end
constexpr double average_span = 40;      // the moving average of the herring line
constexpr double turn_hysteresis = 4;    // a turn needs this much travel since the last extreme
constexpr double row_herring_reach = 2;  // a row measures its lane from a herring this near in d
constexpr double tree_clearance = 1.0;   // a lane stops this near a tree across
constexpr double tree_band = 1.0;        // trees this near a row in d stand in it
constexpr double wall_chain_step = 1.5;  // a rock edge moves at most this much from row to row
constexpr double wall_tolerance = 2;     // a straight wall keeps within this of its line
constexpr double fork_open_run = 4;      // each branch of a fork is at least this wide
constexpr double fork_island = 3;        // and the island between them at least this wide
constexpr double forest_gap = 4;         // trees at most this far apart close the row between them
constexpr double fork_line_reach = 15;   // a branch is a line when herring or resets lie this near
constexpr double fork_row_gap = 6;       // a split may lapse this long and still count as one

// ------------------------------------------------------------ course.tcl

struct declared_colour {
    std::array<int, 3> rgb;
    thing_kind kind;
    bool item;   // an item beats a tree of the same distance, as in the game
};

// The generator's colours, for a course that declares none.
const std::vector<declared_colour> default_colours = {
    {{0, 255, 0}, thing_kind::tree, false},       {{0, 255, 255}, thing_kind::tree, false},
    {{0, 128, 0}, thing_kind::tree, false},       {{128, 128, 128}, thing_kind::tree, false},
    {{255, 255, 0}, thing_kind::herring, true},   {{255, 128, 0}, thing_kind::herring, true},
    {{255, 0, 0}, thing_kind::flag, true},        {{0, 0, 255}, thing_kind::flag, true},
    {{255, 0, 255}, thing_kind::reset_point, true},
};

std::vector<std::string> split_words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The three numbers after -colour, written {r g b} or "r g b".
std::optional<std::array<int, 3>> colour_option(const std::string& line)
{
    const std::size_t at = line.find("-colour");
    if (at == std::string::npos) return std::nullopt;
    std::string rest = line.substr(at + 7);
    std::replace_if(rest.begin(), rest.end(), [](char c) { return c == '{' || c == '}' || c == '"'; }, ' ');
    std::istringstream in(rest);
    std::array<int, 3> rgb{};
    if (!(in >> rgb[0] >> rgb[1] >> rgb[2])) return std::nullopt;
    return rgb;
}

struct script_facts {
    std::optional<std::array<double, 4>> dimensions;
    std::vector<declared_colour> colours;
};

// Only the lines the report needs are read; the script is never run.
script_facts read_script(const std::filesystem::path& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    script_facts facts;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> words = split_words(line);
        if (words.empty()) continue;
        if (words[0] == "kiv_course_dim") {
            std::array<double, 4> dim{};
            if (words.size() != 3 && words.size() != 5) {
                throw std::runtime_error(path.string() + ": kiv_course_dim needs 2 or 4 numbers");
            }
            for (std::size_t k = 1; k < words.size(); k++) {
                char* end = nullptr;
                dim[k - 1] = std::strtod(words[k].c_str(), &end);
                if (*end != '\0' || !std::isfinite(dim[k - 1]) || dim[k - 1] <= 0) {
                    throw std::runtime_error(path.string() + ": bad kiv_course_dim value `" + words[k] + "'");
                }
            }
            if (words.size() == 3) dim[2] = dim[0], dim[3] = dim[1];
            facts.dimensions = dim;
        } else if (words[0] == "kiv_tree_props" || words[0] == "kiv_item_spec") {
            const auto rgb = colour_option(line);
            if (!rgb) continue;
            const bool item = words[0] == "kiv_item_spec";
            const auto has = [&](const char* w) { return std::find(words.begin(), words.end(), w) != words.end(); };
            thing_kind kind = thing_kind::tree;
            if (item) kind = has("-reset_point") ? thing_kind::reset_point
                             : has("-nocollect") ? thing_kind::flag
                                                 : thing_kind::herring;
            facts.colours.push_back({*rgb, kind, item});
        }
    }
    if (!facts.dimensions) throw std::runtime_error(path.string() + ": no kiv_course_dim line");
    return facts;
}

// ------------------------------------------------------------ images

rgb_image read_image(const std::filesystem::path& path, int min_channels)
{
    if (!std::filesystem::exists(path)) throw std::runtime_error("missing " + path.string());
    std::string error;
    std::optional<rgb_image> image = read_rgb_image(path.string(), &error);
    if (!image) throw std::runtime_error("cannot read " + path.string() + ": " + error);
    if (image->width < 2 || image->height < 2) {
        throw std::runtime_error(path.string() + ": must be at least 2 x 2 pixels");
    }
    if (image->channels < min_channels) {
        throw std::runtime_error(path.string() + ": needs " + std::to_string(min_channels) + " channels");
    }
    return std::move(*image);
}

const unsigned char* pixel_at(const rgb_image& image, int px, int py)
{
    return &image.data[static_cast<std::size_t>(py) * image.stride() + static_cast<std::size_t>(px) * image.channels];
}

// The game's terrain bands: 64..191 is rock.
bool rock_value(int v) { return v >= 64 && v <= 191; }

// The kind nearest the colour if nearer than black, as the game chooses
// among its tree and item types (an item wins a tie with a tree).
std::optional<thing_kind> kind_of(const std::vector<declared_colour>& colours, int r, int g, int b)
{
    int best_tree = r + g + b, best_item = r + g + b;
    std::optional<thing_kind> tree, item;
    for (const declared_colour& c : colours) {
        const int dist = std::abs(r - c.rgb[0]) + std::abs(g - c.rgb[1]) + std::abs(b - c.rgb[2]);
        int& best = c.item ? best_item : best_tree;
        if (dist < best) {
            best = dist;
            (c.item ? item : tree) = c.kind;
        }
    }
    if (item && (!tree || best_item <= best_tree)) return item;
    return tree;
}

// ------------------------------------------------------------ intervals across a row

struct span {
    double lo, hi;
    double width() const { return hi - lo; }
};

std::vector<span> merged(std::vector<span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const span& a, const span& b) { return a.lo < b.lo; });
    std::vector<span> out;
    for (const span& s : spans) {
        if (!out.empty() && s.lo <= out.back().hi) out.back().hi = std::max(out.back().hi, s.hi);
        else out.push_back(s);
    }
    return out;
}

// Things sorted by d, for the rows to look up their neighbours.
struct by_d {
    std::vector<thing> items;

    explicit by_d(std::vector<thing> v) : items(std::move(v))
    {
        std::sort(items.begin(), items.end(), [](const thing& a, const thing& b) { return a.d < b.d; });
    }
    // Those with |thing.d - d| < reach (or <= reach when `inclusive`).
    std::vector<thing> near(double d, double reach, bool inclusive) const
    {
        auto first = std::lower_bound(items.begin(), items.end(), d - reach,
                                      [](const thing& t, double v) { return t.d < v; });
        std::vector<thing> out;
        for (auto it = first; it != items.end() && it->d <= d + reach; ++it) {
            const double gap = std::abs(it->d - d);
            if (gap < reach || (inclusive && gap <= reach)) out.push_back(*it);
        }
        return out;
    }
};

// What blocks row j: every rock grid point's half cell either side, and a
// clearance around each tree standing in the row's band. With
// `close_forests`, trees at most forest_gap apart along the row also block
// the snow between them.
std::vector<span> blocked_spans(const course_files& c, int j, const by_d& trees, bool close_forests)
{
    const double half_cell = c.width / (c.nx - 1) / 2;
    std::vector<span> spans;
    for (int i = 0; i < c.nx; i++) {
        if (c.is_rock(i, j)) {
            spans.push_back({std::max(0.0, c.grid_x(i) - half_cell), std::min(c.width, c.grid_x(i) + half_cell)});
        }
    }
    std::vector<double> xs;
    for (const thing& t : trees.near(c.grid_d(j), tree_band, false)) xs.push_back(t.x);
    std::sort(xs.begin(), xs.end());
    for (std::size_t k = 0; k < xs.size(); k++) {
        spans.push_back({xs[k] - tree_clearance, xs[k] + tree_clearance});
        if (close_forests && k + 1 < xs.size() && xs[k + 1] - xs[k] <= forest_gap) spans.push_back({xs[k], xs[k + 1]});
    }
    return merged(std::move(spans));
}

// The open stretch of row j around x: from the nearest blocked span on the
// left to the nearest on the right (the course's edges when there is none).
// Empty at x when x itself is blocked.
span open_around(const course_files& c, const std::vector<span>& blocked, double x)
{
    span open{0, c.width};
    for (const span& b : blocked) {
        if (b.lo <= x && x <= b.hi) return {x, x};
        if (b.hi < x) open.lo = std::max(open.lo, b.hi);
        if (b.lo > x) open.hi = std::min(open.hi, b.lo);
    }
    return open;
}

// ------------------------------------------------------------ the herring line

struct line_point {
    double d, x, avg;
};

// The herring in d order, each with the mean x of the herring within
// average_span / 2 of it.
std::vector<line_point> herring_line(const std::vector<thing>& herring)
{
    std::vector<line_point> line;
    for (const thing& h : herring) line.push_back({h.d, h.x, 0});
    std::sort(line.begin(), line.end(), [](const line_point& a, const line_point& b) { return a.d < b.d; });
    std::size_t lo = 0, hi = 0;
    double sum = 0;
    for (line_point& p : line) {
        while (hi < line.size() && line[hi].d <= p.d + average_span / 2) sum += line[hi++].x;
        while (line[lo].d < p.d - average_span / 2) sum -= line[lo++].x;
        p.avg = sum / static_cast<double>(hi - lo);
    }
    return line;
}

// Direction changes of a sequence, each counted once the values have moved
// turn_hysteresis back from the last extreme.
int count_turns(const std::vector<double>& values)
{
    int turns = 0, direction = 0;
    double low = 0, high = 0, extreme = 0;
    for (std::size_t k = 0; k < values.size(); k++) {
        const double v = values[k];
        if (k == 0) low = high = v;
        if (direction == 0) {
            low = std::min(low, v), high = std::max(high, v);
            if (v - low >= turn_hysteresis) direction = 1, extreme = v;
            else if (high - v >= turn_hysteresis) direction = -1, extreme = v;
        } else if (direction * (v - extreme) > 0) {
            extreme = v;
        } else if (std::abs(v - extreme) >= turn_hysteresis) {
            turns++;
            direction = -direction;
            extreme = v;
        }
    }
    return turns;
}

double range_of(const std::vector<double>& v)
{
    if (v.empty()) return 0;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
}

double median_of(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ------------------------------------------------------------ rock walls

struct edge_point {
    double d, x;
};

// Rock edges followed down the course: in every play row each boundary
// between a rock and an open grid point (its x midway between them), of
// one of two kinds by which side the rock is on, continues the chain of
// the nearest free boundary of its kind in the row above within
// wall_chain_step; otherwise it starts a chain.
std::vector<std::vector<edge_point>> rock_edge_chains(const course_files& c, int rows)
{
    struct boundary {
        double x;
        bool rock_first;
        int chain;
    };
    std::vector<std::vector<edge_point>> chains;
    std::vector<boundary> above;
    for (int j = 0; j < rows; j++) {
        std::vector<boundary> row;
        for (int i = 0; i + 1 < c.nx; i++) {
            if (c.is_rock(i, j) != c.is_rock(i + 1, j)) {
                row.push_back({(c.grid_x(i) + c.grid_x(i + 1)) / 2, c.is_rock(i, j), -1});
            }
        }
        // Nearest pairs first, so two edges close together keep their own chains.
        struct pairing {
            double gap;
            std::size_t here, there;
        };
        std::vector<pairing> pairs;
        for (std::size_t a = 0; a < row.size(); a++) {
            for (std::size_t b = 0; b < above.size(); b++) {
                const double gap = std::abs(row[a].x - above[b].x);
                if (row[a].rock_first == above[b].rock_first && gap <= wall_chain_step) pairs.push_back({gap, a, b});
            }
        }
        std::sort(pairs.begin(), pairs.end(), [](const pairing& p, const pairing& q) { return p.gap < q.gap; });
        std::vector<bool> taken(above.size(), false);
        for (const pairing& p : pairs) {
            if (row[p.here].chain >= 0 || taken[p.there]) continue;
            row[p.here].chain = above[p.there].chain;
            taken[p.there] = true;
        }
        for (boundary& b : row) {
            if (b.chain < 0) {
                b.chain = static_cast<int>(chains.size());
                chains.emplace_back();
            }
            chains[b.chain].push_back({c.grid_d(j), b.x});
        }
        above = std::move(row);
    }
    return chains;
}

// Whether points s..e lie within wall_tolerance (perpendicular) of their
// least-squares line x = a + b d.
bool fits_a_line(const std::vector<edge_point>& p, std::size_t s, std::size_t e)
{
    const double n = static_cast<double>(e - s + 1);
    double sd = 0, sx = 0, sdd = 0, sdx = 0;
    for (std::size_t k = s; k <= e; k++) sd += p[k].d, sx += p[k].x, sdd += p[k].d * p[k].d, sdx += p[k].d * p[k].x;
    const double var = sdd - sd * sd / n;
    const double b = var > 1e-12 ? (sdx - sd * sx / n) / var : 0;
    const double a = (sx - b * sd) / n;
    const double scale = 1 / std::sqrt(1 + b * b);
    for (std::size_t k = s; k <= e; k++) {
        if (std::abs(p[k].x - (a + b * p[k].d)) * scale > wall_tolerance) return false;
    }
    return true;
}

// The longest stretch in d of the chain that fits a line. A window that
// fits is extended; one that does not drops its first point. Every stretch
// counted really does fit its line; a stretch whose best line is not its
// least-squares one can be missed, which only ever shortens the figure.
double longest_straight(const std::vector<edge_point>& chain)
{
    double best = 0;
    std::size_t e = 0;
    for (std::size_t s = 0; s < chain.size(); s++) {
        e = std::max(e, s);
        while (e + 1 < chain.size() && fits_a_line(chain, s, e + 1)) e++;
        best = std::max(best, chain[e].d - chain[s].d);
    }
    return best;
}

// ------------------------------------------------------------ forks

// Whether some line point lies across inside the open span.
bool holds_a_line(const std::vector<thing>& line_points, const span& open)
{
    return std::any_of(line_points.begin(), line_points.end(),
                       [&](const thing& t) { return t.x >= open.lo && t.x <= open.hi; });
}

// A row is split when two open runs at least fork_open_run wide, each with
// herring or a reset point within fork_line_reach in d, have a blocked run
// at least fork_island wide between them.
bool row_is_split(const std::vector<span>& blocked, span across, const std::vector<thing>& line_points)
{
    std::vector<span> open;
    double at = across.lo;
    for (const span& b : blocked) {
        if (b.hi <= at) continue;
        if (b.lo >= across.hi) break;
        if (b.lo > at) open.push_back({at, b.lo});
        at = std::max(at, b.hi);
    }
    if (at < across.hi) open.push_back({at, across.hi});

    std::vector<span> branches;
    for (const span& o : open) {
        if (o.width() >= fork_open_run && holds_a_line(line_points, o)) branches.push_back(o);
    }
    for (std::size_t a = 0; a < branches.size(); a++) {
        for (std::size_t b = a + 1; b < branches.size(); b++) {
            for (const span& s : blocked) {
                const span island{std::max(s.lo, branches[a].hi), std::min(s.hi, branches[b].lo)};
                if (island.width() >= fork_island) return true;
            }
        }
    }
    return false;
}

struct fork_run {
    double length = 0, start = 0;
};

// The longest run of split rows, lapses of up to fork_row_gap included.
fork_run longest_split(const std::vector<double>& split_rows)
{
    fork_run best, current;
    for (std::size_t k = 0; k < split_rows.size(); k++) {
        if (k == 0 || split_rows[k] - split_rows[k - 1] > fork_row_gap) current.start = split_rows[k];
        current.length = split_rows[k] - current.start;
        if (k == 0 || current.length > best.length) best = current;
    }
    return best;
}

}  // namespace

// ------------------------------------------------------------ public

course_files read_course_files(const std::filesystem::path& dir)
{
    const script_facts script = read_script(dir / "course.tcl");
    course_files c;
    c.width = (*script.dimensions)[0];
    c.length = (*script.dimensions)[1];
    c.play_width = (*script.dimensions)[2];
    c.play_length = (*script.dimensions)[3];

    // Pixel (px, py) in file order is grid point (nx - 1 - px, ny - 1 - py).
    const rgb_image terrain = read_image(dir / "terrain.rgb", 1);
    c.nx = terrain.width;
    c.ny = terrain.height;
    c.rock.resize(static_cast<std::size_t>(c.nx) * c.ny);
    for (int py = 0; py < c.ny; py++) {
        for (int px = 0; px < c.nx; px++) {
            const int i = c.nx - 1 - px, j = c.ny - 1 - py;
            c.rock[static_cast<std::size_t>(j) * c.nx + i] = rock_value(pixel_at(terrain, px, py)[0]);
        }
    }

    // The game places pixel (px, py) at x = (W - px) / (W - 1) * width: one
    // column beyond the grid's mirror, kept as the game keeps it.
    const rgb_image trees = read_image(dir / "trees.rgb", 3);
    const std::vector<declared_colour>& colours = script.colours.empty() ? default_colours : script.colours;
    const int w = trees.width, h = trees.height;
    for (int py = 0; py < h; py++) {
        for (int px = 0; px < w; px++) {
            const unsigned char* p = pixel_at(trees, px, py);
            const std::optional<thing_kind> kind = kind_of(colours, p[0], p[1], p[2]);
            if (!kind) continue;
            c.things.push_back({static_cast<double>(w - px) / (w - 1) * c.width,
                                static_cast<double>(h - py) / (h - 1) * c.length, *kind});
        }
    }
    return c;
}

layout_figures measure_layout(const course_files& c)
{
    layout_figures f;
    std::vector<thing> herring, line_points, trees;
    for (const thing& t : c.things) {
        if (t.kind == thing_kind::herring) herring.push_back(t);
        if (t.kind == thing_kind::herring || t.kind == thing_kind::reset_point) line_points.push_back(t);
        if (t.kind == thing_kind::tree) trees.push_back(t);
    }

    // Swing and turns over the play length less its ends.
    const std::vector<line_point> line = herring_line(herring);
    std::vector<double> xs, avgs;
    for (const line_point& p : line) {
        if (p.d < end_skip || p.d > c.play_length - end_skip) continue;
        xs.push_back(p.x);
        avgs.push_back(p.avg);
    }
    f.swing = range_of(xs);
    f.swing_avg = range_of(avgs);
    f.turns = count_turns(avgs);

    // Lane and forks, row by row over the play length.
    const by_d herring_by_d(herring), lines_by_d(line_points), trees_by_d(trees);
    const double play_left = (c.width - c.play_width) / 2, play_right = (c.width + c.play_width) / 2;
    int rows = 0;
    while (rows < c.ny && c.grid_d(rows) <= c.play_length + 1e-9) rows++;
    std::vector<double> lanes, split_rows;
    for (int j = 0; j < rows; j++) {
        const double d = c.grid_d(j);
        span across{play_left, play_right};
        const std::vector<thing> near = herring_by_d.near(d, row_herring_reach, true);
        if (!near.empty()) {
            const thing nearest = *std::min_element(near.begin(), near.end(), [&](const thing& a, const thing& b) {
                return std::abs(a.d - d) < std::abs(b.d - d);
            });
            const span lane = open_around(c, blocked_spans(c, j, trees_by_d, false), nearest.x);
            lanes.push_back(lane.width());
            across = {std::min(across.lo, lane.lo), std::max(across.hi, lane.hi)};
        }
        if (row_is_split(blocked_spans(c, j, trees_by_d, true), across, lines_by_d.near(d, fork_line_reach, true))) {
            split_rows.push_back(d);
        }
    }
    f.lane = median_of(lanes);
    f.swing_ratio = f.lane > 0 ? f.swing_avg / f.lane : 0;
    const fork_run fork = longest_split(split_rows);
    f.fork = fork.length;
    f.fork_at = fork.start;

    for (const std::vector<edge_point>& chain : rock_edge_chains(c, rows)) {
        f.straight_wall = std::max(f.straight_wall, longest_straight(chain));
    }
    return f;
}

std::string report_line(const std::string& name, const layout_figures& f)
{
    char figures[256];
    std::snprintf(figures, sizeof figures,
                  " swing_m=%.1f swing_avg_m=%.1f lane_m=%.1f swing_ratio=%.1f turns=%d "
                  "straight_wall_m=%.1f fork_m=%.1f fork_at_m=%.1f",
                  f.swing, f.swing_avg, f.lane, f.swing_ratio, f.turns, f.straight_wall, f.fork, f.fork_at);
    return "course=" + name + figures;
}

}  // namespace course_layout
