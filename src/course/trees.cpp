/*
 * Turns the Tcl commands of a course script into the trees and items that stand on the course. One
 * group of commands appends to two tables of types; kiv_trees then reads a bitmap, matches each
 * pixel's colour to the nearest type and builds instances that refer to their type by index. So
 * the types and the elevation bitmap have to be in place before kiv_trees runs. Mirroring changes
 * positions in place with the help of one memo per instance. Clearing comes in two halves,
 * instances and types, so a placement can be dropped while its types stay.
 */
#include "course/trees.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "course/course_load.h"
#include "course/reflection.h"
#include "foundation/diag.h"
#include "foundation/script.h"
#include "foundation/script_options.h"
#include "render/image.h"
#include "render/textures.h"
#include "course/surface.h"

namespace {

// Types are only appended until release_tree_and_item_types empties the tables, so the index an
// instance stores keeps naming the same type. Removing or reordering single entries would break
// that.
std::vector<tree_type> tree_types;
std::vector<item_type> item_types;
std::vector<tree_instance> trees;
std::vector<item_instance> items;
// Entry k belongs to trees[k]. mirror_trees_and_items walks both vectors with one index, so
// whatever clears or refills the trees has to do the same here.
std::vector<reflection_memo> tree_memos;   // one per tree, for exact mirroring
std::vector<reflection_memo> item_memos;
// Index in tree_types of the one type that kiv_tree_size, kiv_tree_poly and kiv_tree_tex share and
// fill in piece by piece; -1 until one of them has created it.
int legacy_tree_type = -1;

constexpr const char* item_spec_usage =
    "Usage: kiv_item_spec -name <name> -height <height> -diameter <diameter> -colour {r g b [a]} "
    "[-texture <texture>] [-above_ground <distance>] [-nocollect] [-reset_point] [-normal {x y z}]";

// ---------------------------------------------------------------- parsing

void append(Tcl_Interp* interp, const char* a, const char* b = "", const char* c = "")
{
    // The argument list ends at the first null pointer, hence the typed null at the end. Parts
    // left out default to empty texts, which add nothing; a null b would cut off c.
    Tcl_AppendResult(interp, a, b, c, (char*)nullptr);
}

// The first three elements of a colour list as r, g, b (a fourth element is
// allowed and ignored). Fails on a list of another length or an element
// that is not an integer, storing nothing.
enum class colour_parse { ok, not_a_list, wrong_length, not_integers };

colour_parse parse_colour(const char* text, unsigned char out[3])
{
    const script_list list(text);
    if (!list.ok()) return colour_parse::not_a_list;
    if (list.size() != 3 && list.size() != 4) return colour_parse::wrong_length;
    // The numbers wait here until all three have parsed, so a bad third component cannot leave a
    // half-changed colour in out.
    int rgb[3];
    for (int k = 0; k < 3; k++) {
        // A null interpreter keeps Tcl from writing its own message; each caller words the failure
        // for its own command.
        if (Tcl_GetInt(nullptr, list[k], &rgb[k]) != TCL_OK) return colour_parse::not_integers;
    }
    // The conversion keeps the value modulo 256: 255 stays 255, 256 becomes 0.
    for (int k = 0; k < 3; k++) out[k] = static_cast<unsigned char>(rgb[k]);
    return colour_parse::ok;
}

// Reads a tree shape from a vertex list ({x y z} each) and a polygon list
// (vertex indices each), appending what is wrong to the result. Every
// polygon must name at least three existing vertices, since collisions take
// each polygon's normal.
bool parse_polyhedron(Tcl_Interp* interp, const char* vertex_text, const char* polygon_text, polyhedron* out)
{
    // The vertices are read first because the polygons' indices are checked against their number.
    // A bad vertex ends the call at once, since no index could be judged without the full list.
    const script_list vertex_list(vertex_text);
    if (!vertex_list.ok()) {
        append(interp, "A vertex list must be provided\n");
        return false;
    }
    std::vector<point3> vertices;
    for (int k = 0; k < vertex_list.size(); k++) {
        double xyz[3];
        if (keeping_result(interp, [&] { return script_get_double_tuple(interp, vertex_list[k], xyz, 3); }) !=
            TCL_OK) {
            return false;
        }
        vertices.push_back({xyz[0], xyz[1], xyz[2]});
    }

    const script_list polygon_list(polygon_text);
    if (!polygon_list.ok()) {
        append(interp, "A polygon list must be provided\n");
        return false;
    }
    // A fault in a polygon clears this flag but does not end the walk, so one run of the script
    // can report faults in several polygons.
    bool ok = true;
    std::vector<polygon> polygons(polygon_list.size());
    for (int k = 0; k < polygon_list.size(); k++) {
        const script_list indices(polygon_list[k]);
        if (!indices.ok()) {
            append(interp, "a list of vertices must be provided for each polygon\n");
            ok = false;
            continue;
        }
        for (int v = 0; v < indices.size(); v++) {
            int index;
            if (keeping_result(interp, [&] { return Tcl_GetInt(interp, indices[v], &index); }) != TCL_OK) {
                append(interp, "\n");
                ok = false;
                break;
            }
            // Indices count from 0: with four vertices 0 to 3 pass and 4 is refused. Later code
            // can then use the stored indices without checking them again.
            if (index < 0 || index >= static_cast<int>(vertices.size())) {
                append(interp, "polygon vertex index ", indices[v], " does not name a vertex\n");
                ok = false;
                break;
            }
            polygons[k].vertex_indices.push_back(index);
        }
        // Skipped once anything has failed, because a polygon cut short by a bad index would
        // otherwise be reported a second time as having too few vertices.
        if (ok && polygons[k].vertex_count() < 3) {
            append(interp, "each polygon must have at least three vertices\n");
            ok = false;
        }
    }
    // The only write to *out, so a failed call leaves the caller's shape as it was.
    if (ok) *out = make_polyhedron(std::move(vertices), std::move(polygons));
    return ok;
}

// ------------------------------------------------------------ tree types

// The tree type of the legacy commands, created in the next free slot by
// whichever of them runs first in a course; -1 (and a message) when all
// slots are taken.
int legacy_type(Tcl_Interp* interp, const char* command)
{
    // Later calls reuse the slot even when the table is full; the limit matters only for creating
    // it.
    if (legacy_tree_type >= 0) return legacy_tree_type;
    if (static_cast<int>(tree_types.size()) >= max_tree_types) {
        script_error(interp, command, ": max number of tree types reached");
        return -1;
    }
    tree_type t;
    t.name = "tree";
    // Pure red is the bitmap colour of this type: a pixel (255, 0, 0) has distance 0 to it in
    // nearest_type. The legacy commands offer no way to change it.
    t.colour[0] = 255;
    t.colour[1] = 0;
    t.colour[2] = 0;
    tree_types.push_back(std::move(t));
    legacy_tree_type = static_cast<int>(tree_types.size()) - 1;
    return legacy_tree_type;
}

int tree_props_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    const char* command = argv[0];
    if (static_cast<int>(tree_types.size()) >= max_tree_types) {
        return script_error(interp, command, ": max number of tree types reached");
    }

