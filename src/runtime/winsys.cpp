#include "runtime/winsys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <SDL.h>

#include "config/config.h"
#include "foundation/diag.h"
#include "runtime/winsys_pad.h"

namespace {

SDL_Window* window = nullptr;
SDL_GLContext gl_context = nullptr;

winsys_display_func display_handler = nullptr;
winsys_idle_func idle_handler = nullptr;
winsys_reshape_func reshape_handler = nullptr;
winsys_key_func key_handler = nullptr;
winsys_mouse_func button_handler = nullptr;
winsys_motion_func drag_handler = nullptr;
winsys_motion_func hover_handler = nullptr;
winsys_overlay_func overlay = nullptr;

// Several requests made before the display handler runs collapse into one redraw.
bool redisplay_requested = false;
bool key_repeat = false;
winsys_atexit_func exit_handler = nullptr;
bool exit_handler_registered = false;
bool quitting = false;

// The size the window has, or would get back, in windowed mode. A
// full-screen window records the desktop size in x_resolution and
// y_resolution; this keeps the player's own choice for the options file.
int windowed_width = 0;
int windowed_height = 0;

// Keycodes with the scancode mask, from caps lock to right GUI, indexed by
// keycode - SDLK_CAPSLOCK. Zero entries (print screen, pause, the keys past
// F15 and so on) are never delivered.
constexpr int special_key_first = SDLK_CAPSLOCK;
constexpr int special_key_count = SDLK_RGUI - SDLK_CAPSLOCK + 1;
// These SDL keycodes are a mask bit plus the scancode, so the span is 231 - 57 + 1 = 175 entries.
// The build stops here if that ever changes.
static_assert(special_key_count == 175);

constexpr std::array<std::uint16_t, special_key_count> make_special_key_table()
{
    std::array<std::uint16_t, special_key_count> table{};
    const auto put = [&table](SDL_Keycode key, int code) { table[key - special_key_first] = code; };

    put(SDLK_CAPSLOCK, WSK_CAPSLOCK);
    for (int i = 0; i < 12; i++) put(SDLK_F1 + i, WSK_F1 + i);
    put(SDLK_SCROLLLOCK, WSK_SCROLLOCK);
    put(SDLK_INSERT, WSK_INSERT);
    put(SDLK_HOME, WSK_HOME);
    put(SDLK_PAGEUP, WSK_PAGEUP);
    put(SDLK_END, WSK_END);
    put(SDLK_PAGEDOWN, WSK_PAGEDOWN);
    put(SDLK_RIGHT, WSK_RIGHT);
    put(SDLK_LEFT, WSK_LEFT);
    put(SDLK_DOWN, WSK_DOWN);
    put(SDLK_UP, WSK_UP);
    put(SDLK_NUMLOCKCLEAR, WSK_NUMLOCK);
    put(SDLK_KP_DIVIDE, WSK_KP_DIVIDE);
    put(SDLK_KP_MULTIPLY, WSK_KP_MULTIPLY);
    put(SDLK_KP_MINUS, WSK_KP_MINUS);
    put(SDLK_KP_PLUS, WSK_KP_PLUS);
    put(SDLK_KP_ENTER, WSK_KP_ENTER);
    // SDL orders the keypad digits 1 to 9 and then 0, while the game's codes begin with 0: keypad
    // 1 gives 256 + 1 + 0 = 257, keypad 9 gives 265, and keypad 0, entered separately, gives 256.
    for (int i = 0; i < 9; i++) put(SDLK_KP_1 + i, WSK_KP0 + 1 + i);
    put(SDLK_KP_0, WSK_KP0);
    put(SDLK_KP_PERIOD, WSK_KP_PERIOD);
    put(SDLK_KP_EQUALS, WSK_KP_EQUALS);
    for (int i = 0; i < 3; i++) put(SDLK_F13 + i, WSK_F13 + i);
    put(SDLK_LCTRL, WSK_LCTRL);
    put(SDLK_LSHIFT, WSK_LSHIFT);
    put(SDLK_LALT, WSK_LALT);
    put(SDLK_LGUI, WSK_LMETA);
    put(SDLK_RCTRL, WSK_RCTRL);
    put(SDLK_RSHIFT, WSK_RSHIFT);
    put(SDLK_RALT, WSK_RALT);
    put(SDLK_RGUI, WSK_RMETA);
    return table;
}

constexpr auto special_key_table = make_special_key_table();

void toggle_fullscreen() { winsys_set_fullscreen(!config_get_fullscreen()); }

void deliver_key(SDL_Keycode sym, int release)
{
    const int code = winsys_translate_key(sym);
    if (code == 0 || key_handler == nullptr) return;
    int x, y;
    // Key events carry no pointer position, so the current one is asked for.
    SDL_GetMouseState(&x, &y);
    key_handler(code, code > 255 ? 1 : 0, release, x, y);
}

void handle_key_press(const SDL_KeyboardEvent& key)
{
    // SDL sends repeats whether or not the game wants them; they are filtered here. Repeats of
    // Alt+Enter pass this test only while key_repeat is on.
    if (key.repeat && !key_repeat) return;
    if (key.keysym.sym == SDLK_RETURN && (key.keysym.mod & KMOD_ALT)) {
        toggle_fullscreen();
        return;
    }
    deliver_key(key.keysym.sym, 0);
}

void handle_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        winsys_quit(0);
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
                windowed_width = event.window.data1;
                windowed_height = event.window.data2;
            }
            if (reshape_handler != nullptr) reshape_handler(event.window.data1, event.window.data2);
        }
        break;
    case SDL_KEYDOWN:
        handle_key_press(event.key);
        break;
    case SDL_KEYUP:
        deliver_key(event.key.keysym.sym, 1);
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.state != 0) {
            if (drag_handler != nullptr) drag_handler(event.motion.x, event.motion.y);
        } else if (hover_handler != nullptr) {
            hover_handler(event.motion.x, event.motion.y);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (button_handler != nullptr) {
            button_handler(event.button.button, event.button.state == SDL_PRESSED ? 1 : 0, event.button.x,
                           event.button.y);
        }
        break;
    default:
        handle_pad_event(event);
        break;
    }
}

