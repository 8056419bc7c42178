#include "render/textures.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include "config/config.h"
#include "foundation/containers.h"
#include "foundation/diag.h"
#include "foundation/file_read.h"
#include "foundation/script.h"
#include "render/image.h"

struct waiting_picture {
    rgb_image image;
    std::string file;
};

namespace {

// Each record sits behind its own unique_ptr, so its address stays the same while the table
// changes, and the plain pointers in `bindings` stay valid as long as the record is in `textures`.
// A record may therefore leave `textures` only when its ref_count is 0. `lookups` is a running
// counter that serves as the clock for last_use.
struct texture_module {
    bool initialised = false;
    hash_table<std::unique_ptr<texture_record>> textures;
    hash_table<texture_record*> bindings;
    int size_cap = 0;
    unsigned long lookups = 0;
};

// Deferred pictures kept loaded: the one shown and a few browsed past.
constexpr int loaded_deferred_limit = 3;

// Never destroyed: at exit the GL context is already gone, and the texture
// objects go with it.
texture_module& module()
{
    static texture_module* state = new texture_module;
    return *state;
}

GLint min_filter_for(int mipmap_type)
{
    switch (mipmap_type) {
    case 0: return GL_NEAREST;
    case 1: return GL_LINEAR;
    case 2: return GL_NEAREST_MIPMAP_NEAREST;
    case 3: return GL_LINEAR_MIPMAP_NEAREST;
    case 4: return GL_NEAREST_MIPMAP_LINEAR;
    case 5: return GL_LINEAR_MIPMAP_LINEAR;
    // A setting outside 0..5 gets the same filter as 3.
    default: return GL_LINEAR_MIPMAP_NEAREST;
    }
}

// Pixel formats that describe the decoded data: grey images stay grey.
GLenum pixel_format_for(int channels)
{
    switch (channels) {
    case 1: return GL_LUMINANCE;
    case 2: return GL_LUMINANCE_ALPHA;
    case 3: return GL_RGB;
    default: return GL_RGBA;
    }
}

// The cap can only lower the limit of the implementation. With a GL limit of 4096, a cap of 256
// gives 256, while a cap of 8192 or 0 gives 4096.
GLint max_texture_size()
{
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    const int cap = module().size_cap;
    return cap > 0 && cap < max ? cap : max;
}

// Replaces the image by a max x max copy (rows padded to 4 bytes).
void scale_to_square(rgb_image& image, GLenum format, GLint max)
{
    std::vector<std::uint8_t> scaled;
    try {
        // The proportions are not kept: with a max of 1024, a 2048 x 100 picture becomes 1024 x
        // 1024. Texture coordinates run from 0 to 1 whatever the size, so shapes still show the
        // whole picture.
        scaled.resize(rgb_row_stride(max, image.channels) * max);
    } catch (const std::bad_alloc&) {
        check_assertion(false, "out of memory");
    }
    // GLU writes its result by the pack settings, which must match the padded rows of `scaled`.
    // The push and pop give the caller its own settings back. The source rows are read by the
    // unpack alignment of 4 that upload has set.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    gluScaleImage(format, image.width, image.height, GL_UNSIGNED_BYTE, image.data.data(), max, max,
                  GL_UNSIGNED_BYTE, scaled.data());
    glPopClientAttrib();
    image.data = std::move(scaled);
    image.width = image.height = static_cast<std::uint16_t>(max);
}

// Copies the rows without their padding. A picture 5 wide with 3 channels has 15 bytes of pixels
// in a row; if its stride is 16, the copy drops the last byte of each row.
std::vector<std::uint8_t> tightly_packed(const rgb_image& image)
{
    const std::size_t row = std::size_t{image.width} * image.channels;
    std::vector<std::uint8_t> out(row * image.height);
    for (std::size_t y = 0; y < image.height; y++) {
        std::copy_n(image.data.begin() + static_cast<std::ptrdiff_t>(y * image.stride()), row,
                    out.begin() + static_cast<std::ptrdiff_t>(y * row));
    }
    return out;
}

