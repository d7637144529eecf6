// Configuration, parameters, opening and closing the device with the per-channel set-up.

#include "drivers/nvb/TarvoNvbDriver.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace Drivers {

// Delegates with the default library path. The second constructor lets a caller choose another
// file.
TarvoNvbDriver::TarvoNvbDriver(const std::string& interfaceId) : TarvoNvbDriver(interfaceId, defaultNvbLibraryPath()) {}

// Only stores the path. library() loads the file on first use, so a missing library never makes
// construction fail.
TarvoNvbDriver::TarvoNvbDriver(const std::string& interfaceId, std::string path)
    : HardwareInterface(interfaceId), libraryPath(std::move(path))
{
    spdlog::info("[TarvoNvbDriver] Created with interface ID: {}", interfaceId);
}

// Reception is stopped before the channels are closed. The qualified call names this class's own
// stopReceiving, which is what a virtual call made from a destructor reaches anyway.
TarvoNvbDriver::~TarvoNvbDriver()
{
    spdlog::info("[TarvoNvbDriver] Destroying driver: {}", interfaceId);
    if (receiving.load())
        TarvoNvbDriver::stopReceiving();
    if (deviceOpen.load()) {
        closeDevice();
    }
}

// Double-checked loading. After a success, the acquire load pairs with the release store below, so
// a thread that sees apiLoaded also sees the filled table. The second check under libraryMutex
// makes two threads racing on first use open and resolve the library only once.
const NvbApi* TarvoNvbDriver::library()
{
    if (apiLoaded.load(std::memory_order_acquire))
        return &api;
    std::string failure;
    {
        std::lock_guard<std::mutex> lock(libraryMutex);
        if (apiLoaded.load(std::memory_order_relaxed))
            return &api;
        if (sharedLibrary.open(libraryPath) && api.resolve(sharedLibrary)) {
            apiLoaded.store(true, std::memory_order_release);
            return &api;
        }
        // The message is built while the lock is held. setLastError and logging run after the lock
        // is released, so libraryMutex is never held across them.
        failure = "Device library unavailable: " + sharedLibrary.lastError();
        // A later call tries again: the library may be installed meanwhile.
        sharedLibrary.close();
        // Clears the pointers resolved before the missing symbol, so no half-filled table outlives
        // the closed library.
        api = NvbApi();
    }
    setLastError(failure);
    spdlog::error("[TarvoNvbDriver] {}", failure);
    return nullptr;
}

void TarvoNvbDriver::setLastError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    lastError = text;
}

std::string TarvoNvbDriver::getLastError()
{
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    return lastError;
}

// Asks in the same language number as NvbUds::kErrorTextLanguage. The last byte is forced to a
// terminator in case the library fills all 256 bytes. When the library cannot be loaded, library()
// also overwrites lastError before the "Unknown error: N" fallback is returned.
std::string TarvoNvbDriver::errorText(uint32_t status)
{
    const NvbApi* api = library();
    char text[256] = {};
    if (api && api->get_error_text(status, 9, text) == NvbStatus::Ok) {
        text[sizeof(text) - 1] = '\0';
        return text;
    }
    return "Unknown error: " + std::to_string(status);
}

// Category derivation: Ok and NothingToRead give 0. Otherwise bit 0x4 is tested first (1), then
// bits 0x8 or 0x10 (3), and anything else gives 2. Examples: 12 (0x4|0x8) gives 1, 16 gives 3, and
// 1 gives 2. NothingToRead (32) needs its explicit case, or it would fall through to 2.
HardwareError TarvoNvbDriver::makeError(uint32_t status)
{
    HardwareError error;
    error.code = std::to_string(status);
    error.message = errorText(status);
    error.timestamp = steadyNowNs();
    error.linDriverFlag = false;
    error.source = interfaceId;
    if (status == NvbStatus::Ok || status == NvbStatus::NothingToRead)
        error.category = 0;
    else if (status & 0x4u)
        error.category = 1;
    else if (status & (0x8u | 0x10u))
        error.category = 3;
    else
        error.category = 2;
    return error;
}

