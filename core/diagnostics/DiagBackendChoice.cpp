/*
 * Picks the diagnostics back-end from the connection state, checked in order. With no connection,
 * the choice is empty, with neither back-end nor hint. Without an open CAN channel it gets only a
 * hint. Otherwise the vendor key picks a device-library back-end, a simulated ECU or, for any
 * other key, a hint.
 */
#include "core/diagnostics/DiagBackendChoice.h"

#include "core/diagnostics/NvbDiagBackend.h"
#include "core/diagnostics/SimDiagBackend.h"

#include <QCoreApplication>

namespace Core::Diagnostics {

namespace {

// The simulated ECU's answer delays: the erase routine, and every other request.
constexpr int kSimulatedLongOperationMs = 1500;
constexpr int kSimulatedResponseMs = 8;

} // namespace

DiagBackendChoice chooseDiagBackend(bool connected, const QString& vendorKey, bool hasCanChannel,
                                    const std::string& nvbLibraryPath)
{
    DiagBackendChoice choice;
    if (!connected)
        return choice;
    if (!hasCanChannel) {
        choice.hint = QCoreApplication::translate("Diagnostics", "Open a CAN channel in Hardware to use diagnostics.");
        return choice;
    }
    // The key must match exactly, case included; any other kind of device falls to the hint.
    if (vendorKey == QLatin1String("TARVO")) {
        choice.backend = std::make_shared<Drivers::NvbDiagBackend>(1, nvbLibraryPath);
    } else if (vendorKey == QLatin1String("SIMULATION")) {
        choice.backend = std::make_shared<Drivers::SimDiagBackend>(kSimulatedLongOperationMs, kSimulatedResponseMs);
    } else {
        choice.hint = QCoreApplication::translate("Diagnostics",
                                                  "This device does not support diagnostics. Diagnostics works with "
                                                  "MZR-NVB and the simulated CAN device.");
    }
    return choice;
}

} // namespace Core::Diagnostics
