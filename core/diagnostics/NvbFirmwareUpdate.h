#pragma once

// Updating or rolling back the firmware of the maker's interface (MZR-NVB) through its device
// library: the version read, the transfer with its progress, and the wait for the interface to
// restart and come back on USB. Everything here blocks and runs on the firmware dialog's worker
// thread; the callbacks say nothing about threads, so the dialog posts what it receives.

#include "core/diagnostics/FirmwarePackage.h"
#include "drivers/loader/SharedLibrary.h"
#include "drivers/nvb/NvbLibrary.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace Core::Diagnostics {

// Result codes of the version read, the update and the wait. The dialog keeps them as numbers.
namespace FirmwareResult {
constexpr int Ok = 0;
constexpr int NoDevice = 1;
constexpr int SeveralDevices = 2;
constexpr int DeviceInUse = 3;
constexpr int InvalidPackage = 4;
constexpr int WrongHardware = 5;
constexpr int Rejected = 6;
constexpr int CommunicationFailed = 7;
constexpr int NoReconnect = 8;
} // namespace FirmwareResult

// What the firmware dialog tells the user for a result code, translated in the dialog's context;
// empty for success and for codes without a text.
QString firmwareResultText(int code);

// done x 100 / total without overflow; 0 when total is 0.
int firmwareProgressPercent(uint32_t done, uint32_t total);

class NvbFirmwareUpdater {
public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;
    using Progress = std::function<void(uint32_t done, uint32_t total)>;

    // The library is loaded from `libraryPath`, which must be absolute. `sleep` waits on the
    // steady clock unless a test puts its own clock in.
    explicit NvbFirmwareUpdater(const std::string& libraryPath = Drivers::defaultNvbLibraryPath(), Sleep sleep = {});

    // Why the library could not be used; empty when it loaded. Without it every operation answers
    // FirmwareResult::NoDevice.
    const std::string& loadError() const { return m_loadError; }

    // The interface's firmware version; `version` is set only on FirmwareResult::Ok.
    int readVersion(FirmwareVersion& version);
    // Checks the package, then hands it whole to the library, forwarding its progress to
    // `progress` when set. A package that does not parse gives FirmwareResult::InvalidPackage
    // and the library is not called.
    int update(const QByteArray& package, const Progress& progress);
    // Waits up to 10 s for the interface to drop off USB, then up to `seconds` for it to come
    // back: FirmwareResult::Ok or FirmwareResult::NoReconnect.
    int waitForRestart(int seconds);

private:
    // Ok when exactly one interface is attached.
    int singleDevice();
    // Attached interfaces, or -1 when the library cannot tell.
    long long deviceCount();
    void sleep(std::chrono::milliseconds duration) { m_sleep(duration); }

    Drivers::SharedLibrary m_library;
    Drivers::NvbFirmwareApi m_api;
    std::string m_loadError;
    Sleep m_sleep;
};

// The outcome of a whole update: the code of the last step that ran, and the interface's version
// when it was read after the restart.
struct FirmwareUpdateOutcome {
    int code = FirmwareResult::Ok;
    bool versionRead = false;
    FirmwareVersion version;
};

struct FirmwareUpdateCallbacks {
    std::function<void(int percent)> progress; // during the transfer
    std::function<void()> restarting;          // the transfer was accepted; the wait begins
};

// The dialog's worker procedure: update, then wait for the interface (`waitSeconds`) and read its
// new version.
FirmwareUpdateOutcome runFirmwareUpdate(NvbFirmwareUpdater& updater, const QByteArray& package,
                                        const FirmwareUpdateCallbacks& callbacks, int waitSeconds = 120);

} // namespace Core::Diagnostics
