// Collects what the library prints, in place of standard output.
#pragma once

#include <zqmin/runtime/output.h>

#include <mutex>
#include <string>
#include <utility>

namespace zq::test {

/// Receives the output of all threads for as long as it lives. They may nest.
class CapturedOutput {
public:
    CapturedOutput() : outer_(std::exchange(current_, this)) { KOSetOutputCB(receive); }
    ~CapturedOutput()
    {
        current_ = outer_;
        KOSetOutputCB(outer_ ? receive : unixPrintOut);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string text() const
    {
        const std::lock_guard lock(mutex_);
        return text_;
    }

    /// The text so far, which is then forgotten.
    std::string take()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(text_, {});
    }

private:
    static int receive(const char* text)
    {
        const std::lock_guard lock(current_->mutex_);
        current_->text_ += text;
        return 0;
    }

    static inline CapturedOutput* current_ = nullptr;
    CapturedOutput* outer_;
    mutable std::mutex mutex_;
    std::string text_;
};

/// What `call` prints.
template <class Call>
std::string outputOf(Call&& call)
{
    CapturedOutput output;
    call();
    return output.text();
}

} // namespace zq::test