// Zero-fills first so that bytes the library does not write read as zero when callers test
// capability bits.
bool TarvoNvbDriver::readItem(const NvbApi& api, uint8_t libraryChannel, uint32_t item, uint8_t* buffer, uint32_t size)
{
    std::fill(buffer, buffer + size, uint8_t{0});
    return api.get_value(libraryChannel, item, buffer, size) == NvbStatus::Ok;
}

// Works under settingsMutex. Every field is replaced from the new configuration, while the channel
// lists are rebuilt from its parameters.
bool TarvoNvbDriver::initialize(const DeviceConfiguration& configuration)
{
    try {
        std::lock_guard<std::mutex> lock(settingsMutex);
        spdlog::info("[TarvoNvbDriver] Initializing with baudRate={}, channel={}", configuration.bitrate, channel);

        // The channel value is read before anything changes: a value that cannot be read
        // (projects come from other people) fails the call and leaves the driver as it was.
        const std::string channelText = configuration.getParameter("channel", "0");
        // Parsed with readSigned, so "  3abc" reads as 3. The uint8_t cast below then keeps the
        // value modulo 256: "-1" becomes 255 and "257" becomes 1.
        const auto channelValue = NvbSettings::readSigned(channelText);
        if (!channelValue) {
            const std::string text = "Invalid channel parameter: \"" + channelText + "\"";
            setLastError(text);
            spdlog::error("[TarvoNvbDriver] {}", text);
            return false;
        }

        config = configuration;
        baudRate = configuration.bitrate;
        // An empty device_id keeps the previous deviceId. The default "0" is treated by openDevice
        // as no named device.
        const std::string id = configuration.getParameter("device_id", "0");
        if (!id.empty())
            deviceId = id;
        channel = static_cast<uint8_t>(*channelValue);

        // Terminators and rx filters are applied after can_channels is parsed, so they only reach
        // entries listed there. Unreadable filter groups are only logged and never fail the call.
        canChannels = NvbSettings::parseChannelList(configuration.getParameter("channels"));
        linChannels = NvbSettings::parseLinChannels(configuration.getParameter("lin_channels"));
        canChannelConfigs = NvbSettings::parseCanChannels(configuration.getParameter("can_channels"));
        NvbSettings::applyTerminators(configuration.getParameter("can_terminators"), canChannelConfigs);
        for (const std::string& group :
             NvbSettings::applyRxFilters(configuration.getParameter("can_rx_filters"), canChannelConfigs))
            spdlog::warn("[TarvoNvbDriver] Bad can_rx_filters item: {}", group);

        // Fallback chain: the explicit "channels" list is used first, then the indexes of the
        // can_channels entries in order. If there are still no CAN channels and no LIN channels,
        // the single "channel" value is used. Example: everything empty with channel=1 gives CAN
        // index 1, which is library channel 2.
        if (canChannels.empty()) {
            for (const NvbCanChannelConfig& entry : canChannelConfigs)
                canChannels.push_back(entry.index);
        }
        if (canChannels.empty() && linChannels.empty())
            canChannels.push_back(channel);
        if (configuration.protocol == FrameType::Can20B)
            useExtended = true;

        initialized = true;
        // Only the settings are ready; the device is opened by connect().
        setStatus(HD_DISCONNECTED);
        spdlog::info("[TarvoNvbDriver] Initialized successfully");
        return true;
    } catch (const std::exception& e) {
        setLastError(std::string("Initialization failed: ") + e.what());
        spdlog::error("[TarvoNvbDriver] Initialization failed: {}", e.what());
        return false;
    }
}

bool TarvoNvbDriver::connect()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return connectLocked();
}

