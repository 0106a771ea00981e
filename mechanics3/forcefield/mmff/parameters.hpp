// The tables of the MMFF94 parameter file (Halgren, J. Comput. Chem. 17, 490), and the look-up of their rows.
// They hold the values of every variant and solvation model, so that each build can take its own.
#pragma once

#include "mechanics3/forcefield/row_table.hpp"
#include "mechanics3/typing/mmff_rules.hpp"

#include <zqmin/engine.h>
#include <zqmin/export.h>
#include <zqmin/records/flags.hpp>
#include <zqmin/records/term_lists.hpp>
#include <zqmin/records/type_props.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zq {

/// MMFF94s ("static") makes delocalised nitrogens planar (J. Comput. Chem. 20, 720).
enum class MmffVariant { Mmff94, Mmff94s };

template <class Value>
using ByVariant = EnumArray<MmffVariant, Value, 2>;

struct BondRow {
    int bondType = 0; ///< -1 serves every special bond
    double kb = 0;    ///< md/A
    double r0 = 0;    ///< A
};

struct ChargeRow {
    int bondType = 0;
    double increment = 0; ///< e, taken from the lower type and given to the higher
};

struct DipoleRow {
    int owner = 0, partner = 0;
    int bondType = 0; ///< -1 for any
    double debye = 0;
};

struct AngleRow {
    double ka = 0;     ///< md A/rad^2
    double theta0 = 0; ///< degrees; negative values ask for the cosine form
};

struct StretchBendRow {
    double first = 0, second = 0; ///< md/rad, for the bonds to the row's first and last atom
};

struct OutOfPlaneRow {
    std::array<int, 3> outer{};
    ByVariant<double> koop{}; ///< md A/rad^2
};

/// Where the out-of-plane rows of a centre type fit, each by the place of its first row in the centre's list.
struct OutOfPlaneIndex {
    RowIndex<int> exact;      ///< by centre and the three outer types as the row gives them
    RowIndex<int> oneOuter;   ///< by centre and the one outer type of a row that names only one
    RowIndex<int> centreOnly; ///< by centre, for a row that names no outer type

    /// Indexes every row whose numbers fit in a key unchanged.
    explicit OutOfPlaneIndex(const RowTable<std::vector<OutOfPlaneRow>>& rows = {});
};

using TorsionRow = ByVariant<std::array<double, 3>>; ///< V1 to V3, kcal/mol

/// A torsion across a linear centre, as in an allene.
struct LinearTorsionRow {
    std::array<int, 5> types{}; ///< the centre is the third; elsewhere 0 is the wildcard
    std::array<double, 4> v{};
};

struct SolvationRow {
    int type = 0;      ///< or minus an atomic number
    std::string label; ///< "*" for any
    SolvationParams params;
};

struct MmffParameters {
    /// A new number at each reading of the file, for what is kept of the tables across molecules; 0 for
    /// tables that were not read.
    std::uint64_t serial = 0;
    MmffRules rules;
    TypeTable aProps;

    RowTable<std::vector<BondRow>> bonds;            ///< by lower and higher type, in file order
    RowTable<std::vector<ChargeRow>> charges;        ///< likewise
    RowTable<BondRow> referenceBonds;                ///< by lower and higher atomic number
    RowTable<AngleRow> angles;                       ///< by angle type, i, j, k
    RowTable<StretchBendRow> stretchBends;           ///< by stretch-bend type, i, j, k
    RowTable<StretchBendRow> defaultStretchBends;    ///< by the periodic-table rows of i, j, k
    RowTable<std::vector<OutOfPlaneRow>> outOfPlane; ///< by centre type, in file order
    RowTable<TorsionRow> torsions;                   ///< by torsion type, i, j, k, l
    // The same three tables flat, for the look-ups of every build; made once the file is read.
    RowIndex<AngleRow> angleIndex;
    RowIndex<StretchBendRow> stretchBendIndex;
    RowIndex<TorsionRow> torsionIndex;
    OutOfPlaneIndex outOfPlaneIndex;
    std::vector<LinearTorsionRow> linearTorsions;
    std::vector<int> linearCentres; ///< the distinct centre types of `linearTorsions`
    std::vector<DipoleRow> dipoles;
    std::vector<SolvationRow> pairwiseSolvation; ///< SASA_FG
    std::vector<SolvationRow> sm5Solvation;      ///< SASA_CT
};

struct MmffReadOptions {
    bool withExtensions = false; ///< read on after "$EXTEND"
    int messageLevel = 0;
    bool announceTables = false;
};

/// The installation's tables, read on first use. Null, after a message, if they cannot be.
std::shared_ptr<const MmffParameters> mmffParameters(const MmffReadOptions& options = {});

/// Reads the file at `path` into fresh tables. TypingFailed after a message.
Status fmerckb0(const std::string& path, const MmffReadOptions& options, MmffParameters& parameters);

/// Each does what freeFmercks does.
using ::freeFmerckb2;
using ::freeFmerckb3;
using ::freeFmerckb4;

/// Lets lastMerckType know of a molecule's X types.
void noteMerckType(int type);

// The rows for given types, in either direction; null if there is none.

const BondRow* bondMatch(const MmffParameters& parameters, int bondType, int t1, int t2,
                         const TypeTable& aProps);
const ChargeRow* chargeMatch(const MmffParameters& parameters, int bondType, int t1, int t2,
                             const TypeTable& aProps);
const AngleRow* angMatch(const MmffParameters& parameters, int angleType, int t1, int centre, int t3);
const StretchBendRow* sAngMatch(const MmffParameters& parameters, int sbType, int t1, int centre, int t3);
const TorsionRow* torMatch(const MmffParameters& parameters, int torsionType, int ti, int tj, int tk, int tl);
const LinearTorsionRow* lTorMatch(const MmffParameters& parameters, int t1, int t2, int t3, int t4, int t5);

/// The five types of a linear torsion in the direction in which its row is kept.
std::array<int, 5> canonicalLinearTorsion(std::array<int, 5> types);

} // namespace zq