    // The type is built in this local and joins the table only after the last check, so a refused
    // command leaves tree_types unchanged.
    tree_type t;
    bool has_name = false;
    // Notes and messages go to the result as they come; the text a bad
    // value hands back goes there after the command's name.
    const auto texture = [&](Tcl_Interp*, const char* value) -> const char* {
        // A second -texture leaves a note in the result but does not fail the command; the first
        // one given stays in force.
        if (t.texture_name) append(interp, command, ": specify only one texture");
        else t.texture_name = value;
        return nullptr;
    };
    // The handlers answer in three ways: null accepts the value, an empty text fails with the
    // message already in the result, and any other text fails and is appended after the command's
    // name once the walk has ended.
    const auto colour = [&](Tcl_Interp*, const char* value) -> const char* {
        switch (parse_colour(value, t.colour)) {
        case colour_parse::ok: return nullptr;
        case colour_parse::not_a_list: append(interp, "a list of colours must be provided\n"); return "";
        case colour_parse::wrong_length: return ": must specify three colours to link with tree type";
        case colour_parse::not_integers: return ": colour components must be integers";
        }
        return "";
    };
    const auto polyhedron = [&](Tcl_Interp*, const char* value) -> const char* {
        const script_list parts(value);
        if (!parts.ok() || parts.size() != 2) {
            append(interp, "two sublists of vertices and polygons must be specified\n");
            return "";
        }
        return parse_polyhedron(interp, parts[0], parts[1], &t.shape) ? nullptr : "";
    };
    const script_option options[] = {
        option_text("-name", t.name).marking(has_name),
        option_number("-diameter", t.diameter).failing_with(": invalid diameter"),
        option_number("-height", t.height).failing_with(": invalid height"),
        option_number("-size_varies", t.size_variance).failing_with(": invalid size variance"),
        option_call("-texture", texture),
        option_call("-colour", colour),
        option_call("-polyhedron", polyhedron),
    };
    // Tcl's message about a bad number goes after the notes before it.
    const option_walk walk = walk_script_options(interp, std::span(argv, argc).subspan(1), options,
                                                 {.unknown_warning = "kiv_props_cb: unrecognized parameter '%s'",
                                                  .lone_last_word_ignored = true,
                                                  .keep_result = true});
    if (*walk.error != '\0') append(interp, command, walk.error);

