#pragma once
// Names a parameterised test after its row's `name`, with every character gtest refuses made '_'.
#include <cctype>
#include <string>

namespace vttest {

struct CaseName {
    template <class Info>
    std::string operator()(const Info &info) const
    {
        std::string n = info.param.name;
        for (char &c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    }
};

} // namespace vttest
