#include "config/config.h"
#include "config/options_reader.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <strings.h>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include "foundation/diag.h"
#include "foundation/file_read.h"
#include "foundation/file_replace.h"
#include "foundation/player_notice.h"
#include "foundation/script.h"
#include "foundation/version.h"

namespace {

enum param_index {
#define GLISSORA_PARAM_INDEX(name, type, def, comment) PARAM_##name,
    GLISSORA_CONFIG_PARAMS(GLISSORA_PARAM_INDEX)
#undef GLISSORA_PARAM_INDEX
    NUM_PARAMS
};

struct config_param {
    // False means that the cached value is stale or was never read, so the next getter has to
    // fetch it.
    bool loaded = false;
    const char* name = "";
    config_type type = config_type::TEXT;
    // Text parameters use the strings, the others the ints.
    std::string text_value;
    int int_value = 0;
    std::string text_default;
    int int_default = 0;
    const char* comment = "";
};

config_param make_param(const char* name, config_type type, const char* def, const char* comment)
{
    config_param p;
    p.name = name;
    p.type = type;
    p.text_default = def;
    p.comment = comment;
    return p;
}

// Chosen by the type of the default: a number or character lands here, a string in the overload
// above. CHAR, INT and BOOL all keep their default in the int.
config_param make_param(const char* name, config_type type, int def, const char* comment)
{
    config_param p = make_param(name, type, "", comment);
    p.int_default = def;
    return p;
}

config_param params[NUM_PARAMS];

constexpr const char* options_file_name = "options.txt";
constexpr const char* legacy_options_file = "glissora.cfg";

Tcl_Interp* interp()
{
    check_assertion(script_interp() != nullptr, "Tcl interpreter not created");
    return script_interp();
}

const char* read_variable(const config_param& p)
{
    // TCL_GLOBAL_ONLY keeps the look-up at global level even when it runs inside a Tcl procedure
    // that has a local variable of the same name.
    return Tcl_GetVar(interp(), p.name, TCL_GLOBAL_ONLY);
}

bool write_variable(const config_param& p, const std::string& text)
{
    return Tcl_SetVar(interp(), p.name, text.c_str(), TCL_GLOBAL_ONLY) != nullptr;
}

// Converts the script variable of a parameter into its cache, falling back
// to the default for a missing variable or an unconvertible value.
void fetch_param(config_param& p)
{
    const char* text = read_variable(p);
    switch (p.type) {
    case config_type::TEXT:
        p.text_value = text != nullptr ? text : p.text_default;
        break;
    case config_type::CHAR:
        p.int_value = (text != nullptr && text[0] != '\0') ? text[0] : p.int_default;
        break;
    case config_type::INT: {
        int value;
        p.int_value = (text != nullptr && Tcl_GetInt(nullptr, text, &value) == TCL_OK) ? value : p.int_default;
        break;
    }
    case config_type::BOOL: {
        int value;
        if (text == nullptr) {
            p.int_value = p.int_default;
        } else if (strcasecmp(text, "false") == 0) {
            p.int_value = 0;
        } else if (strcasecmp(text, "true") == 0) {
            p.int_value = 1;
        } else if (Tcl_GetInt(nullptr, text, &value) == TCL_OK) {
            // A nonzero integer counts as true, so 5 is cached as 1. A word such as yes is neither
            // true, false nor a number here and yields the default.
            p.int_value = value != 0;
        } else {
            p.int_value = p.int_default;
        }
        break;
    }
    }
    p.loaded = true;
}

config_param& typed_param(int index, config_type type)
{
    config_param& p = params[index];
    check_assertion(p.type == type, "configuration parameter type mismatch");
    return p;
}

// Converts a parameter once and then serves the cache. A script that sets the variable directly is
// therefore not seen by the getters until something fetches again, as kiv_get_param_cb and
// options_text do.
config_param& loaded_param(int index, config_type type)
{
    config_param& p = typed_param(index, type);
    if (!p.loaded) fetch_param(p);
    return p;
}

std::string get_text(int index) { return loaded_param(index, config_type::TEXT).text_value; }
[[maybe_unused]] char get_char(int index) { return static_cast<char>(loaded_param(index, config_type::CHAR).int_value); }
int get_int(int index) { return loaded_param(index, config_type::INT).int_value; }
bool get_bool(int index) { return loaded_param(index, config_type::BOOL).int_value != 0; }

void set_text(int index, const std::string& value)
{
    config_param& p = typed_param(index, config_type::TEXT);
    // If Tcl refuses the write, the cache takes the default instead of the value, and loaded keeps
    // the next getter from reading the variable again.
    p.text_value = write_variable(p, value) ? value : p.text_default;
    p.loaded = true;
}

void set_number(config_param& p, int value, const std::string& text)
{
    p.int_value = write_variable(p, text) ? value : p.int_default;
    p.loaded = true;
}

void set_char(int index, char value)
{
    set_number(typed_param(index, config_type::CHAR), value, std::string(1, value));
}

void set_int(int index, int value)
{
    set_number(typed_param(index, config_type::INT), value, std::to_string(value));
}

void set_bool(int index, bool value)
{
    set_number(typed_param(index, config_type::BOOL), value, value ? "1" : "0");
}

struct obj_releaser {
    void operator()(Tcl_Obj* obj) const { Tcl_DecrRefCount(obj); }
};
using obj_ptr = std::unique_ptr<Tcl_Obj, obj_releaser>;

obj_ptr new_obj(Tcl_Obj* obj)
{
    Tcl_IncrRefCount(obj);
    return obj_ptr(obj);
}

// An open file, closed with its owner.
class file_descriptor {
public:
    explicit file_descriptor(int fd) : fd_(fd) {}
    ~file_descriptor()
    {
        if (fd_ >= 0) close(fd_);
    }
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens a file to read without waiting: a FIFO put in a file's place would
// otherwise hold start-up until something writes to it. -1 sets errno.
int open_without_waiting(const char* path) { return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }

// The text of an open file for the options reader. The options file is
// written as UTF-8 whatever the locale, so it is read as UTF-8 too, never
// through the system encoding: under a Latin-1 locale every non-ASCII
// character of a text value would otherwise come back changed after each
// run. Empty with errno set on a read error.
std::optional<std::string> read_options_bytes(const file_descriptor& file)
{
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(file.get(), buffer, sizeof buffer);
        if (got == 0) return options_text_from_bytes(bytes);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

// Sets a global variable as the options file's `set` would; the
// interpreter's message when it cannot be set (an array, a missing
// namespace).
std::optional<std::string> set_global(const option_setting& setting)
{
    const obj_ptr value = new_obj(Tcl_NewStringObj(setting.value.data(), static_cast<int>(setting.value.size())));
    if (Tcl_SetVar2Ex(interp(), setting.name.c_str(), nullptr, value.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) !=
        nullptr) {
        return std::nullopt;
    }
    std::string message = Tcl_GetStringResult(interp());
    Tcl_ResetResult(interp());
    return message;
}

config_param* find_param(const char* name)
{
    for (config_param& p : params) {
        if (strcmp(p.name, name) == 0) return &p;
    }
    return nullptr;
}

// The words the options file takes for a boolean, whatever their case.
bool boolean_word(const std::string& value, bool* flag)
{
    static const std::pair<const char*, bool> words[] = {
        {"true", true}, {"yes", true}, {"on", true}, {"false", false}, {"no", false}, {"off", false},
    };
    for (const auto& [word, meaning] : words) {
        if (strcasecmp(value.c_str(), word) == 0) {
            *flag = meaning;
            return true;
        }
    }
    return false;
}

bool integer_text(const std::string& value)
{
    int number;
    return value.find('\0') == std::string::npos && Tcl_GetInt(nullptr, value.c_str(), &number) == TCL_OK;
}

// What a parameter's value must be, for a value of the options file its
// type does not take; null for a good value.
const char* value_fault(const config_param& p, const std::string& value)
{
    bool flag;
    switch (p.type) {
    case config_type::TEXT: return nullptr;
    case config_type::CHAR: return value.size() == 1 ? nullptr : "a single character";
    case config_type::INT: return integer_text(value) ? nullptr : "a number";
    case config_type::BOOL: return boolean_word(value, &flag) || integer_text(value) ? nullptr : "true or false";
    }
    return nullptr;
}

// A parameter's default as the options file writes it.
std::string default_text(const config_param& p)
{
    switch (p.type) {
    case config_type::TEXT: return p.text_default;
    case config_type::CHAR: return std::string(1, static_cast<char>(p.int_default));
    case config_type::INT: return std::to_string(p.int_default);
    case config_type::BOOL: return p.int_default ? "true" : "false";
    }
    return {};
}

// The setting as the parameter's getter reads it: a bad value becomes the
// default, with a warning, and a boolean word the getter does not know
// ("yes", "off") the one it does.
option_setting checked_setting(const option_setting& setting, const char* path)
{
    const config_param* p = find_param(setting.name.c_str());
    if (p == nullptr) {
        // Scripts may read it, so it is set; the file loses it when it is
        // next written.
        print_warning(1, "%s:%d: unknown parameter `%s'; it is kept as it is", path, setting.line,
                      command_excerpt(setting.name).c_str());
        return setting;
    }
    option_setting checked = setting;
    if (const char* fault = value_fault(*p, setting.value)) {
        checked.value = default_text(*p);
        print_warning(1, "%s:%d: `%s' is not %s for %s; the default %s is used", path, setting.line,
                      command_excerpt(setting.value).c_str(), fault, p->name, checked.value.c_str());
        return checked;
    }
    bool flag;
    if (p->type == config_type::BOOL && boolean_word(setting.value, &flag)) checked.value = flag ? "true" : "false";
    return checked;
}

// Sets what the reader accepted and warns about the rest, in line order.
void apply_options(const options_reading& reading, const char* path)
{
    std::size_t next_warning = 0;
    auto warn_up_to = [&](int line) {
        for (; next_warning < reading.warnings.size() && reading.warnings[next_warning].line <= line; next_warning++) {
            print_warning(1, "%s", reading.warnings[next_warning].message.c_str());
        }
    };
    for (const option_setting& setting : reading.settings) {
        warn_up_to(setting.line);
        if (const std::optional<std::string> failure = set_global(setting)) {
            print_warning(1, "%s:%d: %s", path, setting.line, failure->c_str());
        } else if (const option_setting checked = checked_setting(setting, path); checked.value != setting.value) {
            set_global(checked);
        }
    }
    warn_up_to(INT_MAX);
}

// Set while the options file holds an error and no copy of it could be
// made: it is then never replaced, so the player's own text is not lost.
bool options_file_held = false;

// A file the reader cannot make sense of holds none of the settings for
// sure: nothing of it is taken, a copy is kept aside, and the file is
// written anew with the defaults the game starts with, so that the next
// start is a clean one.
void start_with_defaults(const std::string& path, const options_reading& reading)
{
    const int line = reading.syntax_error_line;
    const char* error = reading.syntax_error->c_str();
    const std::string on_line = "Your options file had an error on line " + std::to_string(line);
    const file_aside aside = keep_file_aside(path);
    if (!aside.safe) {
        const std::string reason = aside.not_regular ? "not a regular file" : strerror(aside.error);
        print_warning(1, "%s:%d: %s; the file couldn't be kept aside (%s), so it is left as it is and the game "
                      "starts with the default settings", path.c_str(), line, error, reason.c_str());
        tell_player(on_line + " and couldn't be put aside (" + reason + "); the game starts with the default "
                    "settings and does not keep them in " + path + ".");
        options_file_held = true;
        return;
    }
    if (aside.copy.empty()) {
        print_warning(1, "%s:%d: %s; the game starts with the default settings", path.c_str(), line, error);
    } else {
        print_warning(1, "%s:%d: %s; the file is kept as %s and the game starts with the default settings",
                      path.c_str(), line, error, aside.copy.c_str());
        tell_player(on_line + " and was put aside as " + aside.copy + "; the game starts with the default settings.");
    }
    config_write_options();
}

// The options file; a file that cannot be read is fatal, one that cannot
// be understood is put aside.
void read_options_file(const std::string& path)
{
    const file_descriptor file(open_without_waiting(path.c_str()));
    std::optional<std::string> text;
    if (file.get() >= 0) text = read_options_bytes(file);
    if (!text) fatal_error(1, "error evalating %s: couldn't read file \"%s\": %s", path.c_str(), path.c_str(),
                           Tcl_ErrnoMsg(errno));
    const options_reading reading = read_options_text(*text, path);
    if (reading.syntax_error) {
        start_with_defaults(path, reading);
        return;
    }
    apply_options(reading, path.c_str());
}

bool owned_regular_file(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_uid == getuid(); }

// The working directory may be anyone's (a shared folder, an unpacked
// archive), so only the player's own regular file is taken for theirs.
// Empty, with a warning when there is a file that is not read.
std::optional<std::string> read_legacy_options()
{
    struct stat info;
    if (stat(legacy_options_file, &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            print_warning(1, "not reading %s: %s", legacy_options_file, strerror(errno));
        }
        return std::nullopt;
    }
    if (!owned_regular_file(info)) {
        print_warning(1, "not reading %s: it is not a regular file owned by you", legacy_options_file);
        return std::nullopt;
    }
    const file_descriptor file(open_without_waiting(legacy_options_file));
    struct stat opened;
    if (file.get() < 0 || fstat(file.get(), &opened) != 0) {
        print_warning(1, "not reading %s: %s", legacy_options_file, strerror(errno));
        return std::nullopt;
    }
    // Replaced between the look and the opening: judge what was opened.
    if (!owned_regular_file(opened) || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
        print_warning(1, "not reading %s: it is not a regular file owned by you", legacy_options_file);
        return std::nullopt;
    }
    std::optional<std::string> text = read_options_bytes(file);
    if (!text) print_warning(1, "not reading %s: %s", legacy_options_file, strerror(errno));
    return text;
}

// Where the data was looked for when none of the places had it; empty
// while the data directory was found.
std::string data_dir_search;

// The folder holding the executable, with its trailing separator (SDL reads
// it from /proc/self/exe); empty when SDL cannot tell.
std::string executable_dir()
{
    char* base = SDL_GetBasePath();
    if (base == nullptr) return {};
    std::string dir = base;
    SDL_free(base);
    return dir;
}

// The executable's own data folder, as a build tree or an unpacked game
// keeps it.
std::string executable_data_dir()
{
    const std::string exe_dir = executable_dir();
    return exe_dir.empty() ? std::string() : exe_dir + "data";
}

// Whether a folder holds the game's data: its start-up script is there.
bool holds_game_data(const std::string& dir)
{
    return !dir.empty() && path_is_file(dir + "/glissora_init.tcl");
}

std::string default_data_dir()
{
    const std::string exe_data = executable_data_dir();
    if (holds_game_data(exe_data)) return exe_data;
    const std::string installed = installed_data_dir(executable_dir());
    if (holds_game_data(installed)) return installed;
    return "data";
}

std::string options_text()
{
    std::string text = "# Glissora " GLISSORA_VERSION " configuration file\n#\n";
    for (config_param& p : params) {
        fetch_param(p);
        text += "\n# ";
        text += p.name;
        text += "\n#\n";
        text += p.comment;
        text += "\n#\n";
        text += "set ";
        text += p.name;
        text += ' ';
        switch (p.type) {
        case config_type::TEXT: text += quote_option_value(p.text_value); break;
        case config_type::CHAR: text += static_cast<char>(p.int_value); break;
        case config_type::INT: text += std::to_string(p.int_value); break;
        case config_type::BOOL: text += p.int_value ? "true" : "false"; break;
        }
        text += '\n';
    }
    return text;
}

// Writes the options whole or not at all; a warning says why not.
bool replace_file(const std::string& path, const std::string& text)
{
    const std::optional<replace_failure> failure = replace_file_contents(path, text);
    if (!failure) return true;
    if (failure->stage == replace_stage::open) {
        print_warning(1, "couldn't open %s for writing: %s", path.c_str(), strerror(failure->error));
    } else {
        print_warning(1, "couldn't write %s: %s", path.c_str(), strerror(failure->error));
    }
    tell_player("Your settings are not being kept: couldn't write " + path + " (" + strerror(failure->error) + ").");
    return false;
}

int kiv_get_param_cb(ClientData, Tcl_Interp* ip, int argc, const char* argv[])
{
    if (argc != 2) return script_usage_error(ip, argv[0], " <parameter name>");

    config_param* p = find_param(argv[1]);
    if (p == nullptr) {
        Tcl_AppendResult(ip, argv[0], ": invalid parameter `", argv[1], "'", (char*)nullptr);
        return TCL_ERROR;
    }
    // Fetched on each call, so the script gets the variable's present value, and the getters see
    // it from then on as well.
    fetch_param(*p);
    switch (p->type) {
    case config_type::TEXT:
        Tcl_SetObjResult(ip, Tcl_NewStringObj(p->text_value.c_str(), -1));
        break;
    case config_type::CHAR: {
        const char c = static_cast<char>(p->int_value);
        Tcl_SetObjResult(ip, Tcl_NewStringObj(&c, 1));
        break;
    }
    case config_type::INT:
    case config_type::BOOL:
        Tcl_SetObjResult(ip, Tcl_NewIntObj(p->int_value));
        break;
    }
    return TCL_OK;
}

int value_error(Tcl_Interp* ip, const char* command, const char* name, const char* what)
{
    Tcl_AppendResult(ip, "\n", command, ": value for `", name, "' must be ", what, (char*)nullptr);
    return TCL_ERROR;
}

int kiv_set_param_cb(ClientData, Tcl_Interp* ip, int argc, const char* argv[])
{
    if (argc != 3) return script_usage_error(ip, argv[0], " <parameter name> <value>");

    config_param* p = find_param(argv[1]);
    if (p == nullptr) {
        Tcl_AppendResult(ip, argv[0], ": invalid parameter `", argv[1], "'", (char*)nullptr);
        return TCL_ERROR;
    }
    const int index = static_cast<int>(p - params);
    const char* value = argv[2];
    switch (p->type) {
    case config_type::TEXT:
        set_text(index, value);
        break;
    case config_type::CHAR:
        // strlen counts bytes, so a non-ASCII character, which takes two or more bytes in UTF-8,
        // is refused too.
        if (strlen(value) > 1) return value_error(ip, argv[0], p->name, "a single character");
        set_char(index, value[0]);
        break;
    case config_type::INT: {
        int number;
        if (Tcl_GetInt(ip, value, &number) != TCL_OK) return value_error(ip, argv[0], p->name, "an integer");
        set_int(index, number);
        break;
    }
    case config_type::BOOL: {
        int flag;
        // Accepts what Tcl calls a boolean, such as yes or off. set_bool then stores 1 or 0, which
        // fetch_param can read back.
        if (Tcl_GetBoolean(ip, value, &flag) != TCL_OK) return value_error(ip, argv[0], p->name, "a boolean");
        set_bool(index, flag != 0);
        break;
    }
    }
    return TCL_OK;
}

}  // namespace

// Pastes the type onto get_value_ and set_value_, which the defines below map to the typed
// helpers. The TEXT parameter data_dir thus gets config_get_data_dir, which calls
// get_text(PARAM_data_dir), and config_set_data_dir, which calls set_text.
#define GLISSORA_DEFINE_ACCESSORS(name, type, def, comment)                                        \
    GLISSORA_CONFIG_TYPE_##type config_get_##name() { return get_value_##type(PARAM_##name); }      \
    void config_set_##name(const GLISSORA_CONFIG_TYPE_##type& value) { set_value_##type(PARAM_##name, value); }
#define get_value_TEXT get_text
#define get_value_CHAR get_char
#define get_value_INT get_int
#define get_value_BOOL get_bool
#define set_value_TEXT set_text
#define set_value_CHAR set_char
#define set_value_INT set_int
#define set_value_BOOL set_bool
GLISSORA_CONFIG_PARAMS(GLISSORA_DEFINE_ACCESSORS)
#undef GLISSORA_DEFINE_ACCESSORS

void config_init_defaults()
{
// The name is turned into a string here and so doubles as the Tcl variable name. Each entry is
// replaced whole, which also empties its cache. The default of data_dir is overwritten afterwards,
// as it depends on where the program runs.
#define GLISSORA_INIT_PARAM(name, type, def, comment) \
    params[PARAM_##name] = make_param(#name, config_type::type, def, comment);
    GLISSORA_CONFIG_PARAMS(GLISSORA_INIT_PARAM)
#undef GLISSORA_INIT_PARAM
    params[PARAM_data_dir].text_default = default_data_dir();
    set_warning_level_source(config_get_warning_level);
}

bool get_user_dir(std::string& dir)
{
    // The string belongs to SDL, so it is copied and freed. Trailing separators are cut because
    // callers add their own. The length test lets a directory of 499 characters pass and refuses
    // one of 500.
    char* pref = SDL_GetPrefPath("", "Glissora");
    if (pref == nullptr) return false;
    dir = pref;
    SDL_free(pref);
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    return !dir.empty() && dir.size() + 13 <= 512;
}

bool get_options_path(std::string& path)
{
    std::string dir;
    // On failure path is left as the caller set it, and missing_data_dir_message relies on that.
    if (!get_user_dir(dir)) return false;
    path = dir + "/" + options_file_name;
    return true;
}

void config_read_options()
{
    for (config_param& p : params) p.loaded = false;
    options_file_held = false;

    std::string path;
    if (!get_options_path(path)) return;

    if (path_is_not_regular(path)) {
        // Not a first run: the legacy file stays unread.
        warn_not_regular_file(path);
    } else if (path_is_file(path)) {
        read_options_file(path);
    } else if (const std::optional<std::string> legacy = read_legacy_options()) {
        // The per-user directory is created as soon as it is asked for, so
        // a missing options file is what marks a first run here.
        // A broken legacy file stays fatal: nothing has been written yet, so
        // the player can mend it where it is.
        const options_reading reading = read_options_text(*legacy, legacy_options_file);
        apply_options(reading, legacy_options_file);
        if (reading.syntax_error) {
            fatal_error(1, "error evalating deprecated %s: %s", legacy_options_file, reading.syntax_error->c_str());
        }
        unlink(legacy_options_file);
        config_write_options();
    }
}

void config_resolve_data_dir()
{
    config_param& p = params[PARAM_data_dir];
    if (p.text_default.empty()) p.text_default = default_data_dir();
    data_dir_search.clear();

    const std::string exe_dir = executable_dir();
    const std::string exe_data = executable_data_dir();
    const std::string installed = installed_data_dir(exe_dir);
    const std::string configured = config_get_data_dir();
    // The game's own data wins over whatever an older options file names:
    // beside the executable (a build tree, an unpacked game), then where
    // it is installed, then the options file's folder if the data is there.
    std::string found;
    for (const std::string& dir : {exe_data, installed, configured}) {
        if (holds_game_data(dir)) {
            found = dir;
            break;
        }
    }
    if (!found.empty()) {
        if (!configured.empty() && configured != found && !holds_game_data(configured)) {
            print_warning(1, "data_dir %s of the options file holds no game data (no glissora_init.tcl); using %s",
                          configured.c_str(), found.c_str());
        }
        config_set_data_dir(found);
        return;
    }
    // None holds the data: an existing folder of the options file is still
    // tried, so that the error names what is missing in it.
    if (path_is_dir(configured)) return;
    config_set_data_dir(p.text_default);
    if (p.text_default == "data" && !path_is_dir("data")) {
        // Each place once, with every reason it was looked at.
        std::vector<std::pair<std::string, std::string>> places;
        const auto same_place = [](const std::string& a, const std::string& b) {
            const auto normal = [](const std::string& dir) {
                std::filesystem::path path = std::filesystem::path(dir).lexically_normal();
                if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();   // "data/"
                return path;
            };
            return normal(a) == normal(b);
        };
        const auto add = [&](const std::string& dir, const std::string& why) {
            if (dir.empty()) return;
            for (auto& place : places) {
                if (same_place(place.first, dir)) {
                    place.second += "; " + why;
                    return;
                }
            }
            places.emplace_back(dir, why);
        };
        if (!exe_dir.empty()) {
            add(exe_data, "beside the game");
            add(installed, "where the game is installed");
        }
        add(configured, "data_dir of the options file");
        add("data", "in the working directory");
        data_dir_search = "The data was looked for in:\n";
        for (const auto& [dir, why] : places) data_dir_search += "  " + dir + " (" + why + ")\n";
    }
}

// Replaces the last folder with share/glissora, so /usr/bin/ gives /usr/share/glissora. A bare
// name such as bin has no parent and / is its own parent, so both give an empty string.
std::string installed_data_dir(const std::string& exe_dir)
{
    std::filesystem::path dir(exe_dir);
    if (!dir.has_filename()) dir = dir.parent_path();   // "/usr/bin/" names the folder /usr/bin
    if (!dir.has_parent_path() || dir.parent_path() == dir) return {};
    return (dir.parent_path() / "share" / "glissora").string();
}

std::string missing_data_dir_message(const std::string& data_dir)
{
    std::string options = "the options file";
    get_options_path(options);
    return "Can't find the glissora data directory.  Please check the\n"
           "value of `data_dir' in " + options + " and set it to the location where you\n"
           "installed the game's data: the glissora package brings it with the game.\n\n" + data_dir_search + "Couldn't chdir to " + data_dir;
}

void config_write_options()
{
    std::string dir;
    std::string path;
    if (!get_user_dir(dir) || !get_options_path(path)) return;
    if (options_file_held) return;   // said when it was read
    if (!path_is_dir(dir) && mkdir(dir.c_str(), 0775) != 0) {
        const std::string reason = strerror(errno);
        print_warning(1, "couldn't make %s: %s", dir.c_str(), reason.c_str());
        tell_player("Your settings are not being kept: couldn't make " + dir + " (" + reason + ").");
        return;
    }
    // Whatever stands there instead of the options file is the player's.
    if (path_is_not_regular(path)) {
        print_warning(1, "couldn't write %s: not a regular file", path.c_str());
        return;
    }
    replace_file(path, options_text());
}

void register_config_commands(Tcl_Interp* ip)
{
    register_script_command(ip, "kiv_get_param", kiv_get_param_cb);
    register_script_command(ip, "kiv_set_param", kiv_set_param_cb);
}
