// The archive of an earlier job, kept aside while a job that writes its progress over it runs, so that a job
// that fails can leave it as it was.
#pragma once

#include <string>

namespace zq {

class EarlierArchive {
public:
    /// Watches over the file at `path`; nothing is done until keep().
    explicit EarlierArchive(std::string path);
    /// A job that ends without saying that it succeeded has failed: see restore().
    ~EarlierArchive();
    EarlierArchive(const EarlierArchive&) = delete;
    EarlierArchive& operator=(const EarlierArchive&) = delete;

    /// To be called before the job first writes the archive: keeps the file that is there, if any, under a
    /// second name in its directory. Later calls do nothing.
    void keep();
    /// Puts the kept archive back in place, or removes what the job wrote where there was none. Once only.
    void restore();
    /// The job has succeeded: lets the kept archive go.
    void release();

private:
    enum class State {
        Watching,
        Kept,     ///< under the second name
        KeptNone, ///< there was none
        Settled,
    };

    std::string path_, kept_;
    State state_ = State::Watching;
};

} // namespace zq
