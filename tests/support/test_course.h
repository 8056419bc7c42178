// Course fixtures for tests: SGI images written byte by byte (verbatim
// storage, big-endian header) and course directories under a throw-away
// data directory, loaded through the real course commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "course/course_light.h"
#include "course/course_load.h"
#include "course/fog.h"
#include "course/trees.h"
#include "foundation/script.h"
#include "render/textures.h"
#include "test_support.h"

// An image as tests describe it: rows in file order (row 0 is stored first),
// pixels left to right, each pixel `channels` bytes, no padding.
struct test_image {
    int width = 0, height = 0, channels = 1;
    std::vector<unsigned char> pixels;

    unsigned char& at(int x, int y, int channel = 0)
    {
        return pixels[(static_cast<std::size_t>(y) * width + x) * channels + channel];
    }
};

inline test_image make_test_image(int width, int height, int channels, unsigned char fill = 0)
{
    return {width, height, channels,
            std::vector<unsigned char>(static_cast<std::size_t>(width) * height * channels, fill)};
}

// Writes the image as a verbatim SGI RGB file: a 512-byte header (magic 474,
// storage 0, 1 byte per channel, dimension 3) and then each channel plane
// row by row.
inline void write_sgi_image(const std::string& path, const test_image& image)
{
    std::vector<unsigned char> bytes(512, 0);
    const auto put16 = [&](std::size_t at, unsigned v) {
        bytes[at] = static_cast<unsigned char>(v >> 8);
        bytes[at + 1] = static_cast<unsigned char>(v & 0xff);
    };
    put16(0, 474);
    bytes[2] = 0;    // verbatim
    bytes[3] = 1;    // bytes per channel
    put16(4, 3);
    put16(6, image.width);
    put16(8, image.height);
    put16(10, image.channels);
    for (int z = 0; z < image.channels; z++) {
        for (int y = 0; y < image.height; y++) {
            for (int x = 0; x < image.width; x++) {
                bytes.push_back(image.pixels[(static_cast<std::size_t>(y) * image.width + x) * image.channels + z]);
            }
        }
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A data directory with a "courses" folder; each course is a directory with
// a course.tcl and its images.
class test_data_dir {
public:
    test_data_dir() { std::filesystem::create_directories(dir_.file("courses")); }

    const std::string& path() const { return dir_.path(); }
    std::string course_dir(const std::string& course) const { return dir_.file("courses/" + course); }

    void add_course(const std::string& course, const std::string& script) const
    {
        std::filesystem::create_directories(course_dir(course));
        write_file(course_dir(course) + "/course.tcl", script);
    }

    void add_image(const std::string& course, const std::string& file, const test_image& image) const
    {
        std::filesystem::create_directories(course_dir(course));
        write_sgi_image(course_dir(course) + "/" + file, image);
    }

private:
    temp_dir dir_;
};


// An interpreter with the course, fog and light commands registered and
// data_dir pointing at a fresh data directory, inside a GL context.
class course_env {
public:
    // No window: a course loads without GL. Tests that draw it ask for the
    // shared context themselves.
    course_env()
    {
        init_textures();
        register_course_load_commands(env_.interp());
        register_fog_commands(env_.interp());
        register_course_light_commands(env_.interp());
        register_script_command(env_.interp(), "kiv_test_keep", keep_cb);
        register_script_command(env_.interp(), "kiv_test_cwd", cwd_cb);
        config_set_data_dir(data_.path());
    }

    const script_env& script() const { return env_; }
    Tcl_Interp* interp() const { return env_.interp(); }
    const test_data_dir& data() const { return data_; }

    int eval(const std::string& script, std::string* result = nullptr) const { return env_.eval(script, result); }

    // eval, keeping what the script printed on the error stream.
    int eval_capturing(const std::string& script, std::string* result, std::string* errors) const
    {
        testing::internal::CaptureStderr();
        const int status = env_.eval(script, result);
        *errors = testing::internal::GetCapturedStderr();
        return status;
    }

    // A course with the images "elev.rgb" and "terrain.rgb" whose script
    // runs `before`, reads both images, then runs `after`.
    void add_course(const std::string& course, const test_image& elevation, const test_image& terrain,
                    const std::string& before = "", const std::string& after = "") const
    {
        data_.add_image(course, "elev.rgb", elevation);
        data_.add_image(course, "terrain.rgb", terrain);
        data_.add_course(course, before + "\nkiv_elev elev.rgb\nkiv_terrain terrain.rgb\n" + after);
    }

    // A course of nx x ny grid points at base height, all snow.
    void add_flat_course(const std::string& course, int nx, int ny, const std::string& before = "",
                         const std::string& after = "") const
    {
        add_course(course, make_test_image(nx, ny, 1, 127), make_test_image(nx, ny, 1, 255), before, after);
    }

private:
    // Course scripts run in a sandbox that goes when the load ends; these
    // let a test's course script hand what it saw to the test.
    //   kiv_test_keep NAME VALUE   sets the global NAME of the game's interpreter
    //   kiv_test_cwd               the game's working directory
    static int keep_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
    {
        if (argc != 3) return script_usage_error(interp, argv[0], " <name> <value>");
        Tcl_SetVar(interp, argv[1], argv[2], TCL_GLOBAL_ONLY);
        return TCL_OK;
    }
    static int cwd_cb(ClientData, Tcl_Interp* interp, int, const char*[])
    {
        Tcl_SetResult(interp, const_cast<char*>(current_directory().c_str()), TCL_VOLATILE);
        return TCL_OK;
    }

    script_env env_;
    test_data_dir data_;
};

// Everything a loaded course holds, copied out for comparisons.
struct course_snapshot {
    std::vector<double> elevations;
    std::vector<int> terrains;
    std::vector<vector3> normals;
    std::vector<unsigned char> vertex_bytes;
    std::vector<tree_instance> trees;
    std::vector<item_instance> items;
    double start_x = 0, start_z = 0;

    static course_snapshot take()
    {
        course_snapshot s;
        const auto e = get_course_elevations();
        const auto t = get_course_terrains();
        const auto n = get_course_normals();
        const auto v = get_course_vertex_array();
        s.elevations.assign(e.begin(), e.end());
        s.terrains.assign(t.begin(), t.end());
        s.normals.assign(n.begin(), n.end());
        const auto* bytes = reinterpret_cast<const unsigned char*>(v.data());
        s.vertex_bytes.assign(bytes, bytes + v.size_bytes());
        s.trees.assign(get_trees().begin(), get_trees().end());
        s.items.assign(get_items().begin(), get_items().end());
        get_start_pt(&s.start_x, &s.start_z);
        return s;
    }
};

inline bool same_instances(const tree_instance& a, const tree_instance& b)
{
    return a.position == b.position && a.normal == b.normal && a.height == b.height && a.diameter == b.diameter &&
           a.tree_type == b.tree_type;
}

inline bool same_instances(const item_instance& a, const item_instance& b)
{
    return a.position == b.position && a.normal == b.normal && a.height == b.height && a.diameter == b.diameter &&
           a.item_type == b.item_type && a.collectable == b.collectable && a.drawable == b.drawable;
}

// Every grid, the vertex array bytes, every tree and item and the start
// point are exactly equal.
inline void expect_identical(const course_snapshot& a, const course_snapshot& b)
{
    EXPECT_EQ(a.elevations, b.elevations);
    EXPECT_EQ(a.terrains, b.terrains);
    EXPECT_EQ(a.normals, b.normals);
    EXPECT_EQ(a.vertex_bytes, b.vertex_bytes);
    EXPECT_EQ(a.start_x, b.start_x);
    EXPECT_EQ(a.start_z, b.start_z);
    ASSERT_EQ(a.trees.size(), b.trees.size());
    for (std::size_t k = 0; k < a.trees.size(); k++) EXPECT_TRUE(same_instances(a.trees[k], b.trees[k])) << "tree " << k;
    ASSERT_EQ(a.items.size(), b.items.size());
    for (std::size_t k = 0; k < a.items.size(); k++) EXPECT_TRUE(same_instances(a.items[k], b.items[k])) << "item " << k;
}
