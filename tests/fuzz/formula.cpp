// A formula, evaluated for a molecule that has a number, a text and a table among its properties.

#include "property/formula/formula.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "tests/fuzz/harness.hpp"

#include <zqmin/records/molecule.hpp>

#include <array>

void zq::fuzz::feed(const std::string& text)
{
    static const Molecule m = [] {
        Molecule made = water();
        storeScalar(made->propDict, "ENERGY", 1.5);
        storeText(made->propDict, "NAME", "water");
        storeArray(made->propDict, "TABLE", std::array{1.0, 2.0, 3.0, 4.0}, 2);
        return made;
    }();
    evaluateFormula(text.c_str(), m.get()).displayText();
    evaluateFormula(text.c_str(), nullptr);
}
