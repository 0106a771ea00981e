// Where a job started from a host keeps its files. A job program's job directory is its own; a molecule that
// a host has given a job directory uses that; any other job gets a private temporary directory, which goes
// when the job ends, so that nothing is left in the host's working directory. That directory is made only
// when the job first resolves the path of one of its files, since most jobs write none.
#pragma once

#include <zqmin/records/molecule.hpp>
#include <zqmin/runtime/files.h>

#include <string>
#include <string_view>
#include <vector>

namespace zq {

/// True once start-up has made this process a job program, whose files are the job's results.
bool isJobProgram();

/// The molecule's own job directory, given by its host, or one that an enclosing job has deferred.
bool hasJobDirectory(const MmMolecule& m);

/// The path of one of the molecule's job files, in its job directory.
std::string jobFileOf(const MmMolecule& m, std::string_view descriptor);

/// Sets the analysis line of the job monitor file in the molecule's job directory.
void showAnalysis(const MmMolecule& m, const std::string& text);

/// For the length of a job: the molecule and the host's workers resolve their job files in the private
/// directory, if the job needs one.
class JobScratch {
public:
    explicit JobScratch(MmMolecule& m);
    ~JobScratch();
    JobScratch(const JobScratch&) = delete;
    JobScratch& operator=(const JobScratch&) = delete;

    /// False if the private directory could not be made where it belongs; a message said why. Should it
    /// fail only once it is needed, the message comes then and the job's files cannot be written.
    bool ready() const { return ready_; }

private:
    std::string makeDirectory(); ///< answers what to print

    MmMolecule& m_;
    std::string directory_;       ///< once made
    std::string unmadeDirectory_; ///< where the files go if it could not be made
    FileNameContext context_{};
    std::vector<std::pair<MmMolecule*, const FileNameContext*>> given_; ///< to be put back
    bool ready_ = true;
};

} // namespace zq
