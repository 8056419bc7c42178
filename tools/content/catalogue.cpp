// What the content tool makes, file by file.
#include "content.h"

#include "app_icon.h"
#include "audio.h"
#include "courses.h"
#include "fonts.h"
#include "gauge.h"
#include "icons.h"
#include "image.h"
#include "items.h"
#include "menu_theme.h"
#include "sgi_writer.h"
#include "sky.h"
#include "terrain_textures.h"
#include "trees.h"

#include <cstdio>

namespace content {

namespace {

// Turns a drawn image into one finished output file. The default dither serves the opaque terrain
// textures; the sprites, masks and icons pass 0.0, and the skies 0.8.
output_file sgi_file(const std::string& path, const float_image& img, int channels, sgi_storage storage,
                     double dither = 0.6)
{
    // Each file gets its own dither pattern, derived from its path (FNV-1a).
    std::uint32_t seed = 2166136261u;
    // Reading the path as unsigned char keeps bytes above 127 from being sign-extended, and the
    // product wraps modulo 2^32. The seed depends on the path alone, so a file keeps its pattern
    // when jobs are added or reordered, but renaming it changes the pattern.
    for (unsigned char ch : path) seed = (seed ^ ch) * 16777619u;
    const image pixels = to_image(img, channels, dither, seed);
    return {path, encode_sgi(pixels, storage, path)};
}

// For pictures whose maker takes a width and a height: four channels, run-length storage and no
// dither. The path serves both as the job's name and as the file it writes.
content_job sprite_job(const std::string& path, float_image (*make)(int, int), int width, int height)
{
    // Captured by value, because the job runs after this function has returned and its arguments
    // are gone.
    return {path, [path, make, width, height](const content_options&) {
                return std::vector<output_file>{sgi_file(path, make(width, height), 4, sgi_storage::run_length, 0.0)};
            }};
}

// The square, three-channel counterpart of sprite_job: stored verbatim and dithered by sgi_file's
// default amount.
content_job texture_job(const std::string& path, float_image (*make)(int), int size)
{
    return {path, [path, make, size](const content_options&) {
                return std::vector<output_file>{sgi_file(path, make(size), 3, sgi_storage::verbatim)};
            }};
}

} // namespace

// Collects the jobs in a fixed order; the ones built here draw nothing until they are called. The
// options are used at two moments: recipe_dir is read now, to list the courses, while the font
// jobs take font_dir from the options given when they run. Passing different options at the two
// moments would mix two setups.
std::vector<content_job> content_catalogue(const content_options& options)
{
    std::vector<content_job> jobs;
    jobs.push_back(texture_job("textures/terrain/snow.rgb", make_snow_texture, 512));
    jobs.push_back(texture_job("textures/terrain/ice.rgb", make_ice_texture, 512));
    jobs.push_back(texture_job("textures/terrain/rock.rgb", make_rock_texture, 512));
    jobs.push_back(sprite_job("textures/trees/spruce.rgb", make_spruce, 128, 256));
    jobs.push_back(sprite_job("textures/trees/snowy_fir.rgb", make_snowy_fir, 128, 256));
    jobs.push_back(sprite_job("textures/trees/pine.rgb", make_pine, 128, 256));
    jobs.push_back(sprite_job("textures/trees/bare_tree.rgb", make_bare_tree, 128, 256));
    jobs.push_back(sprite_job("textures/items/herring.rgb", make_herring, 128, 64));
    jobs.push_back(sprite_job("textures/items/flag_red.rgb", make_red_flag, 64, 128));
    jobs.push_back(sprite_job("textures/items/flag_blue.rgb", make_blue_flag, 64, 128));
    // make_herring_icon takes no size, so it does not fit sprite_job's maker and the job is
    // written out here with the same settings.
    jobs.push_back({"textures/items/herring_icon.rgb", [](const content_options&) {
                        return std::vector<output_file>{sgi_file("textures/items/herring_icon.rgb", make_herring_icon(),
                                                                 4, sgi_storage::run_length, 0.0)};
                    }});
    // One job for three files, so its name is a common prefix and not a path that gets written;
    // the files are gauge_speed_mask.rgb, gauge_energy_mask.rgb and gauge_outline.rgb.
    jobs.push_back({"textures/hud/gauge", [](const content_options&) {
                        const std::pair<const char*, float_image (*)()> parts[] = {
                            {"speed_mask", make_gauge_speed_mask},
                            {"energy_mask", make_gauge_energy_mask},
                            {"outline", make_gauge_outline}};
                        std::vector<output_file> files;
                        for (const auto& [name, make] : parts) {
                            const std::string path = std::string("textures/hud/gauge_") + name + ".rgb";
                            files.push_back(sgi_file(path, make(), 4, sgi_storage::run_length, 0.0));
                        }
                        return files;
                    }});
    jobs.push_back({"textures/icons", [](const content_options&) {
                        std::vector<output_file> files;
                        // Writes one file per design, named after it, so a design added to
                        // icon_designs() needs no change here. Two designs of the same name would
                        // give two files with one path.
                        for (const icon_design& d : icon_designs()) {
                            const std::string path = std::string("textures/icons/") + d.name + ".rgb";
                            files.push_back(sgi_file(path, make_icon(d), 4, sgi_storage::run_length, 0.0));
                        }
                        return files;
                    }});
    jobs.push_back({"textures/effects/snow_particle.rgb", [](const content_options&) {
                        return std::vector<output_file>{sgi_file("textures/effects/snow_particle.rgb",
                                                                 make_snow_particles(64), 4, sgi_storage::run_length, 0.0)};
                    }});
    jobs.push_back({"textures/effects/track", [](const content_options&) {
                        std::vector<output_file> files;
                        // The file names are set apart from the enumerators: the middle piece is
                        // written as track_mark.rgb.
                        const std::pair<const char*, track_piece> pieces[] = {
                            {"head", track_piece::head}, {"mark", track_piece::middle}, {"tail", track_piece::tail}};
                        for (const auto& [name, piece] : pieces) {
                            const std::string path = std::string("textures/effects/track_") + name + ".rgb";
                            files.push_back(sgi_file(path, make_track(piece, 128), 4, sgi_storage::run_length, 0.0));
                        }
                        return files;
                    }});
    // Fonts: regular and bold for menus and text, bold with a dark outline
    // for text drawn over the race.
    struct font_entry {
        // Names the pair of output files: "sans" becomes fonts/sans.rgb and fonts/sans.tfm.
        const char* name;
        // Looked up in font_dir; two entries may share one font file and differ in outline.
        const char* file;
        int outline;
    };
    // Rendered at 100 pixels to the em, so that the screens' text stays sharp
    // on large windows: on 3840 x 2160 (the layout scaled 4.5 times) the
    // buttons' 24-pixel labels are drawn about the glyphs' own size and only
    // the biggest titles are magnified, about twice. The metrics file holds
    // advances in a signed byte, which a larger em would overflow.
    constexpr int em_pixels = 88;
    for (const font_entry& f : {font_entry{"sans", "DejaVuSans.ttf", 0}, font_entry{"sans_bold", "DejaVuSans-Bold.ttf", 0},
                                font_entry{"sans_bold_outline", "DejaVuSans-Bold.ttf", 6},
                                font_entry{"sans_outline", "DejaVuSans.ttf", 12}}) {
        // `f` refers to an element of the loop's temporary list, which is gone by the time the job
        // runs, so the job captures these copies instead.
        const std::string base = std::string("fonts/") + f.name;
        const std::string file = f.file;
        const int outline = f.outline;
        // em_pixels is a compile-time constant used only by value, so it needs no capture. The
        // `options` in the body are the job's own and hide the function's.
        jobs.push_back({base, [base, file, outline](const content_options& options) {
                            const rendered_font font = render_font({options.font_dir / file, em_pixels, outline});
                            // Texture and metrics come from the same rendering and are returned
                            // together, so the two files cannot drift apart.
                            return std::vector<output_file>{
                                {base + ".rgb", encode_sgi(font.texture, sgi_storage::run_length, base + ".rgb")},
                                {base + ".tfm", encode_font_metrics(font.metrics)}};
                        }});
    }
    // One Tcl file for all three skies, with a `set` line for each. A horizon colour of 0.5,
    // 0.6254, 0.75 is written as {0.500 0.625 0.750 1.0}.
    jobs.push_back({"textures/sky/horizon_colours.tcl", [](const content_options&) {
                        // The colour of each sky at the horizon, for course
                        // scripts that match their fog to the sky.
                        std::string text = "# Made by the content tool: the sky's colour at the horizon.\n";
                        for (sky_conditions c : {sky_conditions::sunny, sky_conditions::cloudy, sky_conditions::night}) {
                            const vec3 h = sky_horizon_colour(c);
                            char line[128];
                            std::snprintf(line, sizeof line, "set glissora_sky_horizon(%s) {%.3f %.3f %.3f 1.0}\n",
                                          conditions_name(c), h.x, h.y, h.z);
                            text += line;
                        }
                        return std::vector<output_file>{{"textures/sky/horizon_colours.tcl",
                                                         std::vector<std::uint8_t>(text.begin(), text.end())}};
                    }});
    // Each sky gets a job per face and one more for its environment map, all under the sky's own
    // directory. A new sky has to join this list and the one in the horizon job above.
    for (sky_conditions c : {sky_conditions::sunny, sky_conditions::cloudy, sky_conditions::night}) {
        const std::string dir = std::string("textures/sky/") + conditions_name(c) + "/";
        for (sky_face f : all_sky_faces) {
            const std::string path = dir + face_name(f) + ".rgb";
            jobs.push_back({path, [path, c, f](const content_options&) {
                                return std::vector<output_file>{
                                    sgi_file(path, make_sky_face(c, f, 512), 3, sgi_storage::verbatim, 0.8)};
                            }});
        }
        // The job's name has no extension, but the file it writes is envmap.rgb. `dir` is copied
        // into the job because it ends with this turn of the loop.
        jobs.push_back({dir + "envmap", [dir, c](const content_options&) {
                            return std::vector<output_file>{sgi_file(dir + "envmap.rgb", make_sky_envmap(c, 256), 3,
                                                                     sgi_storage::verbatim, 0.8)};
                        }});
    }
    for (content_job& job : menu_theme_jobs()) jobs.push_back(std::move(job));
    jobs.push_back(app_icon_job());
    // The same drawing as the desktop icons, made again at the window's size and stored as SGI
    // instead of PNG.
    jobs.push_back({window_icon_path, [](const content_options&) {
                        return std::vector<output_file>{sgi_file(window_icon_path, make_app_icon(window_icon_size), 4,
                                                                 sgi_storage::run_length, 0.0)};
                    }});
    // The range-for keeps the returned vector alive for the whole loop, so its jobs can be moved
    // out instead of copied.
    for (content_job& job : audio_jobs()) jobs.push_back(std::move(job));
    for (content_job& job : course_jobs(options.recipe_dir)) jobs.push_back(std::move(job));
    return jobs;
}

} // namespace content
