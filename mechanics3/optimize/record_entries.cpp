// The routines of a molecule's force-field record, by handle, for hosts. Coordinates and gradients are three
// numbers an atom of the record; the minimizer's variables three a variable, or an atom without a map.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/rotation_matrices.hpp"
#include "mechanics3/energy/energy_report.hpp"
#include "mechanics3/energy/sketch_penalties.hpp"
#include "mechanics3/forcefield/mmff/mmff.hpp"
#include "mechanics3/forcefield/setup.hpp"
#include "mechanics3/forcefield/uff_angle.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/hessian/hessian_report.hpp"
#include "mechanics3/hessian/preconditioner_matrix.hpp"
#include "mechanics3/molecule/publish.hpp"
#include "mechanics3/molecule/variable_map.hpp"
#include "mechanics3/nonbonded/cutoff_smoothing.hpp"
#include "mechanics3/nonbonded/grid/grid_drivers.hpp"
#include "mechanics3/nonbonded/grid/grid_work.hpp"
#include "mechanics3/nonbonded/nonbonded_statistics.hpp"
#include "mechanics3/nonbonded/pair_classes.hpp"
#include "mechanics3/nonbonded/polarisation.hpp"
#include "mechanics3/optimize/charge_groups.hpp"
#include "mechanics3/optimize/constraint_report.hpp"
#include "mechanics3/optimize/geometry_summary.hpp"
#include "mechanics3/optimize/hessian_repair.hpp"
#include "mechanics3/optimize/numerical_hessian.hpp"
#include "mechanics3/optimize/pair_sort.hpp"
#include "mechanics3/optimize/restraint_setup.hpp"
#include "mechanics3/optimize/run_report.hpp"

#include <zqmin/internals.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using zq::Vec3;

/// The record's coordinates from the host, when they are all finite.
std::span<const Vec3> hostXyz(const MmForceField& ff, const double* xyz, const char* routine)
{
    // Three numbers an atom, so 5 atoms mean 15 values. A negative atom count is taken as 0, since
    // converted to an unsigned size it would become a huge length.
    const std::size_t count = 3 * static_cast<std::size_t>(std::max(ff.nAtoms, 0));
    // An empty span is how a refusal reaches the callers, so they treat a record without atoms
    // just as they treat coordinates that are not finite.
    if (!zq::allFinite({xyz, count}, routine))
        return {};
    return zq::asPoints(xyz, ff.nAtoms);
}

// The values are not examined, unlike those in hostXyz. The caller must supply room for three
// numbers an atom and have tested the pointer already.
std::span<Vec3> hostGradient(const MmForceField& ff, double* gradient)
{
    return zq::asPoints(gradient, ff.nAtoms);
}

// A map may hold fewer variables than there are atoms, so arrays of variables must be sized by
// this count and arrays of coordinates by nAtoms.
int variableCount(const MmForceField& ff)
{
    return ff.variables.exists() ? ff.variables.variableCount : ff.nAtoms;
}

// The host's integer is taken over as a pattern of bits, not as a quantity: -1 becomes a word with
// all 32 bits set.
zq::CalcMode modeOf(int calcMode)
{
    zq::CalcMode mode;
    mode.word = static_cast<std::uint32_t>(calcMode);
    return mode;
}

// Answered by the routines that return a status. Those whose result is a count or an index answer
// -1 instead, and the energies NAN or 0.
constexpr int failure = zq::code(zq::Status::Failed);

/// The cut-off grid's routines need its cells, which only the set-up of a job on that grid lays out.
bool hasCutoffGrid(const MmForceField& ff, const char* routine)
{
    // find() may answer null, when no work area has been made for the record.
    const zq::GridWork* work = ff.gridWork.find();
    // Both tests are needed: a grid can have dimensions, and so a cell count, while its list of
    // cell heads is still empty.
    if (work && work->grid.cellCount() > 0 && !work->grid.cellHead.empty())
        return true;
    ZQ_printf("ERROR: %s: the record has no cut-off grid\n", routine);
    return false;
}

