// Any bytes given to the metrics decoder either yield glyphs with finite
// coordinates or no metrics.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "render/font_metrics.h"

namespace {

bool finite(const point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<font_metrics> metrics = decode_font_metrics({data, size});
    if (!metrics) return 0;
    if (metrics->max_ascent <= 0) std::abort();
    for (const auto& g : metrics->glyphs) {
        if (!g) continue;
        for (const point2& p : {g->bottom_left, g->bottom_right, g->top_left, g->top_right, g->tex_bottom_left,
                                g->tex_bottom_right, g->tex_top_left, g->tex_top_right}) {
            if (!finite(p)) std::abort();
        }
    }
    return 0;
}
