// Changing a setting for the length of a scope.
#pragma once

#include <utility>

namespace zq {

/// Gives a variable back the value it has now, however the scope is left.
template <class Value>
class SavedValue {
public:
    explicit SavedValue(Value& variable) : variable_(variable), saved_(variable) {}
    SavedValue(Value& variable, Value meanwhile)
        : variable_(variable), saved_(std::exchange(variable, std::move(meanwhile)))
    {
    }
    ~SavedValue() { variable_ = std::move(saved_); }

    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

private:
    Value& variable_;
    Value saved_;
};

} // namespace zq