// Where the picture's alpha is above zero, as texture coordinates that
// take in every such texel whole.
painted_part painted_part_of(const rgb_image& image)
{
    // Alpha is the last channel of two- and four-channel pictures. The others have none, and the
    // default part returned for them is the whole picture.
    if (image.channels != 2 && image.channels != 4) return {};
    // The box starts inside out, so the first painted texel sets all four sides, and x1 still
    // being -1 after the loops means that nothing was painted.
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height; y++) {
        const std::uint8_t* row = image.data.data() + static_cast<std::size_t>(y) * image.stride();
        for (int x = 0; x < image.width; x++) {
            if (row[x * image.channels + image.channels - 1] == 0) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return {0, 0, 0, 0};
    const float w = image.width, h = image.height;
    // The far sides get one added because a texel reaches to the start of the next. In a 4 x 4
    // picture with only the texel at x 1, y 2 painted, the part is 0.25, 0.5 to 0.5, 0.75.
    return {x0 / w, y0 / h, (x1 + 1) / w, (y1 + 1) / h};
}

// Whether GL may be called: the window's context (or a test's) is current.
bool gl_context_current() { return SDL_GL_GetCurrentContext() != nullptr; }

void upload(rgb_image& image, std::string_view file_name, int repeatable)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const GLint wrap = repeatable ? GL_REPEAT : GL_CLAMP;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter_for(config_get_mipmap_type()));

    const GLint max = max_texture_size();
    const GLenum format = pixel_format_for(image.channels);
    if (image.width > max || image.height > max) {
        debug_message(DEBUG_TEXTURE, "Texture `%.*s' too large -- scaling to maximum allowed size",
                      static_cast<int>(file_name.size()), file_name.data());
        scale_to_square(image, format, max);
    }
    // GLU hands its smaller levels to GL tightly packed but under the
    // current unpack alignment, which reads past its buffers for rows that
    // are not a multiple of 4 bytes; so the mipmaps are built from tight rows.
    const bool padded = image.stride() != std::size_t{image.width} * image.channels;
    const std::vector<std::uint8_t> tight = padded ? tightly_packed(image) : std::vector<std::uint8_t>{};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLint status = gluBuild2DMipmaps(GL_TEXTURE_2D, image.channels, image.width, image.height, format,
                                           GL_UNSIGNED_BYTE, padded ? tight.data() : image.data.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (status != 0) {
        print_warning(1, "couldn't build the mipmaps of %.*s: %s", static_cast<int>(file_name.size()),
                      file_name.data(), reinterpret_cast<const char*>(gluErrorString(status)));
    }
}

// A texture object for the record's waiting picture, when GL may be called.
void give_to_gl(texture_record& record)
{
    if (!record.waiting || !gl_context_current()) return;
    glGenTextures(1, &record.id);
    glBindTexture(GL_TEXTURE_2D, record.id);
    upload(record.waiting->image, record.waiting->file, record.repeatable);
    record.waiting.reset();
}

// The picture goes to GL now if it can, and waits in the record otherwise.
void hand_over(texture_record& record, rgb_image&& image, std::string_view file_name)
{
    // Found from the picture as read, before any scaling for GL.
    record.painted = painted_part_of(image);
    record.waiting = std::make_unique<waiting_picture>(waiting_picture{std::move(image), std::string(file_name)});
    give_to_gl(record);
}

// argc counts the command name too, so 3 means a name and a file. Without the flag the texture
// repeats.
int tcl_load_texture(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3 && argc != 4) {
        return script_usage_error(interp, argv[0], " <texture name> <image file> [repeatable]");
    }
    int repeatable = 1;
    // Tcl_GetInt gets no interpreter and so leaves no message of its own; the script sees just the
    // text from script_error.
    if (argc == 4 && Tcl_GetInt(nullptr, argv[3], &repeatable) != TCL_OK) {
        return script_error(interp, argv[0], ": invalid repeatable flag");
    }
    if (!load_texture(argv[1], argv[2], repeatable)) {
        Tcl_AppendResult(interp, argv[0], ": Could not load texture ", argv[2], (char*)nullptr);
        return TCL_ERROR;
    }
    return TCL_OK;
}

