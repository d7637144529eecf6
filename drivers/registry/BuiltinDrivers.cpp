#include "drivers/registry/HardwareFactory.h"

// The driver kinds offered out of the box. Each concrete driver adds its row here (factory,
// preset configuration and description) through addBuiltinKind; until then the registry
// answers "not registered" for that kind.
void HardwareFactory::registerBuiltinDrivers()
{
}
