#include "mechanics3/dynamics/kinetic_energy.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/dynamics/motion.hpp"
#include "mechanics3/nonbonded/verlet_list.hpp"

namespace zq {
namespace {

using enum Motion;

struct Body : BodyVelocity {
    double mass = 0;
    Mat3 inertia;

    // The share of each axis in sum(m v^2).
    Vec3 translationTerms() const { return mass * products(velocity, velocity); }
    Vec3 rotationTerms() const { return products(spin, inertia * spin); }

    static Vec3 products(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
};

/// Point masses, added up about the first of them so that a far origin costs no digits.
class BodySum {
public:
    void add(double mass, Vec3 position, Vec3 velocity)
    {
        if (total == 0)
            origin = position;
        const Vec3 d = position - origin;
        total += mass;
        moment += mass * d;
        momentum += mass * velocity;
        angularMomentum += mass * cross(d, velocity);
        inertia += mass * pointInertia(d);
    }

    /// A body whose tensor is singular does not turn, unless it is given the `axis` that makes it so.
    Body body(double smallestDeterminantSquared, Vec3 axis = {}) const
    {
        if (total <= 0)
            return {};
        const Vec3 offset = moment / total;
        Body body{{origin + offset, momentum / total, {}}, total, inertia - total * pointInertia(offset)};
        const Mat3 t = body.inertia + outer(axis, axis);
        const Mat3 cofactors{{cross(t[1], t[2]), cross(t[2], t[0]), cross(t[0], t[1])}};
        if (const double d = determinant(t); d * d > smallestDeterminantSquared)
            body.spin = cofactors * (angularMomentum - cross(offset, momentum)) / d;
        return body;
    }

private:
    static Mat3 pointInertia(Vec3 d) { return Mat3::diagonal(normSquared(d)) - outer(d, d); }

    double total = 0;
    Vec3 origin, moment, momentum, angularMomentum;
    Mat3 inertia;
};

constexpr double singularBody = 1e-9, singularSystem = 1e-25;

/// Atoms on a line turn about two axes only: a turn about the line itself moves none of them.
constexpr int rotationsOf(int atomCount, bool straight)
{
    return atomCount < 2 ? 0 : straight ? 2 : std::min(atomCount, 3);
}

constexpr int vibrationsOf(int atomCount, bool straight)
{
    return 3 * atomCount - 3 - rotationsOf(atomCount, straight);
}

constexpr double sumOf(Vec3 terms)
{
    return terms.x + terms.y + terms.z;
}

class Analysis {
public:
    explicit Analysis(MmMolecule& system)
        : m(system), run(system.dynamicsRun.get()), v(system.dynamics.velocities),
          masses(m.dynamics.dynMasses)
    {
    }

    /// `straight`: the molecule's atoms lay on a line at the set-up. The turning of its bends about that line
    /// is then theirs, not the molecule's.
    void addMolecule(AtomRange atoms, bool straight, const MotionScaling* scaling)
    {
        BodySum sum;
        for (int atom = atoms.first; atom <= atoms.last; ++atom) {
            sum.add(masses[atom], m.xyz[atom], v[atom]);
            add(Total, {masses[atom] * normSquared(v[atom]), 0, 0}, 0);
        }
        const Body molecule = sum.body(singularBody, straight ? lineOf(atoms) : Vec3{});
        add(Translation, molecule.translationTerms(), 3);
        add(Rotation, molecule.rotationTerms(), rotationsOf(atoms.size(), straight));
        centres.add(molecule.mass, molecule.centre, molecule.velocity);
        ++moleculeCount;

        const Part vibrationBefore = parts[Vibration];
        addInternalMotion(atoms, molecule, straight);
        if (scaling)
            rescale(atoms, molecule, straight, *scaling, parts[Vibration].sum - vibrationBefore.sum,
                    static_cast<int>(parts[Vibration].freedom - vibrationBefore.freedom));
    }

    /// It does not move, but it is part of the system's mass.
    void addFrozenMolecule(AtomRange atoms)
    {
        double mass = 0;
        for (int atom = atoms.first; atom <= atoms.last; ++atom)
            mass += masses[atom];
        if (mass > 0)
            centres.add(mass, {}, {});
    }