// An error here means bad arguments or a file that is not there. A file that exists but cannot be
// decoded passes, and is reported when the picture is first needed.
int tcl_defer_texture(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc < 3 || argc > 5) {
        return script_usage_error(interp, argv[0], " <texture name> <image file> [repeatable [keep]]");
    }
    int repeatable = 1;
    if (argc >= 4 && Tcl_GetInt(nullptr, argv[3], &repeatable) != TCL_OK) {
        return script_error(interp, argv[0], ": invalid repeatable flag");
    }
    int keep = 0;
    if (argc == 5 && Tcl_GetInt(nullptr, argv[4], &keep) != TCL_OK) {
        return script_error(interp, argv[0], ": invalid keep flag");
    }
    if (!defer_texture(argv[1], argv[2], repeatable, keep != 0)) {
        Tcl_AppendResult(interp, argv[0], ": Could not load texture ", argv[2], (char*)nullptr);
        return TCL_ERROR;
    }
    return TCL_OK;
}

// Reads a deferred picture into its record; then lets go of the deferred
// pictures looked up longest ago beyond the limit.
void load_deferred(texture_record& record)
{
    std::string reason;
    std::optional<rgb_image> image = read_rgb_image(record.deferred_file, &reason);
    if (!image) {
        print_warning(10, "couldn't load image %s", record.deferred_file.c_str());
        debug_message(DEBUG_TEXTURE, "%s: %s", record.deferred_file.c_str(), reason.c_str());
        record.deferred_failed = true;
        return;
    }
    hand_over(record, std::move(*image), record.deferred_file);

    std::vector<texture_record*> loaded;
    auto it = hash_iter_begin(module().textures);
    const std::string* name = nullptr;
    std::unique_ptr<texture_record>* other = nullptr;
    while (hash_iter_next(it, &name, &other)) {
        const texture_record& r = **other;
        if (!r.deferred_file.empty() && !r.keep && r.id != 0) loaded.push_back(other->get());
    }
    if (loaded.size() <= loaded_deferred_limit) return;
    std::ranges::sort(loaded, std::ranges::greater{}, &texture_record::last_use);
    for (std::size_t k = loaded_deferred_limit; k < loaded.size(); k++) {
        glDeleteTextures(1, &loaded[k]->id);
        loaded[k]->id = 0;
    }
}

// The record of `name` without a GL texture: a new one, or the existing
// one (keeping its count and bindings) with its texture deleted.
texture_record* emptied_record(std::string_view name)
{
    texture_module& m = module();
    if (auto* existing = hash_get(m.textures, name)) {
        texture_record* record = existing->get();
        debug_message(DEBUG_TEXTURE, "Found texture %s with id: %d", std::string(name).c_str(),
                      static_cast<int>(record->id));
        if (record->id != 0) glDeleteTextures(1, &record->id);
        record->id = 0;
        record->waiting.reset();
        return record;
    }
    auto fresh = std::make_unique<texture_record>();
    texture_record* record = fresh.get();
    hash_add(m.textures, name, std::move(fresh));
    return record;
}

int tcl_bind_texture(ClientData, Tcl_Interp* interp, int argc, const char* argv[])
{
    if (argc != 3) return script_usage_error(interp, argv[0], " <object name> <texture name>");
    if (!bind_texture(argv[1], argv[2])) {
        Tcl_AppendResult(interp, argv[0], ": Could not bind texture ", argv[2], (char*)nullptr);
        return TCL_ERROR;
    }
    return TCL_OK;
}

}  // namespace

// Removing a record from the table frees its GL texture through this, so it has to happen while
// the context is current. An id of 0 means there is no texture to delete.
texture_record::~texture_record()
{
    if (id != 0) glDeleteTextures(1, &id);
}

// Only sets the flag that load_texture and defer_texture check. The tables themselves come into
// being with the first call of module().
void init_textures()
{
    module().initialised = true;
}

