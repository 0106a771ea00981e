#include <zqmin/dynamics.h>

#include <zqmin/runtime/output.h>

int doDynamics(MmMolecule*)
{
    ZQ_printf("Molecular dynamics is not built yet\n");
    return 99;
}