    // Tested before the outcome of the walk, so a call with both a bad value and a missing element
    // carries both messages. A shape without vertices counts as missing.
    if (!has_name || t.shape.vertex_count() == 0 || !t.texture_name) {
        append(interp, command, ": some mandatory elements not filled",
               " tree name, texture name and tree polygon must be supplied.");
        return TCL_ERROR;
    }
    if (!walk.ok()) return TCL_ERROR;
    // Binding has an effect outside t, so it comes after every other check: a type refused earlier
    // leaves no texture bound under its name.
    if (!bind_texture(t.name, *t.texture_name)) {
        append(interp, command, ": could not bind texture ", t.texture_name->c_str());
        return TCL_ERROR;
    }
    tree_types.push_back(std::move(t));
    return TCL_OK;
}

int tree_size_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3) return script_usage_error(interp, argv[0], " <diameter> <height>");
    // Both numbers are parsed before legacy_type is called, so a bad one neither takes up a slot
    // in the table nor changes half of an existing size.
    double diameter, height;
    if (Tcl_GetDouble(interp, argv[1], &diameter) != TCL_OK) return script_error(interp, argv[0], ": invalid diameter");
    if (Tcl_GetDouble(interp, argv[2], &height) != TCL_OK) return script_error(interp, argv[0], ": invalid height");
    const int type = legacy_type(interp, argv[0]);
    if (type < 0) return TCL_ERROR;
    tree_types[type].diameter = diameter;
    tree_types[type].height = height;
    return TCL_OK;
}

int tree_tex_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 2) return script_usage_error(interp, argv[0], " <tree texture>");
    const int type = legacy_type(interp, argv[0]);
    if (type < 0) return TCL_ERROR;
    tree_type& t = tree_types[type];
    if (!load_and_bind_texture(t.name, argv[1])) return script_error(interp, argv[0], ": could not load texture");
    // The command's argument is not kept. The texture is bound under the type's own name, which is
    // also the name release_tree_and_item_types unbinds.
    t.texture_name = t.name;
    return TCL_OK;
}

int tree_poly_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3) {
        append(interp, argv[0], "invalid number of arguments\nUsage: kiv_tree_poly <vertex list> <face list> <polygon list>");
        return TCL_ERROR;
    }
    const int type = legacy_type(interp, argv[0]);
    if (type < 0) return TCL_ERROR;
    if (!parse_polyhedron(interp, argv[1], argv[2], &tree_types[type].shape)) {
        return script_error(interp, argv[0], ": error obtaining polyhedron data");
    }
    return TCL_OK;
}

