/*
 * Converts saved games between records in memory and their fixed byte layout. decode_save_file
 * checks the signature and then walks the file record by record; decode_record either fills a
 * record or names its fault, which is kept with its offset. append_save_record goes the other way
 * but writes no signature, so the caller puts that in the file first. Both directions share one
 * set of field offsets.
 */
#include "race/save_format.h"

#include <cstring>

namespace {

// Field offsets within a record.
constexpr std::size_t type_at = 0;
constexpr std::size_t event_at = 8;
constexpr std::size_t cup_at = 48;
// The level of a cup completion and the race name of a race result both start at 88, so the type
// has to be known before these bytes mean anything.
constexpr std::size_t completed_level_at = 88;
constexpr std::size_t race_at = 88;
constexpr std::size_t results_level_at = 128;
constexpr std::size_t time_at = 136;
constexpr std::size_t herring_at = 144;
constexpr std::size_t score_at = 148;

std::uint32_t get_u32(const std::uint8_t* p)
{
    // Widening each byte first keeps the shift by 24 out of the sign bit of an int. The bytes 8,
    // 2, 0, 0 give 8 + 2 * 256 = 520 on a machine of either byte order.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::int32_t get_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(get_u32(p)); }

double get_double(const std::uint8_t* p)
{
    const std::uint64_t bits = get_u32(p) | std::uint64_t(get_u32(p + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void put_u32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_double(std::uint8_t* p, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put_u32(p, static_cast<std::uint32_t>(bits));
    put_u32(p + 4, static_cast<std::uint32_t>(bits >> 32));
}

// The name in a field, or false when the field holds no terminator.
bool get_name(const std::uint8_t* field, std::string& out)
{
    // The search stops at the field's 40 bytes, so a missing terminator cannot pull in the next
    // field. A terminator in the first byte gives an empty name.
    const void* end = std::memchr(field, 0, save_name_size);
    if (end == nullptr) return false;
    out.assign(reinterpret_cast<const char*>(field), static_cast<const std::uint8_t*>(end) - field);
    return true;
}

void put_name(std::uint8_t* field, std::string_view name)
{
    // Cutting to 39 bytes leaves at least one zero byte in the field, which get_name needs as the
    // terminator.
    const std::string_view fitted = fit_save_name(name);
    std::memcpy(field, fitted.data(), fitted.size());  // the rest of the field is already zero
}

// One record into `out`, or the fault that makes it unreadable.
bool decode_record(const std::uint8_t* p, save_record& out, save_fault& fault)
{
    out = save_record{};
    out.type = get_i32(p + type_at);
    // A broken name is only noted here and reported after the switch, so a record that also has an
    // unknown type is reported as unknown_type.
    bool names_whole = get_name(p + event_at, out.event) && get_name(p + cup_at, out.cup);
    switch (out.type) {
    case save_cup_completion:
        out.level = get_i32(p + completed_level_at);
        break;
    case save_race_results:
        names_whole = names_whole && get_name(p + race_at, out.race);
        out.level = get_i32(p + results_level_at);
        out.time = get_double(p + time_at);
        out.herring = get_i32(p + herring_at);
        out.score = get_i32(p + score_at);
        break;
    default:
        fault = save_fault::unknown_type;
        return false;
    }
    if (!names_whole) {
        fault = save_fault::unterminated_name;
        return false;
    }
    if (out.level < 0 || out.level >= save_levels) {
        fault = save_fault::bad_level;
        return false;
    }
    // The negated comparison also refuses a time that is not a number.
    const bool sound_result = out.time >= 0 && out.time <= save_max_time && out.herring >= 0 &&
                              out.herring <= save_max_herring && out.score >= 0 && out.score <= save_max_score;
    // A cup completion has no result fields; its time, herring and score are still the defaults.
    if (out.type == save_race_results && !sound_result) {
        fault = save_fault::bad_result;
        return false;
    }
    return true;
}

}  // namespace

decoded_save decode_save_file(std::span<const std::uint8_t> file)
{
    decoded_save result;
    if (file.size() < sizeof save_magic || std::memcmp(file.data(), save_magic, sizeof save_magic) != 0) {
        result.faults.push_back({save_fault::not_a_save_file, 0});
        return result;
    }
    std::size_t at = sizeof save_magic;
    // The position stays at or below the file size, so the unsigned subtraction cannot wrap. A
    // file of 624 bytes gives one record at 4, then stops at 524 with 100 bytes left, which is
    // reported as truncated at 524.
    for (; file.size() - at >= save_record_size; at += save_record_size) {
        save_record record;
        save_fault fault;
        if (decode_record(file.data() + at, record, fault)) result.records.push_back(std::move(record));
        else result.faults.push_back({fault, at});
    }
    if (at != file.size()) result.faults.push_back({save_fault::truncated, at});
    return result;
}

void append_save_record(std::string& out, const save_record& record)
{
    // Starting from zeros supplies both the name terminators and the unused bytes.
    std::uint8_t bytes[save_record_size] = {};
    put_u32(bytes + type_at, static_cast<std::uint32_t>(record.type));
    put_name(bytes + event_at, record.event);
    put_name(bytes + cup_at, record.cup);
    if (record.type == save_race_results) {
        put_name(bytes + race_at, record.race);
        put_u32(bytes + results_level_at, static_cast<std::uint32_t>(record.level));
        put_double(bytes + time_at, record.time);
        put_u32(bytes + herring_at, static_cast<std::uint32_t>(record.herring));
        put_u32(bytes + score_at, static_cast<std::uint32_t>(record.score));
    } else {
        // A type other than race results takes this layout too, with its number written as given;
        // decode_record accepts only 0 and 1.
        put_u32(bytes + completed_level_at, static_cast<std::uint32_t>(record.level));
    }
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string_view fit_save_name(std::string_view name)
{
    // The cut counts bytes, so it can fall inside a multi-byte character. A shorter name comes
    // back whole, and the result still points into the caller's text.
    return name.substr(0, save_name_size - 1);
}

const char* save_fault_text(save_fault fault)
{
    switch (fault) {
    case save_fault::not_a_save_file: return "no \"fish\" signature";
    case save_fault::truncated: return "a record cut short";
    case save_fault::unknown_type: return "a record of unknown data type";
    case save_fault::unterminated_name: return "a name without its terminator";
    case save_fault::bad_level: return "a difficulty level outside 0 to 3";
    case save_fault::bad_result: return "a race result out of range";
    }
    return "an unreadable record";
}
