/*
 * Splits text into lines and lines into words, passing each line that has words to a callback.
 * for_each_entry builds the "origin:line" text that split_words puts in front of its error, so a
 * bad quote is reported with its place and ends the whole walk.
 */
#include "source_words.h"

#include <sstream>
#include <stdexcept>

namespace tools {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::vector<std::string> split_words(const std::string& line, const std::string& where)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (is_blank(c)) {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // There are no escapes: the next quote closes the text, and blanks or `#` before it
            // are kept. A pair of quotes with nothing between gives an empty word, which still
            // counts as a word.
            const std::size_t end = line.find('"', i + 1);
            if (end == std::string::npos) throw std::runtime_error(where + ": unterminated quoted text");
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            // A quote inside a bare word is an ordinary character, so ab"c d" gives the words ab"c
            // and d". A `#` does end the word: a#b gives a alone.
            std::size_t end = i;
            while (end < line.size() && !is_blank(line[end]) && line[end] != '#') ++end;
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

void for_each_entry(const std::string& text, const std::string& origin, const source_entry& entry)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before the line is split, so blank and comment lines keep the numbers in step
        // with the source.
        ++number;
        const std::string where = origin + ":" + std::to_string(number);
        const std::vector<std::string> words = split_words(line, where);
        if (!words.empty()) entry(words, where, number);
    }
}

}  // namespace tools
