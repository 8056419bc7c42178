// Any bytes given to the saved-game decoder yield only records it could
// write back, every record or fault accounted for, and the records read
// back the same once written.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "race/save_format.h"

namespace {

bool storable(const std::string& name) { return name.size() < save_name_size && name.find('\0') == std::string::npos; }

bool same(const save_record& a, const save_record& b)
{
    // Bitwise for the time, so that a NaN read back counts as the same.
    return a.type == b.type && a.event == b.event && a.cup == b.cup && a.race == b.race && a.level == b.level &&
           std::memcmp(&a.time, &b.time, sizeof a.time) == 0 && a.herring == b.herring && a.score == b.score;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const decoded_save decoded = decode_save_file({data, size});

    const bool signed_file = size >= sizeof save_magic && std::memcmp(data, save_magic, sizeof save_magic) == 0;
    const std::size_t slots = signed_file ? (size - sizeof save_magic + save_record_size - 1) / save_record_size : 1;
    if (decoded.records.size() + decoded.faults.size() != slots) std::abort();

    std::string written(save_magic, sizeof save_magic);
    for (const save_record& r : decoded.records) {
        const bool valid = (r.type == save_cup_completion || r.type == save_race_results) && r.level >= 0 &&
                           r.level < save_levels && storable(r.event) && storable(r.cup) && storable(r.race);
        if (!valid) std::abort();
        append_save_record(written, r);
    }

    const decoded_save again =
        decode_save_file({reinterpret_cast<const std::uint8_t*>(written.data()), written.size()});
    if (!again.faults.empty() || again.records.size() != decoded.records.size()) std::abort();
    for (std::size_t i = 0; i < again.records.size(); i++) {
        if (!same(again.records[i], decoded.records[i])) std::abort();
    }
    return 0;
}
