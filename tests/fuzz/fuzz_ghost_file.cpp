// Any bytes given to the ghost decoder yield either a run that writes back
// as exactly those bytes, or a fault found within them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "race/ghost_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const decoded_ghost decoded = decode_ghost_file({data, size});
    if (!decoded.run) {
        if (decoded.offset > size) std::abort();
        return 0;
    }
    const ghost_run& run = *decoded.run;
    if (run.course.empty() || run.course.size() > max_ghost_course_name || run.conditions < 0 ||
        run.conditions > 2 || run.frames.empty() || run.frames.size() > max_ghost_frames) {
        std::abort();
    }
    const std::string written = encode_ghost_file(run);
    if (written.size() != size || std::memcmp(written.data(), data, size) != 0) std::abort();
    return 0;
}
