// Construction, configuration and parameters, the device probe, opening, configuring and
// closing the PCAN channel, and the descriptive operations.

#include "drivers/peak_can/PeakCANDriver.h"

#include "drivers/interface/DecimalText.h"
#include "drivers/peak_can/PeakCanTiming.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <set>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

using namespace Drivers;

namespace {

// The channels that drivers of this process hold open. The device probe runs on an instance of
// its own, and initialising a held channel again answers "already initialised": such a channel is
// present, and in use.
std::mutex heldChannelsMutex;
// Handles of channels that drivers of this process have open. A handle is added after a successful
// open and removed on close, and heldChannelsMutex guards every access.
std::set<uint16_t> heldChannels;

// Adding a handle twice, or removing one that is absent, leaves the set unchanged.
void holdChannel(uint16_t handle, bool held)
{
    std::lock_guard<std::mutex> lock(heldChannelsMutex);
    if (held)
        heldChannels.insert(handle);
    else
        heldChannels.erase(handle);
}

bool channelHeld(uint16_t handle)
{
    std::lock_guard<std::mutex> lock(heldChannelsMutex);
    return heldChannels.count(handle) != 0;
}


// Once initialize has succeeded, getAvailableDevices rescans when the list is at least this old (5
// s).
constexpr int64_t kDeviceListMaxAgeNs = 5000000000LL;
// openDevice initialises the channel up to this many times, pausing retryPause between attempts.
constexpr int kOpenAttempts = 3;

// One line on the standard output, written whole so that lines of two threads never mix.
void print(const std::string& line)
{
    // The line and its newline are joined before one insertion, so the text reaches the stream in
    // a single write.
    std::cout << (line + '\n') << std::flush;
}

const std::vector<int32_t>& validBitrates()
{
    // Shared by the presets and validateConfiguration. Any other rate, such as 200000, fails
    // validation.
    static const std::vector<int32_t> rates = {100000, 125000, 250000, 500000, 800000, 1000000};
    return rates;
}

} // namespace

// Delegates with the library path from defaultPcanLibraryPath.
PeakCANDriver::PeakCANDriver(const std::string& interfaceId) : PeakCANDriver(interfaceId, defaultPcanLibraryPath()) {}

PeakCANDriver::PeakCANDriver(const std::string& interfaceId, std::string libraryPath)
    : HardwareInterface(interfaceId), api(std::move(libraryPath))
{
    config.deviceName = "PEAK-USB CAN";
    config.connectionType = "USB";
    config.deviceType = DeviceKind::Peak;
    config.bitrate = 500000;
    config.protocol = FrameType::Can20A;
    // The list counts as fresh from construction, so getAvailableDevices does not rescan on its
    // own within the first 5 s, and never before initialize.
    lastRefreshNs = steadyNowNs();
    print("PEAK CAN Driver initialized with default configuration: 500kbps, Standard frames, USB");
}

PeakCANDriver::~PeakCANDriver()
{
    // Reception is stopped before disconnect so that no reader is using the channel while it is
    // closed.
    stopReceiving();
    // A channel left open would stay taken in the library for the rest of the process.
    if (deviceOpen.load())
        disconnect();
    initialized = false;
}

// Returns the function table, or null. On null, the loader's reason is stored as the last error,
// so every caller that returns on null leaves an explanation.
const PcanApi* PeakCANDriver::library()
{
    std::string failure;
    const PcanApi* table = api.get(failure);
    if (!table)
        setLastError("PCAN-Basic library unavailable: " + failure);
    return table;
}

void PeakCANDriver::setLastError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    lastError = text;
}

std::string PeakCANDriver::getLastError()
{
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    return lastError;
}

std::string PeakCANDriver::getErrorText(uint32_t code)
{
    const PcanApi* pcan = library();
    char text[256] = {};
    if (pcan && pcan->CAN_GetErrorText(code, kPcanLanguageEnglish, text) == PcanStatus::Ok) {
        // Terminates the buffer explicitly in case the library filled all 256 bytes.
        text[sizeof(text) - 1] = '\0';
        return text;
    }
    // Fallback text: code 1024 gives "Unknown PEAK error: 1024".
    return "Unknown PEAK error: " + std::to_string(code);
}

std::string PeakCANDriver::getName()
{
    return "PEAK CAN Driver";
}

