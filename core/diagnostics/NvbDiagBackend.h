#pragma once

#include "core/diagnostics/DiagBackend.h"
#include "drivers/loader/SharedLibrary.h"
#include "drivers/nvb/NvbLibrary.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Drivers {

// UDS over the maker's interface (MZR-NVB). The device does the whole transport itself:
// ISO-TP segmentation and flow control, P2 and response-pending waits, matching responses to
// requests, and the periodic tester present. This adapter only turns the addressing into the
// library's parameter table, passes bytes through a fixed buffer and maps the library's codes.
//
// The library is the one the bus driver loaded (loading a path again shares the instance).
// Threads: configure and request run on a worker, setTesterPresent and the destructor on the
// GUI thread; the channel number is the only shared state and is atomic. No lock of ours: the
// library decides whether a keep-alive call may overlap a running request.
class NvbDiagBackend : public DiagBackend {
public:
    using ParameterTable = std::array<uint32_t, NvbUds::kParameterCount>;

    // `channel` is the CAN channel number (1 for the first); the library is loaded from
    // `libraryPath`, which must be absolute.
    explicit NvbDiagBackend(int channel = 1, const std::string& libraryPath = defaultNvbLibraryPath());
    // Stops the device's keep-alive on the channel.
    ~NvbDiagBackend() override;

    DiagResult configure(const Core::Models::EcuPreset& preset) override;
    DiagResult request(const std::vector<uint8_t>& request, bool functional) override;
    bool setTesterPresent(int intervalMs) override;

    int channel() const { return m_channel.load(); }

    // The status a library result code stands for.
    static DiagStatus statusFromCode(uint32_t code);
    // The addressing as the library's set_config reads it.
    static ParameterTable parameterTable(const Core::Models::EcuPreset& preset);

private:
    bool ready() const { return m_api.uds_request != nullptr; }
    // The library's text for a code, read from a buffer the library may leave unterminated.
    std::string errorText(uint32_t code) const;
    DiagResult notLoaded() const;

    SharedLibrary m_library;
    NvbUdsApi m_api;
    std::string m_loadError;
    std::atomic<int> m_channel;
};

} // namespace Drivers
