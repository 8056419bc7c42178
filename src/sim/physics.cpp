/*
 * Moves the racer through a frame and brings the drawn model into line. advance_player integrates
 * the forces in sub-steps, lifts the body if it sank too deep, places it within the play area,
 * turns it towards its travel and poses the model. Within solve_ode_system, accepted sub-steps
 * also spray snow, test trees and collect items, and the hooks report these events to the race. A
 * shared state carries the step size, the last tree answer and scratch lists between calls, so
 * init_physics must run before a new race. Tree tests move the model's root node, which is why
 * placing and turning come after the integration.
 */
#include "sim/physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "config/config.h"
#include "course/course_load.h"
#include "course/nearby.h"
#include "course/surface.h"
#include "course/trees.h"
#include "foundation/diag.h"
#include "foundation/ode.h"
#include "model/player_model.h"
#include "model/scene_graph.h"
#include "sim/forces.h"
#include "sim/particles.h"
#include "sim/player_state.h"

namespace {

constexpr double max_step_travel = 0.2;   // metres per sub-step
constexpr double min_step = 0.01;
constexpr double max_step = 0.1;
constexpr double position_tolerance = 0.005;
constexpr double velocity_tolerance = 0.05;
constexpr double max_depth_below_surface = 0.2;
constexpr double model_height = 0.33;     // the model is drawn this far above the body
constexpr double tree_reach = 0.6;        // how far beyond its trunk a tree is tested
constexpr double item_reach = 0.6;
constexpr double tree_cache_distance = 0.2;

// The last tree test and the point it was made for. It holds only for the same course generation
// and for points near that position.
struct tree_cache {
    bool valid = false;
    unsigned generation = 0;
    point3 position{};
    tree_hit answer{};
};

struct physics_state {
    double carried_step = -1;   // negative: the next frame chooses afresh
    int last_substeps = 0;
    tree_cache trees;
    race_event_hook course_end = nullptr;
    race_event_hook item_collected = nullptr;
    race_event_hook tree_hit = nullptr;
    // Scratch space reused by every call, so that the step allocates nothing.
    std::vector<int> nearby;
    // A private copy of a tree's shape, because transform_polyhedron changes the polyhedron it is
    // given.
    polyhedron tree_shape;
};
physics_state state;

double step_clamp(double h, double speed)
{
    // The upper limits win over min_step: at 40 m/s the travel limit gives 0.005 s, below the 0.01
    // s minimum. At zero speed the quotient is infinite and drops out of the minimum.
    return std::min({std::max(h, min_step), max_step_travel / speed, max_step});
}

double speed_of(const vector3& v) { return std::sqrt(dot_product(v, v)); }

ode_solver configured_solver()
{
    switch (config_get_ode_solver()) {
    case 0: return new_euler_solver();
    case 2: return new_ode45_solver();
    case 1: return new_ode23_solver();
    default:
        // An unknown setting is written back as 1, so later calls find a valid choice.
        config_set_ode_solver(1);
        return new_ode23_solver();
    }
}

// Position and velocity as the six scalars the solver integrates.
using body_data = std::array<ode_data, 6>;

void set_stage(const ode_solver& solver, body_data& d, int stage, const vector3& v, const vector3& force)
{
    // The rate of change of position is velocity, and that of velocity is force over mass, in the
    // same order as the six scalars.
    const double rates[6] = {v.x, v.y, v.z, force.x / racer_mass, force.y / racer_mass, force.z / racer_mass};
    for (int k = 0; k < 6; k++) solver.set_stage(d[k], stage, rates[k]);
}

struct step_result {
    point3 p;
    vector3 v;
    double pos_err = 0, vel_err = 0;
};

// One attempt at a step of size h from (p, v) with the force F at its start.
step_result attempt_step(const ode_solver& solver, player_state& player, const point3& p, const vector3& v,
                         const vector3& force, double h)
{
    body_data d;
    const double start[6] = {p.x, p.y, p.z, v.x, v.y, v.z};
    for (int k = 0; k < 6; k++) solver.init_data(d[k], start[k], h);

    // Stage 0 reuses the force already known at the start of the step, so only later stages call
    // compute_net_force. Those calls also update airborne and the jump and paddle controls, even
    // if this attempt is then rejected.
    set_stage(solver, d, 0, v, force);
    for (int i = 1; i < solver.stage_count(); i++) {
        const point3 pi = {solver.stage_value(d[0], i), solver.stage_value(d[1], i), solver.stage_value(d[2], i)};
        const vector3 vi = {solver.stage_value(d[3], i), solver.stage_value(d[4], i), solver.stage_value(d[5], i)};
        set_stage(solver, d, i, vi, compute_net_force(player, pi, vi));
    }

    step_result r;
    r.p = {solver.final_value(d[0]), solver.final_value(d[1]), solver.final_value(d[2])};
    r.v = {solver.final_value(d[3]), solver.final_value(d[4]), solver.final_value(d[5])};
    // A solver without an error estimate leaves both errors at zero. Otherwise the three scalars
    // from index 0 form the position error and the three from index 3 the velocity error.
    if (solver.error_estimate != nullptr) {
        const auto length = [&](int k0) {
            const double a = solver.error_estimate(d[k0]), b = solver.error_estimate(d[k0 + 1]),
                         c = solver.error_estimate(d[k0 + 2]);
            return std::sqrt(a * a + b * b + c * c);
        };
        r.pos_err = length(0);
        r.vel_err = length(3);
    }
    return r;
}

bool model_can_collide() { return player_model_ready(); }

// Does the model, placed at p, touch tree k?
bool touches_tree(const tree_instance& tree, const point3& p)
{
    const polyhedron& shape = get_tree_polyhedron(tree.tree_type);
    state.tree_shape.vertices.assign(shape.vertices.begin(), shape.vertices.end());
    state.tree_shape.polygons = shape.polygons;
    // Scaling comes before translation; the other way round, the tree's position would be scaled
    // too.
    transform_polyhedron(scaling_matrix(tree.diameter, tree.height, tree.diameter), state.tree_shape);
    transform_polyhedron(translation_matrix(tree.position.x, tree.position.y, tree.position.z), state.tree_shape);

    const std::string& root = get_root_node_name();
    // Leaves the root node at the test point without its rotation, until place_player and
    // update_orientation set it again.
    reset_node_transform(root);
    translate_node(root, {p.x, p.y, p.z});
    return scene_graph_collides(root, state.tree_shape);
}

// Gives the elapsed share of a movement, 0 at its start and 1 at its end. The durations 0.4 and
// 0.2 passed in below match paddle_duration and jump_duration in forces.cpp and must change with
// them.
double pose_phase(double now, double start, double duration) { return (now - start) / duration; }

void pose_model(player_state& player, double speed)
{
    const player_controls& c = player.controls;
    const double now = physics_clock();
    double paddle = c.paddling ? pose_phase(now, c.paddle_start_time, 0.4) : 0;
    double flap = 0;
    // A stroke in the air is shown as a flap instead of a paddle, and a jump in progress overrides
    // that flap.
    if (c.paddling && player.airborne) {
        flap = paddle;
        paddle = 0;
    }
    if (c.jumping) flap = pose_phase(now, c.jump_start_time, 0.2);
    // The conjugate turns the world-space force into the body's own axes.
    const vector3 local_force = rotate_by_quaternion(conjugate(player.orientation), player.net_force);
    pose_player_model(c.turn_animation, c.braking != 0, paddle, speed, local_force, flap);
}

// The body's orientation with its feet along `forward` and its belly
// towards `belly` (unit vectors at right angles): the model's x axis to the
// side, y along the feet, z through the belly.
quaternion body_orientation(const vector3& forward, const vector3& belly)
{
    return matrix_to_quaternion(basis_matrices(cross_product(forward, belly), forward, belly).basis);
}

}  // namespace