/// A record is used with its own molecule only.
bool ownRecord(const MmMolecule* m, const MmForceField* ff)
{
    if (!m || !ff)
        return false;
    // The coordinates are sized by the record but the routines also index the molecule, so a
    // mismatched pair could run past the arrays of either. Null handles are refused without a
    // message, a mismatch with one.
    if (ff->mol != m) {
        ZQ_printf("ERROR: the force-field record belongs to another molecule\n");
        return false;
    }
    return true;
}

/// Publishes a minimizer's step: `variables` are those of the record's map, or coordinates without one.
template <class Publish>
void publishStep(const double* variables, int count, Publish publish)
{
    // A step without variables publishes nothing, not even its energy, because `publish` is never
    // reached.
    if (!variables)
        return;
    // The count is in points, not numbers: 4 variables span 12 doubles. The points are a view of
    // the host's array, which must stay alive until `publish` returns.
    publish(zq::asPoints(variables, static_cast<std::size_t>(count)));
}

} // namespace

// The handle is borrowed: the molecule goes on holding the record, so the host must not free it. A
// null molecule answers null.
MmForceField* getMmForceField(MmMolecule* m)
{
    return m ? m->ff.get() : nullptr;
}

int getMatoms(MmForceField* ff)
{
    return zq::guarded(ff, [&] { return zq::getMatoms(*ff); });
}

int formHessMap(MmForceField* ff)
{
    return zq::guarded(ff, [&] { return zq::formHessMap(*ff); });
}

int initOffDiagGridVars(MmForceField* ff)
{
    return zq::guarded(ff, [&] { return zq::initOffDiagGridVars(*ff); });
}

void freePatMstuff(MmForceField* ff)
{
    if (ff)
        zq::guarded([&] { zq::freePatMstuff(*ff); });
}

int estimateNZmax(const MmForceField* ff)
{
    // A null record and a call that cannot finish both answer -1, which no real estimate of a size
    // can be.
    return ff ? zq::guardedOr(-1, [&] { return zq::estimateNZmax(*ff); }) : -1;
}

void DumpPCGatomPairs(const MmForceField* ff)
{
    if (ff)
        zq::guarded([&] { zq::DumpPCGatomPairs(*ff); });
}

void printSparseHessian(const int* IA, const int* JA, const double* A, const MmForceField* ff)
{
    // The pattern and the values are useful only together, so one null array suppresses the whole
    // print.
    if (ff && zq::allGiven(IA, JA, A))
        zq::guarded([&] { zq::printSparseHessian(IA, JA, A, *ff); });
}

void generateSparseReverseMap(MmForceField* ff)
{
    if (ff)
        zq::guarded([&] { zq::generateSparseReverseMap(*ff); });
}

// Copies the 3 x 3 block of atoms a and b into nine numbers, row by row. A null argument answers
// -1 and leaves `out` as it was.
int get3x3MHess(int a, int b, double out[9], const MmForceField* ff)
{
    if (!ff || !out)
        return -1;
    return zq::guardedOr(-1, [&] {
        // The block is built locally and copied out after the look-up has returned, so a look-up
        // that throws leaves `out` untouched.
        zq::Mat3 block;
        const int found = zq::get3x3MHess(a, b, block, *ff);
        // Element [1][2] lands in out[5]. The copy is made whatever `found` says, so the host must
        // look at the answer before using the numbers.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                out[3 * row + column] = block[row][column];
        return found;
    });
}

int get3x3MHessIndx(int a, int b, int idx[9], const MmForceField* ff)
{
    if (!ff || !idx)
        return -1;
    // The nine indices are written straight into the host's array, without the local block that
    // get3x3MHess uses.
    return zq::guardedOr(-1, [&] { return zq::get3x3MHessIndx(a, b, idx, *ff); });
}

void analyzeMMtypes(const MmForceField* ff)
{
    if (ff)
        zq::guarded([&] { zq::analyzeMMtypes(*ff); });
}

double merckpre_(const MmForceField* ff)
{
    // A missing record answers 0 here, not NAN as in calcPol and modSP2dEnergy.
    return ff ? zq::guardedOr(0.0, [&] { return zq::merckpre_(*ff); }) : 0.0;
}

