// Keywords of dynamics, periodic systems, external fields and time limits.
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/keywords/keyword_table.hpp"

#include <cstdint>

namespace zq {
namespace {

// `finish` looks at the Dynamics flag to decide whether a simulation time becomes a step count.
void requestDynamics(Parse& p)
{
    p.turnOn(RunFlag2::Dynamics);
    p.turnOff(RunFlag::Optimize);
}

void readStepInFemtoseconds(Parse& p)
{
    // TIME_STEP=2 stores 0.002 in the field that DYN_STEP= fills unscaled, so the later of the two
    // words wins. The local keeps a failed read away from the setting.
    if (double step = 0; p.readReal(step))
        p.opts.dynStep = step * 0.001;
}

/// The step count is worked out at the end of the text, when the time step is known.
void readSimulationTime(Parse& p)
{
    // The -1 marks the count as still owed. `finish` replaces it only if dynamics is on and the
    // time is positive, so a later word that gives a count of its own is kept. A time of 1 with a
    // step of 0.5 gives 2 + 2 = 4 cycles.
    if (p.readReal(p.simulationTime))
        p.cycles = -1;
}

void readMultiStep(Parse& p)
{
    // "4" leaves the second entry alone, "4,2" sets both, and "4,X" sets the second to 0.
    if (p.readInt(p.opts.multiStep[0]) && p.afterComma())
        p.opts.multiStep[1] = leadingInt(*p.afterComma()).value_or(0);
}

template <Ensemble ensemble>
void useEnsemble(Parse& p)
{
    p.opts.ensemble = ensemble;
    // The order of words matters: "H_NVT NVT" ends with Nose-Hoover off, while "NVT H_NVT" keeps
    // it on, because the H_ words leave `ensemble` untouched.
    p.opts.noseHooverMode = NoseHoover::Off;
}

template <NoseHoover mode>
void useNoseHoover(Parse& p)
{
    p.opts.noseHooverMode = mode;
}

void readNoseHooverMode(Parse& p)
{
    if (int mode = 0; p.readInt(mode))
        p.opts.noseHooverMode = NoseHoover{mode};
}

template <ShakeMode mode>
void useShake(Parse& p)
{
    p.opts.shakeMode = mode;
}

void readSeed(Parse& p)
{
    // A value without a leading number is ignored and the old seed stays. A negative seed wraps
    // around: -1 becomes 4294967295.
    if (const std::optional<int> seed = leadingInt(p.value))
        p.m.randomSeed = static_cast<std::uint32_t>(*seed);
}

template <Boundary boundary>
void useBoundary(Parse& p)
{
    p.m.runFlags2.setBoundary(boundary);
    // All axes follow the boundary, so choosing a vacuum or a wall also clears the periodicity
    // left by an earlier PBC.
    p.m.periodicAxis.fill(boundary == Boundary::Periodic);
}

void wallUnlessPeriodic(Parse& p)
{
    // Box edges given in a vacuum imply a soft wall, but a boundary chosen earlier is kept. "PBC
    // CUBE=30" and "CUBE=30 PBC" both end periodic, whereas "CUBE=30 VAC" ends as a vacuum with
    // its edges still stored.
    if (p.m.runFlags2.boundary() == Boundary::Vacuum)
        p.m.runFlags2.setBoundary(Boundary::SoftWall);
}

void readCube(Parse& p)
{
    // The edge is read into a local first, so a failed read changes neither the box nor the
    // boundary.
    if (double edge = 0; p.readReal(edge)) {
        p.m.boxEdges = {edge, edge, edge};
        wallUnlessPeriodic(p);
    }
}

void readBox(Parse& p)
{
    Vec3& edges = p.m.boxEdges;
    // The scan counts the numbers it converts, so "30,30" yields 2 and is refused; all three edges
    // must be given, with commas between them.
    if (scanText(p.value.c_str(), "%lf,%lf,%lf", &edges.x, &edges.y, &edges.z) < 3) {
        ZQ_printf(" Bad value for %s\n", p.word.c_str());
        return p.fail();
    }
    wallUnlessPeriodic(p);
}

void readFieldKind(Parse& p)
{
    // Names are tried before numbers. Gravity must be spelled in full, while anything that begins
    // with ELEC means an electric field.
    if (p.value == "GRAVITY")
        p.opts.fieldKind = FieldKind::Gravity;
    else if (startsWithIgnoreCase(p.value, "ELEC"))
        p.opts.fieldKind = FieldKind::Electric;
    else if (int kind = 0; p.readInt(kind))
        p.opts.fieldKind = FieldKind{kind};
    // NONE and 0 do not arrive here: their row stands before the general EXTERNAL_FIELD=* row, and
    // the first match wins. Swapping the rows would send both to this handler, which turns the
    // field on.
    p.turnOn(RunFlag2::ExternalField);
}

template <TimeLimit kind>
void readTimeLimit(Parse& p)
{
    // Both kinds of limit store their number in `refreshTime`, which REFRESH_TIME and SAVETEMP=
    // write too, so the last of these words decides the number. The kind changes only if the
    // number could be read.
    if (p.readReal(p.opts.refreshTime))
        p.m.timeLimitKind = kind;
}

// clang-format off
constexpr Keyword section[] = {
    // Integration
    {"DO_DYN*|DYNAMIC*",               requestDynamics},
    {"DYN_STEP=*",                     readReal<&MmJobOpts::dynStep>},
    {"TIME_STEP=*",                    readStepInFemtoseconds},
    {"SIM_TIME=*",                     readSimulationTime},
    {"DYN_TEMP=*|TEMP_INIT=*",         readReal<&MmJobOpts::dynTemp>},
    {"MULTISTEP=*",                    readMultiStep},
    {"PRESSURE=*",                     readReal<&MmJobOpts::dynPressure>},
    {"NEW_VEL*",                       turnOn<RunFlag::NewVelocities>},
    {"RAND_SEED=*|ISEED=*|CONFSEED=*", readSeed},

    // Ensembles
    {"NVE",                 useEnsemble<Ensemble::Nve>},
    {"NVT",                 useEnsemble<Ensemble::Nvt>},
    {"NPH",                 useEnsemble<Ensemble::Nph>},
    {"NPT",                 useEnsemble<Ensemble::Npt>},
    {"NVE2",                useEnsemble<Ensemble::Nve2>},
    {"NVT2",                useEnsemble<Ensemble::Nvt2>},
    {"NVTCOL*",             useEnsemble<Ensemble::NvtCollisions>},
    {"H_NVE",               useNoseHoover<NoseHoover::Nve>},
    {"H_NVT",               useNoseHoover<NoseHoover::Nvt>},
    {"H_NPH",               useNoseHoover<NoseHoover::Nph>},
    {"H_NPT",               useNoseHoover<NoseHoover::Npt>},
    {"NOSE_HOOVER=*",       readNoseHooverMode},
    {"BAROSTAT=*|NH_W=*",   readReal<&MmJobOpts::nhBarostatMass>},
    {"THERMOSTAT=*|NH_Q=*", readReal<&MmJobOpts::nhThermostatMass>},

    // SHAKE
    {"NO_SHAKE",           useShake<ShakeMode::None>},
    {"SHAKE_BOND",         useShake<ShakeMode::Bonds>},
    {"SHAKE_ANGLE_BOND",   useShake<ShakeMode::BondsAndAngles>},
    {"SHAKE_H_BOND",       useShake<ShakeMode::HydrogenBonds>},
    {"SHAKE_H_ANGLE_BOND", useShake<ShakeMode::HydrogenBondsAndAngles>},
    {"SHAKE_TOL=*",        readReal<&MmJobOpts::shakeTol>},

    // The boundary
    {"VACUME|VAC",   useBoundary<Boundary::Vacuum>},
    {"BOXPBC|PBC",   useBoundary<Boundary::Periodic>},
    {"SOFTWALL",     useBoundary<Boundary::SoftWall>},
    {"WALL_SIGMA=*", readReal<&MmJobOpts::wallSigma>},
    {"WALL_EPS=*",   readReal<&MmJobOpts::wallEps>},
    {"CUBE=*",       readCube},
    {"BOX_XYZ=*",    readBox},

    // Fields and contacts
    {"EXTERNAL_FIELD=NONE|EXTERNAL_FIELD=0", turnOff<RunFlag2::ExternalField>},
    {"EXTERNAL_FIELD=*",      readFieldKind},
    {"FIELD_STRENGTH=*",      readReal<&MmJobOpts::fieldStrength>},
    {"FLAG_COLL*",            [](Parse& p) { p.m.contacts.flagCollisions = true; }},
    {"FLAG_HBON*|FLAG_HYDR*", [](Parse& p) { p.m.contacts.flagHBonds = true; }},
    {"FLAG_NONE",             [](Parse& p) { p.m.contacts.flagCollisions = p.m.contacts.flagHBonds = false; }},
    {"ADDFROZENLP",           [](Parse& p) { p.opts.addFrozenLonePairs = true; }},

    // Intervals and limits
    {"REFRESH_TIME",              [](Parse& p) { p.opts.refreshTime = 0.25; }},
    {"REFRESH_TIME=*|SAVETEMP=*", readReal<&MmJobOpts::refreshTime>},
    {"OUTOFTIME=*",               readTimeLimit<TimeLimit::OutOfTime>},
    {"CONFTIMELIMIT=*",           readTimeLimit<TimeLimit::Search>},
};
// clang-format on

} // namespace

// Set at compile time, so the index that `findKeyword` builds on first use finds the rows in
// place, even during static initialization. The index keeps pointers to them, so they must stay in
// static storage.
constinit const KeywordSection dynamicsKeywords = section;

} // namespace zq
