// Keywords of the force field, atom typing, the non-bonded ranges, solvation and logP.
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/keywords/debug_topics.hpp"
#include "mechanics3/keywords/forcefield_names.hpp"
#include "mechanics3/keywords/keyword_table.hpp"
#include "mechanics3/molecule/ff_overrides.hpp"
#include "mechanics3/molecule/hints.hpp"

#include <zqmin/keywords.h>

#include <optional>
#include <string>
#include <utility>

namespace zq {
namespace {

using enum RunFlag2;

/// Most force fields come with their extension parameters.
template <ForceField forceField, auto... flags>
void use(Parse& p)
{
    // Only the code and the flags are written here. The variant text in ffVariant and the Variant
    // flag keep whatever an earlier keyword gave them, unless the caller names Variant among the
    // flags or changes it afterwards.
    p.opts.ffCode = forceField;
    p.turnOn(RunFlag::Extend, flags...);
}

// MMFF94 and MMFF94S share one force field code, so the Variant flag alone tells them apart. It is
// cleared here and set by the MMFF94S entry, while the plain MMFF entry leaves it as it was.
void usePlainMmff(Parse& p)
{
    use<ForceField::Mmff>(p);
    p.turnOff(Variant);
}

// Aqueous and the Sm50r post solvent are set as a pair here and in useNamedForceField; a change to
// one place has to be made in the other as well.
void useAqueousMmff(Parse& p)
{
    usePlainMmff(p);
    p.turnOn(RunFlag3::Aqueous);
    p.opts.postSolvent = Solvent::Sm50r;
}

// The code stays Mmff, and the text in ffVariant is what marks the linear form. The Variant flag
// is not touched.
void useLinearMmff(Parse& p)
{
    use<ForceField::Mmff>(p);
    p.opts.ffVariant = "linear";
}

// The number is an offset from the code of Mmff, so MMFFUB=0 selects Mmff itself.
void readUnbufferedLevel(Parse& p)
{
    const int level = p.uncheckedInt();
    // The upper bound is the distance between the two codes, which keeps the cast below between
    // Mmff and MmffUnbufferedPlus. This relies on the order of the enumerators.
    if (level < 0 || level > code(ForceField::MmffUnbufferedPlus) - code(ForceField::Mmff))
        return p.rejectValue(ParseVerdict::Error);
    p.opts.ffCode = ForceField{code(ForceField::Mmff) + level};
    p.turnOn(RunFlag::Extend, Variant);
}

/// The variant becomes part of a parameter file's name.
bool isUsableVariant(std::string_view variant)
{
    // Eleven characters pass and twelve do not; an empty variant passes too. A slash or backslash
    // would turn the file name into a path, so either one is refused.
    constexpr std::size_t longest = 11;
    return variant.size() <= longest && variant.find_first_of("/\\") == std::string_view::npos;
}

// Shared by useAmber and useDisplayedName, which differ in what they do about Extend: the second
// turns it on afterwards, the first does not. The choice must already be checked, because
// everything in it is stored as given.
void useNamedForceField(Parse& p, const NamedChoice& choice)
{
    p.opts.ffCode = choice.code;
    // Written both ways, so a name without the variant also clears a flag that an earlier keyword
    // set. Aqueous below is only ever turned on.
    p.set(Variant, choice.variant);
    p.opts.ffVariant = choice.ffVariant;
    if (choice.aqueous) {
        p.turnOn(RunFlag3::Aqueous);
        p.opts.postSolvent = Solvent::Sm50r;
    }
}

/// AMBER leaves the extension parameters as they were.
void useAmber(Parse& p)
{
    // The whole keyword is looked up, not just a value. The table pattern AMBER* admits any
    // ending, which is why the variant is checked before it is stored.
    const std::optional<NamedChoice> choice = forceFieldNamed(p.word);
    if (!choice || !isUsableVariant(choice->ffVariant)) {
        ZQ_printf(" Bad AMBER keyword '%s'\n", p.word.c_str());
        return p.fail();
    }
    useNamedForceField(p, *choice);
}

/// The names that runs show and job files carry, where they are not keywords as they stand.
void useDisplayedName(Parse& p)
{
    // A name that matches the table pattern, such as MMFF94/ with some ending, can still be
    // unknown to forceFieldNamed. It is then refused before any option changes.
    const std::optional<NamedChoice> choice = forceFieldNamed(p.word);
    if (!choice)
        return refuseForceField(p);
    useNamedForceField(p, *choice);
    p.turnOn(RunFlag::Extend);
}

// Geometry printing is switched on along with TypingOnly, and nothing here switches it off again;
// NOPRINTCOORDS does that.
void typeAtomsOnly(Parse& p)
{
    printGeometry(p.m.printSlots, true);
    p.turnOn(TypingOnly);
}

void readLargestRing(Parse& p)
{
    // No ring has fewer than three atoms, so MAXRINGSZ=2 fails the parse and MAXRINGSZ=3 is the
    // lowest limit stored.
    constexpr int smallestRing = 3;
    if (p.uncheckedInt() < smallestRing) {
        ZQ_printf("\nInvalid MAXRINGSZ=%s keyword\n", p.value.c_str());
        return p.fail();
    }
    p.opts.maxRingSize = p.uncheckedInt();
}

// The mode is a set of bits added to those already there, so ADD_H1 followed by ADD_H2 gives 1 | 2
// = 3, the same as ADD_H3. No keyword here takes a bit away.
template <int mode>
void addHydrogens(Parse& p)
{
    p.m.runFlags2.setAddHydrogens(p.m.runFlags2.addHydrogens() | mode);
}

// The ~~ is required even when there is nowhere to put the hint: with a null p.hints the text is
// still checked, then dropped without a message.
void readHint(Parse& p)
{
    if (!contains(p.value, "~~")) {
        ZQ_printf("Expected a double ~~ in '%s'\n", p.word.c_str());
        return p.fail();
    }
    if (p.hints)
        addHint(noAtom, p.value, *p.hints);
}

void readOverride(Parse& p)
{
    // A rule that cannot be read or added is reported, but the parse goes on; there is no call to
    // fail.
    FFoverride rule;
    std::string problem;
    // The order of the two calls matters: addFFoverride runs only after a successful parse, so a
    // half-filled rule never reaches the list.
    if (failed(parseFFoverride(p.value, rule, problem)) || failed(addFFoverride(&p.m.ffOverrides, rule)))
        ZQ_printf("Problem with FFOVERRIDE keyword '%s' (%s)\n", p.value.c_str(), problem.c_str());
}

// Only the beginning of the name counts, so HARTREE gives Atomic and KJ/MOL gives KJ. The
// comparison is case-sensitive, and a name that fits nothing, or an empty one, falls through to
// Kcal without a message.
EnergyUnit unitNamed(std::string_view name)
{
    if (name.starts_with("AU") || name.starts_with("HART"))
        return EnergyUnit::Atomic;
    if (name.starts_with("KJ"))
        return EnergyUnit::KJ;
    return name.starts_with("MK") ? EnergyUnit::Mks : EnergyUnit::Kcal;
}

// The number given is the outer range and the inner one lies 2.0 below it: CUTOFF=12 sets rangeVdw
// to 10 and rangeVdw2 to 12.
void readCutOff(Parse& p)
{
    constexpr double smoothingWidth = 2.0;
    // An end of 2.0 or less would leave an inner range of zero or below. Both ranges then keep
    // their values, and nothing is printed here.
    if (double end = 0; p.readReal(end) && end > smoothingWidth) {
        p.opts.rangeVdw = end - smoothingWidth;
        p.opts.rangeVdw2 = end;
    }
}

// Replaces in one go what VDW=, VDW2=, NEAR= and FAR= set singly.
void useLongVdwRange(Parse& p)
{
    p.opts.rangeVdw = 50;
    p.opts.rangeVdw2 = 80;
    p.opts.rangeNear = 15;
    p.opts.rangeFar = 100;
}

// Both limits lie far beyond any distance between atoms. They are set together, so no shorter
// FARELECT= or FARELECT2= value given before survives in one of them.
void keepFarElectrostatics(Parse& p)
{
    p.opts.rangeFarElect = 2e34;
    p.opts.rangeFarElect2 = 4e36;
}

// A bare FARMPM counts as 2. The table admits only 1 to 5 as values, so no range check is needed
// here. The number is combined bit by bit with the order already stored: 4 after 1 gives 5.
void addMultipoleOrder(Parse& p)
{
    const int order = p.value.empty() ? 2 : p.uncheckedInt();
    p.m.runFlags2.setMultipoleOrder(p.m.runFlags2.multipoleOrder() | order);
}

// The spellings come from solventKeyword, so a solvent needs no second name table here, but a new
// one must be added to the list in the loop to be found. The match is exact.
std::optional<Solvent> solventNamed(std::string_view name)
{
    using enum Solvent;
    if (name == "SM5OR") // an old spelling
        return Sm50r;
    for (const Solvent solvent : {SasaFg, Sm50r, Sm50rCheap, None, ExplicitWater})
        if (name == solventKeyword(solvent))
            return solvent;
    return std::nullopt;
}

// An empty result means that the callers must leave the solvent settings alone. Whether an unknown
// name also fails the parse depends on IgnoreBadKeywords as it stands at this moment, so
// NOBADKEYWORDS has to be read first to have an effect.
std::optional<Solvent> readSolvent(Parse& p)
{
    const std::optional<Solvent> solvent = solventNamed(p.value);
    if (!solvent && !p.has(RunFlag::IgnoreBadKeywords)) {
        ZQ_printf("\nInvalid Solvation Method '%s'  (%s)\n", p.value.c_str(), p.word.c_str());
        p.fail();
    }
    return solvent;
}

// The solvent now belongs to the run itself, so the post solvent is reset to None. With an unknown
// name both settings stay as they were.
void solvateRun(Parse& p)
{
    if (const std::optional<Solvent> solvent = readSolvent(p)) {
        p.m.runFlags2.setSolvent(*solvent);
        p.opts.postSolvent = Solvent::None;
    }
}

/// SOLVENT= is also a property keyword of the package, which must not change an optimization.
void solvateSinglePoint(Parse& p)
{
    // The flags are tested as they stand when the keyword is read. Without Optimize and Dynamics,
    // SOLVENT= does the same as ADDSOLVENT=.
    if (!p.has(RunFlag::Optimize) && !p.has(Dynamics))
        return solvateRun(p);
    p.routing.recorded = false;
    // The keyword is ignored on both branches and the parse does not fail. With IgnoreBadKeywords
    // on, the note appears only at a message level above 0.
    if (!p.has(RunFlag::IgnoreBadKeywords)) {
        ZQ_printf("\nWARNING: Ignoring SOLVENT keyword.\n");
        ZQ_printf("         Try ADDSOLVENT or turn off optimization\n");
    } else if (p.m.messageLevel() > 0) {
        ZQ_printf("DEBUG: property SOLVENT keyword ignored\n");
    }
}

// The text is stored whole and not checked here, so a mistake in it does not show up at this
// point.
void readSolventBox(Parse& p)
{
    p.m.solventBoxText = p.value;
    p.routing.logged = false;
}

/// The argument of "COMMAND:argument" or "COMMAND=argument", terminated; null for any other value.
const char* argumentOf(std::string_view command, const std::string& value)
{
    // The size must exceed the command by two or more, for the separator and at least one
    // character: SETMODEL:abc gives a pointer to abc, while SETMODEL: alone gives null. The test
    // also keeps value[length] within the text. The pointer leads into the caller's string and
    // lasts only while that string is unchanged.
    const std::size_t length = command.size();
    const bool given = value.size() > length + 1 && startsWithIgnoreCase(value, command) &&
                       (value[length] == ':' || value[length] == '=');
    return given ? &value[length + 1] : nullptr;
}

// The value is tried as a command first and as a number last. The result is a status, with 0 for
// success; an empty value does nothing and returns 0, which is how a bare MMFF94_LOGP passes.
int runLogPCommand(Parse& p)
{
    if (equalsIgnoreCase(p.value, "STARTMODEL"))
        return startBuildingCLogPModel();
    if (equalsIgnoreCase(p.value, "BUILDMODEL"))
        return finishBuildingCLogPModel();
    // The same handler serves the LOGP and LOGD spellings, and this second argument is the one
    // place where they differ.
    if (const char* model = argumentOf("SETMODEL", p.value))
        return setCLogPModel(model, p.word.starts_with("MMFF94_LOGD"));
    if (const char* path = argumentOf("WRITE", p.value))
        return writeCLogPmodel(path);
    if (double goal = 0; !p.value.empty() && p.readReal(goal))
        setCLogPGoal(goal);
    return 0;
}

// The flags are set before the command runs, so they stay set even when it fails. usePlainMmff
// also turns Extend on and Variant off.
void computeLogPOnly(Parse& p)
{
    usePlainMmff(p);
    p.turnOff(RunFlag::Optimize);
    p.turnOn(LogP, TypingOnly);
    if (const int status = runLogPCommand(p)) {
        ZQ_printf("\nProblem setting up LOGP calculation (%d) '%s'\n", status, p.value.c_str());
        p.fail();
    }
}

// clang-format off
constexpr Keyword section[] = {
    // The force field
    {"MMFF94|MERCK",        usePlainMmff},
    {"MMFF94S",             use<ForceField::Mmff, Variant>},
    {"MMFF",                use<ForceField::Mmff>},
    {"MMFFAQ",              useAqueousMmff},
    {"MMFFUB",              use<ForceField::MmffUnbuffered, Variant>},
    {"MMFFUB=*",            readUnbufferedLevel},
    {"MMFFLIN",             useLinearMmff},
    {"MM4EXT",              [](Parse& p) { p.opts.ffCode = ForceField::Mm4External; }},
    {"MM4INT0",             use<ForceField::Mm4External>},
    {"MM4INT1",             use<ForceField::Mm4Internal1>},
    {"MM4INT2|MM4",         use<ForceField::Mm4Internal2>},
    {"MM4INT3",             use<ForceField::Mm4Internal3>},
    {"SYBYL|SYBYLX",        use<ForceField::Sybyl>},
    {"XONLY",               use<ForceField::XOnly>},
    {"CHARMM",              use<ForceField::Charmm>},
    {"AMBER*",              useAmber},
    {"2DFF",                [](Parse& p) { p.opts.ffCode = ForceField::Sketch; }},
    {"EXTEND|USE_X",        turnOn<RunFlag::Extend>},
    {"NOEXTEND|PURE",       turnOff<RunFlag::Extend>},
    {"FMISSING",            turnOn<RunFlag::AcceptMissing>},
    {"MMFF_CN_TORSION_FIX", turnOn<CnTorsionFix>},

    // Typing, perception and reports
    {"MMTHERMO",                   turnOn<Thermo>},
    {"MMTYPETABLE",                turnOn<TypeTable>},
    {"TYPE_ATOMS",                 typeAtomsOnly},
    {"FORCEARO*",                  turnOn<ForceAromatic>},
    {"SMIRC",                      turnOn<RunFlag::Smirc>},
    {"MAXRINGSZ=*",                readLargestRing},
    {"AROMOOPSUM=*",               readReal<&MmJobOpts::aromOopSum>},
    {"ADD_H1",                     addHydrogens<1>},
    {"ADD_H2",                     addHydrogens<2>},
    {"ADD_H3",                     addHydrogens<3>},
    {"TERM_ZMAT",                  turnOff<RunFlag::NoTermZmat>},
    {"NO_TERM_ZMAT",               turnOn<RunFlag::NoTermZmat>},
    {"ISOMERCHECK",                turnOn<RunFlag::IsomerCheck>},
    {"NOISOMERCHECK",              turnOff<RunFlag::IsomerCheck>},
    {"TRACK_NB_FROZEN_E",          turnOn<RunFlag::Frozen, RunFlag::TrackFrozenEnergy>},
    {"FFHINT=*|FFINT?=*",          readHint},
    {"FFOVERRIDE=*|FFOVERRIDE?=*", readOverride},
    {"DEFUNITS=*",                 [](Parse& p) { p.m.runFlags2.setEnergyUnit(unitNamed(p.value)); }},

    // Non-bonded ranges
    {"VDW=*",              readReal<&MmJobOpts::rangeVdw>},
    {"VDW2=*",             readReal<&MmJobOpts::rangeVdw2>},
    {"CUT_OFF=*|CUTOFF=*", readCutOff},
    {"BUFFER=*",           readReal<&MmJobOpts::rangeBuffer>},
    {"TOUCH=*",            readReal<&MmJobOpts::rangeTouch>},
    {"NEAR=*",             readReal<&MmJobOpts::rangeNear>},
    {"FAR=*",              readReal<&MmJobOpts::rangeFar>},
    {"LONGVDW",            useLongVdwRange},
    {"KEEPFARELECT",       keepFarElectrostatics},
    {"FARELECT=*",         readReal<&MmJobOpts::rangeFarElect>},
    {"FARELECT2=*",        readReal<&MmJobOpts::rangeFarElect2>},
    {"FARELECT",           [](Parse& p) { p.opts.rangeFarElect = -1; }},
    {"GRID_STEP=*",        readReal<&MmJobOpts::gridStep>},
    {"GRID_ALPHA=*",       readReal<&MmJobOpts::gridAlpha>},
    {"USE_TOVI_NB",        turnOn<ToviNonbonded>},
    {"USE_SORTED_NB",      turnOff<ToviNonbonded>},
    {"FARMPM|FARMPM=1|FARMPM=2|FARMPM=3|FARMPM=4|FARMPM=5", addMultipoleOrder},

    // Solvation
    {"SOLVENT=*",     solvateSinglePoint},
    {"ADDSOLVENT=*",  solvateRun},
    {"POSTSOLVENT=*", [](Parse& p) { p.opts.postSolvent = readSolvent(p).value_or(p.opts.postSolvent); }},
    {"ADD2SOLVBOX=*", readSolventBox},

    // logP
    {"TEST_CLOGP",                              turnOn<LogP>},
    {"LOGP=*",                                  [](Parse& p) { p.set(LogP, p.has(LogP) || p.value == "MMFF94"); }},
    {"MMFF94_LOGP|MMFF94_LOGP=*|MMFF94_LOGD=*", computeLogPOnly},

    // Force-field names as runs show them
    {"MMFF94AQ|MMFF94SAQ|MMFF94/*|MMFF94S/*|MMFFUB+|XFORCE", useDisplayedName},
};
// clang-format on

} // namespace

// It stands outside the unnamed namespace so that other sources can call it too. The force field
// chosen earlier stays in place; only the message and the failure are new.
void refuseForceField(Parse& p)
{
    ZQ_printf("\nUnknown KORVANE Mechanics force field: %s\n", p.word.c_str());
    p.fail();
}

// constinit makes the compiler reject any initializer that needs to run at start-up, so the
// section can be used from the initializers of other sources whatever their order.
constinit const KeywordSection forceFieldKeywords = section;

} // namespace zq
