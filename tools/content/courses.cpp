#include "courses.h"

#include "course/physics_constants.h"
#include "image.h"
#include "maths.h"
#include "noise.h"
#include "random.h"
#include "sgi_writer.h"
#include "source_words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

namespace content {

namespace {

// ---------------------------------------------------------------- recipes

double parse_number(const std::string& word, const std::string& where)
{
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(word, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != word.size() || !std::isfinite(v)) throw std::runtime_error(where + ": `" + word + "' is not a number");
    return v;
}

const std::set<std::string> section_kinds = {"roll",  "kicker", "pitch",    "ice",   "rock",   "gate",  "slalom",
                                              "forest", "open",  "moguls", "halfpipe", "crest", "table", "drop",
                                              "crevasse", "icefield", "fork", "straight", "boulders", "outcrops"};
// Sections that take no value, and what a fork's island may be.
const std::set<std::string> valueless_kinds = {"ice", "straight"};
const std::set<std::string> island_kinds = {"rock", "forest"};
const std::set<std::string> tree_species = {"spruce", "snowy_fir", "pine", "bare_tree"};
const std::set<std::string> condition_names = {"sunny", "cloudy", "night"};
const std::set<std::string> intro_names = {"waddle", "look", "hop"};

} // namespace

course_recipe parse_course_recipe(const std::string& text, const std::string& origin)
{
    course_recipe r;
    tools::for_each_entry(text, origin, [&](const std::vector<std::string>& w, const std::string& where, int) {
        const std::string& key = w[0];
        auto want = [&](std::size_t n) {
            if (w.size() != n + 1)
                throw std::runtime_error(where + ": `" + key + "' takes " + std::to_string(n) + " value" +
                                         (n == 1 ? "" : "s"));
        };
        auto num = [&](std::size_t i) { return parse_number(w[i], where); };
        auto positive = [&](std::size_t i) {
            const double v = num(i);
            if (v <= 0) throw std::runtime_error(where + ": `" + key + "' must be positive");
            return v;
        };
        if (key == "name") {
            want(1);
            for (char c : w[1])
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                    throw std::runtime_error(where + ": a course name is letters, digits and `_'");
            r.name = w[1];
        } else if (key == "title") want(1), r.title = w[1];
        else if (key == "author") want(1), r.author = w[1];
        else if (key == "description") want(1), r.description = w[1];
        else if (key == "seed") {
            want(1);
            // Converting a value outside the seed's range is undefined.
            const double seed = num(1);
            if (seed < 0 || seed > 4294967295.0) throw std::runtime_error(where + ": seed must be 0..4294967295");
            r.seed = static_cast<std::uint32_t>(seed);
        }
        else if (key == "size") want(2), r.play_width = positive(1), r.play_length = positive(2);
        else if (key == "margin") want(1), r.margin = positive(1);
        else if (key == "runout") want(1), r.runout = positive(1);
        else if (key == "cell") want(2), r.cell_across = positive(1), r.cell_along = positive(2);
        else if (key == "angle") {
            want(1);
            r.angle = num(1);
            if (r.angle < 5 || r.angle > 60) throw std::runtime_error(where + ": angle must be 5..60 degrees");
        } else if (key == "corridor") want(1), r.corridor = positive(1);
        else if (key == "bank") want(2), r.bank_height = num(1), r.bank_run = positive(2);
        else if (key == "wall") want(1), r.wall_height = num(1);
        else if (key == "swing") want(2), r.swing = num(1), r.wavelength = positive(2);
        else if (key == "min_radius") want(1), r.min_radius = positive(1);
        else if (key == "herring") want(1), r.herring_spacing = positive(1);
        else if (key == "resets") want(1), r.reset_spacing = positive(1);
        else if (key == "trees") {
            want(2);
            r.tree_density = clamp01(num(1));
            r.tree_spacing = positive(2);
        } else if (key == "mix") {
            if (w.size() < 3 || w.size() % 2 == 0) throw std::runtime_error(where + ": `mix' takes species and weights");
            r.tree_mix.clear();
            for (std::size_t i = 1; i < w.size(); i += 2) {
                if (!tree_species.count(w[i])) throw std::runtime_error(where + ": unknown tree `" + w[i] + "'");
                r.tree_mix.push_back({w[i], positive(i + 1)});
            }
        } else if (key == "conditions") {
            if (w.size() < 2) throw std::runtime_error(where + ": `conditions' needs at least one");
            r.conditions.assign(w.begin() + 1, w.end());
            for (const std::string& c : r.conditions)
                if (!condition_names.count(c)) throw std::runtime_error(where + ": unknown conditions `" + c + "'");
        } else if (key == "par") want(1), r.par_time = positive(1);
        else if (key == "jump_flags") {
            want(1);
            if (w[1] != "yes" && w[1] != "no") throw std::runtime_error(where + ": `jump_flags' is yes or no");
            r.jump_flags = w[1] == "yes";
        } else if (key == "intro") {
            want(1);
            if (!intro_names.count(w[1])) throw std::runtime_error(where + ": the intro is waddle, look or hop");
            r.intro = w[1];
        }
        else if (key == "lane_varies") want(1), r.lane_varies = clamp01(num(1));
        else if (key == "bank_turns") want(1), r.bank_turns = num(1);
        else if (key == "treeline") want(1), r.treeline = num(1);
        else if (key == "rockiness") want(1), r.rockiness = clamp01(num(1));
        else if (section_kinds.count(key)) {
            const bool has_value = !valueless_kinds.count(key);
            // A fork names what its island is: rock (the default) or forest.
            if (key == "fork" && w.size() == 5) {
                if (!island_kinds.count(w[4])) throw std::runtime_error(where + ": a fork's island is rock or forest");
            } else {
                want(has_value ? 3 : 2);
            }
            course_section s{key, num(1), num(2), has_value ? num(3) : 0.0, {}};
            if (key == "fork") s.word = w.size() == 5 ? w[4] : "rock";
            if (s.from < 0 || s.to <= s.from)
                throw std::runtime_error(where + ": a section runs from a smaller to a larger distance");
            r.sections.push_back(s);
        } else {
            throw std::runtime_error(where + ": unknown setting `" + key + "'");
        }
    });
    if (r.name.empty()) throw std::runtime_error(origin + ": the recipe has no `name'");
    if (r.title.empty()) r.title = r.name;
    if (r.tree_mix.empty()) r.tree_mix = {{"spruce", 1.0}};
    if (r.conditions.empty()) r.conditions = {"sunny", "cloudy", "night"};
    for (const course_section& s : r.sections)
        if (s.to > r.play_length + r.runout)
            throw std::runtime_error(origin + ": section `" + s.kind + "' ends beyond the course");
    if (r.corridor + 3 > r.play_width / 2)
        throw std::runtime_error(origin + ": the corridor does not fit the play width");
    // A recipe from a player can ask for anything: keep the grid and the
    // things placed along the course to what a course can hold, rather
    // than run out of memory making it.
    constexpr double max_grid_points = 4096;   // along either side
    if ((r.play_width + 2 * r.margin) / r.cell_across + 1 > max_grid_points ||
        (r.play_length + r.runout) / r.cell_along + 1 > max_grid_points)
        throw std::runtime_error(origin + ": the course grid would be over 4096 points a side; make the course "
                                 "smaller or its cells larger");
    if (r.herring_spacing < 1 || r.reset_spacing < 1 || r.tree_spacing < 1)
        throw std::runtime_error(origin + ": herring, resets and trees need at least 1 m between them");
    return r;
}

namespace {

// ---------------------------------------------------------------- layout

constexpr int ice_value = 0, rock_value = 127, snow_value = 255;

// Weight of a section at distance d: 0 outside, 1 inside, with smooth
// ramps of `ramp` metres at both ends.
double section_weight(const course_section& s, double d, double ramp)
{
    return smoothstep(s.from - ramp, s.from, d) * (1.0 - smoothstep(s.to, s.to + ramp, d));
}

// Weight of a fork at distance d: the two lines part over its first 25 m
// and meet again over its last 25 m.
double fork_weight(const course_section& s, double d)
{
    const double ramp = std::min(25.0, 0.3 * (s.to - s.from));
    return smoothstep(s.from, s.from + ramp, d) * (1.0 - smoothstep(s.to - ramp, s.to, d));
}

// One of the lines a racer may take at some distance down the course: its
// x and the half width of the lane around it.
struct lane_line {
    double x, half_width;
};

// The course's shape as functions of world x and distance d down the
// course (d = -z), before quantisation.
class course_shape {
public:
    explicit course_shape(const course_recipe& r) : r_(r)
    {
        width_ = r.play_width + 2 * r.margin;
        length_ = r.play_length + r.runout;
        for (const course_section& s : r.sections)
            if (s.kind == "fork") forks_.push_back(&s);
        build_line();
        build_profile();
    }

