/*
 * Turns what each registered driver reports into DeviceInfo records grouped by vendor key. A fixed
 * table of vendor steps, run in table order, gives each step its bus and device kind for the
 * factory, its log lines, how it stores results and which default channels its records get.
 * runStep creates a driver for a registered kind, refreshes and reads its device list, and
 * recordFrom converts each descriptor, taking CAN FD support from the descriptor's protocol list.
 * Steps that share a vendor key work together: a replacing step writes the key's whole list and an
 * appending step adds to it, so table order decides what the map ends up holding. Every step runs
 * in its own try block.
 */
#include "gui/widgets/DeviceEnumeration.h"

#include "drivers/interface/HardwareInterface.h"
#include "drivers/registry/HardwareFactory.h"
#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace GUI::Widgets {

namespace {

// The cap on channels per bus. It is also the count used when a multi-channel interface reports
// zero CAN channels.
constexpr int kMaxChannelsPerBus = 2;

// How one vendor step stores what it found: the whole list at the end (only when it is not
// empty), or device by device into an entry made at once.
enum class Store { ReplaceWhenFound, AppendToEntry };

// The channel layout recordFrom gives a record: up to two CAN and two LIN channels, one CAN
// channel, one LIN channel, or one to two simulated LIN channels.
enum class Channels { Tarvo, OneCan, OneLin, SimulatedLin };

// One vendor step. Null log texts are not logged: the steps log differently, and the lines are
// what a user's log shows of a failed probe.
struct VendorStep {
    const char* label; // "Found N <label> device(s)" and the exception texts
    // Logged before the registration check; null skips the line.
    const char* checkingLine;
    // Logged only once the kind is found registered.
    const char* registeredLine;
    bool logsDriverCalls; // "Driver created: ", "Calling refreshDeviceList..." and the like
    // Together with deviceType, this is the pair the factory is asked about and builds a driver
    // for.
    uint8_t busType;
    uint8_t deviceType;
    // Passed to createDriver as the new driver's identifier.
    const char* interfaceId;
    // The map key and the record's vendor field. Steps with the same key share one entry.
    const char* vendorKey;
    const char* manufacturer;
    Store store;
    Channels channels;
};

// Table order matters: each appending step follows the replacing step of its vendor key. If the
// order were swapped, a replacing step that found devices would overwrite what the appending one
// had stored.
const VendorStep kSteps[] = {
    {"Tarvo", "Checking Tarvo registration...", "Tarvo CAN is registered, creating driver...", true,
     HardwareFactory::kBusCan, Drivers::DeviceKind::TarvoAdapter, "enum_tarvo", "TARVO", "Tarvo",
     Store::ReplaceWhenFound, Channels::Tarvo},
    {"PEAK", "Checking PEAK registration...", "PEAK CAN is registered, creating driver...", true,
     HardwareFactory::kBusCan, Drivers::DeviceKind::Peak, "enum_peak", "PEAK", "PEAK Systems",
     Store::ReplaceWhenFound, Channels::OneCan},
    {"PEAK LIN", "Checking PEAK LIN registration...", "PEAK LIN is registered, creating driver...", false,
     HardwareFactory::kBusLin, Drivers::DeviceKind::Peak, "enum_peak_lin", "PEAK", "PEAK Systems",
     Store::AppendToEntry, Channels::OneLin},
    {"Simulation LIN", "Checking Simulation LIN registration...", nullptr, false, HardwareFactory::kBusLin,
     Drivers::DeviceKind::Simulation, "enum_sim_lin", "SIMULATION", "Simulation", Store::ReplaceWhenFound,
     Channels::SimulatedLin},
    {"Simulation CAN", nullptr, nullptr, false, HardwareFactory::kBusCan, Drivers::DeviceKind::Simulation,
     "enum_sim_can", "SIMULATION", "Simulation", Store::AppendToEntry, Channels::OneCan},
};

// Channels are numbered from 1 to count; a count of zero or less adds none.
void addChannels(DeviceInfo& device, const QString& busType, int count, const QString& nameFormat)
{
    for (int number = 1; number <= count; ++number)
        device.channels.append(defaultChannel(busType, number, nameFormat));
}

// The descriptor's strings are converted from UTF-8. The step's vendor key and manufacturer are
// converted from Latin-1.
DeviceInfo recordFrom(const Drivers::AvailableDevice& descriptor, const VendorStep& step)
{
    DeviceInfo device;
    device.id = QString::fromStdString(descriptor.deviceId);
    device.name = QString::fromStdString(descriptor.deviceName);
    device.serialNumber = QString::fromStdString(descriptor.serialNumber);
    device.manufacturer = QString::fromLatin1(step.manufacturer);
    device.vendor = QString::fromLatin1(step.vendorKey);
    // The descriptor's protocol list is the one place a driver says its CAN channels open as
    // CAN FD; without it no device could be configured for FD.
    const std::vector<uint8_t>& protocols = descriptor.supportedProtocols;
    device.supportsCanFd =
        std::find(protocols.begin(), protocols.end(), Drivers::FrameType::CanFd) != protocols.end();

    const QString can = QStringLiteral("CAN");
    const QString lin = QStringLiteral("LIN");
    switch (step.channels) {
    // Examples: a reported CAN count of 0 gives 2 channels, 1 gives 1, and 4 is capped at 2. LIN
    // uses min(count, 2), so an interface that reports no LIN channels gets none.
    case Channels::Tarvo: {
        // An interface that does not report its CAN channels has the usual two.
        const int canCount = descriptor.canChannelCount == 0
                                 ? kMaxChannelsPerBus
                                 : std::min<int>(descriptor.canChannelCount, kMaxChannelsPerBus);
        addChannels(device, can, canCount, QStringLiteral("CAN Channel %1"));
        addChannels(device, lin, std::min<int>(descriptor.linChannelCount, kMaxChannelsPerBus),
                    QStringLiteral("LIN Channel %1"));
        break;
    }
    case Channels::OneCan:
        // The simulated CAN step gets "Sim CAN Channel 1", which DevicePanel::channelDisplayName
        // shows as a simulated channel.
        addChannels(device, can, 1,
                    step.deviceType == Drivers::DeviceKind::Simulation ? QStringLiteral("Sim CAN Channel %1")
                                                                      : QStringLiteral("CAN Channel %1"));
        break;
    case Channels::OneLin:
        addChannels(device, lin, 1, QStringLiteral("LIN Channel %1"));
        break;
    case Channels::SimulatedLin:
        // Clamped to 1 through 2: a reported 0 still gives one channel, and 3 gives two.
        addChannels(device, lin, std::clamp<int>(descriptor.linChannelCount, 1, kMaxChannelsPerBus),
                    QStringLiteral("Sim LIN Channel %1"));
        break;
    }
    return device;
}

// Leaves devices untouched when the kind is not registered or createDriver returns null. Both
// checks return before any device is read.
void runStep(HardwareFactory& factory, const VendorStep& step, DevicesByVendor& devices, LogManager& log)
{
    if (step.checkingLine)
        log.debug(step.checkingLine);
    if (!factory.isRegistered(step.busType, step.deviceType))
        return;
    if (step.registeredLine)
        log.debug(step.registeredLine);
    // Destroyed when the step ends, also by an exception.
    std::unique_ptr<Drivers::HardwareInterface> driver =
        factory.createDriver(step.busType, step.deviceType, step.interfaceId);
    if (step.logsDriverCalls)
        log.debug(std::string("Driver created: ") + (driver ? "OK" : "NULL"));
    if (!driver)
        return;
    if (step.logsDriverCalls)
        log.debug("Calling refreshDeviceList...");
    driver->refreshDeviceList();
    if (step.logsDriverCalls)
        log.debug("Calling getAvailableDevices...");
    const std::vector<Drivers::AvailableDevice> found = driver->getAvailableDevices();
    // The count is logged for every step that reaches this point, zero included.
    log.info("Found " + std::to_string(found.size()) + " " + step.label + " device(s)");

    const QString key = QString::fromLatin1(step.vendorKey);
    if (step.store == Store::AppendToEntry) {
        // operator[] creates a missing key, so an appending step that finds nothing still leaves
        // an empty list under its key. Those empty entries are counted in the final vendor total.
        QVector<DeviceInfo>& entry = devices[key];
        for (const Drivers::AvailableDevice& descriptor : found)
            entry.append(recordFrom(descriptor, step));
        return;
    }
    QVector<DeviceInfo> list;
    for (const Drivers::AvailableDevice& descriptor : found)
        list.append(recordFrom(descriptor, step));
    // A replacing step that finds nothing leaves any existing entry as it was; one that finds
    // devices replaces the entry's whole list.
    if (!list.isEmpty())
        devices.insert(key, list);
}

} // namespace