bool PeakCANDriver::isLinDriver()
{
    return false;
}

uint8_t PeakCANDriver::getDeviceType()
{
    return DeviceKind::Peak;
}

std::string PeakCANDriver::getVersion()
{
    return "1.0.0";
}

// Returns false only when an exception is thrown. A missing library or a failed version query only
// sets lastError, and initialize goes on.
bool PeakCANDriver::checkSdk()
{
    try {
        const PcanApi* pcan = library();
        if (!pcan) {
            // Without the library there is no hardware to list; the driver itself still works.
            setLastError("PEAK SDK not available or no hardware connected: " + getLastError());
            return true;
        }
        char version[256] = {};
        const uint32_t result = pcan->CAN_GetValue(kPcanNoneBus, PcanParameter::ApiVersion, version, sizeof(version));
        if (result != PcanStatus::Ok)
            setLastError("PEAK SDK not available or no hardware connected: " + getErrorText(result));
        return true;
    } catch (const std::exception& e) {
        setLastError(std::string("Failed to initialize PEAK SDK: ") + e.what());
        return false;
    }
}

bool PeakCANDriver::initialize(const DeviceConfiguration& configuration)
{
    std::lock_guard<std::mutex> lock(configMutex);
    try {
        config = configuration;
        // CAN FD is on only for the exact text "1" here, whereas setParameter also accepts "true".
        canFD = configuration.getParameter("can_fd", "0") == "1";
        // A value that does not parse falls back to 2000000.
        dataBitrate = leadingDecimal(configuration.getParameter("data_bitrate", "2000000")).value_or(2000000);
        if (!checkSdk()) {
            setStatus(HD_ERROR);
            return false;
        }
        // The scan's result is ignored. initialized is set afterwards, so this scan does not
        // depend on it.
        refreshDeviceList();
        initialized = true;
        setStatus(HD_DISCONNECTED);
        return true;
    } catch (const std::exception& e) {
        setLastError(std::string("Initialization failed: ") + e.what());
        setStatus(HD_ERROR);
        return false;
    }
}

// Probes one channel and appends an entry to devices when it is present. Returns true for a free
// or busy channel and false when it is absent or the library is missing. refreshDeviceList calls
// it with deviceListMutex held.
bool PeakCANDriver::probeChannel(uint16_t handle, uint8_t hwType, const char* bus, const char* nameBase,
                                 unsigned number)
{
    const PcanApi* pcan = library();
    if (!pcan)
        return false;
    const std::string n = std::to_string(number);
    AvailableDevice device;
    // Gives ids such as "PCAN_USB_3" or "PCAN_PCI_2"; openDevice parses the number after the last
    // underscore.
    device.deviceId = std::string(bus == std::string("USB") ? "PCAN_USB_" : "PCAN_PCI_") + n;
    // Every entry gets the same fixed serial number and extra text.
    device.serialNumber = "001";
    device.extraText = "1.0.0";
    device.deviceType = DeviceKind::Peak;
    device.spareByte = 0;
    device.supportedProtocols = getSupportedProtocols();
    device.canChannelCount = 1;
    device.linChannelCount = 0;
    device.infoFlag = false;

    // A channel in use is present: listed as busy.
    const auto listBusy = [&](const char* why) {
        print(std::string("PEAK device on ") + bus + " channel " + n + why);
        device.deviceName = nameBase + n + " (Busy)";
        // infoCode 3 marks a busy channel, and 0 marks a free one.
        device.infoCode = 3;
        devices.push_back(device);
        return true;
    };
    // A channel this process holds is not initialised again; it is listed as busy without a
    // library call.
    if (channelHeld(handle))
        return listBusy(" is in use by this application");
    // The channel is opened only to see whether it answers, with the fixed timing value 0x001C,
    // and is closed again below.
    const uint32_t result = pcan->CAN_Initialize(handle, 0x001C, hwType, 0, 0);
    if (result == PcanStatus::Ok) {
        print(std::string("Found real PEAK device on ") + bus + " channel " + n);
        char name[256] = {};
        if (pcan->CAN_GetValue(handle, PcanParameter::HardwareName, name, sizeof(name)) == PcanStatus::Ok) {
            name[sizeof(name) - 1] = '\0';
            device.deviceName = name;
            print(std::string("  Device Name: ") + name);
        } else {
            device.deviceName = nameBase + n;
        }
        device.infoCode = 0;
        devices.push_back(device);
        // Closed at once so that the probe leaves the channel free for a later connect.
        pcan->CAN_Uninitialize(handle);
        return true;
    }
    if (result == PcanStatus::AlreadyInitialized)
        return listBusy(" is already initialised (in use)");
    if (result == PcanStatus::HardwareInUse)
        return listBusy(" is busy (used by another application)");
    // Any other status counts as no device on this channel, and no entry is added.
    print(std::string("No PEAK device on ") + bus + " channel " + n + " (Status: " + std::to_string(result) + ")");
    return false;
}

