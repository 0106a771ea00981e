/*
 * Keeps one table row per engine with its names and the command that starts it, and looks rows up
 * by Engine value. The result is a reference to static data, so it stays valid for the whole run
 * and nobody has to release it.
 */
#include "planner/engines.hpp"

#include <algorithm>
#include <iterator>

namespace zq {
namespace {

// Row order is free, as the lookup compares ids. Labels and commands repeat, so neither leads back
// to an engine: RunMechanics serves Mechanics, Zuz and both conformer engines, among others. A
// command brings its own line break.
constexpr EngineInfo procTokenArray[] = {
    {Engine::SemiEmpirical, "semi", "Semi Empirical Engine", "RunSemiempirical\n"},
    {Engine::Mechanics, "mech", "Mechanics Engine", "RunMechanics\n"},
    {Engine::Zuz, "zuz", "ZUZ Engine", "RunMechanics\n"},
    {Engine::AbInitio, "ab", "Ab Initio Engine", "RunAbinitio\n"},
    {Engine::ConformerList, "conh", "Conformation Engine", "RunMechanics\n"},
    {Engine::SingleConformer, "sconh", "Conformation Engine", "RunMechanics\n"},
    {Engine::G9x, "g9x", "G9x Interface", "RunG9x\n"},
    {Engine::Dft, "dft", "DFT Engine", "RunLDFT\n"},
    {Engine::DftProperties, "dftP", "DFT Engine", "RunLDFT\n"},
    {Engine::DynamicConstraints, "dyncon", "Dynamic Constraints", "RunDyncon\n"},
    {Engine::Psgvb, "psgvb", "PSGVB Interface", "RunVesper\n"},
    {Engine::QChem, "qchem", "QCHEM Interface", "RunQChem\n"},
    {Engine::SemiEmpiricalGuess, "semig", "Semi Empirical Engine", "RunSemiempirical\n"},
    {Engine::SemiEmpiricalProperties, "semiP", "Semi Empirical Engine", "RunSemiempirical\n"},
    {Engine::MechanicsProperties, "mechP", "Mechanics Engine", "RunMechanics\n"},
    {Engine::ConformerProperties, "confP", "Conformation Engine", "RunMechanics\n"},
    {Engine::Graphics, "graph", "Graphics Engine", ""},
    {Engine::Properties, "prop", "Properties Engine", "RunProperty\n"},
    {Engine::QmMm, "qmmm", "QM-MM Driver", "RunQmMmDriver\n"},
    {Engine::Irc, "qchrp", "IRC Calculation", "RunQChem\n"},
    {Engine::Align, "align", "Alignment Search", "RunAlign\n"},
    {Engine::Qsar, "qsargr", "Graphic QSAR Engine", "RunQsarProp\n"},
    {Engine::ExtraProperties, "xtraP", "QM Property Engine", "RunMechanics\n"},
};

// Its empty command is no mark of an unknown engine, since Graphics has one too; the id None is.
constexpr EngineInfo unknownEngine = {Engine::None, "?????", "", ""};

} // namespace

const EngineInfo& engineInfo(Engine engine)
{
    const auto* row = std::ranges::find(procTokenArray, engine, &EngineInfo::id);
    return row == std::end(procTokenArray) ? unknownEngine : *row;
}

} // namespace zq