    void finish(EnergySummary& summary)
    {
        const Body whole = centres.body(singularSystem);
        summary.system = whole;
        parts[SystemTranslation] = {sumOf(whole.translationTerms()), 0, 3.0};
        parts[SystemRotation] = {sumOf(whole.rotationTerms()), 0, moleculeCount < 3 ? 0.0 : 3.0};
        parts[Translation].freedom -= moleculeCount > 2 ? 6 : 0;
        double& vibrations = parts[Vibration].freedom;
        vibrations = vibrations < run.shakeCount() ? 1 : vibrations - run.shakeCount();
        for (Motion motion : {Translation, Rotation, Vibration, GroupTranslation, GroupRotation})
            parts[Total].freedom += parts[motion].freedom;
        if (run.dynAtomCount > 0) // a run's temperature is that of its thermostat
            parts[Total].freedom = run.internalFreedom();

        for (int k = 0; k < std::ssize(parts); ++k) {
            const Motion motion{k};
            const Part& part = parts[motion];
            const double t = summary.temperature[motion] = temperatureOf(part.sum, part.freedom);
            summary.kinetic[motion] = kcalOf(part.sum);
            summary.variance[motion] =
                part.squares > 0 ? kelvinPerMechanical * temperatureOf(part.squares, part.freedom) - t * t
                                 : 0;
        }
    }

private:
    struct Part {
        double sum = 0, squares = 0; ///< of the terms m v^2
        double freedom = 0;          ///< a share where one motion lies partly within another's
    };

    void add(Motion motion, Vec3 terms, double freedom)
    {
        parts[motion].sum += sumOf(terms);
        parts[motion].squares += normSquared(terms);
        parts[motion].freedom += freedom;
    }

    Vec3 lineOf(AtomRange atoms) const { return m.xyz[atoms.last] - m.xyz[atoms.first]; }

    /// Calls visit(atoms, motion relative to the molecule) for each charge group. A group of two atoms, or
    /// of a straight molecule, turns about two axes only.
    template <class Visit>
    void forEachGroup(AtomRange atoms, const Body& molecule, bool straight, Visit visit) const
    {
        const ChargeGroups& table = m.chargeGroups;
        for (int first = atoms.first; first <= atoms.last;) {
            const int last =
                first < std::ssize(table.posGroup) ? table.groups[table.posGroup[first]].last : atoms.last;
            const AtomRange group{first, std::clamp(last, first, atoms.last)};
            BodySum sum;
            for (int atom = group.first; group != atoms && atom <= group.last; ++atom)
                sum.add(masses[atom], m.xyz[atom], v[atom] - molecule.at(m.xyz[atom]));
            const bool line = group.size() == 2 || (straight && group.size() > 2);
            visit(group, sum.body(singularBody, line ? lineOf(group) : Vec3{}));
            first = group.last + 1;
        }
    }

    Vec3 vibrationOf(int atom, const Body& molecule, const Body& group) const
    {
        return v[atom] - molecule.at(m.xyz[atom]) - group.at(m.xyz[atom]);
    }

    /// The groups' motions relative to the molecule's rigid motion have lost three translations and the
    /// molecule's turning. A turn of the whole moves each group's centre and turns each group about it, so
    /// its freedoms are shared between the groups' translations and their rotations in proportion to the
    /// inertia that each holds: tr(I⁻¹ Σ I_g) of them are groups' rotations.
    void addInternalMotion(AtomRange atoms, const Body& molecule, bool straight)
    {
        Mat3 groupsInertia;
        bool severalGroups = false;
        forEachGroup(atoms, molecule, straight, [&](AtomRange members, const Body& group) {
            if (members != atoms) {
                severalGroups = true;
                groupsInertia += group.inertia;
                add(GroupTranslation, group.translationTerms(), 3);
                add(GroupRotation, group.rotationTerms(), rotationsOf(members.size(), straight));
            }
            parts[Vibration].freedom += vibrationsOf(members.size(), straight);
            for (int atom = members.first; atom <= members.last; ++atom) {
                const Vec3 u = vibrationOf(atom, molecule, group);
                add(Vibration, masses[atom] * Body::products(u, u), 0);
            }
        });
        if (!severalGroups)
            return;
        const int turns = rotationsOf(atoms.size(), straight);
        const double inGroupRotations =
            turningWithinGroups(molecule.inertia, groupsInertia, turns, straight ? lineOf(atoms) : Vec3{});
        parts[GroupTranslation].freedom -= 3 + turns - inGroupRotations;
        parts[GroupRotation].freedom -= inGroupRotations;
    }