bool PeakCANDriver::refreshDeviceList()
{
    std::lock_guard<std::mutex> lock(deviceListMutex);
    try {
        devices.clear();
        bool usbFound = false;
        // USB channels 1 to 8 map to handles 0x51 to 0x58. usbFound is true if any channel, free
        // or busy, was listed.
        for (unsigned n = 1; n <= 8; ++n)
            usbFound |= probeChannel(static_cast<uint16_t>(kPcanUsbBusBase + n), kPcanHwTypeUsb, "USB", "PEAK USB-CAN", n);
        // PCI cards are only looked for on machines without a USB interface.
        if (!usbFound) {
            // PCI channels 1 to 4 map to handles 0x41 to 0x44.
            for (unsigned n = 1; n <= 4; ++n)
                probeChannel(static_cast<uint16_t>(kPcanPciBusBase + n), kPcanHwTypePci, "PCI", "PEAK PCI-CAN", n);
        }
        if (!devices.empty())
            print("Successfully detected " + std::to_string(devices.size()) + " real PEAK device(s)");
        else
            print("No real PEAK hardware detected");
        // Stamped only on success; after an exception the old time stays and the list may be
        // partly filled.
        lastRefreshNs = deviceListClockNs();
        return true;
    } catch (const std::exception& e) {
        setLastError(std::string("Failed to refresh device list: ") + e.what());
        return false;
    }
}

int64_t PeakCANDriver::deviceListClockNs()
{
    return steadyNowNs();
}

std::vector<AvailableDevice> PeakCANDriver::getAvailableDevices()
{
    bool stale = false;
    {
        std::lock_guard<std::mutex> lock(deviceListMutex);
        // Stale only after initialize. For example, after a scan at 20 s, a call at 25 s rescans.
        // Before initialize, the list is whatever was last scanned.
        stale = initialized.load() && deviceListClockNs() - lastRefreshNs >= kDeviceListMaxAgeNs;
    }
    // refreshDeviceList takes deviceListMutex itself, so the lock from the check is released
    // first. Two callers may then both rescan.
    if (stale)
        refreshDeviceList();
    std::lock_guard<std::mutex> lock(deviceListMutex);
    return devices;
}

bool PeakCANDriver::connect()
{
    print("=== CONNECT METHOD STARTED ===");
    if (!initialized.load()) {
        setLastError("Driver not initialized");
        print("Driver not initialized, returning false");
        return false;
    }
    print("Driver is initialized, proceeding with connection...");
    // connectMutex serialises whole connects. The initialized check above runs before it is taken.
    std::lock_guard<std::mutex> lock(connectMutex);
    try {
        setStatus(HD_CONNECTING);
        print("Status set to CONNECTING, calling openDevice()...");
        DeviceConfiguration settings;
        uint32_t dataRate = 0;
        {
            std::lock_guard<std::mutex> settingsLock(configMutex);
            // The settings are copied under configMutex, so openDevice runs its retries and pauses
            // without holding it.
            settings = config;
            dataRate = dataBitrate;
        }
        if (!openDevice(settings, dataRate)) {
            print("openDevice() failed, setting status to HD_ERROR");
            setStatus(HD_ERROR);
            return false;
        }
        if (!configureDevice()) {
            // A configuration failure closes the channel opened above, so a failed connect leaves
            // no channel held.
            closeDevice();
            setStatus(HD_ERROR);
            return false;
        }
        setStatus(HD_CONNECTED);
        return true;
    } catch (const std::exception& e) {
        setLastError(std::string("Connection failed: ") + e.what());
        setStatus(HD_ERROR);
        return false;
    }
}

