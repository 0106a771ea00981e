/*
 * Turns the lines of the parameter file into lookup tables, section by section. One cursor runs
 * through the lines: a section is found by its heading, then read row by row until its end word.
 * The stretch and van der Waals sections must be read before the bends, because the search goes on
 * from where the last one stopped. The first missing section or malformed row prints a message and
 * ends the reading with no tables.
 */
#include "mechanics3/forcefield/sybyl/parameters.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/sectioned_file.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace zq::sybyl {
namespace {

// Stretch rows give the length before the force constant, while bend rows give the constant before
// the angle.
bool takeParams(std::string_view line, StretchParams& params)
{
    return scanFields(line, params.r0, params.k) == 2;
}

bool takeParams(std::string_view line, BendParams& params)
{
    return scanFields(line, params.k, params.theta0) == 2;
}

bool takeParams(std::string_view line, double& k)
{
    return takeField(line, k);
}

bool takeParams(std::string_view line, TorsionParams& params)
{
    return scanFields(line, params.barrier, params.periodicity) == 2;
}

// Always answers false, so that a caller can print its message and fail in one statement.
bool refuse(const char* message)
{
    printText(message);
    return false;
}

class Reader {
public:
    explicit Reader(File& file) : lines_(readParameterLines(file)) {}

    bool readStretchAndVdw(Parameters& parameters)
    {
        if (!skipPast("STRETCH"))
            return refuse("No bond-stretch information was found\n");
        if (!readRows(parameters.stretches, "ENDSTRETCH"))
            return false;
        if (!skipPast("VDW"))
            return refuse("No VdW information is present\n");
        // Types count from 1, and entry 0 keeps its zeros. The rows must be in order without gaps,
        // as the number in each is checked against the type expected: the third row must begin
        // with 3. Comment lines are not skipped here, unlike in readRows.
        for (int type = 1; type < std::ssize(parameters.vdw); ++type, ++next_) {
            if (next_ == lines_.size())
                return refuse("Insufficient VdW information is present\n");
            int number = 0;
            VdwParams& row = parameters.vdw[type];
            if (scanFields(lines_[next_], number, row.radius, row.depth) != 3 || number != type ||
                row.depth < 0)
                return refuseRow();
        }
        return true;
    }

    bool readBendsAndTorsions(Parameters& parameters)
    {
        if (!skipPast("BEND"))
            return refuse("No angle-bending information was found\n");
        if (!readRows(parameters.bends, "ENDBEND"))
            return false;
        // This section is optional. When it is absent the search has run to the end of the lines,
        // which is why the cursor goes back to the start before the torsions are sought.
        if (skipPast("OOPLANE") && !readRows(parameters.planarCentres, "END-OOPLANE"))
            return false;
        next_ = 0;
        if (!skipPast("TORSION"))
            return refuse("No torsional information was found\n");
        return readRows(parameters.torsions, "ENDTORSION");
    }

private:
    // Matches the start of a line, so ENDSTRETCH does not pass for STRETCH. The cursor is left
    // just after the heading, or at the end of the lines if there is none.
    bool skipPast(std::string_view word)
    {
        while (next_ < lines_.size())
            if (lines_[next_++].starts_with(word))
                return true;
        return false;
    }

    template <class Rows>
    bool readRows(Rows& table, std::string_view endWord)
    {
        // The cursor stops on the end word, not past it. The end of the lines also closes a
        // section, and a section without rows is accepted as an empty table.
        for (; next_ < lines_.size() && !lines_[next_].starts_with(endWord); ++next_) {
            std::string_view rest = lines_[next_];
            if (rest.starts_with('#'))
                continue;
            typename Rows::Row row;
            // Each number taken is cut from the front of the rest, so the key is read in order and
            // the parameters follow it. A stretch row "1 2 1 1.5 600" gives the key 1, 2, 1, then
            // r0 = 1.5 and k = 600.
            const auto take = [&rest](int& number) { return takeField(rest, number); };
            if (!std::ranges::all_of(row.key, take) || !takeParams(rest, row.params))
                return refuseRow();
            table.add(row);
        }
        return true;
    }

    // Prints the line under the cursor, so the cursor must not be at the end of the lines; both
    // callers test that first.
    bool refuseRow() const
    {
        ignoreStatus(refuseLine("Malformed line in the SYBYL parameter file\n>>%s\n", lines_[next_]),
                     "the false answer refuses the row");
        return false;
    }

    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

void listTables(const Parameters& parameters)
{
    ZQ_printf("Sybyl Stretch Parameters:\n");
    for (const auto& [key, params] : parameters.stretches.rows())
        ZQ_printf("%4d %4d %4d %10.4f %10.4f\n", key[0], key[1], key[2], params.r0, params.k);
    ZQ_printf("\nSybyl Bend Parameters:\n");
    for (const auto& [key, params] : parameters.bends.rows())
        ZQ_printf("%4d %4d %4d %10.4f %10.4f\n", key[0], key[1], key[2], params.k, params.theta0);
    if (!parameters.planarCentres.rows().empty())
        ZQ_printf("\nSybyl Out-of-Plane Bending Parameters:\n");
    for (const auto& [key, k] : parameters.planarCentres.rows())
        ZQ_printf("%4d %10.4f\n", key[0], k);
    ZQ_printf("\nSybyl Torsion Parameters:\n");
    for (const auto& [key, params] : parameters.torsions.rows())
        ZQ_printf("%4d %4d %4d %4d %4d %10.4f %4d\n", key[0], key[1], key[2], key[3], key[4], params.barrier,
                  params.periodicity);
}

} // namespace

std::optional<Parameters> readParameters(int messageLevel)
{
    File file(openCascadingFile("SYBYL"));
    if (!file)
        ZQ_printf("Can't find sybyl parameter file\n");

    Parameters parameters;
    Reader reader(file);
    if (!file || !reader.readStretchAndVdw(parameters)) {
        ZQ_printf("Error in Determining Sybyl Bond terms\n");
        return std::nullopt;
    }
    if (!reader.readBendsAndTorsions(parameters)) {
        ZQ_printf("Error finding parameters\n");
        return std::nullopt;
    }
    if (messageLevel >= 6)
        listTables(parameters);
    return parameters;
}

} // namespace zq::sybyl
