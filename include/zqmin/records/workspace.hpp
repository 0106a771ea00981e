// Lets a record own state whose type only one folder knows.
#pragma once

#include <memory>

namespace zq {

/// A `State` made on first use. Only the code that calls `get` needs the type's definition.
template <class State>
class Workspace {
public:
    State& get()
    {
        if (!state)
            state = {new State{}, [](State* old) { delete old; }};
        return *state;
    }

    /// Null until the first `get`.
    const State* find() const { return state.get(); }
    void reset() { state.reset(); }

private:
    std::unique_ptr<State, void (*)(State*)> state{nullptr, nullptr};
};

} // namespace zq