    double width() const { return width_; }
    double length() const { return length_; }
    double centre() const { return width_ / 2; }

    // The path the course is laid along: the knots' eased curve.
    double path_x(double d) const
    {
        d = std::clamp(d, 0.0, length_);
        auto it = std::upper_bound(knot_d_.begin(), knot_d_.end(), d);
        const std::size_t k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, it - knot_d_.begin()));
        const std::size_t k1 = std::min(k, knot_d_.size() - 1);
        const double d0 = knot_d_[k1 - 1], d1 = knot_d_[k1];
        const double t = d1 > d0 ? clamp01((d - d0) / (d1 - d0)) : 0.0;
        const double s = 0.5 - 0.5 * std::cos(pi * t);
        return centre() + knot_x_[k1 - 1] + (knot_x_[k1] - knot_x_[k1 - 1]) * s;
    }

    // The racing line: where the herring lie and the reset points stand.
    // Where the course forks it is the long line, round the island.
    double line_x(double d) const { return path_x(d) + fork_shift(d, true); }
    // Where the course forks, the short line on the island's other side.
    double short_x(double d) const { return path_x(d) + fork_shift(d, false); }
    const std::vector<double>& knots() const { return knot_d_; }
    const std::vector<double>& knot_offsets() const { return knot_x_; }

    // How far the lines are parted at d, 0..1 (0 where the course does
    // not fork).
    double forked(double d) const
    {
        double w = 0;
        for (const course_section* f : forks_) w = std::max(w, fork_weight(*f, d));
        return w;
    }

    // The lines at d: one, or two where the course forks.
    int lines(double d, lane_line out[2]) const
    {
        const double lane = corridor(d);
        const double w = forked(d);
        if (w <= 0) {
            out[0] = {line_x(d), lane};
            return 1;
        }
        // Each branch is narrower than the lane it leaves; the short one
        // narrower still, and closer to what stands beside it.
        const double branch = std::max(3.5, 0.7 * lane);
        out[0] = {line_x(d), mix(lane, branch, w)};
        out[1] = {short_x(d), mix(lane, 0.85 * branch, w)};
        return 2;
    }

    // Half width of the smooth lane around the line: it breathes along the
    // course, narrows at gates and opens into bowls.
    double corridor(double d) const
    {
        double c = r_.corridor * (1.0 + r_.lane_varies * fbm1(d / 55.0, 0, 2, 0.5, r_.seed * 613u + 41u));
        for (const course_section& s : r_.sections) {
            if (s.kind == "gate" || s.kind == "open") c = mix(c, s.value, section_weight(s, d, 15));
        }
        return std::max(2.5, c);
    }

    double openness(double d) const
    {
        double o = 0;
        for (const course_section& s : r_.sections)
            if (s.kind == "open") o = std::max(o, section_weight(s, d, 20));
        return o;
    }

    // Height of the line relative to the nominal slope: pitch changes,
    // rolls and kickers (they run across the whole course).
    double profile(double d) const
    {
        const double f = std::clamp(d / profile_step, 0.0, static_cast<double>(profile_.size() - 1));
        const std::size_t i = std::min(static_cast<std::size_t>(f), profile_.size() - 2);
        return mix(profile_[i], profile_[i + 1], f - i);
    }

    // How far (x, d) lies beyond the lane of the nearest line (negative
    // inside it), and that line.
    double lane_distance(double x, double d, lane_line* nearest = nullptr) const
    {
        lane_line l[2];
        const int n = lines(d, l);
        double best = 1e30;
        for (int k = 0; k < n; ++k) {
            const double beyond = std::fabs(x - l[k].x) - l[k].half_width;
            if (beyond < best) {
                best = beyond;
                if (nearest != nullptr) *nearest = l[k];
            }
        }
        return best;
    }

    // Between the two lines of a fork, clear of both lanes: 0..1.
    double island(double x, double d) const
    {
        const double w = forked(d);
        if (w < 0.2) return 0;
        lane_line l[2];
        lines(d, l);
        const double lo = std::min(l[0].x, l[1].x), hi = std::max(l[0].x, l[1].x);
        if (x <= lo || x >= hi) return 0;
        const double clear = std::min(x - lo - (l[0].x < l[1].x ? l[0] : l[1]).half_width,
                                      hi - x - (l[0].x < l[1].x ? l[1] : l[0]).half_width);
        // Its shore wanders, so that neither lane runs beside a ruled wall.
        const double shore = 6.0 * fbm(x / 6.0, d / 9.0, 0, 0, 3, 0.55, r_.seed * 1543u + 3u);
        return smoothstep(0.3, 2.5, clear + shore) * smoothstep(0.2, 0.6, w);
    }

    // The island's kind where (x, d) is on one: "rock" or "forest".
    const std::string& island_kind(double d) const
    {
        static const std::string rock = "rock";
        for (const course_section* f : forks_)
            if (fork_weight(*f, d) > 0) return f->word;
        return rock;
    }

    // World height (y) at (x, d), the slope included.
    double height(double x, double d) const
    {
        lane_line near{};
        const double beyond_lane = lane_distance(x, d, &near);
        const double dist = std::fabs(x - near.x);
        const double lane = near.half_width;
        const double beyond = std::max(0.0, beyond_lane);
        const double open = openness(d);
        // Banks beside the lane; lower and wider in open bowls. Beyond
        // them the mountain keeps rising gently, so a racer off the line
        // climbs out of the way rather than finding a second lane.
        const double bank_h = r_.bank_height * (1.0 - 0.6 * open);
        const double bank_run = r_.bank_run * (1.0 + open);
        double h = bank_h * smoothstep(0.0, bank_run, beyond) + 0.06 * bank_h * std::max(0.0, beyond - bank_run);
        // The island of a fork: a mound between the two lines.
        const double on_island = island(x, d);
        if (on_island > 0) h = std::max(h, (island_kind(d) == "rock" ? 3.0 : 1.6) * on_island);
        // In a turn the lane is banked: its outside stands higher.
        if (r_.bank_turns != 0) {
            const double bend = path_curvature(d);
            const double across = std::clamp(x - near.x, -lane - bank_run, lane + bank_run);
            h -= r_.bank_turns * bend * across * (1.0 - smoothstep(lane, lane + bank_run, dist));
        }
        // A crest: the lane runs along the top of a ridge whose sides fall
        // away into gullies, instead of between banks.
        const double on_crest = weight_of("crest", d, 12);
        if (on_crest > 0) {
            const double fall = crest_depth(d) * smoothstep(0.0, 0.7 * bank_run, beyond);
            h = mix(h, -fall, on_crest);
        }
        // A half-pipe: the lane itself curves up into walls from a flat
        // floor, and the banks stand on top of them.
        const double in_pipe = weight_of("halfpipe", d, 15);
        if (in_pipe > 0) {
            const double t = clamp01((dist / lane - 0.3) / 0.7);
            h += pipe_depth(d) * in_pipe * t * t;
        }
        // Moguls over the whole play area.
        const double on_moguls = weight_of("moguls", d, 8);
        if (on_moguls > 0) h += on_moguls * mogul_height(d) * mogul_bumps(x, d);
        // Walls at the course's sides, their foot wandering with the
        // mountain rather than ruled straight.
        const double out = edge_distance(x, d);
        h += r_.wall_height * smoothstep(0.0, r_.margin + 1.5, out);
        // Natural unevenness, none in the lane: hummocks near it, ridges
        // and gullies further out.
        const double rough = 0.5 * smoothstep(0.0, bank_run, beyond) + 1.2 * smoothstep(0.0, r_.margin, out);
        if (rough > 0) h += rough * fbm(x / 14.0, d / 14.0, 0, 0, 4, 0.5, r_.seed * 7919u + 11u);
        const double far = smoothstep(bank_run, bank_run + 20.0, beyond);
        if (far > 0) h += 2.5 * far * (ridged(x / 26.0, d / 34.0, 0, 0, 3, 0.5, r_.seed * 2203u + 5u) - 0.35);
        return h + profile(d) - d * std::tan(r_.angle * pi / 180.0);
    }

