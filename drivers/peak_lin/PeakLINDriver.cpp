/*
 * Drives one PLIN-USB adapter through the PLIN-API function table that library() fetches, and
 * records each failure in lastError. initialize registers the single client and lists the
 * hardware. connect refuses to run before a successful initialize; it connects that client to the
 * chosen adapter, and configureHardware then sets role, baud rate, receive filter and frame table.
 * closeDevice and disconnect only reset the client; the destructor removes it. clientHandle,
 * deviceOpen and initialized are atomics shared with the receive thread, and config is accessed
 * under configMutex.
 */
#include "drivers/peak_lin/PeakLINDriver.h"

#include "drivers/peak_lin/PeakLinChannelSettings.h"
#include "drivers/interface/DecimalText.h"
#include "infrastructure/logging/LogManager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

using namespace Drivers;

namespace {

// Capacity of the handle buffers given to LIN_GetAvailableHardware; a larger reported count is cut
// to this.
constexpr size_t kMaxHardware = 16;
// All 64 bits set, so the client filter covers every identifier from 0 to 63.
constexpr uint64_t kAllFrameIds = ~0ULL;

LogManager& logger()
{
    return LogManager::getInstance();
}

} // namespace

PeakLINDriver::PeakLINDriver(const std::string& interfaceId) : PeakLINDriver(interfaceId, defaultPlinLibraryPath()) {}

// These defaults describe a 19200 baud LIN link, the same value baudRate starts with, until
// initialize replaces config.
PeakLINDriver::PeakLINDriver(const std::string& interfaceId, std::string libraryPath)
    : HardwareInterface(interfaceId), api(std::move(libraryPath))
{
    config.deviceName = "PEAK PLIN-USB";
    config.connectionType = "USB";
    config.deviceType = DeviceKind::Peak;
    config.protocol = FrameType::Lin;
    config.bitrate = 19200;
    lastRefreshNs = steadyNowNs();
    logger().info("PEAK LIN Driver constructed for interface " + interfaceId);
}

// Teardown runs in a fixed order. The receive thread stops first so it no longer reads through the
// client, then the device is disconnected, then the client is removed. exchange(0) clears the
// handle before removal, so later reads of clientHandle see 0.
PeakLINDriver::~PeakLINDriver()
{
    stopReceiving();
    if (deviceOpen.load() && getStatus() == HD_CONNECTED)
        disconnect();
    if (initialized.load()) {
        const uint8_t client = clientHandle.exchange(0);
        if (client != 0) {
            if (const PlinApi* plin = library())
                plin->LIN_RemoveClient(client);
            logger().info("PLIN-API client removed");
        }
        initialized = false;
    }
}

// Returns the function table or null. On null the reason goes to lastError without being logged,
// which is why callers fold getLastError() into their own message.
const PlinApi* PeakLINDriver::library()
{
    std::string failure;
    const PlinApi* table = api.get(failure);
    if (!table)
        setLastError("PLIN-API library unavailable: " + failure);
    return table;
}

void PeakLINDriver::setLastError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    lastError = text;
}

void PeakLINDriver::fail(const std::string& text)
{
    setLastError(text);
    logger().error(text);
}

std::string PeakLINDriver::getLastError()
{
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    return lastError;
}

// Asks the library for English text in a 256-byte buffer and forces the last byte to a terminator.
// A missing library, a failed call or an empty text falls back to the bare hexadecimal code.
std::string PeakLINDriver::getErrorText(uint32_t code)
{
    const PlinApi* plin = library();
    char text[256] = {};
    if (plin && plin->LIN_GetErrorText(code, kPlinLanguageEnglish, text, sizeof(text)) == 0) {
        text[sizeof(text) - 1] = '\0';
        if (text[0] != '\0')
            return std::string(text) + " (0x" + lowerHex(code) + ")";
    }
    return "PLIN-API error 0x" + lowerHex(code);
}

std::string PeakLINDriver::getName()
{
    return "PEAK LIN Driver";
}

bool PeakLINDriver::isLinDriver()
{
    return true;
}

uint8_t PeakLINDriver::getDeviceType()
{
    return DeviceKind::Peak;
}

std::string PeakLINDriver::getVersion()
{
    const PlinApi* plin = library();
    PlinVersion version;
    if (!plin || plin->LIN_GetVersion(&version) != 0)
        return "PLIN-API (unavailable)";
    return "PLIN-API " + std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
           std::to_string(version.Revision) + "." + std::to_string(version.Build);
}

