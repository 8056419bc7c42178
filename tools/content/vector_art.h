// Vector drawing for the menu pictures: shapes given as signed distance
// functions (in output pixels, y up, negative inside) filled with a colour
// function over a supersampled canvas, and text rasterised with FreeType,
// outlined with its stroker. The finished canvas is box-filtered down to
// the output size, which anti-aliases every edge.
//
//     art_canvas c(64, 64, 4);
//     c.fill(circle({32, 32}, 20), solid(rgb255(250, 200, 60)));
//     c.text(font, "Go", 20, {10, 20}, solid(white), 2, solid(navy));
//     float_image out = c.finish();
#pragma once

#include "image.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace content {

using sdf = std::function<double(vec2)>;
using paint = std::function<rgba(vec2)>;

// Shapes.
sdf circle(vec2 centre, double radius);
sdf ellipse(vec2 centre, double rx, double ry, double angle_degrees = 0);
sdf rounded_box(vec2 lo, vec2 hi, double radius);
sdf polygon(std::vector<vec2> points);
sdf capsule(vec2 a, vec2 b, double radius);
sdf united(sdf a, sdf b);
sdf intersected(sdf a, sdf b);
sdf subtracted(sdf a, sdf b);        // a without b
sdf ring(sdf shape, double half_width);   // the band along the shape's edge
sdf offset(sdf shape, double by);         // grown (by > 0) or shrunk

// Paints.
paint solid(vec3 colour, double alpha = 1);
// From `bottom` at y0 to `top` at y1, clamped outside.
paint vertical_gradient(double y0, vec3 bottom, double y1, vec3 top, double alpha = 1);
paint radial_gradient(vec2 centre, double radius, vec3 inner, double inner_alpha, vec3 outer, double outer_alpha);

struct text_style {
    std::filesystem::path font;   // a scalable font file
    double size = 16;             // pixels per em
    double outline = 0;           // width of the outline in pixels, 0 for none
};

class art_canvas {
public:
    art_canvas(int width, int height, int supersample);

    int width() const { return width_; }
    int height() const { return height_; }

    // Paints the shape over what is there; `bounds` (lo, hi in output
    // pixels) limits the work, the whole canvas when empty.
    void fill(const sdf& shape, const paint& colour, vec2 lo = {}, vec2 hi = {});

    // The width of a text in output pixels.
    double text_width(const text_style& style, const std::string& text) const;
    // A line of text with its baseline's left end at `origin`; the outline
    // (when the style has one) goes under the fill.
    void text(const text_style& style, const std::string& text, vec2 origin, const paint& fill,
              const paint& outline = {});
    void text_centred(const text_style& style, const std::string& text, vec2 baseline_centre, const paint& fill,
                      const paint& outline = {});

    // The finished picture, `resolution` output pixels to each of the
    // canvas's (which must divide the supersampling): pictures the game
    // draws enlarged on big windows are made at twice their size.
    float_image finish(int resolution = 1) const;

private:
    void stamp(const std::vector<double>& coverage, int w, int h, int x0, int y0, const paint& colour);

    int width_, height_, ss_;
    float_image samples_;
};

// A rectangle of a picture (x, y the lower-left corner).
float_image crop(const float_image& src, int x, int y, int width, int height);

} // namespace content