// Lets the audio callback run between events.
bool poll_event(SDL_Event& event)
{
    SDL_LockAudio();
    SDL_UnlockAudio();
    return SDL_PollEvent(&event) != 0;
}

// The room a window has on the first display: its usable part (without
// the panels and docks of the desktop), else the whole desktop.
bool usable_display_size(int* width, int* height)
{
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        *width = usable.w;
        *height = usable.h;
        return true;
    }
    return winsys_get_desktop_size(width, height);
}

// A window asked for larger than the display would open with its edges
// off screen, the title bar out of reach: it is made smaller first.
void fit_window_to_display()
{
    int room_w, room_h;
    if (!usable_display_size(&room_w, &room_h)) return;
    int width, height;
    if (!winsys_fit_size(windowed_width, windowed_height, room_w, room_h, &width, &height)) return;
    print_warning(1, "The window of %dx%d is larger than the display's usable %dx%d; it opens at %dx%d",
                  windowed_width, windowed_height, room_w, room_h, width, height);
    winsys_set_windowed_size(width, height);
}

}  // namespace

bool winsys_fit_size(int width, int height, int room_width, int room_height, int* fitted_width, int* fitted_height)
{
    *fitted_width = width;
    *fitted_height = height;
    if (width <= 0 || height <= 0 || room_width <= 0 || room_height <= 0) return false;
    if (width <= room_width && height <= room_height) return false;
    // The side that overflows most sets the scale; 64-bit products, since a
    // size read from the options file may be anything.
    const auto w = static_cast<long long>(width), h = static_cast<long long>(height);
    if (w * room_height >= h * room_width) {
        *fitted_width = room_width;
        *fitted_height = static_cast<int>(std::max(1LL, h * room_width / w));
    } else {
        *fitted_height = room_height;
        *fitted_width = static_cast<int>(std::max(1LL, w * room_height / h));
    }
    return true;
}