    // How far (x, d) lies beyond the foot of the course's side walls.
    double edge_distance(double x, double d) const
    {
        const double wander = 16.0 * fbm1(d / 40.0, 0, 3, 0.5, r_.seed * 389u + (x < centre() ? 1u : 2u));
        return std::fabs(x - centre()) - (r_.play_width / 2 - 1.5) + wander;
    }

    // Where the herring lie: on a line that cuts the inside of each turn
    // (the line averaged over a stretch, kept inside the lane), except in
    // a half-pipe, where they weave from wall to wall.
    double herring_x(double d) const
    {
        constexpr double reach = 9;
        const double apex = 0.25 * (line_x(d - reach) + line_x(d + reach)) + 0.5 * line_x(d);
        const double room = std::max(0.0, corridor(d) * (1.0 - 0.4 * forked(d)) - 1.5);
        double x = std::clamp(apex, line_x(d) - room, line_x(d) + room);
        for (const course_section& s : r_.sections) {
            if (s.kind != "halfpipe") continue;
            const double w = section_weight(s, d, 15);
            if (w > 0) x += w * 0.65 * corridor(d) * std::sin(2 * pi * (d - s.from) / pipe_weave);
        }
        return x;
    }

    // The strongest weight of sections of one kind at d.
    double weight_of(const char* kind, double d, double ramp) const
    {
        double w = 0;
        for (const course_section& s : r_.sections)
            if (s.kind == kind) w = std::max(w, section_weight(s, d, ramp));
        return w;
    }

private:
    static constexpr double profile_step = 0.25;
    static constexpr double pipe_weave = 64;   // metres from wall to wall and back

    // Signed curvature of the path (per metre, positive turning towards +x).
    double path_curvature(double d) const
    {
        constexpr double h = 4;
        const double a = path_x(d - h), b = path_x(d), c = path_x(d + h);
        const double slope = (c - a) / (2 * h);
        return (c - 2 * b + a) / (h * h) / std::pow(1 + slope * slope, 1.5);
    }

    // How far a fork moves the long line (towards the course's middle,
    // where there is room for the detour) or the short one.
    double fork_shift(double d, bool long_line) const
    {
        double shift = 0;
        for (const course_section* f : forks_) {
            const double w = fork_weight(*f, d);
            if (w <= 0) continue;
            const double mid = 0.5 * (f->from + f->to);
            const double side = path_x(mid) > centre() ? -1.0 : 1.0;
            shift += side * w * f->value * (long_line ? 0.72 : -0.28);
        }
        return shift;
    }

    // The value of the nearest section of a kind (its depth or height).
    double value_near(const char* kind, double d) const
    {
        double best = 1e30, v = 0;
        for (const course_section& s : r_.sections) {
            if (s.kind != kind) continue;
            const double away = d < s.from ? s.from - d : d > s.to ? d - s.to : 0;
            if (away < best) best = away, v = s.value;
        }
        return v;
    }
    double crest_depth(double d) const { return value_near("crest", d); }
    double pipe_depth(double d) const { return value_near("halfpipe", d); }
    double mogul_height(double d) const { return value_near("moguls", d); }

    // A staggered field of rounded bumps, each a little out of place and
    // of its own size, so the field reads as skied in rather than laid out:
    // 0 in the troughs, up to about 1 on top.
    double mogul_bumps(double x, double d) const
    {
        constexpr double row = 5.0, column = 4.6, radius = 2.5;
        const std::uint32_t seed = r_.seed * 6151u + 29u;
        double top = 0;
        const int j0 = static_cast<int>(std::floor(d / row));
        for (int j = j0 - 1; j <= j0 + 2; ++j) {
            const double shift = (j & 1) ? column / 2 : 0;
            const int i0 = static_cast<int>(std::floor((x - shift) / column));
            for (int i = i0 - 1; i <= i0 + 2; ++i) {
                const std::uint32_t h = hash2(i, j, seed);
                const double cx = shift + i * column + (hash_to_unit(h) - 0.5) * 1.2;
                const double cd = j * row + (hash_to_unit(hash_u32(h + 1)) - 0.5) * 1.4;
                const double r = radius * (0.85 + 0.3 * hash_to_unit(hash_u32(h + 2)));
                const double dist = std::hypot(x - cx, 0.9 * (d - cd));
                if (dist < r)
                    top = std::max(top, (0.5 + 0.5 * std::cos(pi * dist / r)) * (0.75 + 0.35 * hash_to_unit(hash_u32(h + 3))));
            }
        }
        return top;
    }

    // The path: knots alternately left and right of the middle, eased
    // into each other. Turns vary: most are S-bends of the recipe's swing,
    // some long sweepers; a straight ends in a tighter turn that asks for
    // speed to be scrubbed; slaloms swing short and tight.
    void build_line()
    {
        split_mix64 rng(r_.seed * 2654435761u + 17u);
        const double reach = std::max(0.0, r_.play_width / 2 - r_.corridor - 6);
        double side = rng.uniform() < 0.5 ? -1 : 1;
        knot_d_.push_back(0);
        knot_x_.push_back(0);
        // Straight out of the start for a little while.
        double d = 25;
        knot_d_.push_back(d);
        knot_x_.push_back(0);
        bool after_straight = false;
        while (d < length_) {
            if (const course_section* st = section_at("straight", d)) {
                d = std::max(d + 1, st->to);
                knot_d_.push_back(d);
                knot_x_.push_back(knot_x_.back());
                after_straight = true;
                continue;
            }
            double spacing = r_.wavelength / 2;
            double swing = r_.swing;
            double radius = r_.min_radius;
            const double kind = rng.uniform();
            if (after_straight) {
                spacing *= 0.6;
                radius = std::min(radius, 30.0);
            } else if (kind < 0.2) {
                spacing *= 1.6;   // a long sweeper
            } else {
                spacing *= rng.uniform(0.75, 1.3);
            }
            // Slaloms are taken slower, so their turns may be tighter.
            if (const course_section* sl = section_at("slalom", d + 5)) {
                spacing = sl->value / 2 * rng.uniform(0.9, 1.1);
                swing = std::max(0.5 * r_.swing, std::min(r_.swing, 0.5 * reach));
                radius = std::min(radius, 28.0);
            }
            after_straight = false;
            const double next = d + spacing;
            double offset = side * swing * (kind < 0.2 ? 1.0 : rng.uniform(0.6, 1.0));
            if (next > r_.play_length) offset *= 0.3;   // ease out into the run-out
            // Keep every bend wider than the tightest the racer can hold:
            // the cosine swing has curvature |dx| / 2 * (pi / spacing)^2.
            const double limit = 2 * spacing * spacing / (pi * pi * radius);
            const double prev = knot_x_.back();
            offset = std::clamp(offset, prev - limit, prev + limit);
            offset = std::clamp(offset, -reach, reach);
            knot_d_.push_back(next);
            knot_x_.push_back(offset);
            d = next;
            side = -side;
        }
    }

    const course_section* section_at(const char* kind, double d) const
    {
        for (const course_section& s : r_.sections)
            if (s.kind == kind && d >= s.from && d < s.to) return &s;
        return nullptr;
    }

