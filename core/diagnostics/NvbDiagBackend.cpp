/*
 * Implements the DiagBackend calls on top of the NVB library. configure stores the channel and
 * sends the preset as the library's parameter table. request passes bytes through a fixed response
 * buffer, and setTesterPresent sets the device's keep-alive. statusFromCode turns library result
 * codes into DiagStatus values, and errorText fetches the library's text for codes that are not
 * plain success. When the library fails to load or resolve, the API table is cleared: configure
 * and request then return the load error, and setTesterPresent returns false.
 */
#include "core/diagnostics/NvbDiagBackend.h"

#include "core/projects/DiagnosticsConfig.h"
#include "infrastructure/logging/LogManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace Drivers {

namespace {

// Library result codes the diagnostics pages tell apart.
namespace Code {
// statusFromCode matches these values exactly, and any code not listed here maps to
// DiagStatus::Error.
constexpr uint32_t Ok = 0;
constexpr uint32_t InvalidRequest = 0x8000;
constexpr uint32_t Mismatch = 0x20000;
constexpr uint32_t Negative = 0x100000;
constexpr uint32_t Timeout = 0x200000;
constexpr uint32_t Busy = 0x400000;
constexpr uint32_t PositiveAfterPending = 0x2000000;
constexpr uint32_t NotConnected = 0x4000000;
constexpr uint32_t NotSupported = 0x8000000;
} // namespace Code

// The library takes the channel as a byte; a number outside it would name another channel.
bool channelFits(int channel)
{
    return channel >= 0 && channel <= 0xFF;
}

} // namespace

NvbDiagBackend::NvbDiagBackend(int channel, const std::string& libraryPath) : m_channel(channel)
{
    if (!m_library.open(libraryPath) || !m_api.resolve(m_library)) {
        m_loadError = m_library.lastError();
        // Clearing a partly resolved API makes ready() false, so no later call reaches an entry of
        // a library that did not load fully.
        m_api = NvbUdsApi{};
        LogManager::getInstance().warning("[NvbDiagBackend] " + m_loadError);
    }
}

NvbDiagBackend::~NvbDiagBackend()
{
    const int channel = m_channel.load();
    // The destructor passes interval 0 for the keep-alive. The channel is checked here because the
    // constructor stores its argument without checking it.
    if (ready() && channelFits(channel))
        m_api.uds_tester_present(static_cast<uint8_t>(channel), 0);
}

DiagStatus NvbDiagBackend::statusFromCode(uint32_t code)
{
    // Only exact values match. A code with two of these bits set, such as 0x300000, falls to
    // Error, while success after a pending response counts as Positive.
    switch (code) {
    case Code::Ok:
    case Code::PositiveAfterPending: return DiagStatus::Positive;
    case Code::Negative: return DiagStatus::Negative;
    case Code::Timeout: return DiagStatus::Timeout;
    case Code::Busy: return DiagStatus::Busy;
    case Code::Mismatch: return DiagStatus::Mismatch;
    case Code::NotConnected: return DiagStatus::NotConnected;
    case Code::NotSupported: return DiagStatus::NotSupported;
    case Code::InvalidRequest: return DiagStatus::InvalidRequest;
    default: return DiagStatus::Error;
    }
}

NvbDiagBackend::ParameterTable NvbDiagBackend::parameterTable(const Core::Models::EcuPreset& preset)
{
    // Entries are positional, in the order set_config reads them, so moving one changes what the
    // library gets. The flags become 0 or 1.
    return {preset.requestId,
            preset.responseId,
            preset.functionalId,
            preset.extendedId ? 1u : 0u,
            static_cast<uint32_t>(preset.p2TimeoutMs),
            1u,
            preset.txPadding ? 1u : 0u,
            preset.padByte,
            preset.fcBlockSize,
            preset.fcStMin,
            preset.nBsMs,
            preset.nCrMs};
}

std::string NvbDiagBackend::errorText(uint32_t code) const
{
    // The buffer starts zeroed, so a library that writes nothing gives an empty string.
    char text[NvbUds::kErrorTextSize] = {};
    m_api.get_error_text(code, NvbUds::kErrorTextLanguage, text);
    // Bounded: a library that fills the whole buffer leaves no NUL to stop at.
    const void* end = std::memchr(text, '\0', sizeof(text));
    return std::string(text, end ? static_cast<const char*>(end) - text : sizeof(text));
}

DiagResult NvbDiagBackend::notLoaded() const
{
    DiagResult result;
    result.status = DiagStatus::Error;
    result.errorText = m_loadError;
    return result;
}

DiagResult NvbDiagBackend::configure(const Core::Models::EcuPreset& preset)
{
    if (!ready())
        return notLoaded();
    DiagResult result;
    if (!channelFits(preset.channel)) {
        result.status = DiagStatus::InvalidRequest;
        result.errorText = fmt::format("CAN channel {} does not exist", preset.channel);
        return result;
    }
    // The channel is stored before set_config runs and stays stored even when set_config fails, so
    // later requests and keep-alive calls use it.
    m_channel.store(preset.channel);
    const ParameterTable table = parameterTable(preset);
    const uint32_t code = m_api.uds_set_config(static_cast<uint8_t>(preset.channel), table.data());
    result.status = statusFromCode(code);
    if (code != Code::Ok) {
        // A success after response pending still says what happened.
        result.errorText = errorText(code);
        LogManager::getInstance().warning(fmt::format("[NvbDiagBackend] uds_set_config CAN{} failed: 0x{:X} {}",
                                                      preset.channel, code, result.errorText));
    }
    return result;
}

DiagResult NvbDiagBackend::request(const std::vector<uint8_t>& request, bool functional)
{
    if (!ready())
        return notLoaded();
    std::vector<uint8_t> buffer(NvbUds::kResponseCapacity, 0);
    uint32_t received = 0;
    const int channel = m_channel.load();
    const uint32_t code =
        m_api.uds_request(static_cast<uint8_t>(channel), request.data(), static_cast<uint32_t>(request.size()),
                          functional ? 1 : 0, buffer.data(), NvbUds::kResponseCapacity, &received);

    DiagResult result;
    result.status = statusFromCode(code);
    if (received != 0)
        result.response.assign(buffer.begin(), buffer.begin() + std::min(received, NvbUds::kResponseCapacity));
    if (result.status == DiagStatus::Negative && result.response.size() >= 3)
        result.nrc = result.response[2];
    if (result.status != DiagStatus::Positive && result.status != DiagStatus::Negative)
        result.errorText = errorText(code);
    return result;
}

bool NvbDiagBackend::setTesterPresent(int intervalMs)
{
    const int channel = m_channel.load();
    // A negative interval is refused here, because the cast to uint32_t would turn it into a huge
    // period.
    if (!ready() || intervalMs < 0 || !channelFits(channel))
        return false;
    // Only a plain Ok counts as success here, so success after a pending response returns false.
    return m_api.uds_tester_present(static_cast<uint8_t>(channel), static_cast<uint32_t>(intervalMs)) == Code::Ok;
}

} // namespace Drivers
