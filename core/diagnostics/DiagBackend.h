#pragma once

// The one interface through which the diagnostics and flash pages talk UDS (ISO 14229) to an
// ECU, whatever carries the requests: the maker's interface, which runs ISO-TP and the
// keep-alive itself, or an ECU simulated inside the process.
//
// It lives with the core because its addressing record belongs to the project's diagnostics
// settings; the namespace stays the drivers' since each back-end stands for a device.

#include <cstdint>
#include <string>
#include <vector>

namespace Core::Models {
struct EcuPreset;
}

namespace Drivers {

// The outcome of one exchange. Stored and compared as its number, which callers may keep.
enum class DiagStatus : int {
    Positive = 0,       // positive response, or a suppressed one (then `response` is empty)
    Negative = 1,       // 7F, service, code; `nrc` holds the code
    Timeout = 2,        // the ECU did not answer in time
    Busy = 3,           // the previous request has not finished
    Mismatch = 4,       // the response belonged to another request and was ignored
    NotConnected = 5,   // device not connected or CAN channel not open
    NotSupported = 6,   // the device firmware cannot do it
    InvalidRequest = 7, // empty or malformed request
    Error = 8,          // any other failure
};

struct DiagResult {
    DiagStatus status = DiagStatus::Error;
    // The final response as received, service byte first; empty when there is none.
    std::vector<uint8_t> response;
    // Byte 2 of a negative response of at least 3 bytes; 0 otherwise.
    uint8_t nrc = 0;
    // The device library's text for a failed device operation.
    std::string errorText;
};

// Held by std::shared_ptr: the main window owns the current back-end and each page keeps its own
// copy, so a request still running when the connection changes finishes on the old back-end.
//
// Threads: configure and request block for a whole exchange and run on a worker thread;
// setTesterPresent and the destructor run on the GUI thread. Every back-end accepts calls from
// several threads at once.
class DiagBackend {
public:
    virtual ~DiagBackend() = default;

    // Selects the CAN channel, addressing and transport of the following requests. Requests
    // go out only after a configure that answered DiagStatus::Positive.
    virtual DiagResult configure(const Core::Models::EcuPreset& preset) = 0;
    // Sends one complete request (service id first) to the functional id when `functional`,
    // else to the request id, and blocks until the final response or a failure. The request
    // is sent as given: a caller that wants the positive response suppressed sets bit 7 of
    // the sub-function byte itself.
    virtual DiagResult request(const std::vector<uint8_t>& request, bool functional) = 0;
    // Starts a keep-alive the back-end runs by itself every `intervalMs`, or stops it for 0;
    // true when the back-end accepted the setting.
    virtual bool setTesterPresent(int intervalMs) = 0;

protected:
    DiagBackend() = default;
    DiagBackend(const DiagBackend&) = delete;
    DiagBackend& operator=(const DiagBackend&) = delete;
};

// Whether the service takes a sub-function byte, whose bit 7 asks the ECU to suppress its
// positive response: 10, 11, 19, 27, 28, 31, 3E and 85.
bool udsServiceHasSubFunction(uint8_t service);

} // namespace Drivers