    void build_profile()
    {
        const std::size_t n = static_cast<std::size_t>(length_ / profile_step) + 2;
        profile_.assign(n, 0.0);
        const double base = std::tan(r_.angle * pi / 180.0);
        double acc = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = i * profile_step;
            // Pitch: integrate the extra drop.
            double slope = base;
            for (const course_section& s : r_.sections)
                if (s.kind == "pitch")
                    slope = mix(slope, std::tan((r_.angle + s.value) * pi / 180.0), section_weight(s, d, 12));
            if (i > 0) acc -= (slope - base) * profile_step;
            double h = acc;
            for (const course_section& s : r_.sections) {
                if (s.kind == "roll" && d > s.from && d < s.to) {
                    const double t = (d - s.from) / (s.to - s.from);
                    h += s.value * 0.5 * (1 - std::cos(2 * pi * t));
                } else if (s.kind == "kicker") {
                    // A ramp that curves up to its lip, then a short, steep
                    // drop back to the slope: the racer flies off the lip.
                    const double drop = std::max(2.5, 2.2 * s.value);
                    if (d > s.from && d <= s.to) {
                        const double t = (d - s.from) / (s.to - s.from);
                        h += s.value * t * t;
                    } else if (d > s.to && d < s.to + drop) {
                        const double t = (d - s.to) / drop;
                        h += s.value * (1 - t * t * (3 - 2 * t));
                    }
                } else if (s.kind == "table" && d > s.from && d < s.to) {
                    // A ramp curving up to a lip, a flat deck and a long
                    // landing back down to the slope.
                    const double t = (d - s.from) / (s.to - s.from);
                    if (t < 0.3) h += s.value * (t / 0.3) * (t / 0.3);
                    else if (t < 0.55) h += s.value;
                    else h += s.value * (1 - smoothstep(0.55, 1.0, t));
                } else if (s.kind == "drop" && d > s.from) {
                    // A step down: the slope falls away at once and runs
                    // on lower for the rest of the course.
                    h -= s.value * smoothstep(s.from, s.to, d);
                } else if (s.kind == "crevasse" && d > s.from && d < s.to) {
                    // A flat-bottomed trench right across the course.
                    const double t = (d - s.from) / (s.to - s.from);
                    h -= s.value * smoothstep(0.0, 0.3, t) * (1 - smoothstep(0.7, 1.0, t));
                }
            }
            profile_[i] = h;
        }
    }

    const course_recipe& r_;
    double width_ = 0, length_ = 0;
    std::vector<const course_section*> forks_;
    std::vector<double> knot_d_, knot_x_;
    std::vector<double> profile_;
};

// ---------------------------------------------------------------- the grids

struct course_grids {
    int nx = 0, ny = 0;
    std::vector<double> height;      // world y per grid point (i + j * nx), unquantised
    std::vector<int> terrain;        // ice_value, rock_value or snow_value
    double scale = 0;                // elevation scale
    int base = 0;                    // base height value
    double angle = 0;                // as written
    std::vector<std::uint8_t> pixels; // quantised elevation per grid point
};

double grid_x(const course_grids& g, const course_shape& s, int i) { return i * s.width() / (g.nx - 1); }
double grid_d(const course_grids& g, const course_shape& s, int j) { return j * s.length() / (g.ny - 1); }

void make_heights(const course_recipe& r, const course_shape& shape, course_grids& g)
{
    g.nx = static_cast<int>(std::lround(shape.width() / r.cell_across)) + 1;
    g.ny = static_cast<int>(std::lround(shape.length() / r.cell_along)) + 1;
    if (g.nx < 3 || g.ny < 3) throw std::runtime_error("the course grid is too small");
    g.height.resize(static_cast<std::size_t>(g.nx) * g.ny);
    for (int j = 0; j < g.ny; ++j)
        for (int i = 0; i < g.nx; ++i)
            g.height[i + static_cast<std::size_t>(j) * g.nx] = shape.height(grid_x(g, shape, i), grid_d(g, shape, j));

    // The written slope carries the mean fall of the line, so the image
    // holds only the relief and its 8 bits stay fine-grained. The game
    // drops row j by (j / ny) * length * tan(angle).
    const double fall = shape.height(shape.line_x(0), 0) - shape.height(shape.line_x(shape.length()), shape.length());
    const double per_metre = fall / shape.length();
    const double tan_angle = per_metre * g.ny / (g.ny - 1.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::atan(tan_angle) * 180.0 / pi);
    g.angle = std::stod(text);
    const double written_tan = std::tan(g.angle * pi / 180.0);

    std::vector<double> relief(g.height.size());
    double lo = 1e30, hi = -1e30;
    for (int j = 0; j < g.ny; ++j) {
        for (int i = 0; i < g.nx; ++i) {
            const std::size_t k = i + static_cast<std::size_t>(j) * g.nx;
            relief[k] = g.height[k] + (static_cast<double>(j) / g.ny) * shape.length() * written_tan;
            lo = std::min(lo, relief[k]);
            hi = std::max(hi, relief[k]);
        }
    }
    // Smallest scale (in quarter metres) that holds the relief in 1..254.
    g.scale = std::ceil((hi - lo) * 255.0 / 253.0 * 4.0 + 1e-9) / 4.0;
    g.scale = std::max(g.scale, 1.0);
    g.base = static_cast<int>(std::lround(1 - lo * 255.0 / g.scale));
    if (g.base < 0 || g.base > 255) throw std::runtime_error("the relief does not fit the elevation image");
    g.pixels.resize(relief.size());
    for (std::size_t k = 0; k < relief.size(); ++k) {
        const double p = g.base + relief[k] / g.scale * 255.0;
        g.pixels[k] = static_cast<std::uint8_t>(std::clamp(std::lround(p), 0L, 255L));
    }
}

// Rock stands where the ground is steep off the lane (bank faces, walls,
// ridge flanks), in outcrops whose ragged edges follow noise rather than
// rulers, in boulder fields and on the islands of rock forks. Ice lies in
// patches and streams drawn out along the fall line.
void make_terrain(const course_recipe& r, const course_shape& shape, course_grids& g)
{
    g.terrain.assign(g.height.size(), snow_value);
    const std::uint32_t seed = r.seed * 104729u + 5u;
    for (int j = 0; j < g.ny; ++j) {
        const double d = grid_d(g, shape, j);
        double rockiness = r.rockiness;
        for (const course_section& s : r.sections)
            if (s.kind == "outcrops") rockiness = mix(rockiness, clamp01(s.value), section_weight(s, d, 20));
        for (int i = 0; i < g.nx; ++i) {
            const double x = grid_x(g, shape, i);
            const std::size_t k = i + static_cast<std::size_t>(j) * g.nx;
            lane_line near{};
            const double beyond = shape.lane_distance(x, d, &near);
            const double wobble = fbm(x / 6.0, d / 6.0, 0, 0, 3, 0.5, seed);
            int t = snow_value;

            // Steep ground shows rock, but in patches: a snow-covered face
            // between them keeps a long wall from reading as one band.
            const double dx = (shape.height(x + 0.5, d) - shape.height(x - 0.5, d));
            const double outcrop = fbm(x / 11.0, d / 16.0, 0, 0, 4, 0.55, seed + 1) + 0.18 * wobble;
            if (std::fabs(dx) > 0.6 + 0.3 * wobble && beyond > 1.5 && outcrop > -0.12) t = rock_value;
            // The bank faces beside the lane break out in rock, more of it
            // the rockier the course, so the lane reads as a lane.
            const double jag = 3.0 * fbm(x / 4.0, d / 5.0, 0, 0, 2, 0.5, seed + 9);
            if (beyond > 1.5 + std::fabs(jag) && beyond < 0.8 * r.bank_run + 2 + jag && outcrop > 0.15 - 0.55 * rockiness)
                t = rock_value;
            // Outcrops: none in the lane, few beside it, more further out.
            const double threshold = 0.62 - 0.4 * rockiness + 0.3 * (1.0 - smoothstep(3.0, 16.0, beyond));
            if (beyond > 2.5 && outcrop > threshold) t = rock_value;
            // A rock island is rock to its shore; a forest island has a
            // rocky core the trees stand round.
            const double island = shape.island(x, d);
            if (island > (shape.island_kind(d) == "rock" ? 0.45 : 0.8) + 0.25 * wobble) t = rock_value;

            for (const course_section& s : r.sections) {
                if (s.kind == "ice") {
                    // The lane glazed over, with tongues of ice running
                    // down beside it.
                    const double along = section_weight(s, d + 5 * wobble, 6);
                    const double streak = fbm(x / 4.0, d / 24.0, 0, 0, 3, 0.5, seed + 3);
                    const double across = 1.0 - smoothstep(0.5, 3.5, beyond + 2.5 * wobble - 4.0 * std::max(0.0, streak));
                    if (along * across > 0.5) t = ice_value;
                } else if (s.kind == "rock") {
                    // A broken line of outcrops across the slope rather than
                    // a ruled band: its edges wander and it has holes.
                    const double from = s.from + 18 * fbm(x / 14.0, 1.3, 0, 0, 3, 0.5, seed + 2) + 2 * wobble;
                    const double to = s.to - 18 * fbm(x / 14.0, 7.7, 0, 0, 3, 0.5, seed + 2) - 2 * wobble;
                    const double gap = std::fabs(x - near.x) - s.value - 0.8 * wobble;
                    const bool hole = fbm(x / 8.0, d / 8.0, 0, 0, 2, 0.5, seed + 8) < -0.3;
                    if (d >= from && d <= to && (s.value <= 0 || gap > 0) && !hole) t = rock_value;
                } else if (s.kind == "icefield") {
                    // Ice beyond the lane too, out to `value` metres past
                    // its edge, its border ragged and drawn downhill.
                    const double along = section_weight(s, d + 3 * wobble, 6);
                    const double streak = fbm(x / 6.0, d / 20.0, 0, 0, 3, 0.5, seed + 4);
                    const double across = 1.0 - smoothstep(s.value - 2.0, s.value + 2.0, beyond + 3.0 * wobble + 5 * streak);
                    if (along * across > 0.5 && (t == snow_value || beyond < 0)) t = ice_value;
                } else if (s.kind == "crevasse") {
                    // The trench's floor is bare rock: dark from afar, slow
                    // for a racer who falls in.
                    const double along = (d - s.from) / (s.to - s.from);
                    if (along > 0.36 + 0.06 * wobble && along < 0.64 - 0.06 * wobble) t = rock_value;
                } else if (s.kind == "boulders" && d >= s.from && d < s.to) {
                    // Boulders strewn over the slope, off the line itself.
                    const cell_sample c = cellular(x / 5.0, d / 5.0, 0, 0, 0.9, seed + 6);
                    const double size = 0.16 + 0.14 * hash_to_unit(c.id);
                    const bool present = hash_to_unit(hash_u32(c.id + 7)) < s.value;
                    if (present && c.f1 < size && std::fabs(x - near.x) > 2.0) t = rock_value;
                }
            }
            g.terrain[k] = t;
        }
    }
}

