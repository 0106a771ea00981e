// Fixtures for building force-field records without a job around them.
#pragma once

#include "mechanics3/forcefield/setup.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/molecule/ff_overrides.hpp"
#include "tests/support/bare_record.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/scratch_files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace zq::test {

/// A silent, interactive run with extensions; change `m` for another, then call `fill`.
struct RecordToFill : BareRecord {
    bool nonStandard = false;
    std::string output; ///< of the last fill

    explicit RecordToFill(const TestMolecule& molecule, ForceField forceField = ForceField::Mmff)
        : BareRecord(molecule)
    {
        for (int atom = 0; atom < m.natoms(); ++atom)
            m.labels[atom] = defaultLabel(m.atomicNumbers[atom], atom);
        m.jobOpts.ffCode = forceField;
        m.runFlags = {RunFlag::Interactive, RunFlag::Extend};
    }

    void setPrintLevel(int level)
    {
        m.printLevel = level;
        m.runFlags.setMessageLevel(level);
    }

    void addOverride(std::string_view text)
    {
        std::string error;
        EXPECT_EQ(parseFFoverride(text, m.ffOverrides.emplace_back(), error), Status::Ok) << error;
    }

    Status fill()
    {
        ff.runFlags = m.runFlags;
        ff.runFlags2 = m.runFlags2;
        ff.printLevel = m.printLevel;
        ff.printSlots = m.printSlots;
        const CapturedOutput captured;
        const Status status = fillFF(m, ff, m.xyz, &nonStandard);
        output = captured.text();
        return status;
    }
};

/// The text of one of the project's parameter files, such as "MMFF94".
inline std::string shippedParameters(const std::string& name)
{
    return readFile(sourceDirectory() + "/params/params." + name);
}

/// While it lives, the library takes its parameter files from a directory that starts out empty.
class ScratchInstallation {
public:
    ScratchInstallation() { setenv("KORV_EXEC", root_.path().c_str(), 1); }
    ~ScratchInstallation() { unsetenv("KORV_EXEC"); }

    void install(const std::string& name, std::string_view text) const
    {
        root_.write("params/params." + name, text);
    }

private:
    TemporaryDirectory root_;
};

} // namespace zq::test
