// Texture fonts rendered with FreeType: white glyphs with their coverage
// in alpha, packed into one RGBA atlas, and the metrics that place them.
#pragma once

#include "image.h"
#include "tfm_writer.h"

#include <filesystem>

namespace content {

struct font_recipe {
    std::filesystem::path file;   // a scalable font file
    int em_pixels = 64;           // rendering size: pixels per em
    int outline = 0;              // width of a dark outline in pixels, 0 for none
};

struct rendered_font {
    image texture;                // RGBA, row 0 at the bottom
    font_metrics_file metrics;
};

// Renders the printable Latin-1 characters (32-126 and 160-255) that the
// font has. Throws std::runtime_error naming the file when FreeType cannot
// open or render it.
rendered_font render_font(const font_recipe& recipe);

} // namespace content