// ---------------------------------------------------------------- the ride

// The line as a racer riding it sees it: height, slope and curvature
// along the path, and the friction of the terrain underfoot.
struct line_sample {
    double y, mu;
};

double friction_of(int terrain_value)
{
    return terrain_value == ice_value ? ice_friction : terrain_value == rock_value ? rock_friction : snow_friction;
}

// The game's air drag in still air, the drag coefficient interpolated
// (beyond the table's ends, extrapolated) in log10 of the Reynolds number.
double air_drag(double speed)
{
    if (speed <= 0) return 0;
    const double* re_at = drag_log_reynolds;
    const double* cd_at = drag_log_coefficient;
    constexpr int last = static_cast<int>(std::size(drag_log_reynolds)) - 1;
    const double re = std::log10(speed * air_density * reference_diameter / air_viscosity);
    int k = 0;
    while (k < last - 1 && re > re_at[k + 1]) ++k;
    const double cd = cd_at[k] + (re - re_at[k]) * (cd_at[k + 1] - cd_at[k]) / (re_at[k + 1] - re_at[k]);
    return std::pow(10.0, cd) * 0.5 * air_density * speed * speed * frontal_area;
}

// The racer as a point of the game's mass sliding down the line with the
// game's friction per terrain (the sliding friction is friction_scale
// times the coefficient times the load), air drag, the minimum speed, and
// no friction below friction_speed. Where the ground falls away faster
// than the racer can follow, it flies until it meets the ground again.
void ride_the_line(const course_recipe& r, const course_shape& shape, const course_grids& g, course_report& report)
{
    auto mu_at = [&](double d) {
        const double x = shape.line_x(d);
        const int i = std::clamp(static_cast<int>(std::lround(x * (g.nx - 1) / shape.width())), 0, g.nx - 1);
        const int j = std::clamp(static_cast<int>(std::lround(d * (g.ny - 1) / shape.length())), 0, g.ny - 1);
        return friction_of(g.terrain[i + static_cast<std::size_t>(j) * g.nx]);
    };
    auto ground = [&](double d) { return shape.height(shape.line_x(d), d); };
    // Horizontal path length per metre down the course.
    auto stretch = [&](double d) {
        const double dx = (shape.line_x(d + 0.5) - shape.line_x(d - 0.5));
        return std::sqrt(1 + dx * dx);
    };

    const double dt = 0.002;
    double d = 3, y = ground(d), vh = 0, vy = 0;   // vh: horizontal speed along the path
    double speed = 3;
    bool airborne = false;
    double t = 0, air_start = 0, air_peak = 0;
    jump_report jump;
    double min_speed = 1e9, max_speed = 0;
    while (d < r.play_length && t < 900) {
        const double k = stretch(d);
        if (!airborne) {
            const double h = 0.25;
            const double y0 = ground(d - h), y1 = ground(d), y2 = ground(d + h);
            const double slope = (y2 - y0) / (2 * h) / k;                     // dy / dl
            const double curve = (y2 - 2 * y1 + y0) / (h * h) / (k * k);      // d2y / dl2
            const double c = 1.0 / std::sqrt(1 + slope * slope);
            const double bend = curve * c * c * c;                           // curvature, up is positive
            double load = gravity_acceleration * c + speed * speed * bend;
            // Across moguls a racer soaks up the bumps rather than flying
            // off each one, and they press no harder than the slope does.
            const bool absorbing = shape.weight_of("moguls", d, 8) > 0;
            if (absorbing) load = gravity_acceleration * c;
            if (load < 0 && speed > 4) {
                airborne = true;
                vh = speed * c;
                vy = speed * slope * c;
                air_start = t;
                air_peak = 0;
                jump = {d, 0, 0, speed};
            } else {
                double a = -gravity_acceleration * slope * c - air_drag(speed) / racer_mass;
                if (speed > friction_speed) a -= friction_scale * mu_at(d) * std::max(0.0, load);
                speed = std::max(min_racer_speed, speed + a * dt);
                d += speed * c * dt / k;
                y = ground(d);
            }
        }
        if (airborne) {
            const double v = std::hypot(vh, vy);
            const double drag = air_drag(v) / racer_mass;
            vh -= drag * vh / v * dt;
            vy -= (gravity_acceleration + drag * vy / v) * dt;
            d += vh * dt / k;
            y += vy * dt;
            const double gy = ground(d);
            air_peak = std::max(air_peak, y - gy);
            if (y <= gy) {
                const double h = 0.25;
                const double slope = (ground(d + h) - ground(d - h)) / (2 * h) / stretch(d);
                const double c = 1.0 / std::sqrt(1 + slope * slope);
                speed = std::max(min_racer_speed, vh * c + vy * slope * c);
                airborne = false;
                y = gy;
                jump.air_time = t - air_start;
                jump.height = air_peak;
                if (jump.air_time > 0.15) report.jumps.push_back(jump);
            }
            speed = std::hypot(vh, vy);
        }
        min_speed = std::min(min_speed, speed);
        max_speed = std::max(max_speed, speed);
        t += dt;
    }
    report.line_time = t;
    report.min_speed = min_speed;
    report.max_speed = max_speed;
    report.mean_speed = (r.play_length - 3) / t;
}

// ---------------------------------------------------------------- what stands on the course

struct tree_image_writer {
    tree_image_writer(const course_shape& s, int w, int h) : shape(s), img(w, h, 3) {}

