// The keyword text of one job as the engine choice and the sub-job rules read it: in capitals, every word
// between blanks.
#pragma once

#include "planner/method_words.hpp"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace zq {

class JobText {
public:
    explicit JobText(std::span<const std::string_view> lines);

    std::string_view text() const { return text_; }

    /// The last method word; empty if there is none.
    std::string_view method() const { return method_; }
    MethodClass methodClass() const { return methodClassOf(method_); }

    /// Words are matched as by `get_tok`.
    bool has(std::string_view word) const;
    bool hasAny(std::initializer_list<std::string_view> words) const;

    /// The whole of the word that `has` finds; empty if there is none.
    std::string_view find(std::string_view word) const;

private:
    std::string text_;
    std::string method_;
};

} // namespace zq
