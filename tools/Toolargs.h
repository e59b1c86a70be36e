#pragma once
// Command-line options of the development tools: "--name value" pairs and bare flags. An
// option that wants a value and has none prints the usage and ends the program with code 2.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tools {

class ToolArgs {
public:
    ToolArgs(int argc, char **argv, void (*usage)()) : argc_(argc), argv_(argv), usage_(usage) {}

    // The next option's name; false after the last.
    bool next(std::string &name)
    {
        if (++i_ >= argc_)
            return false;
        name = argv_[i_];
        return true;
    }

    // The value following the current option.
    const char *value()
    {
        if (i_ + 1 >= argc_) {
            usage_();
            std::exit(2);
        }
        return argv_[++i_];
    }

private:
    int argc_;
    char **argv_;
    void (*usage_)();
    int i_ = 0;
};

} // namespace tools