int getUFFangSpace(int extra, MmForceField* ff)
{
    return zq::guarded(ff, [&] { return zq::getUFFangSpace(extra, *ff); });
}

void calcEGnbPairs(const double* xyz, int calcMode, MmForceField* ff)
{
    if (!ff || !xyz)
        return;
    // There is no status to return, so coordinates that are refused leave the record without a new
    // evaluation. The host sees that only by the results not changing.
    if (const auto points = hostXyz(*ff, xyz, "calcEGnbPairs coordinates"); !points.empty())
        zq::guarded([&] { zq::calcEGnbPairs(points, modeOf(calcMode), *ff); });
}

void moveNBpairs(MmForceField* ff)
{
    if (ff)
        zq::guarded([&] { zq::moveNBpairs(*ff); });
}

void calcEGnbGrid(const double* xyz, int calcMode, MmForceField* ff)
{
    if (!ff || !xyz)
        return;
    if (const auto points = hostXyz(*ff, xyz, "calcEGnbGrid coordinates"); !points.empty())
        zq::guarded([&] { zq::calcEGnbGrid(points, modeOf(calcMode), *ff); });
}

// Needs a record already set up for the cut-off grid, unlike calcEGnbGrid, which makes no such
// demand here.
int calcEGnbGridCut(const double* xyz, int calcMode, MmForceField* ff)
{
    if (!ff || !xyz)
        return failure;
    const auto points = hostXyz(*ff, xyz, "calcEGnbGridCut coordinates");
    // The coordinates are tested before the grid, so with both at fault the missing grid is not
    // reported.
    if (points.empty() || !hasCutoffGrid(*ff, "calcEGnbGridCut"))
        return failure;
    return zq::guarded([&] { return zq::calcEGnbGridCut(points, modeOf(calcMode), *ff); });
}

int resortCutGrid2(MmForceField* ff, double* xyz)
{
    // hostXyz serves purely as a test here, since its view is read-only.
    if (!ff || !xyz || hostXyz(*ff, xyz, "resortCutGrid2 coordinates").empty() ||
        !hasCutoffGrid(*ff, "resortCutGrid2"))
        return -1;
    // The routine gets a second, writable view of the same array, so the host must expect its
    // coordinates to be changed by the call.
    return zq::guardedOr(-1, [&] { return zq::resortCutGrid2(*ff, zq::asPoints(xyz, ff->nAtoms)); });
}

// Takes the coordinates read-only, in contrast to resortCutGrid2. `changed` is handed on without a
// test, and a nonzero `doHessian` of either sign counts as true.
int resortGrid2TouchNear(MmForceField* ff, const double* xyz, int doHessian, int* changed)
{
    if (!ff || !xyz)
        return -1;
    const auto points = hostXyz(*ff, xyz, "resortGrid2TouchNear coordinates");
    if (points.empty() || !hasCutoffGrid(*ff, "resortGrid2TouchNear"))
        return -1;
    return zq::guardedOr(-1, [&] { return zq::resortGrid2TouchNear(*ff, points, doHessian != 0, changed); });
}

// Failure is NAN because 0 or a negative number could be a real energy. The host must test with
// isnan, as comparing with NAN by == is never true.
double calcPol(const double* xyz, double* gradient, MmForceField* ff)
{
    if (!ff || !xyz || !gradient)
        return NAN;
    const auto points = hostXyz(*ff, xyz, "calcPol coordinates");
    if (points.empty())
        return NAN;
    return zq::guardedOr(NAN, [&] { return zq::calcPol(points, hostGradient(*ff, gradient), *ff); });
}

void seteqsm_(MmForceField* ff, double inner, double outer)
{
    // A limit that is infinite or NAN leaves the earlier setting in force. The order of the two
    // limits is not compared here.
    if (ff && std::isfinite(inner) && std::isfinite(outer))
        zq::guarded([&] { zq::seteqsm_(*ff, inner, outer); });
}

void seteqsm_ub(MmForceField* ff, double inner, double outer)
{
    if (ff && std::isfinite(inner) && std::isfinite(outer))
        zq::guarded([&] { zq::seteqsm_ub(*ff, inner, outer); });
}

