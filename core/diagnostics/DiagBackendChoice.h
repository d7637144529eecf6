#pragma once

#include "core/diagnostics/DiagBackend.h"
#include "drivers/nvb/NvbLibrary.h"

#include <QString>

#include <memory>
#include <string>

namespace Core::Diagnostics {

// The UDS back-end for the current hardware connection, or none with the hint the diagnostics
// page shows instead.
struct DiagBackendChoice {
    std::shared_ptr<Drivers::DiagBackend> backend;
    QString hint;
};

// Made anew on every change of the connection: the maker's interface talks through its device
// library (from `nvbLibraryPath`, the library its bus driver uses), the simulated CAN device
// through an ECU inside the process; other devices, and devices without an open CAN channel,
// get no back-end. `vendorKey` is the connected device's kind ("TARVO", "SIMULATION", ...).
DiagBackendChoice chooseDiagBackend(bool connected, const QString& vendorKey, bool hasCanChannel,
                                    const std::string& nvbLibraryPath = Drivers::defaultNvbLibraryPath());

} // namespace Core::Diagnostics
