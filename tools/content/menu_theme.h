// The menus' pictures: the splash picture (in four quarters), the title
// and corner decorations, the text button panels, the list arrows, the
// mouse cursor, the race toggles (light, wind, snow, mirror), the life
// icon, the picture shown for a course without a preview, and the credits.
// Everything is drawn at the size the game shows it, texel for pixel, so
// it stays sharp at every window size.
#pragma once

#include "content.h"

#include <filesystem>
#include <string>
#include <vector>

namespace content {

// The jobs that write textures/menu/*.rgb and credits.tcl.
std::vector<content_job> menu_theme_jobs();

// The credits screen's lines as the data script that sets them.
std::string make_credits_script();

} // namespace content