vector3 tree_bounce_velocity(const point3& p, const vector3& v, const point3& tree)
{
    // Height is ignored, so the trunk acts as an upright post and the bounce adds no upward push
    // of its own.
    vector3 away = {p.x - tree.x, 0, p.z - tree.z};
    normalise(away);
    vector3 direction = v;
    double speed = 0.7 * normalise(direction);
    // b is the cosine between travel and the way out, negative when heading into the trunk. At 10
    // m/s with b = -0.5, the 7 m/s left after the 0.7 factor drop to 1.75. A head-on hit leaves
    // zero, which the minimum speed raises to 1.4. A racer already moving away loses only the 30
    // percent.
    const double b = dot_product(direction, away);
    if (b < 0) {
        speed *= (1 + b) * (1 + b);
        direction = add_vectors(direction, scale_vector(-2 * b, away));
        normalise(direction);
    }
    return scale_vector(std::max(min_racer_speed, speed), direction);
}

void set_course_end_hook(race_event_hook hook) { state.course_end = hook; }
void set_item_collected_hook(race_event_hook hook) { state.item_collected = hook; }
void set_tree_hit_hook(race_event_hook hook) { state.tree_hit = hook; }
int get_last_substep_count() { return state.last_substeps; }

void init_physics(player_state& player)
{
    state.carried_step = -1;
    // A new race (or a new course) must not reuse a tree answer about the
    // previous one.
    state.trees.valid = false;

    const double height = surface_height_at(player.position.x, player.position.z);
    const vector3 n = surface_normal_at(player.position.x, player.position.z);
    player.position.y = height;

    // On level ground the turned normal is -z, so the race starts at 3 m/s down the course.
    const vector3 start_velocity = scale_vector(3, transform_vector(axis_rotation_matrix(-90, 'x'), n));
    player.velocity = start_velocity;
    player.model_forward = start_velocity;
    player.model_up = n;
    player.net_force = {0, 0, 0};
    // The body already lies as the first update will turn it, belly on the
    // surface and feet along the travel, so that model_up and model_forward
    // are its axes; not as the last race left it, along which a paddle in
    // the air on the first frame would push.
    vector3 forward = project_onto_plane(n, start_velocity);
    if (normalise(forward) > 1e-9) player.orientation = body_orientation(forward, scale_vector(-1, n));
    // Makes the first update_orientation with a usable direction adopt its target at once instead
    // of easing towards it.
    player.orientation_valid = 0;
    player.airborne = 0;

    player_controls& c = player.controls;
    c.turn_factor = c.turn_animation = 0;
    c.braking = c.paddling = c.jumping = c.jump_charging = 0;
    c.jump_charge = 0;
    c.roll_left = c.roll_right = 0;
    c.roll_factor = 0;
    c.flip_front = c.flip_back = 0;
    c.flip_factor = 0;
}

