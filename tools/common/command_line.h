// The tools' command lines: `--name value` options read one at a time.
// Every problem goes to the tool's usage, which prints "<tool>: <problem>",
// then the usage text, and exits with 2.
//
//   tools::command_line args(argc, argv, usage);
//   while (args.next()) {
//       if (args.is("--data")) o.data_dir = args.value();
//       else if (args.is("--dt")) o.dt = args.number();
//       else args.unknown();
//   }
#pragma once

#include <span>
#include <string>
#include <vector>

namespace tools {

struct tool_usage {
    const char* tool;   // the program's name, which starts each problem
    const char* text;   // the usage text, printed after any problem

    // Prints the problem (none when empty) and the text; exits with 2.
    [[noreturn]] void operator()(const std::string& problem) const;
};

class command_line {
public:
    command_line(int argc, char** argv, const tool_usage& usage) : argc_(argc), argv_(argv), usage_(usage) {}

    // Steps to the next argument; false after the last.
    bool next();
    const std::string& arg() const { return arg_; }
    bool is(const char* name) const { return arg_ == name; }

    // The word after the argument: "<arg> needs a value" when there is none.
    std::string value();
    // The value as a finite number: "<arg> needs a number, not `<value>'".
    double number();
    // The value split at commas, as getline splits it (a trailing comma
    // adds nothing).
    std::vector<std::string> list();
    // The position of the value among `names`, or the usage with `problem`.
    int choice(std::span<const char* const> names, const std::string& problem);

    [[noreturn]] void fail(const std::string& problem) const { usage_(problem); }
    // "unknown argument <arg>".
    [[noreturn]] void unknown() const { fail("unknown argument " + arg_); }

private:
    int argc_;
    char** argv_;
    const tool_usage& usage_;
    int next_ = 1;
    std::string arg_;
};

}  // namespace tools
