// The saved-game file: the four bytes "fish", then records of 520 bytes one
// after the other, with no count. All integers are 32-bit little-endian,
// the time an IEEE double in little-endian order, names NUL-terminated in
// fields of 40 bytes; every byte no field covers is zero.
//
//   cup completion (type 0): 0 type, 8 event, 48 cup, 88 level
//   race results   (type 1): 0 type, 8 event, 48 cup, 88 race, 128 level,
//                            136 time, 144 herring, 148 score
//
// Files are untrusted: the decoder keeps every record it can read and
// lists what it could not, so the caller can keep the file aside.
//
// save_format.cpp depends on nothing but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t save_record_size = 520;
constexpr std::size_t save_name_size = 40;  // a name holds at most 39 bytes
constexpr int save_levels = 4;              // difficulty levels 0 to 3
constexpr char save_magic[4] = {'f', 'i', 's', 'h'};

enum save_record_type { save_cup_completion = 0, save_race_results = 1 };

struct save_record {
    int type = save_cup_completion;
    std::string event;
    std::string cup;   // the last completed cup, or the cup of the race
    std::string race;  // race results only
    int level = 0;
    double time = 0;   // race results only, seconds
    int herring = 0;
    int score = 0;
};

enum class save_fault {
    not_a_save_file,    // shorter than the signature, or another signature
    truncated,          // a last record shorter than 520 bytes
    unknown_type,       // a record of a data type other than 0 or 1
    unterminated_name,  // a name field without a NUL in its 40 bytes
    bad_level,          // a difficulty level outside 0 to 3
    bad_result,         // a time, herring count or score no race can give
};

// What a race's stored result can be: a time of 0 to a day, 0 to 100000
// herring, a score of 0 to 10^8 (the score formula gives a few hundred
// thousand at the most). Anything else is a damaged record, which would
// show as nonsense or block every later best score.
constexpr double save_max_time = 24 * 60 * 60;
constexpr int save_max_herring = 100000;
constexpr int save_max_score = 100000000;

struct save_fault_at {
    save_fault fault;
    std::size_t offset;  // of the record, or of the file for the signature
};

struct decoded_save {
    std::vector<save_record> records;   // every readable record, in file order
    std::vector<save_fault_at> faults;  // in file order; empty for a whole file
};

// Decodes a whole file held in memory. A bad signature yields no records;
// a faulty record is skipped and reading goes on; a short tail ends it.
decoded_save decode_save_file(std::span<const std::uint8_t> file);

// Appends the record's 520 bytes. Names are cut to fit (fit_save_name); a
// level outside 0 to 3 is the caller's fault and is written as given.
void append_save_record(std::string& out, const save_record& record);

// The name as a record stores it: its first 39 bytes.
std::string_view fit_save_name(std::string_view name);

// A few words on a fault for a warning, e.g. "a name without its terminator".
const char* save_fault_text(save_fault fault);