void advance_player(player_state& player, double dt)
{
    state.last_substeps = 0;
    // A frame of practically no time skips the integration, but the body is still placed, turned
    // and posed.
    if (dt > 2e-13) solve_ode_system(player, dt);

    point3 p = player.position;
    const plane surface = surface_plane_at(p.x, p.z);
    const vector3 n = {surface.nx, surface.ny, surface.nz};
    const double e = plane_distance(surface, p);
    // Taken before enforce_min_speed, so the pose reflects the speed the integration produced.
    const double speed = speed_of(player.velocity);

    enforce_min_speed(player.velocity, surface);
    // Lifts along the normal to exactly 0.2 m deep: at e = -0.35 the move is 0.15 m. The e passed
    // on below is still the one from before the lift.
    if (e < -max_depth_below_surface) p = move_point(p, scale_vector(-max_depth_below_surface - e, n));

    // Must precede update_orientation: it resets the root node, which would wipe out the rotation
    // applied there. It may also clamp p.
    place_player(player, p);
    update_orientation(player, dt, p, player.velocity, e, n);
    pose_model(player, speed);
}

void solve_ode_system(player_state& player, double dt)
{
    const ode_solver solver = configured_solver();
    const bool adaptive = solver.error_estimate != nullptr;
    double h = state.carried_step;
    // Adaptive solvers go on with the step the last frame ended on. After init_physics, or with a
    // fixed-step solver, the frame time is the first guess.
    if (h < 0 || !adaptive) h = step_clamp(dt, speed_of(player.velocity));

    double t = 0;
    point3 p = player.position;
    vector3 v = player.velocity;
    vector3 force = player.net_force;

    for (;;) {
        if (t >= dt) {
            print_warning(1, "t >= tfinal in solve_ode_system()");
            break;
        }
        bool last = false;
        // Stretches the final step by up to a tenth rather than leave a sliver: with h = 0.01 and
        // 0.0108 s left, one step covers the rest.
        if (1.1 * h > dt - t) {
            h = dt - t;
            check_assertion(h >= 0, "integrated past tfinal");
            last = true;
        }
        debug_message(DEBUG_ODE, "h: %g", h);

        bool rejected = false;
        double err = 0, tolerance = 0;
        step_result r;
        for (;;) {
            r = attempt_step(solver, player, p, v, force, h);
            if (!adaptive) break;
            debug_message(DEBUG_ODE, "pos_err: %g, vel_err: %g", r.pos_err, r.vel_err);
            // The error that is larger relative to its own tolerance decides. With 0.004 m and
            // 0.03 m/s the ratios are 0.8 and 0.6, so position is judged.
            const bool judge_velocity = !(r.vel_err / velocity_tolerance < r.pos_err / position_tolerance);
            err = judge_velocity ? r.vel_err : r.pos_err;
            tolerance = judge_velocity ? velocity_tolerance : position_tolerance;
            // A step at about the minimum size is accepted whatever its error, so the retries come
            // to an end.
            if (!(err > tolerance && h > 0.0100000000001)) break;
            // The first rejection shrinks the step according to the error, by half at most;
            // further ones halve it.
            const double next =
                rejected ? h / 2 : h * std::max(0.5, 0.8 * std::pow(tolerance / err, solver.step_exponent()));
            h = step_clamp(next, speed_of(v));
            rejected = true;
            // The shortened step may no longer reach the end of the frame, so the outer loop has
            // to go on.
            last = false;
        }

        t += h;
        state.last_substeps++;
        if (config_get_draw_particles()) spray_snow(player, h, r.p, speed_of(r.v));
        // The force at the accepted point serves as stage 0 of the next step and, after the last
        // one, as net_force for the next frame.
        force = compute_net_force(player, r.p, r.v);

        if (!rejected && adaptive) {
            // An error right at the tolerance gives w = 1.25 and a step 0.8 times as long. Growth
            // is limited to a factor of 5, which also avoids dividing by zero when the error is
            // nil. After a rejection the step is not enlarged here.
            const double w = 1.25 * std::pow(err / tolerance, solver.step_exponent());
            h = w > 0.2 ? h / w : h * 5;
        }
        h = step_clamp(h, speed_of(r.v));

        const tree_hit hit = tree_collision(player, r.p);
        if (hit.hit) {
            r.v = tree_bounce_velocity(r.p, r.v, hit.position);
            // The cached answer can report the same tree on successive sub-steps, so this hook may
            // run more than once for one collision.
            if (state.tree_hit != nullptr) state.tree_hit();
        }
        collect_items(player, r.p);

        p = r.p;
        v = r.v;
        if (last) break;
    }

    state.carried_step = h;
    player.position = p;
    player.velocity = v;
    player.net_force = force;
}