    /// tr(I⁻¹ S), at most `turns`. A line of atoms has no inertia about itself, nor have its groups, so
    /// a tiny isotropic part lets the tensor be inverted without changing the share across the line. A
    /// straight molecule does not turn about its `line` at all, even where its bends take it off the line:
    /// a full inertia along it leaves that axis out of the share.
    static double turningWithinGroups(Mat3 inertia, const Mat3& groupsInertia, int turns, Vec3 line)
    {
        if (line != Vec3{})
            inertia += trace(inertia) / normSquared(line) * outer(line, line);
        inertia += Mat3::diagonal(1e-9 * trace(inertia));
        const Mat3 cofactors{
            {cross(inertia[1], inertia[2]), cross(inertia[2], inertia[0]), cross(inertia[0], inertia[1])}};
        const double d = determinant(inertia);
        double share = 0;
        for (int row = 0; d > 0 && row < 3; ++row)
            share += dot(cofactors[row], groupsInertia[row]) / d;
        return std::clamp(share, 0.0, static_cast<double>(turns));
    }

    void rescale(AtomRange atoms, const Body& molecule, bool straight, const MotionScaling& scaling,
                 double vibration, int vibrations)
    {
        ByMotion<double> f = scaling.factor;
        const auto limit = [&](Motion motion, double t) {
            if (const double ceiling = scaling.ceiling[motion]; ceiling > 0 && t > ceiling)
                f[motion] *= ceiling / t;
        };
        limit(Translation, temperatureOf(sumOf(molecule.translationTerms()), 3));
        limit(Rotation, temperatureOf(sumOf(molecule.rotationTerms()), 3));
        limit(Vibration, temperatureOf(vibration, vibrations));
        forEachGroup(atoms, molecule, straight, [&](AtomRange members, const Body& group) {
            for (int atom = members.first; atom <= members.last && atom < run.dynAtomCount; ++atom)
                v[atom] = f[Translation] * molecule.velocity + f[Rotation] * molecule.turningAt(m.xyz[atom]) +
                          f[GroupTranslation] * group.velocity +
                          f[GroupRotation] * group.turningAt(m.xyz[atom]) +
                          f[Vibration] * vibrationOf(atom, molecule, group);
        });
    }

