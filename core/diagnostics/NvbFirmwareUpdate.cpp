/*
 * Drives a firmware update of the interface through the NVB library and reports results as
 * FirmwareResult codes. runFirmwareUpdate chains the steps in the order they must run and stops at
 * the first result that is not Ok. First, update checks the package and that exactly one device is
 * connected before sending it. Then waitForRestart watches the device count drop and come back,
 * and readVersion reads the installed version. updateResult maps the library codes,
 * forwardProgress carries progress that reaches the caller as a percent, and firmwareResultText
 * turns a result into translated text. The constructor takes a sleep function and falls back to
 * one on the steady clock.
 */
#include "core/diagnostics/NvbFirmwareUpdate.h"

#include "infrastructure/logging/LogManager.h"

#include <QCoreApplication>

#include <array>
#include <thread>

namespace Core::Diagnostics {

namespace {

// Library result codes the firmware operations tell apart.
namespace Code {
// updateResult matches these exactly; any other code, combined bits included, becomes
// CommunicationFailed.
constexpr uint32_t Ok = 0;
constexpr uint32_t NoDevice = 0x200;
constexpr uint32_t DeviceInUse = 0x800;
constexpr uint32_t InvalidPackage = 0x20000;
constexpr uint32_t WrongHardware = 0x40000;
constexpr uint32_t Rejected = 0x8000000;
} // namespace Code

// The restart wait: up to 40 looks 250 ms apart for the interface to go, then two looks a
// second for it to come back, and a pause once it is back so it can finish starting.
constexpr int kDropLooks = 40;
// With 40 looks at 250 ms, the drop wait lasts about 10 s at most.
constexpr std::chrono::milliseconds kDropInterval{250};
constexpr std::chrono::milliseconds kBackInterval{500};
constexpr std::chrono::milliseconds kSettleAfterBack{1500};

// The text at index n belongs to result code n, because firmwareResultText indexes the table
// directly; index 0 has none. The context here must match the one passed to translate, or the
// translations are not found.
const char* const kTexts[] = {
    nullptr,
    QT_TRANSLATE_NOOP("GUI::Dialogs::FirmwareUpdateDialog",
                      "No MZR-NVB device found. Connect the device and click Refresh."),
    QT_TRANSLATE_NOOP("GUI::Dialogs::FirmwareUpdateDialog",
                      "More than one device is connected. Keep only the device to be updated connected."),
    QT_TRANSLATE_NOOP("GUI::Dialogs::FirmwareUpdateDialog",
                      "The device is in use. Disconnect it in the Devices panel first."),
    QT_TRANSLATE_NOOP("GUI::Dialogs::FirmwareUpdateDialog", "The selected file is not a valid firmware package."),
    QT_TRANSLATE_NOOP("GUI::Dialogs::FirmwareUpdateDialog",
                      "This firmware is not for this device's hardware. Nothing was installed; the device "
                      "still runs its previous firmware."),
    QT_TRANSLATE_NOOP("GUI::Dialogs::FirmwareUpdateDialog", "The device rejected the firmware."),
    QT_TRANSLATE_NOOP("GUI::Dialogs::FirmwareUpdateDialog",
                      "Communication with the device failed. The device still runs its previous firmware; you "
                      "can try again."),
    QT_TRANSLATE_NOOP("GUI::Dialogs::FirmwareUpdateDialog", "The device did not reconnect in time."),
};

void sleepOnSteadyClock(std::chrono::milliseconds duration)
{
    // sleep_until on the steady clock: an early wake-up sleeps again, a clock change does not count.
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_until(until);
}

int updateResult(uint32_t code)
{
    switch (code) {
    case Code::Ok: return FirmwareResult::Ok;
    case Code::NoDevice: return FirmwareResult::NoDevice;
    case Code::DeviceInUse: return FirmwareResult::DeviceInUse;
    case Code::InvalidPackage: return FirmwareResult::InvalidPackage;
    case Code::WrongHardware: return FirmwareResult::WrongHardware;
    case Code::Rejected: return FirmwareResult::Rejected;
    default: return FirmwareResult::CommunicationFailed;
    }
}

// Carries the caller's progress function through the library's plain callback.
void forwardProgress(uint32_t done, uint32_t total, void* user)
{
    // A null pointer or an empty function drops the report.
    const auto* progress = static_cast<const NvbFirmwareUpdater::Progress*>(user);
    if (progress && *progress)
        (*progress)(done, total);
}

} // namespace

QString firmwareResultText(int code)
{
    // Code 0, negative codes and codes past the table's end all give an empty string.
    if (code <= 0 || code >= static_cast<int>(std::size(kTexts)))
        return {};
    return QCoreApplication::translate("GUI::Dialogs::FirmwareUpdateDialog", kTexts[code]);
}

int firmwareProgressPercent(uint32_t done, uint32_t total)
{
    if (total == 0)
        return 0;
    // The product is widened to 64 bits so that done * 100 cannot overflow. For example, done
    // 50,000,000 of total 100,000,000 gives 5,000,000,000 before the division and 50 after it. A
    // total of 0 gives 0 instead of a division by zero.
    return static_cast<int>(uint64_t{done} * 100 / total);
}

NvbFirmwareUpdater::NvbFirmwareUpdater(const std::string& libraryPath, Sleep sleep)
    : m_sleep(sleep ? std::move(sleep) : Sleep(sleepOnSteadyClock))
{
    if (!m_library.open(libraryPath) || !m_api.resolve(m_library)) {
        m_loadError = m_library.lastError();
        // After clearing, get_device_count is null and deviceCount reports -1. update (after its
        // package check) and readVersion then stop at singleDevice with NoDevice.
        m_api = Drivers::NvbFirmwareApi{};
        LogManager::getInstance().warning("[NvbFirmwareUpdater] " + m_loadError);
    }
}

long long NvbFirmwareUpdater::deviceCount()
{
    uint32_t count = 0;
    // -1 means the library is missing or the count failed, which callers can tell apart from zero
    // devices; long long holds any uint32_t count.
    if (!m_api.get_device_count || m_api.get_device_count(&count) != Code::Ok)
        return -1;
    return count;
}

int NvbFirmwareUpdater::singleDevice()
{
    const long long count = deviceCount();
    // A failed count (-1) and zero devices both give NoDevice.
    if (count <= 0)
        return FirmwareResult::NoDevice;
    return count > 1 ? FirmwareResult::SeveralDevices : FirmwareResult::Ok;
}

int NvbFirmwareUpdater::readVersion(FirmwareVersion& version)
{
    // This relies on FirmwareResult::Ok being zero, since any other result ends the read. It also
    // keeps get_value from being called when the library did not load, because deviceCount is then
    // -1.
    if (const int result = singleDevice())
        return result;
    std::array<uint8_t, 3> bytes{};
    const uint32_t code = m_api.get_value(Drivers::NvbFirmware::kVersionChannel, Drivers::NvbFirmware::kVersionItem,
                                          bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The read opens the interface in the library; it is released whatever the read gave.
    m_api.close_device(nullptr);
    if (code == Code::NoDevice)
        return FirmwareResult::NoDevice;
    if (code != Code::Ok)
        return FirmwareResult::CommunicationFailed;
    version = FirmwareVersion{bytes[0], bytes[1], bytes[2]};
    return FirmwareResult::Ok;
}

int NvbFirmwareUpdater::update(const QByteArray& package, const Progress& progress)
{
    // A file that is no package never reaches the interface: a boot loader that took it would be
    // left without working firmware.
    if (!parseFirmwarePackage(package).valid)
        return FirmwareResult::InvalidPackage;
    // The device check comes after the package check, so an invalid file is reported even when no
    // device is connected.
    if (const int result = singleDevice())
        return result;
    // The progress function reaches the library as an opaque pointer. forwardProgress casts it
    // back to a const Progress and only reads it.
    const uint32_t code =
        m_api.update_firmware(nullptr, reinterpret_cast<const uint8_t*>(package.constData()),
                              static_cast<uint32_t>(package.size()), forwardProgress, const_cast<Progress*>(&progress));
    return updateResult(code);
}

int NvbFirmwareUpdater::waitForRestart(int seconds)
{
    // The interface gets a while to drop off USB; the wait goes on whether it did or not.
    for (int look = 0; look < kDropLooks; ++look) {
        // A failed count (-1) also counts as the device having gone.
        if (deviceCount() <= 0)
            break;
        sleep(kDropInterval);
    }
    // The wait makes two looks a second. For 30 seconds that is 60 looks of 500 ms, about 30 s,
    // plus the 1.5 s settle once the device returns. A value of 0 or less gives no look and
    // returns NoReconnect at once.
    const long long looks = 2LL * seconds;
    for (long long look = 0; look < looks; ++look) {
        if (deviceCount() > 0) {
            sleep(kSettleAfterBack);
            return FirmwareResult::Ok;
        }
        sleep(kBackInterval);
    }
    return FirmwareResult::NoReconnect;
}

FirmwareUpdateOutcome runFirmwareUpdate(NvbFirmwareUpdater& updater, const QByteArray& package,
                                        const FirmwareUpdateCallbacks& callbacks, int waitSeconds)
{
    FirmwareUpdateOutcome outcome;
    // The lambda refers to callbacks, which outlives the update call. It reports progress as a
    // percent, and sends nothing when no progress callback is set.
    outcome.code = updater.update(package, [&callbacks](uint32_t done, uint32_t total) {
        if (callbacks.progress)
            callbacks.progress(firmwareProgressPercent(done, total));
    });
    if (outcome.code != FirmwareResult::Ok)
        return outcome;
    // This is called only after a successful update, just before the restart wait begins.
    if (callbacks.restarting)
        callbacks.restarting();
    outcome.code = updater.waitForRestart(waitSeconds);
    if (outcome.code != FirmwareResult::Ok)
        return outcome;
    // A failed read leaves code holding the read's result and versionRead false, even though the
    // update itself went through.
    outcome.code = updater.readVersion(outcome.version);
    outcome.versionRead = outcome.code == FirmwareResult::Ok;
    return outcome;
}

} // namespace Core::Diagnostics