bool load_texture(std::string_view name, std::string_view file_name, int repeatable)
{
    const std::string name_text(name), file_text(file_name);
    debug_message(DEBUG_TEXTURE, "Loading texture %s from file: %s", name_text.c_str(), file_text.c_str());
    texture_module& m = module();
    check_assertion(m.initialised, "texture module not initialized");

    std::string reason;
    std::optional<rgb_image> image = read_rgb_image(file_text, &reason);
    if (!image) {
        print_warning(10, "couldn't load image %s", file_text.c_str());
        debug_message(DEBUG_TEXTURE, "%s: %s", file_text.c_str(), reason.c_str());
        return false;
    }

    texture_record* record = emptied_record(name);
    record->repeatable = repeatable;
    record->deferred_file.clear();
    hand_over(*record, std::move(*image), file_name);
    return true;
}

bool defer_texture(std::string_view name, std::string_view file_name, int repeatable, bool keep)
{
    texture_module& m = module();
    check_assertion(m.initialised, "texture module not initialized");
    const std::string file_text(file_name);
    if (path_is_not_regular(file_text)) {
        warn_not_regular_file(file_text);
        return false;
    }
    if (!path_is_file(file_text)) {
        print_warning(10, "couldn't load image %s", file_text.c_str());
        return false;
    }
    // Scripts name files from the folder they run in, which is not where
    // the game will be when the picture is first shown.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file_text, error);
    const std::string deferred_file = error ? file_text : absolute.string();
    // Courses ask for the same sky and terrain at every load: a picture
    // already waiting or read from that file stays as it is.
    if (auto* existing = hash_get(m.textures, name)) {
        const texture_record& r = **existing;
        if (r.deferred_file == deferred_file && r.repeatable == repeatable && r.keep == keep && !r.deferred_failed) {
            return true;
        }
    }
    texture_record* record = emptied_record(name);
    record->repeatable = repeatable;
    record->deferred_file = deferred_file;
    record->keep = keep;
    record->deferred_failed = false;
    return true;
}

namespace {

// One holder fewer. A picture that is read when first looked up and that
// nothing holds any more goes back to waiting for its next look-up: the
// sky of the light a race no longer has is not kept in memory beside the
// new one.
void release(texture_record& record)
{
    record.ref_count--;
    if (record.ref_count > 0 || record.deferred_file.empty()) return;
    record.waiting.reset();
    if (record.id != 0) glDeleteTextures(1, &record.id);
    record.id = 0;
}

}  // namespace

bool bind_texture(std::string_view binding, std::string_view texture_name)
{
    const std::string binding_text(binding), texture_text(texture_name);
    debug_message(DEBUG_TEXTURE, "Binding %s to texture name: %s", binding_text.c_str(), texture_text.c_str());
    texture_module& m = module();

    auto* texture = hash_get(m.textures, texture_name);
    if (texture == nullptr) return false;

    // Counted in first, so that binding the texture a binding already
    // names does not give it back on the way.
    (*texture)->ref_count++;
    texture_record* old = nullptr;
    if (hash_remove(m.bindings, binding, &old)) release(*old);
    hash_add(m.bindings, binding, texture->get());
    return true;
}

bool unbind_texture(std::string_view binding)
{
    texture_record* old = nullptr;
    if (!hash_remove(module().bindings, binding, &old)) return false;
    release(*old);
    return true;
}

bool get_texture_binding(std::string_view binding, texture_object* id)
{
    texture_record* record = nullptr;
    if (!hash_find(module().bindings, binding, &record)) return false;
    if (!texture_ready(*record)) return false;
    *id = record->id;
    return true;
}

bool get_painted_part(std::string_view binding, painted_part* part)
{
    texture_record* record = nullptr;
    // The record must be ready first, because `painted` holds the default whole picture until the
    // file has been read.
    if (!hash_find(module().bindings, binding, &record) || !texture_ready(*record)) return false;
    *part = record->painted;
    return true;
}

bool texture_ready(texture_record& record)
{
    if (!record.deferred_file.empty()) {
        // A picture that could not be read counts as missing, said once.
        if (record.deferred_failed) return false;
        record.last_use = ++module().lookups;
        if (record.id == 0 && !record.waiting) load_deferred(record);
        if (record.deferred_failed) return false;
    }
    give_to_gl(record);
    return true;
}

