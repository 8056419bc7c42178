// The text area: a read-only text in a framed box, word-wrapped at spaces
// to the box's width, with an up and a down arrow at its right edge that
// scroll it by whole lines. A word wider than the box stands alone on its
// line and runs over the frame; lines are never clipped sideways. Every
// operation on a null text area is the internal check "ta is NULL".
#pragma once

#include <string>
#include <vector>

#include "ui/button.h"

struct textarea {
    point2 position;
    double width = 0, height = 0;   // arrows included
    double arrow_width = 36;
    double border_width = 4;
    double text_pad = 4;
    double text_region_height = 0;   // height - 16
    double text_region_width = 0;    // width - 52: lines are wrapped to this
    std::string font;
    colour4 border_colour;
    colour4 background_colour;
    button* up_button = nullptr;     // owned
    button* down_button = nullptr;   // owned
    std::string text;
    std::vector<std::string> lines;
    int top_line = 0;                // first line shown; meaningless without lines
    bool visible = false;
    bool active = false;
};

// text may be null (the empty text).
textarea* textarea_create(const point2& position, double width, double height, const char* font, const char* text);
void textarea_delete(textarea* ta);

// A new text, wrapped again and shown from its first line.
void textarea_set_text(textarea* ta, const char* text);
void textarea_set_position(textarea* ta, const point2& position);
int textarea_get_width(const textarea* ta);
int textarea_get_height(const textarea* ta);
void textarea_set_visible(textarea* ta, bool visible);
bool textarea_is_visible(const textarea* ta);
void textarea_set_active(textarea* ta, bool active);
bool textarea_is_active(const textarea* ta);
void textarea_draw(textarea* ta);