// Escape, 27, comes back as 27. The up arrow has scancode 82, so its index is 82 - 57 = 25, where
// the table holds 273. A keycode of 0, or one outside the table on either side, gives 0, and
// deliver_key then drops the key.
int winsys_translate_key(int sdl_keycode)
{
    if (sdl_keycode >= 1 && sdl_keycode <= 255) return sdl_keycode;
    const int index = sdl_keycode - special_key_first;
    if (index >= 0 && index < special_key_count) return special_key_table[index];
    return 0;
}

void winsys_open_window(int*, char**, const char* title)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) < 0) {
        fatal_error(1, "Couldn't initialize SDL: %s", SDL_GetError());
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    windowed_width = config_get_x_resolution();
    windowed_height = config_get_y_resolution();
    if (!config_get_fullscreen()) fit_window_to_display();
    const Uint32 flags = SDL_WINDOW_OPENGL |
                         (config_get_fullscreen() ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE);
    int width = windowed_width, height = windowed_height;
    // A full-screen window is made at the desktop's size from the start:
    // with no window manager to enlarge it, it would otherwise keep the
    // windowed size while reporting the desktop's, and show only a corner
    // of each frame.
    SDL_DisplayMode desktop;
    if (config_get_fullscreen() && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        width = desktop.w;
        height = desktop.h;
    }
    window = SDL_CreateWindow("Glissora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window == nullptr) fatal_system_error(1, "Couldn't initialize video: %s", SDL_GetError());

    gl_context = SDL_GL_CreateContext(window);
    if (gl_context == nullptr) fatal_system_error(1, "Couldn't create OpenGL context: %s", SDL_GetError());
    SDL_GL_SetSwapInterval(1);

    SDL_GetWindowSize(window, &width, &height);
    config_set_x_resolution(width);
    config_set_y_resolution(height);
    SDL_SetWindowTitle(window, title);
}

bool winsys_open_hidden_window(int width, int height, std::string* error)
{
    const auto try_driver = [&](const char* driver) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("Glissora", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        gl_context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
        if (gl_context != nullptr) return true;
        *error = SDL_GetError();
        if (window != nullptr) SDL_DestroyWindow(window);
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    };
    if (SDL_GL_GetCurrentContext() != nullptr) return true;
    const char* display = std::getenv("DISPLAY");
    const bool opened = try_driver(display != nullptr && display[0] != '\0' ? "" : "offscreen");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
    return opened;
}

// Does nothing while there is no window, and leaves the icon as it is if the surface can't be
// made. SDL_PIXELFORMAT_RGBA32 means the bytes R, G, B, A in memory order on machines of either
// endianness, matching what window_icon_rgba produces.
void winsys_set_icon(int width, int height, const unsigned char* rgba)
{
    if (window == nullptr) return;
    // The surface only borrows the pixels; SDL copies them for the window.
    const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgba), width, height, 32, width * 4,
                                           SDL_PIXELFORMAT_RGBA32),
        SDL_FreeSurface);
    if (surface != nullptr) SDL_SetWindowIcon(window, surface.get());
}

void winsys_get_windowed_size(int* width, int* height)
{
    *width = windowed_width;
    *height = windowed_height;
}