void upload_waiting_textures()
{
    auto it = hash_iter_begin(module().textures);
    const std::string* name = nullptr;
    std::unique_ptr<texture_record>* entry = nullptr;
    while (hash_iter_next(it, &name, &entry)) give_to_gl(**entry);
}

int read_waiting_pictures(int count)
{
    int waiting = 0;
    auto it = hash_iter_begin(module().textures);
    const std::string* name = nullptr;
    std::unique_ptr<texture_record>* entry = nullptr;
    while (hash_iter_next(it, &name, &entry)) {
        texture_record& r = **entry;
        if (r.deferred_file.empty() || !r.keep || r.id != 0 || r.waiting || r.deferred_failed) continue;
        if (count > 0) {
            count--;
            load_deferred(r);
        } else {
            waiting++;
        }
    }
    return waiting;
}

bool bind_texture_for_drawing(std::string_view binding)
{
    // Stays 0 when the lookup fails, which is what unbinds the previous texture below.
    GLuint id = 0;
    const bool found = get_texture_binding(binding, &id);
    if (!found) {
        print_warning(10, "Couldn't get texture for binding %.*s", static_cast<int>(binding.size()), binding.data());
    }
    glBindTexture(GL_TEXTURE_2D, id);
    return found;
}

// Does not read a deferred picture, so the record's id may be 0; a holder has to call
// texture_ready before using it. The pointer stays good only while the holder is counted in
// ref_count.
bool get_texture(std::string_view name, texture_record** record)
{
    auto* texture = hash_get(module().textures, name);
    if (texture == nullptr) return false;
    *record = texture->get();
    return true;
}

bool load_and_bind_texture(std::string_view binding, std::string_view file_name)
{
    // When the load fails, the binding is not touched.
    return load_texture(binding, file_name, 1) && bind_texture(binding, binding);
}

bool flush_textures()
{
    texture_module& m = module();
    // The names are collected first, so that no entry is removed while the iterator is walking the
    // table. They are copies, since the table's own key goes with its entry.
    linked_list<std::string> unused;
    auto it = hash_iter_begin(m.textures);
    const std::string* name = nullptr;
    std::unique_ptr<texture_record>* record = nullptr;
    while (hash_iter_next(it, &name, &record)) {
        if ((*record)->ref_count == 0) list_append(&unused, *name);
    }

    for (auto* elem = list_head(&unused); elem != nullptr; elem = list_next(elem)) {
        const std::string& doomed = list_data(elem);
        debug_message(DEBUG_TEXTURE, "Deleting texture %s", doomed.c_str());
        // Takes the record over from the table, so the count can still be checked after the
        // removal. The GL texture is deleted when this goes out of scope at the end of each round.
        std::unique_ptr<texture_record> removed;
        const bool found = hash_remove(m.textures, doomed, &removed);
        check_assertion(found, "Attempt to flush non-existant texture");
        check_assertion(removed->ref_count == 0, "Trying to delete texture with non-zero reference count");
    }
    return true;
}

bool flush_texture(std::string_view name)
{
    texture_module& m = module();
    std::unique_ptr<texture_record>* record = hash_get(m.textures, name);
    // False covers both an unknown name and a texture that is still held.
    if (record == nullptr || (*record)->ref_count != 0) return false;
    debug_message(DEBUG_TEXTURE, "Deleting texture %s", std::string(name).c_str());
    hash_remove(m.textures, name);
    return true;
}

void register_texture_commands(Tcl_Interp* interp)
{
    register_script_command(interp, "kiv_load_texture", tcl_load_texture);
    register_script_command(interp, "kiv_defer_texture", tcl_defer_texture);
    register_script_command(interp, "kiv_bind_texture", tcl_bind_texture);
}

// Applies to pictures uploaded from now on, including deferred ones read later. Textures already
// loaded keep their size.
void set_texture_size_cap(int size)
{
    module().size_cap = size;
}