int sortNonBonded(MmForceField* ff, const double* xyz)
{
    if (!ff || !xyz)
        return failure;
    const auto points = hostXyz(*ff, xyz, "sortNonBonded coordinates");
    if (points.empty())
        return failure;
    // The status comes from the sort itself once the coordinates have passed; arguments refused
    // before that answer `failure`.
    return zq::guarded([&] { return zq::sortNonBonded(*ff, points); });
}

int calcCoord(MmForceField* ff, const double* xyz)
{
    // The answer is -1 on refusal, not `failure`, so the host can tell it from a count.
    if (!ff || !xyz)
        return -1;
    const auto points = hostXyz(*ff, xyz, "calcCoord coordinates");
    if (points.empty())
        return -1;
    return zq::guardedOr(-1, [&] { return zq::calcCoord(*ff, points); });
}

// Expands the minimizer's variables to coordinates for all atoms of the record. With 10 atoms and
// 4 variables it reads 12 numbers and writes 30.
void intcrd2catm(const double* variables, double* xyz, const MmForceField* ff)
{
    if (!ff || !variables || !xyz)
        return;
    const int count = variableCount(*ff);
    // The variables are the input, so they alone are tested; `xyz` is output and may hold anything
    // on entry.
    if (!zq::allFinite({variables, 3 * static_cast<std::size_t>(count)}, "intcrd2catm variables"))
        return;
    zq::guarded([&] { zq::intcrd2catm(zq::asPoints(variables, count), zq::asPoints(xyz, ff->nAtoms), *ff); });
}

// The reverse of intcrd2catm: reads three numbers an atom and writes three a variable, so
// `variables` may be the shorter array. It is left alone if the coordinates are refused.
void catm2intcrd(const MmForceField* ff, const double* xyz, double* variables)
{
    if (!ff || !xyz || !variables)
        return;
    const auto points = hostXyz(*ff, xyz, "catm2intcrd coordinates");
    if (!points.empty())
        zq::guarded([&] { zq::catm2intcrd(*ff, points, zq::asPoints(variables, variableCount(*ff))); });
}

void printGeomInfo(int flags, const double* xyz, const MmForceField* ff)
{
    if (!ff || !xyz)
        return;
    if (const auto points = hostXyz(*ff, xyz, "printGeomInfo coordinates"); !points.empty())
        zq::guarded([&] { zq::printGeomInfo(flags, points, *ff); });
}

void p_geomG(const MmForceField* ff, const double* xyz)
{
    if (!ff || !xyz)
        return;
    if (const auto points = hostXyz(*ff, xyz, "p_geomG coordinates"); !points.empty())
        zq::guarded([&] { zq::p_geomG(*ff, points); });
}

void print_numOterms(const MmForceField* ff)
{
    if (ff)
        zq::guarded([&] { zq::print_numOterms(*ff); });
}

int unsetCons(MmForceField* ff, const double* xyz, int thawCount)
{
    if (!ff || !xyz)
        return failure;
    const auto points = hostXyz(*ff, xyz, "unsetCons coordinates");
    if (points.empty())
        return failure;
    // `thawCount` is handed on as it is: 0 or less releases all constraints, and so does a count
    // that reaches the number applied.
    return zq::guarded([&] { return zq::unsetCons(*ff, points, thawCount); });
}

double useLig(MmForceField* ff, int atom, double otherwise)
{
    // `otherwise` is the answer for a null record, an index out of range and a call that cannot
    // finish, so the host gets its own default back in each case.
    if (!ff || atom < 0 || atom >= ff->nAtoms)
        return otherwise;
    return zq::guardedOr(otherwise, [&] { return zq::useLig(*ff, atom, otherwise); });
}

void negateEtaBonds(int ligandPoint, int metal, MmForceField* ff)
{
    // Both indices are checked here, since the routine merely compares atom numbers and would pass
    // over a wrong one without a word.
    if (ff && ligandPoint >= 0 && ligandPoint < ff->nAtoms && metal >= 0 && metal < ff->nAtoms)
        zq::guarded([&] { zq::negateEtaBonds(ligandPoint, metal, *ff); });
}