bool PeakCANDriver::openDevice(const DeviceConfiguration& settings, uint32_t dataRate)
{
    try {
        print("=== OPENDEVICE METHOD STARTED ===");
        print("Checking for available devices...");
        // This call may rescan if the list is 5 s old or older.
        const std::vector<AvailableDevice> list = getAvailableDevices();
        print("Found " + std::to_string(list.size()) + " devices");
        if (list.empty()) {
            setLastError("No PEAK devices available");
            print("No devices available, returning false");
            return false;
        }
        // With two interfaces attached, the one the user chose must carry the traffic; the
        // first one found is only taken when no choice was made.
        const std::string chosen = settings.getParameter("device_id", "");
        // Without a device_id, the first entry is taken, and it may be one listed as busy.
        auto device = list.begin();
        if (!chosen.empty()) {
            device = std::find_if(list.begin(), list.end(),
                                  [&](const AvailableDevice& d) { return d.deviceId == chosen; });
            if (device == list.end()) {
                setLastError("PEAK device not found: " + chosen);
                print("Device not found: " + chosen);
                return false;
            }
        }
        print("We have a real device, let's connect to it");
        const std::string id = device->deviceId;
        print("Device ID: " + id);
        print("Parsing device ID: " + id);

        uint8_t hwType = 0;
        uint16_t base = 0;
        const char* kind = nullptr;
        // find matches the text anywhere in the id, not only at its start.
        if (id.find("PCAN_USB_") != std::string::npos) {
            print("Device is USB type");
            hwType = kPcanHwTypeUsb;
            base = kPcanUsbBusBase;
            kind = "USB";
        } else if (id.find("PCAN_PCI_") != std::string::npos) {
            print("Device is PCI type");
            hwType = kPcanHwTypePci;
            base = kPcanPciBusBase;
            kind = "PCI";
        } else {
            setLastError("Unsupported device type: " + id);
            print("Unsupported device type: " + getLastError());
            return false;
        }
        // Takes the text after the last underscore: "PCAN_USB_3" gives "3", and with base 0x50 the
        // handle becomes 0x53.
        const std::string numberText = id.substr(id.rfind('_') + 1);
        const std::optional<uint32_t> number = leadingDecimal(numberText, 0xFF);
        if (!number) {
            setLastError(std::string("Failed to parse ") + kind + " channel number from device ID: " + id +
                         " - not a channel number: \"" + numberText + "\"");
            print(std::string(kind) + " parsing failed: " + getLastError());
            return false;
        }
        const uint16_t handle = static_cast<uint16_t>(base + *number);
        // Published early; every failure path below resets it to 0.
        channelHandle = handle;
        print("Channel number: " + std::to_string(*number));
        print("Device handle: " + std::to_string(handle));
        print("Attempting to connect to device: " + id + " on channel " + std::to_string(*number));
        print(std::string("Device type: ") + kind);
        print("Device handle: " + std::to_string(handle));

        const uint32_t bitrate = static_cast<uint32_t>(settings.bitrate);
        const std::optional<uint16_t> code = PeakCanTiming::baudCode(bitrate);
        const bool fd = canFD.load();
        // In FD mode the classic timing code is not needed. A classic open needs a rate for which
        // PeakCanTiming has a code.
        if (!fd && !code) {
            // Opening at some other rate would disturb every node on a live bus.
            setLastError("Unsupported bit rate: " + std::to_string(settings.bitrate));
            print(getLastError());
            channelHandle = 0;
            return false;
        }
        print("Using baudrate: " + std::to_string(settings.bitrate) + " bps (PEAK: " +
              std::to_string(code.value_or(0x001C)) + ")");

        const PcanApi* pcan = library();
        if (!pcan) {
            channelHandle = 0;
            return false;
        }
        uint32_t result = PcanStatus::Ok;
        for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
            if (fd) {
                // Built from the nominal and data bit rates. An empty string means no timing was
                // found: the status becomes an illegal-parameter error without any library call,
                // and no further attempts are made.
                const std::string timing = PeakCanTiming::buildFdBitTiming(bitrate, dataRate);
                if (timing.empty()) {
                    result = PcanStatus::IllegalParameterValue;
                    break;
                }
                print("CAN FD bitrate: " + timing);
                result = pcan->CAN_InitializeFD(handle, timing.c_str());
            } else {
                result = pcan->CAN_Initialize(handle, *code, hwType, 0, 0);
            }
            if (result == PcanStatus::Ok)
                break;
            // After a failed attempt other than the last, the driver waits retryPause, then
            // uninitialises so the next attempt starts from a closed channel. No pause follows the
            // last attempt.
            if (attempt < kOpenAttempts) {
                print("Connection attempt " + std::to_string(attempt) + " failed: " + getErrorText(result));
                print("Retrying in 1 second...");
                std::this_thread::sleep_until(std::chrono::steady_clock::now() + retryPause);
                pcan->CAN_Uninitialize(handle);
            }
        }
        if (result != PcanStatus::Ok) {
            setLastError("Failed to initialize PEAK device after " + std::to_string(kOpenAttempts) +
                         " attempts: " + getErrorText(result));
            print("Device initialization failed: " + getErrorText(result));
            print("Error details: " + getLastError());
            channelHandle = 0;
            return false;
        }
        const uint32_t status = pcan->CAN_GetStatus(handle);
        if (status != PcanStatus::Ok) {
            setLastError("Device initialized but status check failed: " + getErrorText(status));
            print("Status check failed: " + getErrorText(status));
            // A failed status check closes the channel before returning, so nothing stays
            // initialised.
            pcan->CAN_Uninitialize(handle);
            channelHandle = 0;
            return false;
        }
        print("Successfully connected to PEAK device: " + id);
        print("Device handle: " + std::to_string(handle) + ", Status: OK");
        // The handle is marked held only after full success, so probes report it as busy.
        // deviceOpen is set last.
        holdChannel(handle, true);
        deviceOpen = true;
        return true;
    } catch (const std::exception& e) {
        setLastError(std::string("Failed to open device: ") + e.what());
        print(std::string("Exception during device opening: ") + e.what());
        return false;
    } catch (...) {
        setLastError("Failed to open device: Unknown exception");
        print("Unknown exception during device opening");
        return false;
    }
}

