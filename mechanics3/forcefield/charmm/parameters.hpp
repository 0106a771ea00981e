// The tables of the CHARMM parameter file, whose sections begin with a keyword line. Of the published
// sections only BONDS and NONBONDED are read. The tables never change afterwards.
#pragma once

#include "mechanics3/forcefield/row_table.hpp"
#include "mechanics3/typing/amber_charmm_rules.hpp"
#include "mechanics3/typing/type_dictionary.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/run_flags.hpp>
#include <zqmin/records/status.hpp>

#include <array>
#include <memory>
#include <string>

namespace zq {

struct CharmmParameters {
    /// Kb (b - b0)^2
    struct BondRow {
        double kb = 0; ///< kcal/mol/A^2
        double b0 = 0; ///< A
    };

    /// All 0 for a type without a line. No term uses the 1-4 values.
    struct VdwRow {
        double charmmEps = 0;      ///< kcal/mol, negative
        double charmmRminHalf = 0; ///< A
        double charmmEps14 = 0, charmmRminHalf14 = 0;
    };

    TypingRules rules = builtInCharmmRules();
    TypeDict charmmDict;
    std::array<VdwRow, typeNumberLimit> charmmProps{};
    RowTable<BondRow> bonds; ///< by lower and higher type
};

/// Reads every table of the file at `path`. TypingFailed after a message.
Status fcharmm0(const std::string& path, RunFlags runFlags, CharmmParameters& parameters);

/// The same, once for each process and file; null on failure.
std::shared_ptr<const CharmmParameters> charmmParameters(RunFlags runFlags);

/// Lets go of the tables.
using ::freeCharmm2;

} // namespace zq
