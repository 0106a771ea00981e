// The archive of an earlier job, kept aside while a job that writes its progress over it runs, so that a job
// that fails can leave it as it was.
#pragma once

#include <string>

namespace zq {

class EarlierArchive {
public:
    /// Keeps the file at `path`, if there is one, under a second name in its directory.
    explicit EarlierArchive(std::string path);
    /// A job that ends without saying that it succeeded has failed: see restore().
    ~EarlierArchive();
    EarlierArchive(const EarlierArchive&) = delete;
    EarlierArchive& operator=(const EarlierArchive&) = delete;

    /// Puts the earlier archive back in place, or removes what the job wrote where there was none. Once
    /// only; later calls do nothing.
    void restore();
    /// The job has succeeded: lets the earlier archive go.
    void release();

private:
    std::string path_, kept_;
    bool hadOne_ = false, settled_ = false;
};

} // namespace zq
