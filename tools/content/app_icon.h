// The game's icon on the desktop: Kiv's face in front of snowy mountains on
// a rounded badge. Each size is drawn at that size (not scaled from the
// largest), and the small sizes leave the mountains out so the face stays
// readable at 16 pixels.
#pragma once

#include "content.h"
#include "image.h"

#include <string>
#include <vector>

namespace content {

// The sizes the desktop asks for, in pixels.
const std::vector<int>& app_icon_sizes();

// The icon, `size` pixels square, RGBA with transparent corners.
float_image make_app_icon(int size);

// Where the icon of one size goes under the data directory, in the desktop's
// icon theme layout: "desktop/icons/hicolor/<n>x<n>/apps/glissora.png".
std::string app_icon_path(int size);

// One job writing the PNG icon of every size.
content_job app_icon_job();

// Where the game finds the icon it gives its own window, under the data
// directory (which installs without the desktop files): an SGI RGBA file.
inline constexpr const char* window_icon_path = "textures/icons/glissora_window.rgb";
inline constexpr int window_icon_size = 64;

} // namespace content