// Applies receive settings to the open channel. Filter, error-frame, timestamp and echo failures
// are only warnings; it fails only for a zero handle, a missing library, a failed final status
// check or an exception.
bool PeakCANDriver::configureDevice()
{
    const uint16_t handle = channelHandle.load();
    if (handle == 0) {
        setLastError("Device handle is invalid");
        return false;
    }
    try {
        const PcanApi* pcan = library();
        if (!pcan)
            return false;
        print("Configuring PEAK device...");
        if (extendedFrames.load()) {
            print("Enabling extended frame support...");
            // The filter covers ids 0 to 0x1FFFFFFF, the whole 29-bit range, in extended mode.
            const uint32_t r = pcan->CAN_FilterMessages(handle, 0, 0x1FFFFFFF, kPcanModeExtended);
            if (r != PcanStatus::Ok) {
                setLastError("Failed to configure extended frame filter: " + getErrorText(r));
                print("Warning: " + getLastError());
            } else {
                print("Extended frame filter configured successfully");
            }
        } else {
            print("Using standard frame mode");
        }

        uint32_t on = 1;
        print("Enabling error frame reception...");
        uint32_t r = pcan->CAN_SetValue(handle, PcanParameter::AllowErrorFrames, &on, sizeof(on));
        if (r != PcanStatus::Ok) {
            setLastError("Failed to enable error frames: " + getErrorText(r));
            print("Warning: " + getLastError());
        } else {
            print("Error frame reception enabled");
        }

        print("Enabling hardware timestamps...");
        r = pcan->CAN_SetValue(handle, PcanParameter::HardwareName, &on, sizeof(on));
        if (r != PcanStatus::Ok) {
            setLastError("Failed to enable hardware timestamps: " + getErrorText(r));
            print("Warning: " + getLastError());
        } else {
            print("Hardware timestamps enabled");
        }

        r = pcan->CAN_SetValue(handle, PcanParameter::AllowEchoFrames, &on, sizeof(on));
        // hardwareEcho records whether the library accepted echo frames. When it did not, the
        // warning says local echo is used.
        hardwareEcho = r == PcanStatus::Ok;
        if (r != PcanStatus::Ok)
            print("Warning: echo frames not supported, using local echo: " + getErrorText(r));

        // The eventfd is created once and reused by later reconfigurations. It is non-blocking and
        // is closed on exec.
        if (receiveEvent.load() < 0)
            receiveEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        const int event = receiveEvent.load();
        if (event >= 0) {
            uint32_t value = static_cast<uint32_t>(event);
            r = pcan->CAN_SetValue(handle, PcanParameter::ReceiveEvent, &value, sizeof(value));
            if (r == PcanStatus::Ok) {
                // Once the library has taken the descriptor, eventRegistered stays true until
                // closeDevice.
                eventRegistered = true;
            } else {
                print("Warning: Failed to set receive event: " + getErrorText(r));
                // A notification the library took earlier stays with it: closed, its number
                // could be reused by another file the library would then write into.
                if (!eventRegistered) {
                    ::close(event);
                    receiveEvent = -1;
                }
            }
        }

        print("Verifying device configuration...");
        const uint32_t status = pcan->CAN_GetStatus(handle);
        if (status != PcanStatus::Ok) {
            setLastError("Device configuration verification failed: " + getErrorText(status));
            print("Configuration verification failed: " + getLastError());
            return false;
        }
        print("Device configuration completed successfully");
        return true;
    } catch (const std::exception& e) {
        setLastError(std::string("Failed to configure device: ") + e.what());
        print(std::string("Exception during device configuration: ") + e.what());
        return false;
    } catch (...) {
        setLastError("Failed to configure device: Unknown exception");
        print("Unknown exception during device configuration");
        return false;
    }
}

