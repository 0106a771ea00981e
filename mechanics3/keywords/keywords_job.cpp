// Keywords of job control, optimization, constraints, symmetry and frequencies.
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/keywords/keyword_table.hpp"

namespace zq {
namespace {

using enum RunFlag;

// Messages are silenced unless the keywords are being echoed at level 2 or higher. In that case
// the level stays, and a note in the echoed line tells that it was not lowered.
void startBuilderJob(Parse& p)
{
    p.turnOn(Interactive);
    if (p.m.messageLevel() >= 2 && p.has(EchoKeywords))
        ZQ_printf(" [ignore PRINTLEV=0 in BUILDER CMD] ");
    else
        p.m.runFlags.setMessageLevel(0);
}

// The kind is set to Minimize although Optimize is turned off, so the kind alone does not tell
// whether the geometry moves. NOOPT, by contrast, leaves Dynamics and the kind untouched.
void chooseSinglePoint(Parse& p)
{
    p.turnOff(Optimize, RunFlag2::Dynamics);
    p.m.jobKind = JobKind::Minimize;
}

void readCycleLimit(Parse& p)
{
    // The number goes into p.cycles first, which searchInSteps hands on to the words it generates.
    // If it cannot be read, the options and flags stay unchanged.
    if (!p.readInt(p.cycles))
        return;
    p.opts.optCycles = p.cycles;
    // Zero cycles means no optimization, but a positive limit does not turn Optimize back on.
    if (p.cycles == 0)
        p.turnOff(Optimize);
    // Assigned, not just turned on: outside sub-job mode the keyword is explicitly not passed on.
    p.routing.passedOn = p.subJobMode;
}

// The flags are turned on besides the variant and may be absent, as for SIMPLE_MIN, where only the
// variant changes.
template <OptimizerVariant variant, auto... flags>
void useVariant(Parse& p)
{
    p.m.runFlags.setVariant(variant);
    p.turnOn(flags...);
}

void seekTransitionState(Parse& p)
{
    p.turnOn(Optimize);
    p.m.runFlags.addVariant(OptimizerVariant::TransitionState);
    // The pattern TSOPT* takes any ending, but only the form with = carries a mix. A plain TSOPT
    // keeps the mix already stored.
    if (!p.word.starts_with("TSOPT="))
        return;
    const std::optional<double> mix = leadingReal(p.value);
    // An empty optional compares as less than any number, so a value that cannot be read fails the
    // first test and is reported as 0. Both ends are allowed: 0 and 1 pass, 1.5 fails the parse.
    if (mix >= 0.0 && mix <= 1.0) {
        p.opts.tsoptMix = *mix;
    } else {
        ZQ_printf("\nInvlaid value for TSOPT keyword (%f)\n", mix.value_or(0));
        p.fail();
    }
}

// A plain THAW resets the step count to 0, so a count from an earlier THAW=n does not linger. Both
// forms turn Constrain on.
void thawConstraints(Parse& p)
{
    useVariant<OptimizerVariant::Thaw, Constrain>(p);
    if (p.word == "THAW")
        p.opts.thawSteps = 0;
    else
        p.readInt(p.opts.thawSteps);
}

/// "a-b" or "a~b"; a plain "n" is 1 to n.
void readAtomRange(std::string_view text, int& first, int& last)
{
    // takeInt consumes the number, so the separator is looked for right after it: 5-12 gives 5 and
    // 12, while 12 gives 1 and 12. A missing end becomes 0, as in 5-, and the two numbers are not
    // compared or put in order.
    const int number = takeInt(text).value_or(0);
    const bool hasEnd = takePrefix(text, "-") || takePrefix(text, "~");
    first = hasEnd ? number : 1;
    last = hasEnd ? leadingInt(text).value_or(0) : number;
}

// Sets the flag as well as the range, so no separate FREEZE is needed. The plain FREEZE sets only
// the flag and leaves the range alone.
void readFrozenRange(Parse& p)
{
    p.turnOn(Frozen);
    readAtomRange(p.value, p.opts.freezeFirst, p.opts.freezeLast);
}

void pinHeavyAtoms(Parse& p)
{
    constexpr double defaultRadius = 0.02, smallestRadius = 0.01;
    // The default serves PINHEAVY without a value. A value that cannot be read ends the method
    // before any option is changed.
    double radius = defaultRadius;
    if (!p.value.empty() && !p.readReal(radius))
        return;
    // 0.01 itself is accepted and 0.005 fails. The check stands ahead of the assignments, so a
    // refused radius leaves the pin mode and Constrain as they were.
    if (radius < smallestRadius) {
        ZQ_printf("\nERROR: pinning radius %f is too small in '%s'\n", radius, p.word.c_str());
        return p.fail();
    }
    p.opts.pinMode = PinMode::PinHeavy;
    p.opts.pinRadius = radius;
    p.turnOn(Constrain);
}

// NoSymmetry has to go, or an earlier NOSYMTRY would still hold beside KeepSymmetry.
void keepSymmetry(Parse& p)
{
    p.turnOff(NoSymmetry);
    p.turnOn(RunFlag2::KeepSymmetry);
}

// Turns on all that the check depends on, so the user need not ask for OPT or FREQ as well.
// UNDOSECOND takes back only Second and NoNegativeHessian; Optimize and the numerical mode remain.
void avoidSymmetricSaddles(Parse& p)
{
    p.turnOn(RunFlag2::NoNegativeHessian, Second, Optimize);
    p.turnOff(NoSymmetry);
    p.m.runFlags.setFrequencyMode(FrequencyMode::Numerical);
}

template <FrequencyMode mode>
void useFrequencies(Parse& p)
{
    p.m.runFlags.setFrequencyMode(mode);
}

// Shared by CHECK_HESS and NUM_GRAD_STEP. Optimize goes off, so the check is not mixed with a
// geometry search, and later keywords can still turn it on again.
void checkDerivatives(Parse& p, int level)
{
    p.opts.checkHess = level;
    p.turnOff(Optimize);
    p.turnOn(NoSymmetry);
    p.m.runFlags.setFrequencyMode(FrequencyMode::Numerical);
}

void readGradientStep(Parse& p)
{
    constexpr int gradientOnly = 99;
    // A level that CHECK_HESS has already set is kept. CHECK_HESS followed by NUM_GRAD_STEP=
    // leaves level 2; in the reverse order 99 is stored first and CHECK_HESS then replaces it with
    // 2. The step survives either way.
    checkDerivatives(p, p.opts.checkHess != 0 ? p.opts.checkHess : gradientOnly);
    p.opts.numGradStep = p.uncheckedReal();
}

// clang-format off
constexpr Keyword section[] = {
    // Job control
    {"BUILDER_PARENT",            startBuilderJob},
    {"NOT_INTERACTIVE",           turnOff<Interactive>},
    {"NO_ARCHIVE",                turnOn<NoArchive>},
    {"OPT",                       turnOn<Optimize>},
    {"NOOPT",                     turnOff<Optimize>},
    {"SOPT",                      chooseSinglePoint},
    {"UNROTATE",                  turnOn<Unrotate>},
    {"NO_PRO*",                   turnOff<Properties>},
    {"DO_PROPARC|DOPROPARC",      turnOn<Properties>},
    {"ONLYPROPIN",                turnOn<Properties, OnlyPropIn>},
    {"TABULATE_WHN*|TABULATEXNB", turnOn<Properties, RunFlag2::Tabulate>},
    {"INITIALE=*|INITIAL=*",      readReal<&MmJobOpts::initialEnergy>},

    // Optimization
    {"GEOMETRYCY*|OPTCYCLE*",           readCycleLimit},
    {"TOLE=*",                          readReal<&MmJobOpts::tolE>},
    {"GRADIENTOL*|GRADIENTTOL*|TOLG=*", readReal<&MmJobOpts::tolG>},
    {"DISTANCETOL*|TOLB*",              readReal<&MmJobOpts::tolB>},
    {"UPTOL=*",                         [](Parse& p) { p.readReal(p.toleranceScale); }},
    {"TSOPT*",                          seekTransitionState},
    {"NO_OPT_MACRO",                    useVariant<OptimizerVariant::Plain>},
    {"THAW|THAW=*",                     thawConstraints},
    {"THAW_NON_HS",                     useVariant<OptimizerVariant::HydrogensOnly, Frozen>},
    {"STEPPED_MIN",                     useVariant<OptimizerVariant::Stepped>},
    {"SIMPLE_MIN",                      useVariant<OptimizerVariant::Simple>},
    {"NO_HUGEHESS|NOHUGEHESS",          useVariant<OptimizerVariant::NoHugeHessian>},
    {"PCGMETHOD=*",                     readInt<&MmJobOpts::pcgMethod>},
    {"MAXCONITER=*",                    [](Parse& p) { p.readInt(p.m.maxConIter); }},
    {"DEFZERO",                         turnOn<DefZero>},
    {"MAINTAIND0",                      [](Parse& p) { p.opts.maintainD0 = true; }},
    {"FREED0",                          [](Parse& p) { p.opts.maintainD0 = false; }},

    // Constraints and frozen atoms
    {"CONSTRAIN",                 turnOn<Constrain>},
    {"NOCONSTR*",                 turnOff<Constrain, Frozen>},
    {"NOBONDCONSTR*",             turnOff<Constrain>},
    {"HONOR_NOES|CONSTRAIN_NOES", turnOn<RunFlag2::HonorNoes>},
    {"PARTIAL|USEFROZ*|FREEZE",   turnOn<Frozen>},
    {"NOFROZ*",                   turnOff<Frozen>},
    {"FREEZE=*",                  readFrozenRange},
    {"USEONLY=*",                 [](Parse& p) { readAtomRange(p.value, p.opts.useOnlyFirst, p.opts.useOnlyLast); }},
    {"PINHEAVY|PINHEAVY=*",       pinHeavyAtoms},

    // Symmetry
    {"SECOND",                    turnOn<Second>},
    {"UNDOSECOND",                turnOff<Second, RunFlag2::NoNegativeHessian>},
    {"NOSYMTRY|IGNORESY*|NOMOVE", turnOn<NoSymmetry>},
    {"USESYMMETRY|KEEPSYM*",      keepSymmetry},
    {"MIN2SYM",                   turnOn<Second, NoSymmetry>},
    {"AVOID_SYMTS",               avoidSymmetricSaddles},
    {"STOLERANCE=*|TOLSYM=*",     readReal<&MmJobOpts::tolSym>},
    {"SYMSEARCH",                 [](Parse& p) { p.opts.tolSym = -p.opts.tolSym; }},
    {"MAXSYMATOMS=*",             readInt<&MmJobOpts::maxSymAtoms>},

    // Frequencies and derivative checks
    {"NOFREQ",             useFrequencies<FrequencyMode::None>},
    {"FREQ|NUMERICALFRE*", useFrequencies<FrequencyMode::Numerical>},
    {"FREQ_APPROX",        useFrequencies<FrequencyMode::SparseAnalytic>},
    {"FREQ_ANA*",          useFrequencies<FrequencyMode::FullAnalytic>},
    {"NO_NEG_HESS",        turnOn<RunFlag2::NoNegativeHessian>},
    {"CHECK_HESS",         [](Parse& p) { checkDerivatives(p, 2); }},
    {"CHECK_HESS=*",       [](Parse& p) { checkDerivatives(p, p.uncheckedInt()); }},
    {"NUM_GRAD_STEP=*",    readGradientStep},
};
// clang-format on

} // namespace

constinit const KeywordSection jobKeywords = section;

} // namespace zq
