// Any bytes given to the options reader yield settings and warnings in line
// order, each warning naming the file and a line of it; and any text value
// the writer quotes reads back exactly.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <tcl.h>

#include "config/options_reader.h"

namespace {

void check_reading(const std::string& text)
{
    const options_reading reading = read_options_text(text, "f");
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    int last = 1;
    for (const option_setting& s : reading.settings) {
        if (s.line < last || s.line > lines) std::abort();
        last = s.line;
    }
    last = 1;
    for (const option_warning& w : reading.warnings) {
        if (w.line < last || w.line > lines) std::abort();
        last = w.line;
        if (w.message.rfind("f:" + std::to_string(w.line) + ": ignoring `", 0) != 0) std::abort();
        for (char c : w.message) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
    }
    if (reading.syntax_error && reading.syntax_error->empty()) std::abort();
}

// The input as a value of data_dir in a file laid out as the writer lays
// it out, read as the game reads the file.
void check_round_trip(const std::string& value)
{
    const std::string file = "# Glissora configuration file\n#\n\n# data_dir\n#\nset data_dir " +
                             quote_option_value(value) + "\n\n# fov\n#\nset fov 60\n";
    const options_reading reading = read_options_text(options_text_from_bytes(file), "f");
    if (reading.syntax_error || !reading.warnings.empty() || reading.settings.size() != 2) std::abort();
    if (reading.settings[0].name != "data_dir" || reading.settings[0].value != value) std::abort();
    if (reading.settings[1].name != "fov" || reading.settings[1].value != "60") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    Tcl_FindExecutable((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = options_text_from_bytes({reinterpret_cast<const char*>(data), size});
    if (options_text_from_bytes(text) != text) std::abort();
    check_reading(text);
    check_round_trip(text);
    return 0;
}
