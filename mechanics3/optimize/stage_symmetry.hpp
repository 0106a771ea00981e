// The point group under which each stage of an optimization runs. Finding it centres and turns the molecule;
// the host transform keeps the way back.
#pragma once

#include <zqmin/records/molecule.hpp>
#include <zqmin/records/symmetry.hpp>

namespace zq {

/// Whether a run looks for symmetry and imposes it. A box, a wall or a field would feel the molecule turn.
bool usesSymmetry(const MmMolecule& m);

/// SYMSEARCH: moves the atoms, step by step, to the highest symmetry that lies close by.
void searchSymmetry(MmMolecule& m);

/// Follows the symmetry of one molecule through the stages of a pass. With SECOND a stage is run again for
/// as long as that may change the group.
class StageSymmetry {
public:
    explicit StageSymmetry(MmMolecule& molecule) : m(molecule) {}

    /// Sets the group of the coming minimization, which may then turn out not to be `needed`.
    Status prepare();
    /// The same for a minimization that has to do without symmetry.
    void prepareWithout();
    /// False for a repeat that would start from a minimum of the same group.
    bool needed() const { return !settled; }

    /// Whether a minimization that ran out of cycles is blamed on the symmetry, and gets another try.
    bool excusesFailure();
    /// To be asked after each minimization.
    bool wantsRepeat();
    /// A stage that starts `afresh` is treated as if it were the first.
    void beginStage(bool afresh) { round = afresh ? Round::First : Round::LaterStage; }

private:
    enum class Round { First, Repeat, LaterStage };

    /// What is compared from one minimization to the next.
    struct Summary {
        PointGroup group;
        int operations = 1;

        Summary() = default;
        explicit Summary(const Symmetry& symmetry)
            : group(symmetry.pointGroup), operations(symmetry.nSymOps())
        {
        }
        friend bool operator==(const Summary&, const Summary&) = default;
    };

    Status compareWithPrevious(Symmetry& found);
    Status impose();
    Status sharpen();
    void tidy(double tolerance);

    MmMolecule& m;
    Round round = Round::First;
    Summary previous;
    bool settled = false;
    bool suspect = false; ///< the first minimization failed under this symmetry
    int changes = 0;      ///< signs that the group is not to be trusted
};

} // namespace zq
