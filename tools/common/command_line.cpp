/*
 * Walks argv with one cursor that all the readers share: next() moves it to an argument, value()
 * takes the word after that, and number(), list() and choice() interpret what value() returns.
 * Reading uses the word up, so an option's value is read once, after next() has returned true. A
 * failed check ends the process in tool_usage, so callers need no error path.
 */
#include "command_line.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tools {

void tool_usage::operator()(const std::string& problem) const
{
    if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", tool, problem.c_str());
    std::fputs(text, stderr);
    std::exit(2);
}

bool command_line::next()
{
    if (next_ >= argc_) return false;
    arg_ = argv_[next_++];
    return true;
}

std::string command_line::value()
{
    if (next_ >= argc_) fail(arg_ + " needs a value");
    return argv_[next_++];
}

double command_line::number()
{
    const std::string text = value();
    char* end = nullptr;
    const double n = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "1.5x" leaves `end` on the x and is
    // refused. "inf" and "nan" parse to the end and need the isfinite test; empty text also leaves
    // `end` on the terminator.
    if (text.empty() || *end != '\0' || !std::isfinite(n)) fail(arg_ + " needs a number, not `" + text + "'");
    return n;
}

std::vector<std::string> command_line::list()
{
    std::stringstream words(value());
    // "a,,b" gives three items, the middle one empty; an empty value gives no items.
    std::vector<std::string> items;
    std::string item;
    while (std::getline(words, item, ',')) items.push_back(item);
    return items;
}

int command_line::choice(std::span<const char* const> names, const std::string& problem)
{
    const std::string word = value();
    int k = 0;
    for (const char* name : names) {
        if (word == name) return k;
        ++k;
    }
    fail(problem);
}

}  // namespace tools
