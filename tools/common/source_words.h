// The tools' hand-written sources (course recipes, the events source) share
// one line format: one entry per line, words separated by blanks, `#`
// starts a comment, a text with blanks written in double quotes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tools {

// The words of one line, quotes taken off. Throws std::runtime_error
// "<where>: unterminated quoted text".
std::vector<std::string> split_words(const std::string& line, const std::string& where);

// Calls `entry` for every line of `text` that holds a word, with its words,
// where it is ("<origin>:<line>", for messages) and its line number.
using source_entry = std::function<void(const std::vector<std::string>& words, const std::string& where, int line)>;
void for_each_entry(const std::string& text, const std::string& origin, const source_entry& entry);

}  // namespace tools
