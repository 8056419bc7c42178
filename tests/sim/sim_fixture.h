// Test courses for the racer's physics: a flat one of any terrain, a
// uniformly tilted one, and one with trees and herring, all 40 m wide and
// 200 m long, loaded through the real course commands; a game clock and
// wind the tests set.
#pragma once

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "sim/forces.h"
#include "test_course.h"

class sim_test : public ::testing::Test {
protected:
    sim_test()
    {
        set_clock(0);
        set_windy(false);
        set_physics_clock_source([] { return clock; });
        set_windy_source([] { return windy; });
    }
    ~sim_test() override
    {
        set_physics_clock_source(nullptr);
        set_windy_source(nullptr);
    }

    static void set_clock(double now) { clock = now; }
    static void set_windy(bool on) { windy = on; }

    // The drag on a racer moving at `speed` in still air.
    static double drag_at(double speed)
    {
        const bool was = windy;
        windy = false;
        const vector3 f = air_drag_force({0, 0, -speed});
        windy = was;
        return f.z;
    }

    // 5 x 21 grid points, the course's 5 degree slope cancelled by the
    // elevation image, every point of one terrain ("ice", "rock", "snow").
    void load_flat(const std::string& terrain, const std::string& extra = "")
    {
        const int nx = 5, ny = 21;
        test_image elev = make_test_image(nx, ny, 1);
        for (int j = 0; j < ny; j++) {
            for (int i = 0; i < nx; i++) elev.at(i, ny - 1 - j) = static_cast<unsigned char>(127 + j);   // row j of the grid is image row ny - 1 - j
        }
        const unsigned char code = terrain == "ice" ? 0 : terrain == "rock" ? 100 : 255;
        const double scale = 255 * 200 * std::tan(5 * std::numbers::pi / 180) / ny;
        char header[160];
        std::snprintf(header, sizeof header, "kiv_course_dim 40 200 30 180\nkiv_angle 5\nkiv_elev_scale %.17g",
                      scale);
        const std::string name = "flat_" + terrain + std::to_string(++courses);
        env.add_course(name, elev, make_test_image(nx, ny, 1, code), header, extra);
        load_course(name);
    }

    // 5 x 41 grid points on a plain slope of `angle` degrees, all snow.
    void load_tilted(double angle, const std::string& extra = "")
    {
        const std::string name = "tilted" + std::to_string(++courses);
        env.add_course(name, make_test_image(5, 41, 1, 127), make_test_image(5, 41, 1, 255),
                       "kiv_course_dim 40 200 30 180\nkiv_angle " + std::to_string(angle), extra);
        load_course(name);
    }

    course_env env;
    int courses = 0;

private:
    static inline double clock = 0;
    static inline bool windy = false;
};