    const MmMolecule& m;
    const DynamicsRun& run;
    std::vector<Vec3>& v;
    const std::vector<double>& masses;
    ByMotion<Part> parts{};
    BodySum centres;
    int moleculeCount = 0;
};

PotentialSplit splitPotential(const EnergyComponents& e, double volumeWork)
{
    const auto sum = [&](std::initializer_list<EnergySlot> slots) {
        double total = 0;
        for (EnergySlot slot : slots)
            total += e[slot];
        return total;
    };
    const auto classes = [&](NbClass first, NbClass last) {
        double total = 0;
        for (int c = static_cast<int>(first); c <= static_cast<int>(last); ++c)
            total += e[elecSlot(NbClass{c})] + e[vdwSlot(NbClass{c})] + e[expansionSlot(NbClass{c})];
        return total;
    };
    using enum EnergySlot;
    PotentialSplit split;
    split.bonded =
        sum({Stretch, Bend, StretchBend, OutOfPlane, Torsion}) + classes(NbClass::OneFour, NbClass::OneFour);
    split.nonbonded = classes(NbClass::Touch, NbClass::Far) + e[Polarisation];
    split.external = e[WallAndField] + volumeWork;
    split.total = split.bonded + split.nonbonded + split.external;
    return split;
}

MotionScaling scalingTowards(double target, const EnergySummary& now, int mode, double coupling)
{
    constexpr int collisions = static_cast<int>(Ensemble::NvtCollisions);
    constexpr double roundingNoise = 1e-10; // K
    const double innerTarget = mode % exactCoupling == collisions ? target / 6 : target;

    MotionScaling scaling;
    for (Motion motion : {Translation, Rotation, Vibration, GroupTranslation, GroupRotation}) {
        if (now.temperature[motion] < roundingNoise)
            continue;
        const double ratio = (motion == Vibration ? innerTarget : target) / now.temperature[motion];
        const bool exact = mode >= exactCoupling && motion != GroupRotation;
        scaling.factor[motion] = exact ? std::sqrt(ratio) : weakCouplingFactor(ratio, 1, coupling);
    }
    if (mode == collisions) {
        scaling.ceiling[Translation] = scaling.ceiling[Rotation] = 5 * target;
        scaling.ceiling[Vibration] = 2 * innerTarget;
    }
    return scaling;
}

} // namespace

void summarizeEs2(MmMolecule& m, EnergySummary& summary, const BodyVelocity* remove,
                  const MotionScaling* scaling)
{
    const int moving = m.dynamicsRun.get().dynAtomCount;
    for (int atom = 0; remove && atom < moving; ++atom)
        m.dynamics.velocities[atom] -= remove->at(m.xyz[atom]);

    const std::vector<bool>& straight = m.dynamicsRun.get().straightMolecules;
    Analysis analysis(m);
    for (int molecule = 0; molecule < std::ssize(m.molGroups); ++molecule)
        if (const AtomRange atoms = atomsOfMolecule(m, molecule); atoms.size() > 0 && atoms.first < moving)
            analysis.addMolecule(atoms, molecule < std::ssize(straight) && straight[molecule], scaling);
        else if (atoms.size() > 0 && m.runFlags.has(RunFlag::Frozen))
            analysis.addFrozenMolecule(atoms);
    analysis.finish(summary);

    const double volumeWork = m.jobOpts.noseHooverMode == NoseHoover::Off && scalesBox(m.jobOpts.ensemble)
                                  ? pressureVolumeEnergy(m)
                                  : 0;
    summary.potential = (m.ff ? m.ff->eval.energy[EnergySlot::Total] : 0) + volumeWork;
    if (m.ff)
        summary.split = splitPotential(m.ff->eval.energy, volumeWork);
}

bool conservesOverallMotion(const MmMolecule& m)
{
    const DynamicsRun* run = m.dynamicsRun.find();
    return run && m.runFlags2.boundary() == Boundary::Vacuum && m.wallMode < 3 &&
           run->dynAtomCount == m.natoms() && run->dynAtomCount > 1;
}

double removeOverallMotion(MmMolecule& m)
{
    const DynamicsRun& run = m.dynamicsRun.get();
    std::span<Vec3> v = std::span(m.dynamics.velocities).first(run.dynAtomCount);
    BodySum sum;
    for (int atom = 0; atom < std::ssize(v); ++atom)
        sum.add(m.dynamics.dynMasses[atom], m.xyz[atom], v[atom]);
    // A line has no moment of inertia about itself, nor any angular momentum about it.
    const bool linear = run.rigidMotions == 5;
    const Body whole = sum.body(singularBody, linear ? m.xyz[v.size() - 1] - m.xyz[0] : Vec3{});
    const double before = twiceKineticEnergy(m);
    for (int atom = 0; atom < std::ssize(v); ++atom)
        v[atom] -= whole.at(m.xyz[atom]);
    return before - twiceKineticEnergy(m);
}

void berendsenMod2(MmMolecule& m, int mode, bool removeSystemMotion, bool scale, double dt, double target)
{
    EnergySummary now;
    summarizeEs2(m, now);
    if (removeSystemMotion)
        summarizeEs2(m, now, &now.system);
    if (!scale || mode == static_cast<int>(Ensemble::Nve2))
        return;
    const MotionScaling scaling = scalingTowards(target, now, mode, dt / (2 * m.jobOpts.tempCouplingTime));
    summarizeEs2(m, now, &now.system, &scaling);
}

} // namespace zq