void winsys_set_fullscreen(bool fullscreen)
{
    config_set_fullscreen(fullscreen);
    if (window == nullptr) return;
    // As at the opening: without a window manager to enlarge it, the
    // window would keep its size while reporting the desktop's.
    int width = 0, height = 0;
    if (fullscreen && winsys_get_desktop_size(&width, &height)) {
        SDL_SetWindowSize(window, width, height);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (fullscreen) return;
    // A window opened full screen was made at the desktop's size and not
    // resizable; without a window manager nothing gives it its own size.
    SDL_SetWindowResizable(window, SDL_TRUE);
    if (windowed_width > 0 && windowed_height > 0) {
        SDL_SetWindowSize(window, windowed_width, windowed_height);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
}

void winsys_set_windowed_size(int width, int height)
{
    if (width <= 0 || height <= 0) return;
    windowed_width = width;
    windowed_height = height;
    if (window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
        SDL_SetWindowSize(window, width, height);
    }
}

bool winsys_get_desktop_size(int* width, int* height)
{
    SDL_DisplayMode desktop;
    const int display = window != nullptr ? std::max(0, SDL_GetWindowDisplayIndex(window)) : 0;
    if (SDL_GetDesktopDisplayMode(display, &desktop) != 0) return false;
    *width = desktop.w;
    *height = desktop.h;
    return true;
}

// The context goes before the window it was made for. Both pointers are cleared, so a second call
// skips the deletions.
void winsys_close_window()
{
    if (gl_context != nullptr) {
        SDL_GL_DeleteContext(gl_context);
        gl_context = nullptr;
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_Quit();
}

void winsys_loop_turn()
{
    SDL_Event event;
    while (poll_event(event)) handle_event(event);
    repeat_held_pad_directions();

    if (redisplay_requested && display_handler != nullptr) {
        redisplay_requested = false;
        display_handler();
    } else if (idle_handler != nullptr) {
        idle_handler();
    }
    SDL_Delay(1);
}

void winsys_run_event_loop()
{
    for (;;) winsys_loop_turn();
}

void winsys_request_redisplay() { redisplay_requested = true; }
void winsys_set_display_handler(winsys_display_func func) { display_handler = func; }
void winsys_set_idle_handler(winsys_idle_func func) { idle_handler = func; }
void winsys_set_reshape_handler(winsys_reshape_func func) { reshape_handler = func; }
void winsys_set_key_handler(winsys_key_func func) { key_handler = func; }
void winsys_set_button_handler(winsys_mouse_func func) { button_handler = func; }
void winsys_set_drag_handler(winsys_motion_func func) { drag_handler = func; }
void winsys_set_hover_handler(winsys_motion_func func) { hover_handler = func; }

void winsys_present_frame()
{
    if (overlay != nullptr) overlay();
    SDL_GL_SwapWindow(window);
}

void winsys_set_overlay_handler(winsys_overlay_func func) { overlay = func; }

// Only sets the filter that handle_key_press applies to later events; SDL itself is not told.
void winsys_set_key_repeat(bool repeat)
{
    key_repeat = repeat;
}

void winsys_move_pointer(int x, int y)
{
    SDL_WarpMouseInWindow(window, x, y);
}

void winsys_set_cursor_visible(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}


// This is separate from std::atexit: the handler runs from winsys_quit alone, not when something
// else calls std::exit.
void winsys_atexit(winsys_atexit_func func)
{
    check_assertion(!exit_handler_registered, "winsys_atexit called twice");
    exit_handler = func;
    exit_handler_registered = true;
}

void winsys_quit(int exit_code)
{
    // A fatal error raised by the exit handler itself ends the process
    // without running the handler a second time.
    if (!quitting && exit_handler != nullptr) {
        // Set before the call, so a nested winsys_quit goes straight to std::exit, and its code
        // becomes the exit status.
        quitting = true;
        exit_handler(exit_code);
    }
    std::exit(exit_code);
}

bool winsys_init_display(std::string* reason)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *reason = SDL_GetError();
        return false;
    }
    // SDL falls back on drivers that show nothing when no display can be
    // reached; the game takes them only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool invisible = driver != nullptr && (SDL_strcasecmp(driver, "offscreen") == 0 ||
                                                 SDL_strcasecmp(driver, "dummy") == 0);
    if (!invisible || (asked != nullptr && SDL_strcasecmp(asked, driver) == 0)) return true;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Why each driver that shows a window could not start.
    std::string why;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char* name = SDL_GetVideoDriver(i);
        if (SDL_strcasecmp(name, "offscreen") == 0 || SDL_strcasecmp(name, "dummy") == 0 ||
            SDL_strcasecmp(name, "evdev") == 0)
            continue;
        if (SDL_VideoInit(name) == 0) {
            SDL_VideoQuit();
            continue;
        }
        if (!why.empty()) why += "; ";
        why += SDL_GetError();
    }
    *reason = why.empty() ? std::string("only SDL's ") + driver + " video driver is available" : why;
    return false;
}