bool PeakCANDriver::reconfigureOpenChannel()
{
    // The receive thread may be waiting on the notification that a failed registration
    // closes: it stops first and starts again afterwards.
    const bool wasReceiving = receiving.load();
    // configureDevice may close the receive notification, so reception is stopped around it and
    // restarted only if it was running before.
    if (wasReceiving)
        stopReceiving();
    const bool configured = configureDevice();
    if (wasReceiving)
        startReceiving();
    return configured;
}

bool PeakCANDriver::closeDevice()
{
    try {
        print("Closing device...");
        // exchange leaves 0 behind, so a second close skips the library call and the held-set
        // update.
        const uint16_t handle = channelHandle.exchange(0);
        if (handle != 0) {
            if (const PcanApi* pcan = library()) {
                const uint32_t r = pcan->CAN_Uninitialize(handle);
                if (r != PcanStatus::Ok)
                    setLastError("Warning when closing PEAK device: " + getErrorText(r));
            }
            // The handle leaves the held set even when the library is missing or uninitialising
            // fails.
            holdChannel(handle, false);
        }
        // The notification descriptor is closed only after the channel has been uninitialised.
        const int event = receiveEvent.exchange(-1);
        if (event >= 0)
            ::close(event);
        eventRegistered = false;
        deviceOpen = false;
        return true;
    } catch (const std::exception& e) {
        setLastError(std::string("Failed to close device: ") + e.what());
        return false;
    }
}

bool PeakCANDriver::disconnect()
{
    try {
        stopReceiving();
        // Unless an exception is thrown, the status ends as HD_DISCONNECTED, even if nothing was
        // open.
        if (deviceOpen.load())
            closeDevice();
        setStatus(HD_DISCONNECTED);
        return true;
    } catch (const std::exception& e) {
        setLastError(std::string("Disconnection failed: ") + e.what());
        setStatus(HD_ERROR);
        return false;
    }
}

bool PeakCANDriver::isConnected()
{
    // Both are needed: the channel must be open and the status must be HD_CONNECTED, which connect
    // sets only after configureDevice succeeds.
    return deviceOpen.load() && getStatus() == HD_CONNECTED;
}

HardwareStatus PeakCANDriver::getStatus()
{
    return baseStatus();
}

bool PeakCANDriver::setConfiguration(const DeviceConfiguration& configuration)
{
    std::lock_guard<std::mutex> lock(configMutex);
    print("Setting configuration: " + configuration.deviceName);
    print("Protocol: " + std::to_string(configuration.protocol));
    print("Baud rate: " + std::to_string(configuration.bitrate));
    // A rejected configuration leaves the previous one in place.
    if (!validateConfiguration(configuration))
        return false;
    config = configuration;
    // On an open channel, reconfigureOpenChannel runs while configMutex is still held, and its
    // result becomes the return value.
    if (isConnected()) {
        print("Reconfiguring device...");
        return reconfigureOpenChannel();
    }
    return true;
}

DeviceConfiguration PeakCANDriver::getConfiguration()
{
    std::lock_guard<std::mutex> lock(configMutex);
    return config;
}

