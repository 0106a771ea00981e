#include <zqmin/records/molecule.hpp>

#include <zqmin/records/force_field.hpp>

// Here, where the force-field record is a complete type.
MmMolecule::MmMolecule() = default;
MmMolecule::~MmMolecule() = default;
