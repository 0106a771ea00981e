// A fresh record after one keyword text, with the parser's answer and what it printed.
#pragma once

#include "mechanics3/keywords/keyword_parser.hpp"
#include "tests/support/captured_output.hpp"

#include <string>
#include <string_view>

namespace zq::test {

struct Parsed : MmMolecule {
    explicit Parsed(std::string_view text) { read(text); }

    int read(std::string_view text)
    {
        output = outputOf([&] { status = code(parseKeywords(*this, text, cycles)); });
        return status;
    }

    int status = 0, cycles = 0;
    std::string output;
};

} // namespace zq::test