bool PeakLINDriver::registerClient()
{
    // One client for the driver's whole life: a second initialize keeps it rather than
    // leaving the first one registered in the library.
    if (clientHandle.load() != 0)
        return true;
    const PlinApi* plin = library();
    if (!plin) {
        fail("LIN_RegisterClient failed: " + getLastError());
        return false;
    }
    uint8_t client = 0;
    const uint32_t r = plin->LIN_RegisterClient("TarvoStudio", 0, &client);
    // A zero handle counts as failure even when the call returns 0, because 0 means no client
    // everywhere in the driver.
    if (r == 0 && client != 0) {
        clientHandle = client;
        logger().info("PLIN-API client registered, hClient=" + std::to_string(client));
        return true;
    }
    fail("LIN_RegisterClient failed: " + getErrorText(r));
    return false;
}

// Holds configMutex for the whole call, and refreshDeviceList takes deviceListMutex inside it,
// following the lock order. A failed hardware listing does not fail initialization; initialized is
// set only once a client exists.
bool PeakLINDriver::initialize(const DeviceConfiguration& configuration)
{
    std::lock_guard<std::mutex> lock(configMutex);
    try {
        config = configuration;
        if (!registerClient()) {
            setStatus(HD_ERROR);
            return false;
        }
        refreshDeviceList();
        initialized = true;
        setStatus(HD_DISCONNECTED);
        logger().info("PEAK LIN Driver initialized");
        return true;
    } catch (const std::exception& e) {
        fail(std::string("Initialization failed: ") + e.what());
        setStatus(HD_ERROR);
        return false;
    }
}

bool PeakLINDriver::refreshDeviceList()
{
    std::lock_guard<std::mutex> lock(deviceListMutex);
    // The list is cleared and timestamped before anything can fail, so a failed refresh leaves an
    // empty list rather than a stale one.
    devices.clear();
    lastRefreshNs = steadyNowNs();
    const PlinApi* plin = library();
    if (!plin) {
        logger().warning("LIN_GetAvailableHardware failed: " + getLastError());
        return false;
    }
    uint16_t handles[kMaxHardware] = {};
    int32_t count = 0;
    const uint32_t r = plin->LIN_GetAvailableHardware(handles, sizeof(handles), &count);
    if (r != 0) {
        logger().warning("LIN_GetAvailableHardware failed: " + getErrorText(r));
        return false;
    }
    // A negative count becomes 0 and one above 16 becomes 16; a count of 20 lists only the first
    // 16 handles.
    const size_t listed = std::min<size_t>(static_cast<size_t>(std::max(count, 0)), kMaxHardware);
    for (size_t i = 0; i < listed; ++i) {
        AvailableDevice device;
        // The id carries the hardware handle and is the text openDevice compares with the
        // device_id parameter; the name carries the list position instead.
        device.deviceId = "PLIN-USB-" + std::to_string(handles[i]);
        device.deviceName = "PEAK PLIN-USB ch" + std::to_string(i);
        device.deviceType = DeviceKind::Peak;
        device.spareByte = 1;
        device.supportedProtocols = {FrameType::Lin};
        device.canChannelCount = 0;
        device.linChannelCount = 0;
        device.infoFlag = false;
        device.infoCode = 0;
        devices.push_back(device);
    }
    logger().info("PEAK LIN device list refreshed: " + std::to_string(listed) + " devices");
    return true;
}

std::vector<AvailableDevice> PeakLINDriver::getAvailableDevices()
{
    std::lock_guard<std::mutex> lock(deviceListMutex);
    return devices;
}

bool PeakLINDriver::connect()
{
    // Checked before any lock, because connect needs the client that initialize registers.
    if (!initialized.load()) {
        fail("Driver not initialized");
        return false;
    }
    std::lock_guard<std::mutex> lock(connectMutex);
    try {
        setStatus(HD_CONNECTING);
        bool connected = openDevice();
        if (connected) {
            // configMutex is taken only after openDevice returns, since openDevice locks it itself
            // and one thread cannot lock a std::mutex twice. configureHardware reads config
            // without locking and relies on this lock.
            std::lock_guard<std::mutex> settingsLock(configMutex);
            connected = configureHardware();
            // Closing on failure resets the client and clears deviceOpen, so a half-configured
            // device is not left marked open.
            if (!connected)
                closeDevice();
        }
        if (!connected) {
            setStatus(HD_ERROR);
            return false;
        }
        setStatus(HD_CONNECTED);
        logger().info("PEAK LIN Driver connected");
        return true;
    } catch (const std::exception& e) {
        fail(std::string("Connection failed: ") + e.what());
        setStatus(HD_ERROR);
        return false;
    }
}

