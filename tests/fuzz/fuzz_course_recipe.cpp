// Any text given to the course recipe reader, which players run on recipes
// of their own, either yields a recipe the generator can start from or a
// std::runtime_error naming where the text went wrong; never another
// exception, never undefined behaviour.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "courses.h"

namespace {

bool positive(double v) { return std::isfinite(v) && v > 0; }

bool sound(const content::course_recipe& r)
{
    if (r.name.empty()) return false;
    for (char c : r.name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    for (double v : {r.play_width, r.play_length, r.margin, r.runout, r.cell_across, r.cell_along, r.corridor,
                     r.bank_run, r.wavelength, r.min_radius, r.herring_spacing, r.reset_spacing, r.tree_spacing}) {
        if (!positive(v)) return false;
    }
    if (!(r.angle >= 5 && r.angle <= 60) || !(r.tree_density >= 0 && r.tree_density <= 1)) return false;
    if (r.tree_mix.empty() || r.conditions.empty() || r.title.empty()) return false;
    for (const auto& [species, weight] : r.tree_mix) {
        if (!positive(weight)) return false;
    }
    for (const content::course_section& s : r.sections) {
        if (!(s.from >= 0 && s.to > s.from && s.to <= r.play_length + r.runout) || !std::isfinite(s.value)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        if (!sound(content::parse_course_recipe(text, "fuzz.recipe"))) std::abort();
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()).rfind("fuzz.recipe", 0) != 0) std::abort();
    }
    return 0;
}
