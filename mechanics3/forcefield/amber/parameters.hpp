// The tables of an AMBER parameter file and its variant file, in the files' own units
// (Cornell et al., J. Am. Chem. Soc. 117, 5179). They never change once they are read.
#pragma once

#include "mechanics3/forcefield/row_table.hpp"
#include "mechanics3/typing/amber_charmm_rules.hpp"
#include "mechanics3/typing/type_dictionary.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/status.hpp>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq {
namespace amber {

/// "X" in an OOP or TOR row.
constexpr int wildcard = unknownTypeName;

struct TypeRow {
    double charge = 0;         ///< e
    double radius = 0;         ///< A, half the distance of the minimum
    double wellDepth = 0;      ///< kcal/mol
    double polarisability = 0; ///< A^3
};

/// By rowOfName and rowOfAtom: the type number, except that chloride and calcium, whose numbers the thiol
/// hydrogen and argon also bear, have rows of their own.
using TypeRows = std::map<int, TypeRow>;

std::optional<int> rowOfName(std::string_view name, const TypeDict& dictionary);
int rowOfAtom(int type, int element);

/// k (x - x0)^2: kcal/mol/A^2 and A for a bond, kcal/mol/rad^2 and degrees for an angle. An angle's row with
/// a negative k stands for a spring of -k between the ends, and x0 is then their distance.
struct Spring {
    double k = 0, x0 = 0;
};

struct IncrementRow {
    int bondCode = 0;     ///< 0 for any bond
    double increment = 0; ///< e, that the atom of the higher type gains from the other
};

/// kcal/mol, by periodicity, as the torsion kernel takes them; that of periodicity 0 is a constant.
using Fourier = std::array<double, 5>;

/// The direction in which a torsion's types are stored.
std::array<int, 4> canonicalTorsion(std::array<int, 4> types);

} // namespace amber

struct AmberParameters {
    TypingRules rules = builtInAmberRules();
    TypeDict amberDict;
    int lastType = 0;
    amber::TypeRows types;

    RowTable<amber::Spring> bonds;                         ///< by lower and higher type
    RowTable<std::vector<amber::IncrementRow>> increments; ///< likewise; the last that fits holds
    RowTable<amber::Spring> angles;                        ///< by lower end, centre and higher end
    RowTable<double> impropers;                            ///< V2, by centre and the rising outer types
    RowTable<amber::Fourier> torsions;                     ///< by canonicalTorsion

    std::string nameOf(int type) const { return getTypeStr(type, amberDict); }
};

struct AmberRequest {
    bool amber99 = true;
    std::string variant; ///< "XY" adds the file params.AMBERXY, whose rows override the others
    bool withExtensions = true;
    int messageLevel = 0;
    std::string path; ///< of the AMBER99 file; empty for the installation's
};

/// Reads every table of the files. TypingFailed after a message.
Status famberb0(const AmberRequest& request, AmberParameters& parameters);

/// The same, once for each process and set of files; null on failure.
std::shared_ptr<const AmberParameters> amberParameters(const AmberRequest& request);

/// The highest type number of the files read last; 0 while none are held.
using ::lastAmberType;

// Null where there is no row. The outer types may come in any order.
const amber::Spring* angMatchA(const AmberParameters& parameters, int a, int centre, int b);
const double* matchOopA(const AmberParameters& parameters, int a, int b, int centre, int c);

// The tables are read and released together, so each of these does what freeFambers does.
using ::freeAmbaerb4;
using ::freeAmber2;
using ::freeamber3;
using ::freeAmberb0;
using ::freeAmberb2;
using ::freeAmberb3;
using ::freeAmberb4;

} // namespace zq