bool PeakLINDriver::openDevice()
{
    const uint8_t client = clientHandle.load();
    if (client == 0) {
        fail("Cannot open device: SDK client not registered");
        return false;
    }
    const PlinApi* plin = library();
    if (!plin) {
        fail(getLastError());
        return false;
    }
    uint16_t handles[kMaxHardware] = {};
    int32_t count = 0;
    // Queries the library again instead of using the cached devices list, so the handles reflect
    // the adapters attached now.
    uint32_t r = plin->LIN_GetAvailableHardware(handles, sizeof(handles), &count);
    if (r != 0) {
        fail("LIN_GetAvailableHardware failed: " + getErrorText(r));
        return false;
    }
    const size_t listed = std::min<size_t>(static_cast<size_t>(std::max(count, 0)), kMaxHardware);
    if (listed == 0) {
        fail("No PEAK LIN hardware found (please check USB and PEAK driver install)");
        return false;
    }
    // With two adapters attached, the one the user chose must carry the traffic; the first
    // one is only taken when no choice was made.
    std::string chosen;
    {
        std::lock_guard<std::mutex> lock(configMutex);
        chosen = config.getParameter("device_id", "");
    }
    size_t index = hardwareIndex;
    // Example: device_id "PLIN-USB-3" selects whichever position holds handle 3. A device_id that
    // matches no handle fails instead of falling back.
    if (!chosen.empty()) {
        const uint16_t* begin = handles;
        const uint16_t* end = handles + listed;
        const uint16_t* found =
            std::find_if(begin, end, [&](uint16_t h) { return "PLIN-USB-" + std::to_string(h) == chosen; });
        if (found == end) {
            fail("PEAK LIN device not found: " + chosen);
            return false;
        }
        index = static_cast<size_t>(found - begin);
    } else if (index >= listed) {
        logger().warning("Configured channel " + std::to_string(index) + " exceeds available count " +
                      std::to_string(listed) + ", falling back to channel 0");
        index = 0;
    }
    const uint16_t hardware = handles[index];
    r = plin->LIN_ConnectClient(client, hardware);
    if (r != 0) {
        fail("LIN_ConnectClient failed: " + getErrorText(r));
        return false;
    }
    deviceDescription = "PLIN-USB ch=" + std::to_string(index) + " hHw=" + std::to_string(hardware);
    deviceOpen = true;
    logger().info("PLIN-API device opened: " + deviceDescription);
    return true;
}

// Reads up to 16 words of the client parameter. A failed call or a zero first word counts as
// failure; otherwise the second word is taken as the hardware handle.
uint16_t PeakLINDriver::connectedHardware(const PlinApi& plin)
{
    uint16_t words[16] = {};
    const uint32_t r = plin.LIN_GetClientParam(clientHandle.load(), kPlinClientParamConnectedHardware, words, sizeof(words));
    if (r != 0 || words[0] == 0) {
        fail("LIN_GetClientParam(clpConnectedHardware) failed: " + getErrorText(r));
        return 0;
    }
    return words[1];
}

// The caller must hold configMutex, as connect and setConfiguration do. Role, show-no-response
// flag and baud rate persist in their atomics between calls, so a setting absent from this
// configuration keeps its previous value.
bool PeakLINDriver::configureHardware()
{
    const uint8_t client = clientHandle.load();
    const PlinApi* plin = library();
    if (client == 0 || !deviceOpen.load() || !plin) {
        setLastError("Cannot configure: device not opened");
        return false;
    }
    const uint16_t hardware = connectedHardware(*plin);
    if (hardware == 0)
        return false;
    // A config.bitrate from 1000 to 20000 is taken first, and a baud rate from the lin_channels
    // parameter overrides it. Example: bitrate 9600 with no lin_channels baud gives 9600, while
    // bitrate 50000 keeps the earlier value, initially 19200.
    if (config.bitrate >= 1000 && config.bitrate <= 20000)
        baudRate = static_cast<uint32_t>(config.bitrate);
    const PeakLinChannelSettings settings = parsePeakLinChannels(config.getParameter("lin_channels", ""));
    if (settings.master)
        master = *settings.master;
    if (settings.showNoResponse)
        showNoResponse = *settings.showNoResponse;
    if (settings.baudRate)
        baudRate = *settings.baudRate;

    uint32_t r = plin->LIN_InitializeHardware(client, hardware, master.load() ? kPlinModeMaster : kPlinModeSlave,
                                              static_cast<uint16_t>(baudRate.load()));
    if (r != 0) {
        fail("LIN_InitializeHardware failed: " + getErrorText(r));
        return false;
    }
    // Lets frames of all identifiers into this client's queue, which receiveLoop reads.
    r = plin->LIN_SetClientFilter(client, hardware, kAllFrameIds);
    if (r != 0) {
        fail("LIN_SetClientFilter failed: " + getErrorText(r));
        return false;
    }
    // Every identifier starts as a subscriber whose length and checksum the hardware finds.
    for (uint8_t id = 0; id < 64; ++id) {
        PlinFrameEntry entry;
        entry.FrameId = id;
        entry.Length = 8;
        entry.Direction = PlinDirection::SubscriberAutoLength;
        entry.ChecksumType = PlinChecksumType::Automatic;
        plin->LIN_SetFrameEntry(client, hardware, &entry);
    }
    logger().info(std::string("PEAK LIN hardware configured: mode=") + (master.load() ? "Master" : "Slave") +
               ", baud=" + std::to_string(baudRate.load()));
    return true;
}

