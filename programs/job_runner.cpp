#include "programs/job_runner.hpp"

#include "programs/worker_pool.hpp"

#include <zqmin/records/molecule.hpp>
#include <zqmin/zqmin.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

namespace zq {
namespace {

namespace fs = std::filesystem;

constexpr int notConverged = 2, stalled = 13, stuck = 20, outputNotOpened = 3;

using Molecule = std::unique_ptr<MmMolecule, void (*)(MmMolecule*)>;

struct Outcome {
    int status = 0;
    const char* message = nullptr; ///< null for the runtime's own
};

/// Points the library at the params/ and the ko_kod that came with this program, unless the user has chosen
/// others.
void locateInstallation()
{
    std::error_code error;
    const fs::path bin = fs::read_symlink("/proc/self/exe", error).parent_path();
    if (error)
        return;
    if (!std::getenv("KORV_EXEC"))
        setenv("KORV_ROOT", bin.parent_path().c_str(), false);
    const fs::path root = std::getenv(std::getenv("KORV_EXEC") ? "KORV_EXEC" : "KORV_ROOT");
    if (!fs::exists(root / "ko_kod", error))
        setenv("KORV_SUBMIT", bin.c_str(), false);
}

/// Answers the first argument that the runtime has no use for, or null.
const char* startRuntime(std::vector<std::string>& commandLine)
{
    std::vector<char*> arguments;
    for (std::string& word : commandLine)
        arguments.push_back(word.data());
    int unusedCount = 0;
    char** unused = nullptr;
    initZQ6(static_cast<int>(arguments.size()), arguments.data(), &unusedCount, &unused, 1, "Mechanics");
    ZQSetTermCB([](int) { killKODs(); });
    return unusedCount > 1 ? unused[1] : nullptr;
}

int traceAndShow(const char* text)
{
    const int status = DebugTraceMM(text);
    std::fflush(stdout);
    return status;
}

std::optional<std::string> readInputFile()
{
    char path[2048];
    getfilename3("INPUT", path, nullptr, sizeof path);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

Molecule load(std::string& text, const char* keywords, int& status)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(fmemopen(text.data(), text.size(), "r"),
                                                                 fclose);
    return {loadFFfromFile(stream.get(), keywords, nullptr, 0, &status), freeMmMolecule};
}

/// The worker threads of a job, each with a molecule of its own from the same input.
class Workers {
public:
    Workers(std::string& input, const JobProgram& program) : pool_(program.threads)
    {
        MMSetOutputCB(nullptr); // what reading has to say has been said once
        for (int slot = 0; slot < program.threads && status == 0; ++slot) {
            MmMolecule* worker = molecules_.emplace_back(load(input, program.keywords, status)).get();
            status = worker ? checkMmSanity(worker) : status;
            pool_.info.workers[slot] = worker;
        }
        MMSetOutputCB(traceAndShow);
        pool_.info.lastIndex = -1;
    }
    ~Workers() { MM_Global_PThreadInfo = nullptr; }

    void serve(MmMolecule& m)
    {
        setMmParLoop(&m, &pool_.info);
        MM_Global_PThreadInfo = &pool_.info;
        MMSetThrdOutputCloseCB(closeThreadOutput);
    }

    int status = 0;

private:
    WorkerPool pool_;
    std::vector<Molecule> molecules_;
};

/// The dispatcher would run such a job with a force field, without a word. A search hands it to sub-jobs.
bool needsQuantumChemistry(const MmMolecule& m, const JobProgram& program)
{
    constexpr int mechanicsClass = 1;
    const std::string& level = m.jobOpts.qmMethod;
    return (program.isSubJob || m.jobKind == JobKind::Minimize) &&
           IsWordMethod(level.substr(0, level.find(' ')).c_str()) > mechanicsClass;
}

int compute(MmMolecule& m)
{
    if (!m.runFlags2.has(RunFlag2::Dynamics))
        return startMmMinimizeA(&m, MM_RUN_DIRECT, nullptr, nullptr);
    const int refusal = checkMmSanity(&m);
    return refusal != 0 ? refusal : doDynamics(&m);
}

/// A minimization ends with a single point in the post-run solvent, which keeps the solvation energy apart
/// from the final one unless MMFFAQ asks to keep it in.
bool endsWithSolvationApart(const MmMolecule& m)
{
    return m.jobOpts.postSolvent != Solvent::None && !m.runFlags3.has(RunFlag3::Aqueous) &&
           !m.runFlags2.has(RunFlag2::TypingOnly) && !isMm4(m.jobOpts.ffCode) &&
           m.jobOpts.ffCode != ForceField::Sketch;
}

/// Says which energy the final one is: the component table above it is the solvated single point.
void showFinalEnergy(const MmMolecule& m)
{
    double factor = 1;
    char unit[16];
    getUnitCnv(m.runFlags2.word, &factor, nullptr, nullptr, unit);
    if (m.found) {
        const bool isProfile = m.jobKind == JobKind::EnergyProfile || m.jobKind == JobKind::ForceFieldFit;
        ZQ_printf("\n  Final energy: %.4f %s (%s)\n", factor * m.finalEnergy, unit,
                  isProfile ? "the chosen point of the profile" : "the lowest conformer");
        return;
    }
    if (m.runFlags2.has(RunFlag2::Dynamics)) {
        ZQ_printf("\n  Final energy: %.4f %s (potential energy of the final geometry)\n",
                  factor * m.finalEnergy, unit);
        ZQ_printf("  Final kinetic energy: %.4f %s\n", factor * m.secondResult, unit);
        ZQ_printf("  Final total energy: %.4f %s (potential plus kinetic)\n",
                  factor * (m.finalEnergy + m.secondResult), unit);
        return;
    }
    if (m.jobKind != JobKind::Minimize) {
        ZQ_printf("\n  Final energy: %.4f %s\n", factor * m.finalEnergy, unit);
        return;
    }
    if (!endsWithSolvationApart(m)) {
        const bool solvated = m.runFlags2.solvent() != Solvent::None ||
                              (m.jobOpts.postSolvent != Solvent::None && m.runFlags3.has(RunFlag3::Aqueous));
        ZQ_printf("\n  Final energy: %.4f %s (%s)\n", factor * m.finalEnergy, unit,
                  solvated ? "with solvation" : "gas phase");
        return;
    }
    ZQ_printf("\n  Final energy: %.4f %s (gas phase)\n", factor * m.finalEnergy, unit);
    ZQ_printf("  Solvation energy: %.4f %s (%s)\n", factor * m.secondResult, unit,
              std::string(solventKeyword(m.jobOpts.postSolvent)).c_str());
}

/// A search or profile that was no task of its own leaves the molecule at its start, with no energy; the
/// job's archive and final energy are those of what it chose.
void adoptFoundStructure(MmMolecule& m)
{
    if (!m.found || m.found->xyz.size() != m.xyz.size())
        return;
    m.xyz = m.found->xyz;
    m.finalEnergy = m.found->energy;
}

/// A result file written beside its place and moved there once all of the job's results are written, so
/// that a job that cannot write them all leaves the earlier ones as they were.
class Draft {
public:
    explicit Draft(const char* descriptor)
    {
        char path[2048];
        getfilename3(descriptor, path, nullptr, sizeof path);
        path_ = path;
        draft_ = path_ + ".draft";
        std::remove(draft_.c_str());
    }
    ~Draft()
    {
        if (!placed_)
            std::remove(draft_.c_str());
    }
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;