int fixHessian(double* hessian, double* xyz, int atomCount, int leaveSaddle, int printLevel)
{
    // No record comes with this call, so the atom count is all that describes the two arrays. The
    // upper bound also limits the size computed below.
    if (!hessian || !xyz || atomCount <= 0 || atomCount > 32768)
        return failure;
    // The Hessian is square with this side. At 32768 atoms the side is 98304 and the matrix has
    // 9663676416 values, more than 32 bits can count, hence std::size_t.
    const std::size_t values = 3 * static_cast<std::size_t>(atomCount);
    if (!zq::allFinite({xyz, values}, "fixHessian coordinates"))
        return failure;
    return zq::guarded([&] {
        return zq::fixHessian({hessian, values * values}, zq::asPoints(xyz, atomCount), leaveSaddle != 0,
                              printLevel);
    });
}

const char* k2string(int label)
{
    using zq::ThawLabel;
    // The range is tested before the cast and relies on Failed being the lowest label and Unmet
    // the highest. A label added beyond either end would come out as an empty text until this test
    // is widened.
    if (label < static_cast<int>(ThawLabel::Failed) || label > static_cast<int>(ThawLabel::Unmet))
        return "";
    return zq::k2string(static_cast<ThawLabel>(label));
}

void rotmat_rx(double matrix[9], const double* angle, const double axis[3])
{
    // The angle is passed by pointer, so it is tested for null before it is read. On refusal
    // `matrix` keeps its old contents.
    if (!matrix || !angle || !axis || !std::isfinite(*angle) || !zq::allFinite({axis, 3}, "rotmat_rx axis"))
        return;
    // The rotation is finished in a local matrix before the first number is written, so `matrix`
    // may overlap the storage of `angle` or `axis`.
    zq::Mat3 rotation;
    zq::rotmat_rx(rotation, *angle, {axis[0], axis[1], axis[2]});
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            matrix[3 * row + column] = rotation[row][column];
}

void dumpPairList(const char* name, const MmPairList* list)
{
    if (name && list)
        zq::guarded([&] { zq::dumpPairList(name, *list); });
}

namespace {

/// Either fill, on the host's coordinates of the molecule's own record.
template <class Fill>
int fillOwnRecord(MmMolecule* mol, MmForceField* ff, const double* xyz, int* nonStandard, const char* what,
                  Fill fill)
{
    // The fill gets both the molecule and the record, so they must belong together before the
    // coordinates are sized by the record.
    if (!ownRecord(mol, ff) || !xyz)
        return failure;
    const auto points = hostXyz(*ff, xyz, what);
    if (points.empty())
        return failure;
    return zq::guarded([&] {
        // Starts false, so a fill that never sets it reports 0.
        bool own = false;
        const zq::Status status = fill(*mol, *ff, points, &own);
        // Written only once the fill has returned, whatever its status. After an earlier refusal
        // `nonStandard` keeps its old value, and the host may pass null for it.
        zq::setIfGiven(nonStandard, own);
        return status;
    });
}

} // namespace

int fillFF(MmMolecule* mol, MmForceField* ff, const double* xyz, int* nonStandard)
{
    // The arguments reach the fill as lvalues, so it works on the host's own molecule and record,
    // not on copies.
    return fillOwnRecord(mol, ff, xyz, nonStandard, "fillFF coordinates",
                         [](auto&&... args) { return zq::fillFF(args...); });
}

int fillFF_(MmMolecule* mol, MmForceField* ff, const double* xyz, int* nonStandard)
{
    return fillOwnRecord(mol, ff, xyz, nonStandard, "fillFF_ coordinates",
                         [](auto&&... args) { return zq::fillFF_(args...); });
}

int reset_nb_ranges(const double* xyz, MmMolecule* m, MmForceField* ff)
{
    if (!ownRecord(m, ff) || !xyz)
        return failure;
    const auto points = hostXyz(*ff, xyz, "reset_nb_ranges coordinates");
    if (points.empty())
        return failure;
    return zq::guarded([&] { return zq::reset_nb_ranges(points, *m, *ff); });
}