// Expects settingsMutex to be held already. setConfiguration calls it under its own lock, since
// std::mutex cannot be locked twice by one thread.
bool TarvoNvbDriver::connectLocked()
{
    if (!initialized.load()) {
        spdlog::error("[TarvoNvbDriver] Cannot connect: not initialized");
        setLastError("Driver not initialized");
        return false;
    }
    // An open device counts as success and leaves the status as it was.
    if (deviceOpen.load()) {
        spdlog::warn("[TarvoNvbDriver] Device already connected");
        return true;
    }
    setStatus(HD_CONNECTING);
    if (!openDevice()) {
        setStatus(HD_ERROR);
        return false;
    }
    setStatus(HD_CONNECTED);
    spdlog::info("[TarvoNvbDriver] Connected successfully");
    return true;
}

bool TarvoNvbDriver::disconnect()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return disconnectLocked();
}

// A closed device counts as success. Reception is stopped before the channels are uninitialised.
bool TarvoNvbDriver::disconnectLocked()
{
    if (!deviceOpen.load())
        return true;
    spdlog::info("[TarvoNvbDriver] Disconnecting...");
    if (receiving.load())
        stopReceiving();
    closeDevice();
    setStatus(HD_DISCONNECTED);
    spdlog::info("[TarvoNvbDriver] Disconnected successfully");
    return true;
}

