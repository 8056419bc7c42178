#include "autopilot.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "course/trees.h"
#include "sim/player_state.h"

namespace {

// The route: the course's herring chained from the top down, each link to
// the nearest herring further down. Where the course forks the chain stays
// on the line it is on, as the herring of one line lie closer to each
// other than to the other line's.
constexpr double link_reach = 12.0;     // longest link a bend is judged on
constexpr double gap_reach = 60.0;      // across a jump, where no herring lie
constexpr double lateral_grip = 7.0;    // m/s^2 a racer can turn with
constexpr double steering_gain = 3.0;   // turn factor per radian of heading error
constexpr double tree_look = 14.0;
constexpr double tree_clearance = 0.9;  // beyond the trunk's radius
constexpr double paddle_below = 9.0;    // m/s

// A novice's steering follows what he wants late (about a quarter of a
// second behind at 60 frames a second) and weaves a little about it.
constexpr double novice_follow = 0.07;      // of the way to the wanted heading, each frame
constexpr double novice_weave = 0.12;       // radians
constexpr double novice_weave_rate = 0.05;  // radians of weave phase each frame
constexpr double novice_gain = 1.6;

struct autopilot_state {
    pilot_skill skill = pilot_skill::expert;
    std::vector<point3> route;
    bool routed = false;
    std::size_t progress = 0;   // the first route point not yet passed
    double late_heading = 0;    // the novice's heading, behind the wanted one
    long frames = 0;
};
autopilot_state pilot;

bool is_herring_type(const item_instance& item, std::span<const item_type> types)
{
    const item_type& type = types[item.item_type];
    return item.collectable != -1 && !type.reset_point && !type.nocollect;
}

double ground_distance(const point3& a, const point3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

std::vector<point3> chain_herring()
{
    std::vector<point3> left;
    const std::span<const item_type> types = get_item_types();
    for (const item_instance& item : get_items())
        if (is_herring_type(item, types)) left.push_back(item.position);
    // Down the course is towards negative z.
    std::sort(left.begin(), left.end(), [](const point3& a, const point3& b) { return a.z > b.z; });
    std::vector<point3> route;
    if (left.empty()) return route;
    route.push_back(left.front());
    left.erase(left.begin());
    while (!left.empty()) {
        const point3& at = route.back();
        std::size_t best = left.size();
        double best_distance = gap_reach;
        for (std::size_t k = 0; k < left.size(); ++k) {
            if (left[k].z > at.z + 0.5) continue;   // behind
            const double distance = ground_distance(at, left[k]);
            if (distance < best_distance) {
                best = k;
                best_distance = distance;
            }
            // Sorted down the course: nothing further on can be nearer
            // than a link already found.
            if (at.z - left[k].z > best_distance) break;
        }
        // Past a long jump: on from the next herring down the course.
        if (best == left.size()) best = 0;
        route.push_back(left[best]);
        // Herring of the other line, passed by now, are left behind.
        const double reached = left[best].z;
        left.erase(std::remove_if(left.begin(), left.end(), [&](const point3& q) { return q.z >= reached; }), left.end());
    }
    return route;
}

// The point `ahead` metres further along the route from the racer.
point3 route_point_ahead(const point3& p, double ahead)
{
    const std::vector<point3>& r = pilot.route;
    std::size_t k = pilot.progress;
    double travelled = ground_distance(p, r[k]);
    while (k + 1 < r.size() && travelled < ahead) {
        travelled += ground_distance(r[k], r[k + 1]);
        ++k;
    }
    return r[k];
}

// The sharpest bend of the route over the next `reach` metres, as a
// curvature (1 / radius), from the turn between links.
double sharpest_bend(double reach)
{
    const std::vector<point3>& r = pilot.route;
    double travelled = 0, sharpest = 0;
    for (std::size_t k = pilot.progress; k + 2 < r.size() && travelled < reach; ++k) {
        const double ax = r[k + 1].x - r[k].x, az = r[k + 1].z - r[k].z;
        const double bx = r[k + 2].x - r[k + 1].x, bz = r[k + 2].z - r[k + 1].z;
        const double la = std::hypot(ax, az), lb = std::hypot(bx, bz);
        travelled += la;
        if (la < 0.5 || lb < 0.5 || la > link_reach || lb > link_reach) continue;
        const double turn = std::abs(std::atan2(ax * bz - az * bx, ax * bx + az * bz));
        sharpest = std::max(sharpest, turn / (0.5 * (la + lb)));
    }
    return sharpest;
}

// The heading (radians from straight down the course, positive towards +x)
// that leads from p to (x, z).
double heading_to(const point3& p, double x, double z) { return std::atan2(x - p.x, std::max(0.5, p.z - z)); }

// A trunk on the way from p along `heading` within tree_look metres pushes
// the heading away from it.
double avoid_trees(const point3& p, double heading)
{
    const double slope = std::tan(heading);
    double best_ahead = tree_look;
    const tree_instance* nearest = nullptr;
    for (const tree_instance& tree : get_trees()) {
        const double ahead = p.z - tree.position.z;
        if (ahead < 0 || ahead > best_ahead) continue;
        const double x_then = p.x + slope * ahead;
        if (std::abs(x_then - tree.position.x) < tree.diameter / 2 + tree_clearance) {
            nearest = &tree;
            best_ahead = ahead;
        }
    }
    if (nearest == nullptr) return heading;
    // Pass on the side the racer is already on.
    const double side = p.x + slope * best_ahead >= nearest->position.x ? 1.0 : -1.0;
    const double pass_x = nearest->position.x + side * (nearest->diameter / 2 + tree_clearance + 0.3);
    return heading_to(p, pass_x, nearest->position.z);
}

}  // namespace

void reset_autopilot(pilot_skill skill)
{
    pilot = {};
    pilot.skill = skill;
}

held_controls autopilot_controls(const player_state& player)
{
    const point3& p = player.position;
    const vector3& v = player.velocity;
    const double speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!pilot.routed) {
        pilot.route = chain_herring();
        pilot.routed = true;
    }