int calcNumHessian(MmMolecule* m, MmForceField* ff, int checks, double* hessian)
{
    // The ownership test matters for the sizes: the Hessian is measured by the molecule's atom
    // count, not by the record's.
    if (!ownRecord(m, ff) || !hessian)
        return failure;
    const std::size_t values = 3 * static_cast<std::size_t>(m->natoms());
    // The bits combine freely: 5 asks for the gradient and the higher derivatives but not the
    // Hessian, and 0 asks for no checks.
    const zq::DerivativeChecks wanted{
        .gradient = (checks & 1) != 0, .hessian = (checks & 2) != 0, .higher = (checks & 4) != 0};
    return zq::guarded([&] { return zq::calcNumHessian(*m, *ff, wanted, {hessian, values * values}); });
}

int reorderFF(MmMolecule* m, const int* newPosition)
{
    if (!m || !newPosition)
        return failure;
    const int atoms = m->natoms();
    // As many places as atoms, each in range and none taken twice, must form a permutation. With 3
    // atoms, {2, 0, 2} fails at the third because place 2 is taken.
    std::vector<bool> taken(atoms, false);
    for (int atom = 0; atom < atoms; ++atom) {
        const int place = newPosition[atom];
        if (place < 0 || place >= atoms || taken[place]) {
            ZQ_printf(" Bad Call to reorderFF()\n");
            return failure;
        }
        taken[place] = true;
    }
    // Reached only after the whole list has passed, so a bad list leaves the molecule in its old
    // order.
    return zq::guarded([&] { return zq::reorderFF(*m, {newPosition, static_cast<std::size_t>(atoms)}); });
}

double modSP2dEnergy(const double* xyz, MmMolecule* m, MmForceField* ff)
{
    // Refusals answer NAN, as in calcPol, so they cannot be mistaken for an energy.
    if (!ownRecord(m, ff) || !xyz)
        return NAN;
    const auto points = hostXyz(*ff, xyz, "modSP2dEnergy coordinates");
    if (points.empty())
        return NAN;
    return zq::guardedOr(NAN, [&] { return zq::modSP2dEnergy(points, *m, *ff); });
}

void update_shared_(const double* variables, const double* energy, const double* value2, const int* step,
                    const MmForceField* ff)
{
    // The molecule is reached through the record here, so the record must be attached to one.
    if (ff && ff->mol)
        publishStep(variables, variableCount(*ff), [&](std::span<const Vec3> points) {
            // The energy, `value2` and the step go through as pointers, null or not; just the
            // variables decide whether a step is published.
            zq::guarded([&] { zq::update_shared_(points, energy, value2, step, ff); });
        });
}

void copyToShared(const double* variables, const double* energy, const double* value2, const int* step,
                  MmMolecule* m, const MmForceField* ff)
{
    // The record is optional. Without one there is no map, so `variables` must hold coordinates
    // for all the molecule's atoms.
    if (m && (!ff || ownRecord(m, ff)))
        publishStep(variables, ff ? variableCount(*ff) : m->natoms(), [&](std::span<const Vec3> points) {
            zq::guarded([&] { zq::copyToShared(points, energy, value2, step, *m, ff); });
        });
}

void copyToSharedProt(const double* variables, const double* energy, const double* value2, const int* step,
                      MmMolecule* m, const MmForceField* ff)
{
    // Admits the same arguments as copyToShared, including a null record; a record of another
    // molecule is refused before its map could give a wrong count.
    if (m && (!ff || ownRecord(m, ff)))
        publishStep(variables, ff ? variableCount(*ff) : m->natoms(), [&](std::span<const Vec3> points) {
            zq::guarded([&] { zq::copyToSharedProt(points, energy, value2, step, *m, ff); });
        });
}

void tabulateNbCorr2(const MmForceField* ff, const double* xyz, PropDict* dict)
{
    // The dictionary is left as it was if an argument is null or the coordinates are refused.
    if (!ff || !xyz || !dict)
        return;
    if (const auto points = hostXyz(*ff, xyz, "tabulateNbCorr2 coordinates"); !points.empty())
        zq::guarded([&] { zq::tabulateNbCorr2(*ff, points, *dict); });
}