// ------------------------------------------------------------ item types

// A number of kiv_item_spec: a bad one only leaves "<value><text>" in the
// result, and the walk goes on.
struct item_number {
    // Refers to a field of the caller's item_type, so the handler must not outlive that object. A
    // bad number leaves the field at its earlier value.
    double& field;
    const char* text;

    const char* operator()(Tcl_Interp* interp, const char* value) const
    {
        double parsed;
        if (Tcl_GetDouble(nullptr, value, &parsed) == TCL_OK) field = parsed;
        else append(interp, value, text);
        return nullptr;
    }
};

// Walks the options of kiv_item_spec into t. Returns the message of the
// first failure, or an empty text.
std::string read_item_options(Tcl_Interp* interp, int argc, const char* argv[], item_type& t, bool& has_name)
{
    const item_number height{t.height, ": invalid height\n"};
    const item_number diameter{t.diameter, ": invalid diameter\n"};
    const item_number above_ground{t.above_ground, ": invalid height above ground\n"};
    // A reset point needs no texture and is never bound to one; item_spec_cb and
    // release_tree_and_item_types both test this flag. Setting nocollect as well makes kiv_trees
    // give its instances -1 instead of 1.
    const auto reset_point = [&](Tcl_Interp*, const char*) -> const char* {
        t.nocollect = true;
        t.reset_point = true;
        return nullptr;
    };
    const auto texture = [&](Tcl_Interp* in, const char* value) -> const char* {
        if (t.texture_name) append(in, value, ": specify only one texture\n");
        else t.texture_name = value;
        return nullptr;
    };
    const auto colour = [&](Tcl_Interp*, const char* value) -> const char* {
        switch (parse_colour(value, t.colour)) {
        case colour_parse::ok: return nullptr;
        case colour_parse::not_a_list: return "Must provide a list of colours for -colour";
        case colour_parse::wrong_length: return "Colour specification must have 3 or 4 elements";
        case colour_parse::not_integers: return "Colour components must be integers";
        }
        return "";
    };
    const auto normal = [&](Tcl_Interp*, const char* value) -> const char* {
        const script_list list(value);
        double xyz[3];
        // The loop stops at the first element that is not a number, so xyz is read below only when
        // all three values have been set.
        bool ok = list.ok() && list.size() == 3;
        for (int k = 0; ok && k < 3; k++) ok = Tcl_GetDouble(nullptr, list[k], &xyz[k]) == TCL_OK;
        if (!ok) return "Must specify a list of size three for -normal";
        vector3 n = {xyz[0], xyz[1], xyz[2]};
        // A zero vector has no direction to scale to length one. The field and its flag are set
        // together after this test, so use_normal implies a usable normal.
        if (normalise(n) == 0) return "The normal given with -normal must not be zero";
        t.normal = n;
        t.use_normal = true;
        return nullptr;
    };
    const script_option options[] = {
        option_flag({"-nocollision", "-nocollect"}, t.nocollect),
        option_action("-reset_point", reset_point),
        option_text("-name", t.name).marking(has_name),
        option_call("-height", height),
        option_call("-diameter", diameter),
        option_call("-above_ground", above_ground),
        option_call("-texture", texture),
        option_call({"-colour", "-color"}, colour),
        option_call("-normal", normal),
    };
    const option_walk walk = walk_script_options(interp, std::span(argv, argc).subspan(1), options);
    switch (walk.end) {
    // Bad heights, diameters and distances above ground end here too, since item_number accepts
    // them after leaving its note.
    case option_walk::done: break;
    case option_walk::unknown_option: return std::string("Unrecognized option `") + walk.option + "'";
    case option_walk::missing_value: return std::string("No argument supplied for ") + walk.option;
    case option_walk::bad_value: return walk.error;
    }
    return {};
}