// deviceMutex is held for the whole open. The primary channel is the first CAN index + 1,
// otherwise the first LIN index + 17, otherwise 0. Examples: CAN [2] gives 3, and LIN index 0
// alone gives 17. It is reset to 0 on every failure path.
bool TarvoNvbDriver::openDevice()
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    const uint8_t primary = !canChannels.empty()   ? static_cast<uint8_t>(canChannels.front() + kNvbCanChannelBase)
                            : !linChannels.empty() ? static_cast<uint8_t>(linChannels.front().index + kNvbLinChannelBase)
                                                   : uint8_t{0};
    primaryChannel = primary;
    spdlog::info("[TarvoNvbDriver] Opening device: id={}, baudRate={}, CAN={}, LIN={}", deviceId, baudRate,
                 canChannels.size(), linChannels.size());

    const NvbApi* api = library();
    if (!api) {
        primaryChannel = 0;
        return false;
    }

    // Channels opened so far, each once, closed again when a later one fails. (A channel
    // listed twice is open after its first entry even when its second entry fails.)
    std::vector<uint8_t> openedCan;
    std::vector<uint8_t> openedLin;
    auto rollBack = [&] {
        for (uint8_t ch : openedCan)
            api->uninitialize(ch);
        for (uint8_t ch : openedLin)
            api->lin_uninitialize(ch);
        primaryChannel = 0;
    };

    // An empty id or "0" means no named device. The plain initialize then skips the id, but
    // initialize_fd and initialize_ex2 still receive "0" as text.
    const bool namedDevice = !deviceId.empty() && deviceId != "0";
    const char* idText = namedDevice ? deviceId.c_str() : "0";
    for (uint8_t index : canChannels) {
        const uint8_t ch = static_cast<uint8_t>(index + kNvbCanChannelBase);
        const auto entry = std::find_if(canChannelConfigs.begin(), canChannelConfigs.end(),
                                        [&](const NvbCanChannelConfig& c) { return c.index == index; });
        const NvbCanChannelConfig* settings = entry == canChannelConfigs.end() ? nullptr : &*entry;
        // Uses the bitrate of the channel's can_channels entry when one exists, otherwise the
        // configuration's bitrate.
        const uint32_t rate = settings ? settings->bitrate : static_cast<uint32_t>(baudRate);

        uint32_t status = NvbStatus::Ok;
        // FD wins over custom timing. initialize_fd gets the nominal timing only when customTiming
        // is set, and always gets the data timing. Without FD, custom timing uses initialize_ex2,
        // a named device uses initialize_ex, and the plain initialize is used otherwise.
        if (settings && settings->fd) {
            spdlog::info("[TarvoNvbDriver] CAN ch{} CAN FD: baud={}, data={}, sp={}, data_sp={}, data_brp={}", ch, rate,
                         settings->dataBitrate, settings->nominalTiming.samplePoint, settings->dataTiming.samplePoint,
                         settings->dataTiming.prescaler);
            status = api->initialize_fd(idText, ch, rate, settings->customTiming ? &settings->nominalTiming : nullptr,
                                        settings->dataBitrate, &settings->dataTiming);
        } else if (settings && settings->customTiming) {
            spdlog::info("[TarvoNvbDriver] CAN ch{} 自定义时序: baud={}, sp={}, brp={}", ch, rate,
                         settings->nominalTiming.samplePoint, settings->nominalTiming.prescaler);
            status = api->initialize_ex2(idText, ch, rate, &settings->nominalTiming);
        } else if (namedDevice) {
            status = api->initialize_ex(idText, ch, rate);
        } else {
            status = api->initialize(ch, rate);
        }

        // rollBack uninitialises the channels opened by earlier entries. The failing channel is
        // not among them unless an earlier duplicate entry opened it.
        if (status != NvbStatus::Ok) {
            const std::string text = errorText(status);
            setLastError(text);
            spdlog::error("[TarvoNvbDriver] Failed to initialize channel {}: {}", ch, text);
            recordError(makeError(status));
            rollBack();
            return false;
        }
        // Recorded once even when listed twice, so rollBack uninitialises each channel a single
        // time.
        if (std::find(openedCan.begin(), openedCan.end(), ch) == openedCan.end())
            openedCan.push_back(ch);

        // Terminator, filter, echo and error-report failures are only logged. The channel stays
        // open and opening continues.
        if (settings && settings->terminator) {
            const uint32_t result = api->can_set_terminator(ch, 1);
            if (result == NvbStatus::Ok)
                spdlog::info("[TarvoNvbDriver] CAN ch{} 120ohm terminator engaged", ch);
            else
                spdlog::warn("[TarvoNvbDriver] CAN ch{} set terminator failed: {}", ch, errorText(result));
        }
        if (settings && settings->filterMode != 0) {
            const auto& ranges = settings->filterRanges;
            const uint32_t result = api->can_set_rx_filter(ch, settings->filterMode,
                                                           ranges.empty() ? nullptr : ranges.data(),
                                                           static_cast<uint32_t>(ranges.size()));
            if (result == NvbStatus::Ok)
                spdlog::info("[TarvoNvbDriver] CAN ch{} rx filter: mode {}, {} range(s)", ch, settings->filterMode,
                             ranges.size());
            else
                spdlog::error("[TarvoNvbDriver] CAN ch{} set rx filter failed: {}", ch, errorText(result));
        }
        const uint32_t echo = api->can_set_tx_echo(ch, 1);
        if (echo != NvbStatus::Ok)
            spdlog::warn("[TarvoNvbDriver] CAN ch{} enable tx echo failed: {}", ch, errorText(echo));

        uint8_t capabilities[8];
        // Error reporting is switched on only when the capability read succeeds and bit 0x80 of
        // byte 0 is set.
        if (readItem(*api, ch, NvbItem::Capabilities, capabilities, sizeof(capabilities)) && (capabilities[0] & 0x80)) {
            const uint32_t report = api->can_set_error_report(ch, 1, 0);
            if (report == NvbStatus::Ok)
                spdlog::info("[TarvoNvbDriver] CAN ch{} error report on", ch);
            else
                spdlog::warn("[TarvoNvbDriver] CAN ch{} enable error report failed: {}", ch, errorText(report));
        } else {
            spdlog::info("[TarvoNvbDriver] CAN ch{}: firmware does not report CAN error frames", ch);
        }
    }

    // LIN channels are opened after every CAN channel, so a LIN failure also rolls back all CAN
    // channels.
    for (const NvbLinChannelConfig& lin : linChannels) {
        const uint8_t ch = static_cast<uint8_t>(lin.index + kNvbLinChannelBase);
        const char* role = lin.master ? "master" : "slave";
        const uint32_t status = api->lin_initialize(ch, lin.baud, lin.master ? 1 : 0);
        if (status != NvbStatus::Ok) {
            const std::string text = errorText(status);
            setLastError(text);
            spdlog::error("[TarvoNvbDriver] Failed to init LIN channel {} ({}): {}", ch, role, text);
            recordError(makeError(status));
            rollBack();
            return false;
        }
        spdlog::info("[TarvoNvbDriver] LIN channel {} initialized as {}", ch, role);
        if (std::find(openedLin.begin(), openedLin.end(), ch) == openedLin.end())
            openedLin.push_back(ch);
    }

    // Schedule capabilities come only from the first master LIN channel. Bit 0x20 allows the slot
    // count to be taken from byte 7, and bit 0x40 sets deviceRunsSchedule. Without a master, the
    // values stay 0 and false.
    linScheduleSlots = 0;
    deviceRunsSchedule = false;
    const auto firstMaster = std::find_if(linChannels.begin(), linChannels.end(),
                                          [](const NvbLinChannelConfig& c) { return c.master; });
    uint8_t capabilities[8];
    if (firstMaster != linChannels.end() &&
        readItem(*api, static_cast<uint8_t>(firstMaster->index + kNvbLinChannelBase), NvbItem::Capabilities,
                 capabilities, sizeof(capabilities)) &&
        (capabilities[0] & 0x20)) {
        linScheduleSlots = capabilities[7];
        deviceRunsSchedule = (capabilities[0] & 0x40) != 0;
    }
    periodicSlots = 0;
    autoResponseSlots = 0;
    // Periodic and auto-response slot counts are read once, from the primary (first CAN) channel.
    // Byte 4 is used when bit 0x01 is set, and byte 5 when bit 0x02 is set.
    if (!canChannels.empty()) {
        if (readItem(*api, primary, NvbItem::Capabilities, capabilities, sizeof(capabilities))) {
            if (capabilities[0] & 0x01)
                periodicSlots = capabilities[4];
            if (capabilities[0] & 0x02)
                autoResponseSlots = capabilities[5];
        }
        spdlog::info("[TarvoNvbDriver] Device periodic tx slots per channel: {}, auto-response slots: {}",
                     periodicSlots.load(), autoResponseSlots.load());
    }

    // Set last, so isConnected reports true only after every channel is up.
    deviceOpen = true;
    spdlog::info("[TarvoNvbDriver] Device opened successfully ({} CAN + {} LIN channel(s))", canChannels.size(),
                 linChannels.size());
    return true;
}