void place_player(player_state& player, point3& p)
{
    double width, length, play_width, play_length;
    get_course_dimensions(&width, &length);
    get_play_dimensions(&play_width, &play_length);
    // The play area is centred across the course: a width of 100 with a play width of 80 keeps x
    // within 10..90.
    const double margin = (width - play_width) / 2;
    p.x = std::clamp(p.x, margin, width - margin);
    p.z = std::min(p.z, 0.0);
    // The course runs from z = 0 towards negative z. The hook runs on each call that finds the
    // racer at the end, before player.position is updated.
    if (-p.z >= play_length) {
        p.z = -play_length;
        if (state.course_end != nullptr) state.course_end();
    }
    player.position = p;

    if (!model_can_collide()) return;
    const std::string& root = get_root_node_name();
    reset_node_transform(root);
    translate_node(root, {p.x, p.y + model_height, p.z});
}

tree_hit tree_collision(player_state&, const point3& p)
{
    tree_cache& cache = state.trees;
    if (cache.valid && cache.generation == get_course_generation()) {
        const vector3 d = point_difference(p, cache.position);
        // The stored position is that of the last real test and does not follow the racer, so
        // small moves add up until a new test is due.
        if (dot_product(d, d) < tree_cache_distance * tree_cache_distance) return cache.answer;
    }

    tree_hit answer{false, {0, 0, 0}, 0};
    if (model_can_collide()) {
        trees_within_reach(p.x, p.z, tree_reach, state.nearby);
        const std::span<tree_instance> trees = get_trees();
        for (int k : state.nearby) {
            if (touches_tree(trees[k], p)) {
                answer = {true, trees[k].position, trees[k].diameter};
                break;
            }
        }
    }
    // Misses are remembered as well, which spares the search on most short sub-steps.
    cache = {true, get_course_generation(), p, answer};
    return answer;
}

