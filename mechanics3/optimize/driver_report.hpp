// What the optimization driver prints about the symmetry, the stages and the result of a run.
#pragma once

#include <zqmin/records/energy.hpp>
#include <zqmin/records/molecule.hpp>

#include <span>

namespace zq {

struct SymmetryImprovement;

/// The head of the symmetry search's table, and one line of it.
void reportOriginalSymmetry(const Symmetry& original);
void reportImprovement(const SymmetryImprovement& improvement);

void reportCollision(const MmMolecule& m, int a, int b);
void reportPointGroup(const MmMolecule& m, PointGroup group, bool initial);
void reportSharperGroup(const MmMolecule& m, PointGroup before, PointGroup after, bool rose);

/// The settings of a stage, which counts from 0. `letters` names the range of the tests it applies.
void reportStage(const MmMolecule& m, int stage, const char* letters, double startTolE);
void reportStageSolvation(const MmMolecule& m);

/// The table of atoms and the geometry summary, as far as the print settings ask for them.
void reportFinalGeometry(const MmMolecule& m);

struct Retyping;
enum class RetypingOutcome { MinimizedAgain, NoResult };
/// Atoms that type otherwise at the end of a minimization, and what the run does about it.
void reportRetyping(const MmMolecule& m, const Retyping& retyped, RetypingOutcome outcome);

void reportEnergyComponents(const EnergyComponents& energy, EnergyUnit unit);
/// The upper triangle of an n x n matrix.
void reportHessian(std::span<const double> hessian, int n);

} // namespace zq
