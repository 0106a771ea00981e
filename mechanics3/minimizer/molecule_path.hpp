// A molecule's energy as a line search sees it.
#pragma once

#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/minimizer/coordinate_moves.hpp"
#include "mechanics3/minimizer/line_search.hpp"

#include <zqmin/export.h>
#include <zqmin/internals.h>
#include <zqmin/records/force_field.hpp>

namespace zq {

/// `x` and `g` are over the variables, or over the atoms when the record has no variable map.
EnergyResult evaluateAt(_MMFFprops& ff, ConstVector x, CalcMode mode, Vector g);

class MoleculePath final : public CurvedPath {
public:
    explicit MoleculePath(_MMFFprops& record, CalcMode trialMode = Derivatives::Gradient);

    void move(Vector x, ConstVector x0, double step, ConstVector p) override;
    double evaluate(ConstVector x, Vector g) override;
    double slope(ConstVector g, ConstVector p, ConstVector x0, ConstVector x) override;

private:
    _MMFFprops& ff;
    CalcMode mode;
    Swing swing;
};

/// searchCurved by reference. Unless `gradientOnly` is set, the far class comes from its saved expansion.
using ::linesearcht_;

} // namespace zq