int item_spec_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (static_cast<int>(item_types.size()) >= max_item_types) {
        return script_error(interp, argv[0], ": max number of item types reached");
    }

    item_type t;
    bool has_name = false;
    std::string failure = read_item_options(interp, argc, argv, t, has_name);
    // Each step runs only while failure is empty, so the first thing to go wrong is the one
    // reported. The test also guarantees that texture_name holds a value wherever it is
    // dereferenced below.
    if (failure.empty() && (!has_name || (!t.texture_name && !t.reset_point))) {
        failure = "Some mandatory elements not filled.  Item name and texture name must be supplied.";
    }
    if (failure.empty() && !t.reset_point && !bind_texture(t.name, *t.texture_name)) {
        failure = "could not bind specified texture";
    }
    if (!failure.empty()) {
        append(interp, "Error in call to kiv_item_spec: ", failure.c_str(), "\n");
        append(interp, item_spec_usage);
        return TCL_ERROR;
    }
    item_types.push_back(std::move(t));
    return TCL_OK;
}

// ------------------------------------------------------------- placement

// The trees' sizes come from a generator of their own, started afresh for
// every placement: a course's trees are the same whatever else drew random
// numbers before it loaded (the menus' snow, a sound chosen).
std::minstd_rand tree_sizes;
// Another seed would change the size of every tree whose type has a size variance other than 0, on
// every course.
constexpr unsigned tree_size_seed = 20240611u;

int random_0_to_32767()
{
    // The standard fixes the engine's sequence but not how the distribution maps it, so another
    // standard library may give other sizes from the same seed.
    return static_cast<int>(std::uniform_int_distribution<int>(0, 32767)(tree_sizes));
}

int colour_distance(const unsigned char a[3], int r, int g, int b)
{
    // The sum of the differences per channel: 0 for equal colours, 765 between black and white.
    return std::abs(r - a[0]) + std::abs(g - a[1]) + std::abs(b - a[2]);
}

// The type whose colour is nearest (r, g, b) if it is nearer than black;
// the first such type wins a tie. -1 when there is none.
template <class Type>
int nearest_type(const std::vector<Type>& types, int r, int g, int b, int* distance)
{
    // The search starts from the pixel's distance to black, r + g + b. For (200, 30, 20) that is
    // 250, and a red type (255, 0, 0) at 55 + 30 + 20 = 105 wins. For (100, 0, 0) it is 100 while
    // red is 155 away, so the pixel stays empty. A type coloured black can never be chosen.
    int best = -1;
    *distance = r + g + b;
    for (int k = 0; k < static_cast<int>(types.size()); k++) {
        const int d = colour_distance(types[k].colour, r, g, b);
        if (d < *distance) {
            best = k;
            *distance = d;
        }
    }
    return best;
}

// A place on the ground plane; the height is looked up from the surface when the instance is
// built.
struct placement_position {
    double x, z;
};

