// Job input files as texts in memory.
#pragma once

#include "ZQUtils/utils/files.hpp"
#include "tests/support/captured_output.hpp"

#include <zqmin/records/molecule.hpp>
#include <zqmin/zqmin.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace zq::test {

// The text goes into an unnamed temporary file and the position is set back to the start, so a
// reader begins at the first byte. The returned File owns the stream; in streamOf(text).get() it
// lives until the call it is an argument of has ended.
inline File streamOf(const std::string& text)
{
    File file(std::tmpfile());
    file.write(text);
    std::rewind(file.get());
    return file;
}

/// What loadFFfromFile makes of a text.
struct Loaded {
    explicit Loaded(const std::string& text, const char* keywords = "PRINTLEV=0", int appendKeywords = 0)
    {
        // The loader fills title and status through the pointers while its output is captured, so
        // a failed load still leaves a record of why.
        output = outputOf(
            [&] { m.reset(loadFFfromFile(streamOf(text).get(), keywords, title, appendKeywords, &status)); });
    }

    // A failed load throws with the captured output as its message, so a test ends there instead
    // of following a null pointer.
    MmMolecule* operator->() const { return m ? m.get() : throw std::runtime_error("not loaded: " + output); }
    MmMolecule& operator*() const { return *operator->(); }

    std::unique_ptr<MmMolecule, void (*)(MmMolecule*)> m{nullptr, freeMmMolecule};
    int status = -1;
    char title[80] = "";
    std::string output;
};

inline std::string written(const MmMolecule& m, const char* keywordLine = nullptr,
                           const int* keepMap = nullptr)
{
    const File file(std::tmpfile());
    mmWriteFile(file.get(), &m, m.title.c_str(), keywordLine, keepMap, nullptr, 1);
    // After the writing, the position is the length of the text, which sizes the buffer; the read
    // count then trims it.
    std::string text(std::ftell(file.get()), '\0');
    std::rewind(file.get());
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    return text;
}

inline const std::string ethanolAtoms = R"(6   0.000  0.000  0.000
6   1.515  0.000  0.000
8   1.989  1.339  0.000
1  -0.365 -1.030  0.000
1  -0.365  0.515  0.892
1  -0.365  0.515 -0.892
1   1.880 -0.515  0.892
1   1.880 -0.515 -0.892
1   2.960  1.297  0.000
ENDCART
)";

inline const std::string ethanolBonds =
    "BONDS\n1 2 1\n2 3 1\n1 4 1\n1 5 1\n1 6 1\n2 7 1\n2 8 1\n3 9 1\nENDBONDS\n";

inline std::string ethanolFile(const std::string& keywords, const std::string& sections = "")
{
    return keywords + "\nethanol\n0 1\n" + ethanolAtoms + ethanolBonds + sections;
}

} // namespace zq::test