    // The pixel that kiv_trees places at (x, d): x = (W - px) / (W - 1) *
    // width, d = (H - py) / (H - 1) * length.
    bool pixel_for(double x, double d, int* px, int* py) const
    {
        *px = static_cast<int>(std::lround(img.width - x * (img.width - 1) / shape.width()));
        *py = static_cast<int>(std::lround(img.height - d * (img.height - 1) / shape.length()));
        return *px >= 0 && *px < img.width && *py >= 0 && *py < img.height;
    }
    double x_of(int px) const { return (img.width - px) * shape.width() / (img.width - 1); }
    double d_of(int py) const { return (img.height - py) * shape.length() / (img.height - 1); }

    bool free(int px, int py) const
    {
        const std::uint8_t* p = img.pixel(px, py);
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    }

    // Marks (x, d) with a colour, or the nearest free pixel within one;
    // returns false when there is none.
    bool put(double x, double d, const std::uint8_t colour[3])
    {
        int px, py;
        if (!pixel_for(x, d, &px, &py)) return false;
        static const int around[9][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
        for (const auto& o : around) {
            const int qx = px + o[0], qy = py + o[1];
            if (qx < 0 || qy < 0 || qx >= img.width || qy >= img.height || !free(qx, qy)) continue;
            std::uint8_t* p = img.pixel(qx, qy);
            p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
            return true;
        }
        return false;
    }

    const course_shape& shape;
    image img;
};

struct species {
    const char* name;
    const char* texture;
    double diameter, height, variance;
    std::uint8_t colour[3];
};

// Sprites are 1:2, so trees are twice as tall as wide.
const species all_species[] = {
    {"spruce", "tree_spruce", 2.8, 5.6, 0.3, {0, 255, 0}},
    {"snowy_fir", "tree_snowy_fir", 2.2, 4.4, 0.3, {0, 255, 255}},
    {"pine", "tree_pine", 3.2, 6.4, 0.3, {0, 128, 0}},
    {"bare_tree", "tree_bare_tree", 2.6, 5.2, 0.35, {128, 128, 128}},
};

const species& find_species(const std::string& name)
{
    for (const species& s : all_species)
        if (name == s.name) return s;
    throw std::runtime_error("unknown tree " + name);
}

const std::uint8_t herring_colour[3] = {255, 255, 0};
const std::uint8_t high_herring_colour[3] = {255, 128, 0};
const std::uint8_t red_flag_colour[3] = {255, 0, 0};
const std::uint8_t blue_flag_colour[3] = {0, 0, 255};
const std::uint8_t reset_colour[3] = {255, 0, 255};

// Inside a roll or kicker, or the stretch after a kicker where the racer
// may still be in the air.
bool on_a_feature(const course_recipe& r, double d, double before, double after)
{
    for (const course_section& s : r.sections)
        if ((s.kind == "roll" || s.kind == "kicker" || s.kind == "table" || s.kind == "drop" || s.kind == "crevasse") &&
            d > s.from - before && d < s.to + after)
            return true;
    return false;
}

void place_items(const course_recipe& r, const course_shape& shape, tree_image_writer& out, course_report& report)
{
    auto in_air = [&](double d) {
        for (const jump_report& j : report.jumps) {
            // A hop off a mogul is part of riding the field, not a jump.
            if (shape.weight_of("moguls", j.distance, 8) > 0) continue;
            const double reach = j.speed * j.air_time;
            if (d > j.distance - 1 && d < j.distance + reach + 2) return true;
        }
        return false;
    };
    // Herring along the line, except where a racer on the line is in
    // the air; a high herring over each big jump rewards taking it fast.
    int count = 0;
    for (double d = 10; d < r.play_length - 2; d += r.herring_spacing, ++count) {
        if (in_air(d)) continue;
        if (out.put(shape.herring_x(d), d, herring_colour)) ++report.herring;
        // Where the course forks, the short line is the quicker one and
        // the long one pays: one herring in three lies on the short line.
        if (shape.forked(d) > 0.6 && count % 3 == 0 && out.put(shape.short_x(d), d, herring_colour)) ++report.herring;
    }
    for (const jump_report& j : report.jumps) {
        if (j.height < 1.0) continue;
        const double d = j.distance + 0.45 * j.speed * j.air_time;
        if (out.put(shape.herring_x(d), d, high_herring_colour)) ++report.herring;
    }
    // Reset points on the line, clear of jumps.
    for (double d = 40; d < r.play_length - 20; d += r.reset_spacing) {
        double at = d;
        while (on_a_feature(r, at, 6, 14) && at < r.play_length - 20) at += 2;
        if (out.put(shape.line_x(at), at, reset_colour)) ++report.resets;
    }
    // Flags: the start and the finish, gate entrances, slalom turns.
    auto flag_pair = [&](double d, double extra, const std::uint8_t* colour) {
        const double half = shape.corridor(d) + extra;
        for (double side : {-1.0, 1.0})
            if (out.put(shape.line_x(d) + side * half, d, colour)) ++report.flags;
    };
    flag_pair(7, 1.0, red_flag_colour);
    flag_pair(r.play_length, 1.5, red_flag_colour);
    // Where the course asks for them, red flags either side of every lip,
    // so a racer sees a jump coming over the snow.
    if (r.jump_flags) {
        for (const course_section& s : r.sections) {
            if (s.kind == "kicker") flag_pair(s.to, 0.5, red_flag_colour);
            if (s.kind == "table") flag_pair(s.from + 0.3 * (s.to - s.from), 0.5, red_flag_colour);
            if (s.kind == "drop" || s.kind == "crevasse") flag_pair(s.from, 0.5, red_flag_colour);
        }
    }
    for (const course_section& s : r.sections) {
        if (s.kind == "gate") flag_pair(s.from + 2, 0.3, blue_flag_colour);
        if (s.kind == "slalom") {
            const auto& kd = shape.knots();
            const auto& kx = shape.knot_offsets();
            for (std::size_t k = 1; k + 1 < kd.size(); ++k) {
                if (kd[k] < s.from || kd[k] > s.to) continue;
                // On the inside of the turn, just off the line.
                const double side = kx[k] > kx[k - 1] ? 1.0 : -1.0;
                if (out.put(shape.line_x(kd[k]) + side * 2.2, kd[k], side > 0 ? red_flag_colour : blue_flag_colour))
                    ++report.flags;
            }
        }
    }
}

// Trees grow in forests with edges and clearings, in groves and alone;
// they line the lane where a forest meets it, thin out towards the top of
// a course with a tree line, cover forest islands, and never stand on rock.
void place_trees(const course_recipe& r, const course_shape& shape, const course_grids& g, tree_image_writer& out,
                 course_report& report)
{
    split_mix64 rng(r.seed * 40503u + 3u);
    const std::uint32_t seed = r.seed * 31337u + 7u;
    double total = 0;
    for (const auto& m : r.tree_mix) total += m.second;
    auto on_rock = [&](double x, double d) {
        const int i = std::clamp(static_cast<int>(std::lround(x * (g.nx - 1) / shape.width())), 0, g.nx - 1);
        const int j = std::clamp(static_cast<int>(std::lround(d * (g.ny - 1) / shape.length())), 0, g.ny - 1);
        return g.terrain[i + static_cast<std::size_t>(j) * g.nx] == rock_value;
    };
    const double sp = r.tree_spacing;
    for (double d0 = 1; d0 < shape.length() - 1; d0 += sp) {
        for (double x0 = 0.5; x0 < shape.width() - 0.5; x0 += sp) {
            const double x = x0 + rng.uniform(0, sp), d = d0 + rng.uniform(0, sp);
            const double u = rng.uniform();
            const double pick = rng.uniform();
            if (x < 0.5 || x > shape.width() - 0.5 || d > shape.length() - 0.5) continue;
            double density = r.tree_density;
            double clear = 1.2;
            for (const course_section& s : r.sections) {
                if (s.kind == "forest") density = mix(density, s.value, section_weight(s, d, 15));
                if (s.kind == "gate") clear = mix(clear, 0.2, section_weight(s, d, 8));
            }
            density *= 1.0 - 0.7 * shape.openness(d);
            if (r.treeline > 0) density *= 0.2 + 0.8 * smoothstep(0.4 * r.treeline, r.treeline, d);
            lane_line near{};
            const double beyond = shape.lane_distance(x, d, &near);
            // Nothing grows on the faces of a crest, only in the gullies.
            const double on_crest = shape.weight_of("crest", d, 12);
            if (on_crest > 0) density *= 1.0 - on_crest * (1.0 - smoothstep(0.7 * r.bank_run, 1.1 * r.bank_run, beyond));
            // Forests: a low-frequency field cut sharply, so they have edges
            // and clearings; denser courses have more of it under forest.
            const double field = fbm(x / 30.0, d / 36.0, 0, 0, 3, 0.5, seed) + 0.8 * (density - 0.5) + 0.02;
            const double forest = smoothstep(-0.06, 0.06, field);
            const double grove = 0.5 + 0.5 * fbm(x / 9.0, d / 9.0, 0, 0, 2, 0.5, seed + 3);
            // Where a forest meets the lane it stands close along it.
            // Further out, where fog hides most of them, they thin.
            const double edge = smoothstep(clear, clear + 1.0, beyond) * (1.0 - 0.3 * smoothstep(clear + 3, clear + 10, beyond)) *
                                (1.0 - 0.45 * smoothstep(clear + 16, clear + 30, beyond));
            double p = edge * (forest * (0.45 + 0.5 * density) * (0.6 + 0.5 * grove) + (1 - forest) * 0.04 * density);
            // A line of trees along the lane's edge, thicker in the forest,
            // with a gap now and then.
            const double lining = smoothstep(clear, clear + 0.8, beyond) * (1.0 - smoothstep(clear + 3.5, clear + 5.0, beyond));
            p = std::max(p, lining * (0.35 + 0.45 * forest) * (0.6 + 0.8 * density) * smoothstep(0.25, 0.45, grove));
            // A forest island is forest all over.
            const double island = shape.island(x, d);
            if (island > 0 && shape.island_kind(d) == "forest") p = std::max(p, 0.95 * smoothstep(0.2, 0.5, island));
            // Forest on the walls beyond the play area frames the course.
            p = std::max(p, 0.7 * smoothstep(-1.0, 2.0, shape.edge_distance(x, d)) * (0.3 + 0.7 * forest));
            // Keep the start clear.
            if (d < 12 && std::fabs(x - shape.line_x(d)) < 10) p = 0;
            if (u >= p || on_rock(x, d)) continue;
            // Species come in stands: low-frequency noise picks the stand.
            const double stand = clamp01(0.5 + 0.7 * fbm(x / 40.0, d / 40.0, 0, 0, 2, 0.5, seed + 9) +
                                         0.25 * (pick - 0.5));
            double acc = 0;
            const species* kind = &find_species(r.tree_mix.back().first);
            for (const auto& m : r.tree_mix) {
                acc += m.second / total;
                if (stand <= acc) {
                    kind = &find_species(m.first);
                    break;
                }
            }
            if (out.put(x, d, kind->colour)) ++report.trees;
        }
    }
    if (report.trees > 8000) throw std::runtime_error("too many trees for the game (at most 8191)");
}

// ---------------------------------------------------------------- course.tcl

std::string format(const char* fmt, double a, double b = 0, double c = 0, double e = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, fmt, a, b, c, e);
    return text;
}

