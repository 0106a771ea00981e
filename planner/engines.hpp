// The engines that the package's driver can run, and the back ends that stand behind its quantum jobs.
#pragma once

#include <string_view>

namespace zq {

enum class Engine {
    None = 0,
    SemiEmpirical = 1,
    Mechanics = 2,
    Zuz = 3,
    AbInitio = 4, ///< the package's own
    ConformerList = 5,
    G9x = 6,
    Dft = 10, ///< the package's own
    DynamicConstraints = 14,
    Psgvb = 15,
    Align = 16,
    QChem = 20,
    Irc = 21,
    SemiEmpiricalGuess = 26,
    SemiEmpiricalProperties = 27,
    DftProperties = 28,
    MechanicsProperties = 29,
    ConformerProperties = 30,
    Qsar = 35,
    ExtraProperties = 40,
    SingleConformer = 51,
    Properties = 60,
    Graphics = 61,
    QmMm = 80,
};

enum class BackEnd { Own = 0, G9x = 2, Psgvb = 3, QChem = 4, DefaultChoice = 5 };

constexpr bool usesQChem(BackEnd backEnd)
{
    return backEnd == BackEnd::QChem || backEnd == BackEnd::DefaultChoice;
}

struct EngineInfo {
    Engine id;
    const char* shortName;
    std::string_view label;
    std::string_view command; ///< in a step script; empty for an engine that has none
};

const EngineInfo& engineInfo(Engine engine);

} // namespace zq