// Example: ("CAN", 1, "CAN Channel %1") gives id "CAN1", name "CAN Channel 1", index 1 and 500000
// baud. "LIN" gets 19200 baud, and every other bus type gets 500000. The remaining fields keep
// ChannelConfig's defaults.
ChannelConfig defaultChannel(const QString& busType, int number, const QString& nameFormat)
{
    ChannelConfig channel;
    channel.id = busType + QString::number(number);
    channel.name = nameFormat.arg(number);
    channel.busType = busType;
    channel.channelIndex = number;
    channel.baudRate = busType == QLatin1String("LIN") ? 19200u : 500000u;
    return channel;
}

// Adds to `devices` without clearing it, so a caller that wants a fresh list clears it first, as
// DevicePanel::refreshDeviceList does. The outer try covers the logging around the loop; the inner
// one keeps each step's failure from stopping the steps after it.
void enumerateDevices(HardwareFactory& factory, DevicesByVendor& devices)
{
    LogManager& log = LogManager::getInstance();
    try {
        log.info("Starting device enumeration...");
        log.debug("Got HardwareFactory instance");
        for (const VendorStep& step : kSteps) {
            // One vendor's failure must not hide the devices of the others.
            try {
                runStep(factory, step, devices, log);
            } catch (const std::exception& e) {
                log.error(std::string("Exception enumerating ") + step.label + " devices: " + e.what());
            } catch (...) {
                log.error(std::string("Unknown exception enumerating ") + step.label + " devices");
            }
        }
        log.info("Device enumeration completed. Found " + std::to_string(devices.size()) + " vendor(s)");
    } catch (const std::exception& e) {
        log.error(std::string("Exception during device enumeration: ") + e.what());
    } catch (...) {
        log.error("Unknown exception during device enumeration");
    }
}

} // namespace GUI::Widgets