std::vector<DeviceConfiguration> PeakCANDriver::getDefaultConfigurations()
{
    std::vector<DeviceConfiguration> presets;
    for (const int32_t rate : validBitrates()) {
        DeviceConfiguration preset;
        preset.deviceName = "PEAK-USB CAN";
        preset.connectionType = "USB";
        preset.deviceType = DeviceKind::Peak;
        preset.enabledFlag = true;
        preset.protocol = FrameType::Can20A;
        preset.bitrate = rate;
        presets.push_back(preset);
    }
    return presets;
}

bool PeakCANDriver::validateConfiguration(const DeviceConfiguration& configuration)
{
    print("Validating configuration...");
    if (configuration.deviceName.empty()) {
        print("Device name is empty");
        return false;
    }
    const auto& rates = validBitrates();
    if (std::find(rates.begin(), rates.end(), configuration.bitrate) == rates.end()) {
        print("Baud rate is not valid");
        return false;
    }
    // Protocol numbers above FrameType::CanFd are refused, so the check depends on the order of
    // the FrameType values.
    if (configuration.protocol > FrameType::CanFd) {
        print("Protocol is not valid");
        return false;
    }
    return true;
}

std::vector<uint8_t> PeakCANDriver::getSupportedProtocols()
{
    return {FrameType::Can20A, FrameType::Can20B, FrameType::CanFd};
}

bool PeakCANDriver::supportsProtocol(uint8_t protocol)
{
    const std::vector<uint8_t> protocols = getSupportedProtocols();
    return std::find(protocols.begin(), protocols.end(), protocol) != protocols.end();
}

bool PeakCANDriver::setProtocol(uint8_t protocol)
{
    if (!supportsProtocol(protocol)) {
        setLastError("Unsupported protocol");
        return false;
    }
    std::lock_guard<std::mutex> lock(configMutex);
    config.protocol = protocol;
    // When not connected, the new protocol is only stored, and true is returned.
    return isConnected() ? reconfigureOpenChannel() : true;
}

uint8_t PeakCANDriver::getProtocol()
{
    std::lock_guard<std::mutex> lock(configMutex);
    return config.protocol;
}

HardwareStatistics PeakCANDriver::getStatistics()
{
    return baseStatistics();
}

void PeakCANDriver::resetStatistics()
{
    baseResetStatistics();
}

std::vector<HardwareError> PeakCANDriver::getErrorHistory(size_t count)
{
    return baseErrorHistory(count);
}

std::string PeakCANDriver::getCapabilities()
{
    return "PEAK CAN Driver Capabilities:\n"
           "- CAN 2.0A/B support\n"
           "- CAN FD support\n"
           "- Extended frame support\n"
           "- Multiple baud rates\n"
           "- Real-time message processing\n"
           "- Error frame detection\n"
           "- Hardware timestamping";
}

bool PeakCANDriver::setParameter(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(configMutex);
    if (key == "baudRate") {
        // The value is bounded by INT32_MAX, so the cast to int32_t keeps it unchanged.
        const auto rate = leadingDecimal(value, INT32_MAX);
        if (!rate)
            return false;
        config.bitrate = static_cast<int32_t>(*rate);
    } else if (key == "channel") {
        const auto number = leadingDecimal(value);
        if (!number)
            return false;
        channel = static_cast<uint8_t>(*number);
    } else if (key == "extendedFrames") {
        extendedFrames = value == "true" || value == "1";
    } else if (key == "canFD") {
        canFD = value == "true" || value == "1";
    } else {
        // Any other key goes into config.parameters, where openDevice reads device_id and
        // getParameter finds it through the fallback.
        config.parameters[key] = value;
    }
    return true;
}

std::string PeakCANDriver::getParameter(const std::string& key, const std::string& defaultValue)
{
    std::lock_guard<std::mutex> lock(configMutex);
    if (key == "baudRate")
        return std::to_string(config.bitrate);
    if (key == "channel")
        return std::to_string(channel);
    if (key == "extendedFrames")
        return extendedFrames.load() ? "true" : "false";
    if (key == "canFD")
        return canFD.load() ? "true" : "false";
    // Keys not handled above are looked up in the configuration's parameters, with defaultValue
    // when absent.
    return config.getParameter(key, defaultValue);
}
