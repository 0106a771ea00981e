// Reference structures from SD files, among them the MMFF94 validation suite.
#pragma once

#include "tests/support/molecules.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zq::test {

struct SdRecord {
    TestMolecule molecule;
    std::vector<int> formalCharges;            ///< one for each atom
    std::map<std::string, std::string> fields; ///< the data items, by name

    /// Both throw std::out_of_range if there is no such field.
    double number(const std::string& field) const;
    std::vector<int> integers(const std::string& field) const;
};

/// Reads V2000 records; an aromatic bond gets order 5. Throws std::runtime_error if the file cannot be read.
std::vector<SdRecord> readSdFile(const std::string& path);

/// The records of one file in the folder that ZQ_VALIDATION_DIR names. The suite is third-party data and is
/// not shipped: without the variable the result is empty, and the test should skip.
/// The files are "MMFF94_dative.sdf", "MMFF94_hypervalent.sdf" and the same two for "MMFF94s".
/// The fields are TYPES and, in kcal/mol, TOTAL, STRETCH, BEND, STRETCH_BEND, OUT_OF_PLANE, TORSION, VDW
/// and ELECTROSTATIC.
std::vector<SdRecord> validationSuite(std::string_view fileName);

} // namespace zq::test