int trees_cb(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    const char* command = argv[0];
    if (argc != 2) return script_usage_error(interp, command, " <tree location bitmap>");

    // Everything that can refuse the call is tested before the old placement is cleared, so a
    // failed kiv_trees leaves the earlier trees and items standing.
    const std::optional<rgb_image> image = read_rgb_image(argv[1]);
    if (!image) {
        print_warning(20, "%s: couldn't load %s", command, argv[1]);
        append(interp, command, ": couldn't load ", argv[1]);
        return TCL_ERROR;
    }
    // Fewer channels would make each pixel's colour reach into its
    // neighbours; a single row or column would divide by zero below.
    if (image->channels < 3) {
        print_warning(20, "%s: tree location bitmap %s must have at least 3 channels", command, argv[1]);
        return script_error(interp, command, ": tree location bitmap must have at least 3 channels");
    }
    if (image->width < 2 || image->height < 2) {
        print_warning(20, "%s: tree location bitmap %s must be at least 2 x 2 pixels", command, argv[1]);
        return script_error(interp, command, ": tree location bitmap must be at least 2 x 2 pixels");
    }
    int nx, ny;
    get_course_divisions(&nx, &ny);
    if (nx < 2 || ny < 2) {
        print_warning(20, "%s: the elevation bitmap must be loaded before the trees", command);
        return script_error(interp, command, ": the elevation bitmap must be loaded before the trees");
    }

    // Only a warning: with both tables empty no pixel matches anything, and the command succeeds
    // with an empty placement.
    if (tree_types.empty() && item_types.empty()) {
        print_warning(10, "kiv_trees callback called with no tree or item types set");
    }

    // Positions are gathered per type first, so that the instances built from them lie grouped by
    // type, in the order of the type tables.
    std::vector<std::vector<placement_position>> tree_positions(tree_types.size());
    std::vector<std::vector<placement_position>> item_positions(item_types.size());
    // The types outlive a placement, so their counts have to start again from 0 or a second
    // kiv_trees would add to the first.
    for (tree_type& t : tree_types) t.num_trees = 0;
    for (item_type& t : item_types) t.num_items = 0;
    trees.clear();
    items.clear();
    tree_memos.clear();
    item_memos.clear();

    double width, length;
    get_course_dimensions(&width, &length);
    const int w = image->width, h = image->height;
    int num_trees = 0, num_items = 0;
    for (int y = 0; y < h; y++) {
        // With w = 5 and a width of 80, x = 0 gives 5 / 4 * 80 = 100 and x = 4 gives 20: the
        // bitmap's left is the course's high x, one cell is 20 wide, and 0 is not reached. The
        // rows run alike: with h = 5 and a length of 80, z goes from -100 to -20.
        for (int x = 0; x < w; x++) {
            // The offsets are computed in size_t, since the product of row and stride could
            // overflow an int for a large bitmap. Only the first three channels are read.
            const unsigned char* pixel =
                &image->data[static_cast<std::size_t>(y) * image->stride() + static_cast<std::size_t>(x) * image->channels];
            const int r = pixel[0], g = pixel[1], b = pixel[2];
            int tree_distance, item_distance;
            const int tree = nearest_type(tree_types, r, g, b, &tree_distance);
            const int item = nearest_type(item_types, r, g, b, &item_distance);

            // Deliberately W - x, not W - 1 - x: the first column lands one
            // cell beyond the course.
            const placement_position p = {static_cast<double>(w - x) / (w - 1) * width,
                                          -static_cast<double>(h - y) / (h - 1) * length};
            // An item wins a tie with a tree, so a type of each kind with the same colour always
            // yields the item.
            if (item >= 0 && (tree < 0 || item_distance <= tree_distance)) {
                if (num_items >= max_items) {
                    fprintf(stderr, "%s: maximum number of items reached.\n", command);
                    break;
                }
                item_positions[item].push_back(p);
                item_types[item].num_items++;
                num_items++;
            } else if (tree >= 0) {
                if (num_trees >= max_trees) {
                    fprintf(stderr, "%s: maximum number of trees reached.\n", command);
                    break;
                }
                tree_positions[tree].push_back(p);
                tree_types[tree].num_trees++;
                num_trees++;
            }
        }
    }

    tree_sizes.seed(tree_size_seed);
    // One number is drawn per tree, by type and then in the order the pixels were read. One more
    // tree in the bitmap therefore shifts the sizes of those that follow it.
    for (int k = 0; k < static_cast<int>(tree_types.size()); k++) {
        const tree_type& t = tree_types[k];
        for (const placement_position& p : tree_positions[k]) {
            // The draw is mapped from 0..32767 to -1..1; 2.0 keeps the division in floating point.
            // With a variance of 0.5 the factor runs from 0.5 to 1.5, so a height of 4 becomes 2
            // to 6. Height and diameter share the factor, which keeps the tree's proportions.
            const double factor = 1 + t.size_variance * (2.0 * random_0_to_32767() / 32767 - 1);
            trees.push_back({{p.x, surface_height_at(p.x, p.z), p.z}, {0, 1, 0}, t.height * factor,
                             t.diameter * factor, k});
        }
    }
    for (int k = 0; k < static_cast<int>(item_types.size()); k++) {
        const item_type& t = item_types[k];
        for (const placement_position& p : item_positions[k]) {
            items.push_back({{p.x, surface_height_at(p.x, p.z) + t.above_ground, p.z},
                             {0, 1, 0},
                             t.height,
                             t.diameter,
                             k,
                             t.nocollect ? -1 : 1,
                             t.reset_point ? 0 : 1});
        }
    }
    // Both memo vectors were emptied above, so resize makes every entry anew and none carries over
    // from a tree or item of the previous placement.
    tree_memos.resize(trees.size());
    item_memos.resize(items.size());
    return TCL_OK;
}

}  // namespace

