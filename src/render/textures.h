// Textures by name. A texture name names a loaded image turned into an
// OpenGL texture object; a binding name names a role ("ice", "background")
// and points to one texture. Drawing code asks for bindings only. A
// texture's ref_count is the number of bindings plus fonts that hold it;
// flush_textures deletes the textures nobody holds.
//
// A picture is read when it is loaded; it goes to OpenGL when it is loaded
// with a GL context current, or else when one is and the picture is first
// looked up (or upload_waiting_textures is called). So content loads
// without a window, and a program that never opens one never calls GL.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <tcl.h>

// The part of a picture that is not wholly transparent, in texture
// coordinates (0..1, t from the bottom row); the whole picture for one
// without alpha.
struct painted_part {
    float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
};

struct waiting_picture;

// A GL texture object's name (GLuint), so that the course loader, which
// names textures without drawing, need not see GL's header.
using texture_object = unsigned int;

// Owned by the texture table; the GL texture object is deleted with it.
struct texture_record {
    texture_object id = 0;   // GL texture object name; 0 until it goes to GL
    std::unique_ptr<waiting_picture> waiting;   // read, not yet given to GL
    painted_part painted;
    int repeatable = 0;  // 1: GL_REPEAT, 0: GL_CLAMP
    int ref_count = 0;
    // A picture loaded when first drawn (defer_texture): its file, and when
    // it was last looked up.
    std::string deferred_file;
    unsigned long last_use = 0;
    bool keep = false;   // stays loaded once read
    bool deferred_failed = false;

    texture_record() = default;
    texture_record(const texture_record&) = delete;
    texture_record& operator=(const texture_record&) = delete;
    ~texture_record();
};

// Creates the tables; later calls do nothing.
void init_textures();

// Gives every picture read without a GL context to the current one.
void upload_waiting_textures();

// Loads an SGI RGB file as the texture `name` with mipmaps and the
// minification filter of `mipmap_type`. One- and two-channel images become
// luminance and luminance-alpha textures. Images larger than the maximum
// texture size are scaled to a square of that size. Reloading a name
// replaces the picture and keeps the record, its count and its bindings.
// An unreadable or invalid file warns "couldn't load image %s" and changes
// nothing.
bool load_texture(std::string_view name, std::string_view file_name, int repeatable);

// Registers `name` for the picture in `file_name` without reading it: it is
// loaded the first time a binding to it is looked up. Unless `keep` is
// set, only the few such pictures looked up last stay loaded (pictures of
// which a menu shows one at a time). False, with load_texture's warning,
// when the file is not there. A failed later load warns as load_texture
// does, once, and from then on its bindings count as missing (until the
// name is loaded or deferred again). A relative file name is taken from
// the current folder at the time of the call.
bool defer_texture(std::string_view name, std::string_view file_name, int repeatable, bool keep = false);

// Points the binding at a loaded texture (false when it is not loaded),
// releasing the texture it named before.
bool bind_texture(std::string_view binding, std::string_view texture_name);

// Removes a binding; the texture stays loaded. False when not bound.
bool unbind_texture(std::string_view binding);

// The GL texture object of a binding.
bool get_texture_binding(std::string_view binding, texture_object* id);

// Reads a deferred picture into its record if it is not yet read, and
// gives a picture waiting for GL to the current context; false when it
// cannot be read. Records loaded outright are always ready.
bool texture_ready(texture_record& record);

// Reads up to `count` of the deferred pictures marked keep that nothing
// has looked up yet, so that the first screen to show them need not wait.
// Returns how many are still waiting.
int read_waiting_pictures(int count);

// The painted part of a binding's picture (see painted_part), so that
// drawing may leave out what would only paint transparent texels.
bool get_painted_part(std::string_view binding, painted_part* part);

// Binds the binding's texture to GL_TEXTURE_2D for drawing. A missing
// binding warns "Couldn't get texture for binding %s" (level 10) and binds
// texture 0, so the shape is drawn untextured; returns whether it was found.
bool bind_texture_for_drawing(std::string_view binding);

// The record of a loaded texture, for holders that count themselves in
// ref_count (fonts).
bool get_texture(std::string_view name, texture_record** record);

// load_texture (repeating) and bind_texture with the binding as both names.
bool load_and_bind_texture(std::string_view binding, std::string_view file_name);

// Deletes every texture whose ref_count is 0. Returns true.
bool flush_textures();
// Deletes the one texture `name` when nothing holds it; true when it went.
// Textures loaded for later use stay, which a full flush would take too.
bool flush_texture(std::string_view name);

// kiv_load_texture, kiv_defer_texture (kiv_load_texture's arguments and
// an optional keep flag, see defer_texture) and kiv_bind_texture.
void register_texture_commands(Tcl_Interp* interp);

// Caps the size used in place of GL_MAX_TEXTURE_SIZE (0: no cap), so the
// scaling of over-large images can be exercised on any implementation.
void set_texture_size_cap(int size);