    double wanted = 0;   // straight down the course
    bool brake = false;
    if (!pilot.route.empty()) {
        // Points behind the racer are passed.
        while (pilot.progress + 1 < pilot.route.size() && pilot.route[pilot.progress].z > p.z - 1.0) ++pilot.progress;
        // Look further ahead the faster the racer goes, as a player does.
        const point3 aim = route_point_ahead(p, std::clamp(0.3 * speed + 3.5, 5.0, 14.0));
        wanted = heading_to(p, aim.x, aim.z);
        // Scrub speed before a bend sharper than the racer can hold at
        // this speed, looking as far ahead as two seconds of travel.
        const double bend = sharpest_bend(std::max(20.0, 2.0 * speed));
        if (bend > 1e-6 && speed > std::sqrt(lateral_grip / bend) * 1.1) brake = true;
    }
    wanted = avoid_trees(p, wanted);

    const double heading = std::atan2(v.x, std::max(1e-6, -v.z));
    double gain = steering_gain;
    if (pilot.skill == pilot_skill::novice) {
        pilot.late_heading += novice_follow * (wanted - pilot.late_heading);
        wanted = pilot.late_heading + novice_weave * std::sin(novice_weave_rate * static_cast<double>(pilot.frames));
        gain = novice_gain;
        brake = false;
    }
    ++pilot.frames;
    const double error = wanted - heading;
    // Far off the heading wanted and fast: slow down to come round.
    if (pilot.skill == pilot_skill::expert && std::abs(error) > 0.6 && speed > 12) brake = true;
    const double turn = std::clamp(gain * error, -1.0, 1.0);
    held_controls held;
    held.left = turn < 0;
    held.right = turn > 0;
    held.steering = turn;
    held.brake = brake && !player.airborne;
    held.paddle = !player.airborne && !held.brake && speed < paddle_below;
    return held;
}