// ------------------------------------------------------------------ public

void register_tree_commands(Tcl_Interp* interp)
{
    // kiv_trees matches pixels against the types known when it runs; a type that a script defines
    // after it gets no instances from that placement.
    register_script_command(interp, "kiv_trees", trees_cb);
    register_script_command(interp, "kiv_tree_size", tree_size_cb);
    register_script_command(interp, "kiv_tree_poly", tree_poly_cb);
    register_script_command(interp, "kiv_tree_tex", tree_tex_cb);
    register_script_command(interp, "kiv_tree_props", tree_props_cb);
    register_script_command(interp, "kiv_item_spec", item_spec_cb);
}

void reset_tree_and_item_counts()
{
    // The types, their bound textures and their num_trees and num_items counts stay as they are.
    trees.clear();
    items.clear();
    tree_memos.clear();
    item_memos.clear();
}

void release_tree_and_item_types()
{
    // Instances still standing would keep indices into the tables emptied here, and
    // mirror_trees_and_items looks up item types by them, so the instances have to be cleared
    // along with the types.
    for (const tree_type& t : tree_types) unbind_texture(t.name);
    for (const item_type& t : item_types) {
        // Reset points were never bound by item_spec_cb, so there is nothing of theirs to release.
        if (!t.reset_point) unbind_texture(t.name);
    }
    tree_types.clear();
    item_types.clear();
    // Left at its old value, it would make the next legacy command write through an index into an
    // empty table.
    legacy_tree_type = -1;
}

void mirror_trees_and_items(double course_width)
{
    for (std::size_t k = 0; k < trees.size(); k++) {
        point3& p = trees[k].position;
        // x has to change first, because the height is then read at the new place. The surface is
        // taken as it stands at the time of the call, and z does not change.
        p.x = reflect_x(p.x, course_width, tree_memos[k]);
        p.y = surface_height_at(p.x, p.z);
    }
    for (std::size_t k = 0; k < items.size(); k++) {
        point3& p = items[k].position;
        p.x = reflect_x(p.x, course_width, item_memos[k]);
        // The height is computed afresh from the surface, not adjusted, so the item's distance
        // above ground has to be added again as in trees_cb.
        p.y = surface_height_at(p.x, p.z) + item_types[items[k].item_type].above_ground;
    }
}

// The view is writable and looks straight into the vector; it holds only until the next kiv_trees
// or reset_tree_and_item_counts. get_items works the same way.
std::span<tree_instance> get_trees() { return trees; }
int get_num_trees() { return static_cast<int>(trees.size()); }
int get_num_tree_types() { return static_cast<int>(tree_types.size()); }

const polyhedron& get_tree_polyhedron(int type)
{
    check_assertion(type >= 0 && type < static_cast<int>(tree_types.size()), "invalid tree type");
    // The reference points into the table, so adding another tree type or releasing the types can
    // leave it dangling.
    return tree_types[type].shape;
}

const std::string& get_tree_name(int type)
{
    check_assertion(type >= 0 && type < static_cast<int>(tree_types.size()), "invalid tree type");
    return tree_types[type].name;
}

std::span<item_instance> get_items() { return items; }
int get_num_items() { return static_cast<int>(items.size()); }
std::span<const item_type> get_item_types() { return item_types; }
int get_num_item_types() { return static_cast<int>(item_types.size()); }

const std::string& get_item_name(int type)
{
    check_assertion(type >= 0 && type < static_cast<int>(item_types.size()), "invalid item type");
    return item_types[type].name;
}
