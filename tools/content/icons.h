// Icons of the events and cups, shown beside their names when the player
// picks an event and a cup. Events are round badges: a mountain under a
// sky with one to three stars for how far into the game the event lies,
// ringed in bronze, silver or gold. Cups are trophies in their event's
// metal with an emblem on the bowl that says what the cup is about.
//
// Each icon is a 64 x 64 texture whose lower-left 44 x 44 texels hold the
// picture (the selection screen draws exactly that part), the rest clear.
#pragma once

#include "image.h"

#include <string>
#include <vector>

namespace content {

enum class icon_metal { bronze, silver, gold };
enum class icon_emblem { fir, snowflake, iceberg, ridge, glacier, timberline, storm, moon, star };

struct icon_design {
    const char* name;         // texture name and file textures/icons/<name>.rgb
    bool event;               // a badge; otherwise a trophy
    icon_metal metal;
    int stars;                // badges: 1..3
    icon_emblem emblem;       // trophies
};

// Every icon the content tool makes, in the order they are written.
const std::vector<icon_design>& icon_designs();

float_image make_icon(const icon_design& design);

} // namespace content
