#include "autopilot.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "course/trees.h"
#include "sim/player_state.h"

namespace {

constexpr double look_min = 2.0;        // metres ahead: nearer herring are passed
constexpr double look_max = 40.0;
constexpr double max_aim_angle = 0.7;   // radians off the fall line a herring may lie
constexpr double steering_gain = 3.0;   // turn factor per radian of heading error
constexpr double tree_look = 14.0;
constexpr double tree_clearance = 0.9;  // beyond the trunk's radius
constexpr double paddle_below = 9.0;    // m/s

struct autopilot_state {
    int target = -1;
};
autopilot_state pilot;

bool is_herring(const item_instance& item, std::span<const item_type> types)
{
    const item_type& type = types[item.item_type];
    return item.collectable == 1 && !type.reset_point && !type.nocollect;
}

// The nearest collectable herring ahead that can still be reached by
// turning no more than max_aim_angle off straight down the course.
int choose_target(const point3& p)
{
    const std::span<item_instance> items = get_items();
    const std::span<const item_type> types = get_item_types();
    int best = -1;
    double best_ahead = look_max;
    for (std::size_t k = 0; k < items.size(); k++) {
        const item_instance& item = items[k];
        if (!is_herring(item, types)) continue;
        const double ahead = p.z - item.position.z;
        if (ahead < look_min || ahead > best_ahead) continue;
        if (std::atan2(std::abs(item.position.x - p.x), ahead) > max_aim_angle) continue;
        best = static_cast<int>(k);
        best_ahead = ahead;
    }
    return best;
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

void reset_autopilot() { pilot = {}; }

held_controls autopilot_controls(const player_state& player)
{
    const point3& p = player.position;
    const vector3& v = player.velocity;

    const std::span<item_instance> items = get_items();
    if (pilot.target < 0 || !is_herring(items[pilot.target], get_item_types()) ||
        p.z - items[pilot.target].position.z < look_min) {
        pilot.target = choose_target(p);
    }

    double wanted = 0;   // straight down the course
    if (pilot.target >= 0) wanted = heading_to(p, items[pilot.target].position.x, items[pilot.target].position.z);
    wanted = avoid_trees(p, wanted);

    const double heading = std::atan2(v.x, std::max(1e-6, -v.z));
    const double turn = std::clamp(steering_gain * (wanted - heading), -1.0, 1.0);
    held_controls held;
    held.left = turn < 0;
    held.right = turn > 0;
    held.steering = turn;
    const double speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    held.paddle = !player.airborne && speed < paddle_below;
    return held;
}
