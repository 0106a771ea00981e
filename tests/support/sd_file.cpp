/*
 * Reads SD files record by record into molecules, formal charges and named text fields. A record
 * is consumed strictly in order from one stream: header, counts, atoms, bonds, then properties and
 * data items up to the "$$$$" line. The number() and integers() accessors parse a field's text
 * when asked.
 */
#include "tests/support/sd_file.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace zq::test {
namespace {

std::string nextLine(std::istream& in)
{
    std::string line;
    if (!std::getline(in, line))
        throw std::runtime_error("an SD record is cut short");
    // Files with Windows line ends would otherwise never match "$$$$" or show an empty line.
    if (line.ends_with('\r'))
        line.pop_back();
    return line;
}

// Reads the first value and ignores what follows it; blank text throws.
template <class Value>
Value parse(const std::string& text)
{
    std::istringstream in(text);
    Value value;
    if (!(in >> value))
        throw std::runtime_error("unreadable field '" + text + "' in an SD record");
    return value;
}

std::vector<int> parseIntegers(const std::string& text)
{
    std::istringstream in(text);
    return {std::istream_iterator<int>(in), {}};
}

/// Counts and atom numbers stand in columns of three, with nothing between them.
int column(const std::string& line, int index)
{
    // In "100101" index 0 gives 100 and index 1 gives 101, which splitting at spaces would read as
    // one number.
    return parse<int>(line.substr(3 * index, 3));
}

TestMolecule readStructure(std::istream& in)
{
    TestMolecule molecule{nextLine(in)};
    nextLine(in);
    nextLine(in);
    const std::string counts = nextLine(in);
    for (int left = column(counts, 0); left > 0; --left) {
        const std::string line = nextLine(in);
        const auto coordinate = [&](int axis) { return parse<double>(line.substr(10 * axis, 10)); };
        molecule.addAtom(atomicNumberOf(parse<std::string>(line.substr(31, 3))),
                         {coordinate(0), coordinate(1), coordinate(2)});
    }
    for (int left = column(counts, 1); left > 0; --left) {
        const std::string line = nextLine(in);
        const int order = column(line, 2);
        // The file numbers atoms from 1, the molecule from 0. Aromatic bonds are 4 in the file and
        // 5 here.
        molecule.bonds.push_back({column(line, 0) - 1, column(line, 1) - 1, order == 4 ? 5 : order});
    }
    return molecule;
}

SdRecord readRecord(std::istream& in)
{
    SdRecord record{readStructure(in)};
    record.formalCharges.resize(record.molecule.xyz.size());
    for (std::string line = nextLine(in); line != "$$$$"; line = nextLine(in)) {
        if (line.starts_with("M  CHG")) {
            const std::vector<int> numbers = parseIntegers(line.substr(6));
            // The first number is the count of pairs, so pairs start at 1: "2 1 -1 4 1" sets atom
            // 1 to -1 and atom 4 to +1. Atoms not named stay at 0.
            for (std::size_t i = 1; i + 1 < numbers.size(); i += 2)
                record.formalCharges.at(numbers[i] - 1) = numbers[i + 1];
        } else if (line.starts_with('>')) {
            const auto start = line.find('<') + 1;
            std::string& value = record.fields[line.substr(start, line.find('>', start) - start)];
            // A value runs to the next empty line; its lines are joined by line breaks.
            while (!(line = nextLine(in)).empty())
                value += value.empty() ? line : '\n' + line;
        }
    }
    return record;
}

} // namespace

double SdRecord::number(const std::string& field) const
{
    return parse<double>(fields.at(field));
}

std::vector<int> SdRecord::integers(const std::string& field) const
{
    return parseIntegers(fields.at(field));
}

std::vector<SdRecord> readSdFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<SdRecord> records;
    while (in.peek() != std::ifstream::traits_type::eof())
        records.push_back(readRecord(in));
    return records;
}

std::vector<SdRecord> validationSuite(std::string_view fileName)
{
    // A variable that is set but empty counts as unset.
    const char* folder = std::getenv("ZQ_VALIDATION_DIR");
    if (!folder || !*folder)
        return {};
    return readSdFile(std::string(folder) + '/' + std::string(fileName));
}

} // namespace zq::test