std::string tcl_quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\' || c == '$' || c == '[' || c == ']') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The start animation: Kiv on his feet a few metres up the course, then a
// belly flop onto the start line. Frames give time, metres across and down
// the course from the start, height, yaw and pitch (standing upright and
// facing down the course is yaw 180, pitch 0; lying on his belly head
// first is pitch 90), then the left and right shoulder and hip angles
// (flippers out with positive angles).
struct pose {
    double t, across, down, height, yaw, pitch, left_shoulder, right_shoulder, left_hip, right_hip;
};

// Feet on the snow: the root stands this high above the contact point.
constexpr double standing = 0.12;

std::vector<pose> waddle_intro()
{
    std::vector<pose> p;
    // Eight rocking steps down to the line, flippers out for balance.
    for (int step = 0; step <= 8; step++) {
        const double side = step % 2 == 0 ? 1 : -1;
        p.push_back({0.25 * step, 0.04 * side, -2.4 + 0.25 * step, standing + 0.02 * (step % 2), 180 + 7 * side, 4,
                     22 + 8 * side, 22 - 8 * side, 14 * side, -14 * side});
    }
    return p;
}

std::vector<pose> look_intro()
{
    return {
        {0.0, 0, -1.2, standing, 180, 0, 10, 10, 0, 0},
        {0.5, 0, -1.2, standing, 140, 0, 10, 10, 0, 0},      // a look to his left
        {0.9, 0, -1.2, standing, 140, -6, 40, 10, 0, 0},
        {1.4, 0, -1.2, standing, 220, -6, 10, 40, 0, 0},     // and to his right
        {1.8, 0, -1.2, standing, 220, 0, 10, 10, 0, 0},
        {2.1, 0, -1.2, standing, 180, 0, 60, 60, 0, 0},      // flippers up: ready
        {2.3, 0, -1.2, standing, 180, 0, 5, 5, 0, 0},
    };
}

std::vector<pose> hop_intro()
{
    std::vector<pose> p;
    // Three hops, each a little higher.
    for (int hop = 0; hop < 3; hop++) {
        const double t = 0.55 * hop, down = -2.4 + 0.6 * hop;
        p.push_back({t, 0, down, standing, 180, 0, 15, 15, 0, 0});
        p.push_back({t + 0.25, 0, down + 0.4, standing + 0.25 + 0.1 * hop, 180, -5, 70, 70, -20, -20});
    }
    p.push_back({1.65, 0, -0.4, standing, 180, 0, 15, 15, 0, 0});
    return p;
}

// Every intro ends with the same crouch, leap and belly landing, from
// where the last pose stands.
std::string start_animation(const std::string& style)
{
    std::vector<pose> p = style == "look" ? look_intro() : style == "hop" ? hop_intro() : waddle_intro();
    const pose last = p.back();
    const double t = last.t, down = last.down;
    p.push_back({t + 0.25, 0, down + 0.1, standing - 0.05, 180, 25, 10, 10, -30, -30});      // crouch
    p.push_back({t + 0.5, 0, down + 0.9, standing + 0.45, 180, 60, 80, 80, 10, 10});         // leap
    p.push_back({t + 0.75, 0, down + 1.8, 0.05, 180, 90, 40, 40, 0, 0});                     // belly down
    p.push_back({t + 1.1, 0, down + 2.6, 0, 180, 90, 5, 5, 0, 0});
    std::string s = "# Kiv's start animation (" + style + ").\n";
    for (const pose& k : p) {
        char line[160];
        std::snprintf(line, sizeof line, "kiv_key_frame %.2f %.2f %.2f %.2f %.0f %.0f %.0f %.0f %.0f %.0f\n", k.t,
                      k.across, k.down, k.height, k.yaw, k.pitch, k.left_shoulder, k.right_shoulder, k.left_hip,
                      k.right_hip);
        s += line;
    }
    return s + "\n";
}