    const char* path() const { return draft_.c_str(); }
    bool place() { return placed_ = std::rename(draft_.c_str(), path_.c_str()) == 0; }

private:
    std::string path_, draft_;
    bool placed_ = false;
};

bool writeProperties(const MmMolecule& m, const Draft& draft)
{
    constexpr int notWritten = -2;
    std::FILE* stream = std::fopen(draft.path(), "wx");
    if (!stream)
        return false;
    int count = 0;
    writePropArc(&m.propDict, stream, &count);
    const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    return std::fclose(stream) == 0 && flushed && count != notWritten;
}

/// A job that failed leaves the files of an earlier one.
Outcome storeResults(const MmMolecule& m, int status, const JobProgram& program)
{
    const bool unfinished = status == notConverged || status == stalled || status == stuck;
    if (status != 0 && !unfinished)
        return {status};

    showFinalEnergy(m);
    std::optional<Draft> archive, properties;
    if (program.isSubJob || !m.runFlags.has(RunFlag::NoArchive))
        if (writeMmArchive(&m, archive.emplace("ARCHIVE").path()) != 0)
            return {EXIT_FAILURE, "Cannot write the archive"};
    if (m.runFlags.has(RunFlag::Properties) && !writeProperties(m, properties.emplace("PROPARC")))
        return {EXIT_FAILURE, "Cannot write the property archive"};
    if ((archive && !archive->place()) || (properties && !properties->place()))
        return {EXIT_FAILURE, "Cannot write the archive"};
    if (unfinished)
        return {program.isSubJob && status == stuck ? notConverged : status,
                "The geometry has not converged"};
    return {};
}

Outcome runInput(std::string input, const JobProgram& program)
{
    if (program.threads > 0)
        std::snprintf(ZQ_BE_parinfo, sizeof ZQ_BE_parinfo, "%d", program.threads);
    int status = 0;
    const Molecule m = load(input, program.keywords, status);
    if (!m)
        return {status, "Error reading input"};
    if (needsQuantumChemistry(*m, program)) {
        ZQ_printf("ERROR: '%s' is a quantum-chemistry method; this program does molecular mechanics only\n",
                  m->jobOpts.qmMethod.c_str());
        return {EXIT_FAILURE, "Quantum chemistry is not available"};
    }

    // A worker that fails its check is a copy of a molecule that is about to fail it, with a message.
    std::optional<Workers> workers;
    if (program.threads > 0 && workers.emplace(input, program).status == 0)
        workers->serve(*m);
    status = compute(*m);
    adoptFoundStructure(*m);
    return storeResults(*m, status, program);
}

Outcome run(const JobProgram& program)
{
    if (openDebugTrace(nullptr) != 0)
        return {outputNotOpened, "Cannot open output"};
    MechOutTee = !program.isSubJob;
    MMSetOutputCB(traceAndShow);

    const std::optional<std::string> input = readInputFile();
    if (!input)
        return {EXIT_FAILURE, "Cannot open input"};
    return runInput(*input, program);
}

} // namespace

std::string inputFileOf(const std::string& job)
{
    std::error_code error;
    const fs::path path = fs::absolute(job, error);
    return fs::is_directory(path, error) ? path / "input" : path;
}

void runJob(std::vector<std::string> commandLine, const JobProgram& program)
{
    locateInstallation();
    if (const char* unknown = startRuntime(commandLine))
        exitZQf(EXIT_FAILURE, "Unknown argument '%s'", unknown);
    const Outcome outcome = run(program);
    exitZQc(outcome.status, outcome.message);
    std::abort(); // no exit callback has asked for the call to return
}

} // namespace zq