void collect_items(player_state& player, const point3& p)
{
    // Refills the list that tree_collision also uses. The hook called in the loop below must not
    // lead to either function, as that would change the list while it is being walked.
    items_within_reach(p.x, p.z, item_reach, state.nearby);
    const std::span<item_instance> items = get_items();
    for (int k : state.nearby) {
        item_instance& item = items[k];
        if (item.collectable != 1) continue;
        // For an item at height 10 that is 0.5 tall, p.y must lie within 9.4..11.1.
        if (p.y + item_reach < item.position.y || p.y - item_reach > item.position.y + item.height) continue;
        // Marked as taken before the hook runs, so it counts only once.
        item.collectable = 0;
        player.herring++;
        if (state.item_collected != nullptr) state.item_collected();
    }
}

void update_orientation(player_state& player, double dt, const point3&, const vector3& v,
                        double height_above_surface, const vector3& normal)
{
    player_controls& c = player.controls;
    // The same angles as the lean of the surface force in forces.cpp, so the body tilts with the
    // force that turns it.
    const double lean = c.turn_factor * (c.braking ? 55 : 30);

    vector3 forward, down;
    double time_constant;
    if (height_above_surface <= 0) {
        forward = project_onto_plane(normal, v);
        down = scale_vector(-1, normal);
        time_constant = 0.14;
    } else {
        forward = v;
        time_constant = 0.5;
    }
    const double forward_length = normalise(forward);
    if (height_above_surface > 0) {
        // In the air the belly faces as nearly straight down as the travel allows. This needs
        // forward at unit length, hence its place after the normalising.
        down = project_onto_plane(forward, {0, -1, 0});
    }
    const double down_length = normalise(down);

    // Moving straight along the normal (or straight up or down in the air)
    // gives no direction of travel to face: the body keeps its orientation.
    if (forward_length > 1e-9 && down_length > 1e-9) {
        const quaternion target = body_orientation(forward, transform_vector(rotation_about_axis(forward, lean), down));
        if (!player.orientation_valid) {
            player.orientation = target;
            player.orientation_valid = 1;
        }
        // Covers dt / time_constant of the remaining turn: a tenth for 0.014 s on the ground. The
        // cap at 1 prevents overshooting on long frames.
        player.orientation = slerp(player.orientation, target, std::min(1.0, dt / time_constant));
    }

    player.model_up = rotate_by_quaternion(player.orientation, {0, 0, -1});
    player.model_forward = rotate_by_quaternion(player.orientation, {0, 1, 0});

    matrix4 m = quaternion_to_matrix(player.orientation);
    // Roll and flip go only into the drawn matrix, not into player.orientation, so they do not
    // affect the physics. Roll turns about the body's y axis, and the flip then uses the x axis as
    // the roll left it; a factor of 0.5 is half a turn.
    m = matrix_product(rotation_about_axis({m(0, 1), m(1, 1), m(2, 1)}, c.roll_factor * 360), m);
    m = matrix_product(rotation_about_axis({m(0, 0), m(1, 0), m(2, 0)}, c.flip_factor * 360), m);
    // The matrix is a pure rotation, so its transpose is its inverse.
    if (model_can_collide()) transform_node(get_root_node_name(), m, transpose(m));
}