// Does nothing when the device is not open. The client is reset but stays registered, so a later
// connect reuses it.
bool PeakLINDriver::closeDevice()
{
    if (!deviceOpen.load())
        return true;
    const uint8_t client = clientHandle.load();
    if (client != 0) {
        if (const PlinApi* plin = library())
            plin->LIN_ResetClient(client);
    }
    deviceOpen = false;
    logger().info("PLIN-API device closed: " + deviceDescription);
    deviceDescription.clear();
    return true;
}

bool PeakLINDriver::disconnect()
{
    try {
        // The receive thread stops before closeDevice resets the client, so the client is not
        // being read while it is reset.
        stopReceiving();
        if (deviceOpen.load())
            closeDevice();
        setStatus(HD_DISCONNECTED);
        logger().info("PEAK LIN Driver disconnected");
        return true;
    } catch (const std::exception& e) {
        fail(std::string("Disconnection failed: ") + e.what());
        setStatus(HD_ERROR);
        return false;
    }
}

bool PeakLINDriver::isConnected()
{
    // Both the open flag and the base status must agree; either one alone does not count as
    // connected.
    return deviceOpen.load() && getStatus() == HD_CONNECTED;
}

HardwareStatus PeakLINDriver::getStatus()
{
    return baseStatus();
}

bool PeakLINDriver::setConfiguration(const DeviceConfiguration& configuration)
{
    std::lock_guard<std::mutex> lock(configMutex);
    config = configuration;
    // When connected, the new configuration goes to the hardware at once, under the configMutex
    // that configureHardware needs. Otherwise it is only stored for the next connect.
    return isConnected() ? configureHardware() : true;
}

DeviceConfiguration PeakLINDriver::getConfiguration()
{
    std::lock_guard<std::mutex> lock(configMutex);
    return config;
}

std::vector<DeviceConfiguration> PeakLINDriver::getDefaultConfigurations()
{
    std::vector<DeviceConfiguration> presets;
    for (const int32_t rate : {1000, 2400, 9600, 10417, 19200, 20000}) {
        DeviceConfiguration preset;
        preset.deviceName = "PEAK PLIN-USB";
        preset.connectionType = "USB";
        preset.deviceType = DeviceKind::Peak;
        preset.enabledFlag = true;
        preset.protocol = FrameType::Lin;
        preset.bitrate = rate;
        presets.push_back(preset);
    }
    return presets;
}

bool PeakLINDriver::validateConfiguration(const DeviceConfiguration& configuration)
{
    // The bitrate range is the same one configureHardware accepts when choosing the baud rate.
    return !configuration.deviceName.empty() && configuration.bitrate >= 1000 && configuration.bitrate <= 20000 &&
           configuration.protocol == FrameType::Lin;
}

std::vector<uint8_t> PeakLINDriver::getSupportedProtocols()
{
    return {FrameType::Lin};
}

bool PeakLINDriver::supportsProtocol(uint8_t protocol)
{
    return protocol == FrameType::Lin;
}

bool PeakLINDriver::setProtocol(uint8_t protocol)
{
    return supportsProtocol(protocol);
}

uint8_t PeakLINDriver::getProtocol()
{
    return FrameType::Lin;
}

HardwareStatistics PeakLINDriver::getStatistics()
{
    return baseStatistics();
}

void PeakLINDriver::resetStatistics()
{
    baseResetStatistics();
}

std::vector<HardwareError> PeakLINDriver::getErrorHistory(size_t)
{
    return {};
}

bool PeakLINDriver::selfTest()
{
    // Passes only after initialize and only when the library answers a version query.
    const PlinApi* plin = initialized.load() ? library() : nullptr;
    PlinVersion version;
    return plin && plin->LIN_GetVersion(&version) == 0;
}

std::string PeakLINDriver::getCapabilities()
{
    return "PEAK LIN Driver: Master/Slave mode, baud 1000-20000, LIN 2.1";
}

// The driver has no runtime parameters: every key is refused, and getParameter returns the
// default.
bool PeakLINDriver::setParameter(const std::string&, const std::string&)
{
    return false;
}

std::string PeakLINDriver::getParameter(const std::string&, const std::string& defaultValue)
{
    return defaultValue;
}