// Uses the table directly, without library(). Uninitialise failures are stored and logged, but
// closing continues through every CAN and LIN channel.
void TarvoNvbDriver::closeDevice()
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    if (!deviceOpen.load())
        return;
    spdlog::info("[TarvoNvbDriver] Closing device...");
    // The device was opened, so the library is loaded.
    const NvbApi& lib = api;
    for (uint8_t index : canChannels) {
        const uint8_t ch = static_cast<uint8_t>(index + kNvbCanChannelBase);
        // Pending transmissions are flushed before the channel is uninitialised; the flush status
        // is ignored.
        lib.flush_tx(ch);
        const uint32_t status = lib.uninitialize(ch);
        if (status != NvbStatus::Ok) {
            const std::string text = errorText(status);
            setLastError(text);
            spdlog::warn("[TarvoNvbDriver] Uninitialize channel {} returned: {}", ch, text);
        }
    }
    for (const NvbLinChannelConfig& lin : linChannels)
        lib.lin_uninitialize(static_cast<uint8_t>(lin.index + kNvbLinChannelBase));
    lib.close_device(nullptr);

    // The slot counts and primary channel are reset so they no longer describe a closed device.
    deviceOpen = false;
    linScheduleSlots = 0;
    periodicSlots = 0;
    autoResponseSlots = 0;
    primaryChannel = 0;
    spdlog::info("[TarvoNvbDriver] Device closed");
}

bool TarvoNvbDriver::isConnected()
{
    return deviceOpen.load();
}

HardwareStatus TarvoNvbDriver::getStatus()
{
    return baseStatus();
}