std::string course_script(const course_recipe& r, const course_shape& shape, const course_grids& g,
                          const course_report& rep, const std::set<std::string>& species_used)
{
    std::string s;
    s += "# " + r.title + ": made by the content tool (glissora_content) from\n";
    s += "# tools/content/courses/" + r.name + ".recipe. Edit the recipe, not this file.\n";
    if (!r.description.empty()) s += "# " + r.description + "\n";
    s += format("#\n# Play area %.0f x %.0f m on a course %.0f x %.0f m", r.play_width, r.play_length, shape.width(),
                shape.length());
    s += format(", grid %.0f x %.0f, slope %.1f degrees.\n", g.nx, g.ny, r.angle);
    s += format("# %.0f herring, %.0f reset points, %.0f trees, %.0f flags.\n", rep.herring, rep.resets, rep.trees,
                rep.flags);
    s += format("# Down the line: about %.0f s, %.1f to %.1f m/s", rep.line_time, rep.min_speed, rep.max_speed);
    s += format(" (%.0f km/h at most).\n", rep.max_speed * 3.6);
    for (const jump_report& j : rep.jumps)
        s += format("# Jump at %.0f m: %.0f m/s at take-off, %.2f s in the air, %.1f m high.\n", j.distance, j.speed,
                    j.air_time, j.height);
    std::string suits;
    for (const std::string& c : r.conditions) suits += " " + c;
    s += "# Suits:" + suits + format(". Par time %.0f s.\n\n", r.par_time);

    s += "kiv_course_name " + tcl_quote(r.title) + "\n";
    if (!r.author.empty()) s += "kiv_course_author " + tcl_quote(r.author) + "\n";
    s += format("kiv_course_dim %.3f %.3f %.3f %.3f\n", shape.width(), shape.length(), r.play_width, r.play_length);
    s += format("kiv_angle %.6f\n", g.angle);
    s += format("kiv_elev_scale %.2f\n", g.scale);
    s += format("kiv_base_height_value %.0f\n", g.base);
    s += "kiv_elev elev.rgb\nkiv_terrain terrain.rgb\nglissora_terrain_textures\n";
    s += format("kiv_start_pt %.3f %.3f\n\n", shape.line_x(3), 3.0);
    s += start_animation(r.intro);

    // The sky, fog and lights of the race's conditions. Fog ends at the
    // far clipping distance, in the colour of the sky's horizon, so the
    // course fades into the sky.
    split_mix64 rng(r.seed * 9176u + 1u);
    const double sun_x = rng.uniform(-0.7, 0.7), moon_x = rng.uniform(-0.6, 0.6);
    s += "set conditions [kiv_get_race_conditions]\n";
    s += "glissora_sky $conditions\n";
    s += "set far [kiv_get_param forward_clip_distance]\n";
    s += "switch -- $conditions {\n";
    s += "    sunny {\n";
    s += format("        kiv_course_light 0 -on -position {%.2f 0.85 -0.35 0} -diffuse {0.78 0.76 0.70 1}", sun_x);
    s += " -ambient {0.42 0.45 0.52 1}\n";
    s += "        kiv_course_light 1 -on -position {0.2 0.4 0.9 0} -diffuse {0.10 0.13 0.20 1}\n";
    s += "        set fog_start [expr {0.45 * $far}]\n";
    s += "    }\n";
    s += "    cloudy {\n";
    s += "        kiv_course_light 0 -on -position {0.1 1 -0.2 0} -diffuse {0.50 0.52 0.56 1}"
         " -ambient {0.52 0.53 0.57 1}\n";
    s += "        set fog_start [expr {0.2 * $far}]\n";
    s += "    }\n";
    s += "    night {\n";
    s += format("        kiv_course_light 0 -on -position {%.2f 0.7 -0.5 0} -diffuse {0.40 0.46 0.66 1}", moon_x);
    s += " -ambient {0.17 0.19 0.29 1}\n";
    s += "        set fog_start [expr {0.25 * $far}]\n";
    s += "    }\n";
    s += "}\n";
    s += "kiv_fog -on -mode linear -start $fog_start -end $far -colour $glissora_sky_horizon($conditions)\n";
    s += "unset conditions far fog_start\n\n";

    // Trees collide as a square pyramid inside the crown.
    s += "set tree_shape {{{0.3 0 0} {0 0 -0.3} {-0.3 0 0} {0 0 0.3} {0 1 0}}\n";
    s += "                {{3 2 1 0} {0 1 4} {1 2 4} {2 3 4} {3 0 4}}}\n";
    for (const species& sp : all_species) {
        if (!species_used.count(sp.name)) continue;
        s += std::string("kiv_tree_props -name ") + sp.name;
        s += format(" -diameter %.1f -height %.1f -size_varies %.2f", sp.diameter, sp.height, sp.variance);
        s += std::string(" -texture ") + sp.texture;
        s += format(" -colour {%.0f %.0f %.0f} -polyhedron $tree_shape\n", sp.colour[0], sp.colour[1], sp.colour[2]);
    }
    s += "unset tree_shape\n";
    auto colour = [](const std::uint8_t* c) { return format("{%.0f %.0f %.0f}", c[0], c[1], c[2]); };
    s += "kiv_item_spec -name herring -diameter 1.0 -height 0.5 -above_ground 0.2 -texture herring -colour " +
         colour(herring_colour) + "\n";
    s += "kiv_item_spec -name herring_high -diameter 1.0 -height 0.5 -above_ground 1.0 -texture herring -colour " +
         colour(high_herring_colour) + "\n";
    s += "kiv_item_spec -name flag_red -diameter 0.8 -height 1.6 -texture flag_red -nocollect -colour " +
         colour(red_flag_colour) + "\n";
    s += "kiv_item_spec -name flag_blue -diameter 0.8 -height 1.6 -texture flag_blue -nocollect -colour " +
         colour(blue_flag_colour) + "\n";
    s += "kiv_item_spec -name reset_point -reset_point -colour " + colour(reset_colour) + "\n";
    s += "kiv_trees trees.rgb\n";
    return s;
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

} // namespace

generated_course generate_course(const course_recipe& r)
{
    const course_shape shape(r);
    course_grids g;
    make_heights(r, shape, g);
    make_terrain(r, shape, g);

    generated_course out;
    course_report& rep = out.report;
    rep.nx = g.nx;
    rep.ny = g.ny;
    rep.width = shape.width();
    rep.length = shape.length();
    rep.elevation_scale = g.scale;
    rep.base_height = g.base;
    rep.angle = g.angle;
    ride_the_line(r, shape, g, rep);

    // Grid point (i, j) is pixel (nx - 1 - i, ny - 1 - j), row 0 stored first.
    image elev(g.nx, g.ny, 1), terrain(g.nx, g.ny, 1);
    for (int j = 0; j < g.ny; ++j) {
        for (int i = 0; i < g.nx; ++i) {
            const std::size_t k = i + static_cast<std::size_t>(j) * g.nx;
            *elev.pixel(g.nx - 1 - i, g.ny - 1 - j) = g.pixels[k];
            *terrain.pixel(g.nx - 1 - i, g.ny - 1 - j) = static_cast<std::uint8_t>(g.terrain[k]);
        }
    }
    // Trees are placed on a lattice twice as fine as the grid, so herring
    // sit within a quarter metre of the line.
    tree_image_writer trees(shape, 2 * g.nx, 2 * g.ny);
    place_items(r, shape, trees, rep);
    place_trees(r, shape, g, trees, rep);

    std::set<std::string> used;
    for (const auto& m : r.tree_mix) used.insert(m.first);
    const std::string dir = "courses/" + r.name + "/";
    out.files.push_back({dir + "elev.rgb", encode_sgi(elev, sgi_storage::run_length, r.name + " elevation")});
    out.files.push_back({dir + "terrain.rgb", encode_sgi(terrain, sgi_storage::run_length, r.name + " terrain")});
    out.files.push_back({dir + "trees.rgb", encode_sgi(trees.img, sgi_storage::run_length, r.name + " trees")});
    out.files.push_back({dir + "course.tcl", bytes_of(course_script(r, shape, g, rep, used))});
    return out;
}

std::vector<content_job> course_jobs(const std::filesystem::path& recipe_dir)
{
    std::vector<content_job> jobs;
    if (recipe_dir.empty()) return jobs;
    std::vector<std::filesystem::path> recipes;
    for (const auto& entry : std::filesystem::directory_iterator(recipe_dir))
        if (entry.is_regular_file() && entry.path().extension() == ".recipe") recipes.push_back(entry.path());
    std::sort(recipes.begin(), recipes.end());
    for (const std::filesystem::path& p : recipes) {
        jobs.push_back({"courses/" + p.stem().string(), [p](const content_options&) {
                            std::ifstream f(p, std::ios::binary);
                            if (!f) throw std::runtime_error("cannot read " + p.string());
                            const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
                            const course_recipe r = parse_course_recipe(text, p.filename().string());
                            if (r.name != p.stem().string())
                                throw std::runtime_error(p.filename().string() + ": the name should be `" +
                                                         p.stem().string() + "'");
                            return generate_course(r).files;
                        }});
    }
    return jobs;
}

} // namespace content