// With the device open, it disconnects, stores the configuration, reconnects and restores
// reception. Only config and baudRate change here. The channel lists, device id and per-channel
// settings come from the last initialize and are not parsed again.
bool TarvoNvbDriver::setConfiguration(const DeviceConfiguration& configuration)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    if (deviceOpen.load()) {
        // Reopening stops reception; it resumes as it was, since the hub still counts on it.
        const bool wasReceiving = receiving.load();
        disconnectLocked();
        config = configuration;
        baudRate = configuration.bitrate;
        if (!connectLocked())
            return false;
        // startReceiving runs with settingsMutex still held.
        return !wasReceiving || startReceiving();
    }
    config = configuration;
    baudRate = configuration.bitrate;
    return true;
}

DeviceConfiguration TarvoNvbDriver::getConfiguration()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return config;
}

std::vector<uint8_t> TarvoNvbDriver::getSupportedProtocols()
{
    return {FrameType::Can20A, FrameType::Can20B};
}

bool TarvoNvbDriver::supportsProtocol(uint8_t protocol)
{
    const std::vector<uint8_t> supported = getSupportedProtocols();
    return std::find(supported.begin(), supported.end(), protocol) != supported.end();
}

// The support check takes no lock, so it runs before settingsMutex is taken. Unlike initialize,
// this sets useExtended both ways.
bool TarvoNvbDriver::setProtocol(uint8_t protocol)
{
    if (!supportsProtocol(protocol))
        return false;
    std::lock_guard<std::mutex> lock(settingsMutex);
    config.protocol = protocol;
    useExtended = protocol == FrameType::Can20B;
    return true;
}

uint8_t TarvoNvbDriver::getProtocol()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return config.protocol;
}

namespace {

// Only the exact texts "true" and "1" count; "TRUE" or "yes" read as false.
bool isTrue(const std::string& value)
{
    return value == "true" || value == "1";
}

} // namespace

// The named keys change driver fields directly; any other key is only stored in config.parameters.
// Stored keys such as "channels" take effect at the next initialize, not at the next connect.
bool TarvoNvbDriver::setParameter(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    if (key == "device_id") {
        deviceId = value;
    } else if (key == "channel") {
        const auto parsed = NvbSettings::readSigned(value);
        if (!parsed) {
            const std::string text = "Invalid channel parameter: \"" + value + "\"";
            setLastError(text);
            spdlog::error("[TarvoNvbDriver] {}", text);
            return false;
        }
        channel = static_cast<uint8_t>(*parsed);
    } else if (key == "use_extended") {
        useExtended = isTrue(value);
    } else if (key == "use_callback") {
        useCallback = isTrue(value);
    } else if (key == "terminator") {
        // "on" is accepted for the terminator key only.
        const bool on = isTrue(value) || value == "on";
        const NvbApi* api = library();
        if (!api)
            return false;
        uint32_t status = NvbStatus::Ok;
        {
            std::lock_guard<std::mutex> device(deviceMutex);
            // Sent to the current primaryChannel, which is 0 while the device is closed. The
            // library's status decides the result.
            status = api->can_set_terminator(primaryChannel.load(), on ? 1 : 0);
        }
        if (status != NvbStatus::Ok) {
            const std::string text = errorText(status);
            setLastError(text);
            spdlog::error("[TarvoNvbDriver] Set terminator failed: {}", text);
            return false;
        }
        spdlog::info("[TarvoNvbDriver] CAN terminator {}", on ? "engaged (120ohm)" : "disconnected");
    } else {
        config.parameters[key] = value;
    }
    return true;
}

// The four named keys are answered from driver fields. After setting "channel" to "-1", for
// example, this returns "255". Other keys come from the stored configuration.
std::string TarvoNvbDriver::getParameter(const std::string& key, const std::string& defaultValue)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    if (key == "device_id")
        return deviceId;
    if (key == "channel")
        return std::to_string(channel);
    if (key == "use_extended")
        return useExtended ? "true" : "false";
    if (key == "use_callback")
        return useCallback.load() ? "true" : "false";
    return config.getParameter(key, defaultValue);
}

} // namespace Drivers
