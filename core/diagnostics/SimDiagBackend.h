#pragma once

#include "core/diagnostics/DiagBackend.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace Drivers {

// A small ECU inside the process for the simulated CAN device: sessions, security access, data
// identifiers, stored trouble codes, routines and a programming memory that a complete download
// can fill and check, so every diagnostics function can be tried without hardware.
//
// Locks: the request lock is held for the whole of one request, answer delay included; a request
// that finds it taken is answered Busy at once instead of waiting. The memory lock guards the
// memory image and is taken inside the request lock.
class SimDiagBackend : public DiagBackend {
public:
    // Security access: the seed the ECU sends while locked (the process-wide table
    // Infrastructure::Startup::simulatedEcuSecurityTable) and the key it expects. A seed-key
    // library meant for the simulated device computes keyForSeed(seed).
    static constexpr size_t kSeedLength = 4;
    using Seed = std::array<uint8_t, kSeedLength>;
    static Seed seed();
    static Seed keyForSeed(const Seed& seed);

    // The erase routine answers after `longOperationDelayMs`, every other request after
    // `responseDelayMs`.
    SimDiagBackend(int longOperationDelayMs, int responseDelayMs);
    ~SimDiagBackend() override;

    // The addressing does not matter to an ECU that is not on a bus.
    DiagResult configure(const Core::Models::EcuPreset& preset) override;
    DiagResult request(const std::vector<uint8_t>& request, bool functional) override;
    // The simulated ECU never leaves its session for want of tester present.
    bool setTesterPresent(int intervalMs) override;

private:
    using Bytes = std::vector<uint8_t>;

    // The reply to a request whose suppress bit has been cleared; sets `longOperation` for
    // requests answered after the long delay.
    Bytes answer(const Bytes& request, bool& longOperation);
    Bytes sessionControl(const Bytes& request);
    Bytes ecuReset(const Bytes& request);
    Bytes clearDiagnosticInformation(const Bytes& request);
    Bytes readDtcInformation(const Bytes& request);
    Bytes readDataByIdentifier(const Bytes& request);
    Bytes securityAccess(const Bytes& request);
    Bytes writeDataByIdentifier(const Bytes& request);
    Bytes routineControl(const Bytes& request, bool& longOperation);
    Bytes requestDownload(const Bytes& request);
    Bytes transferData(const Bytes& request);
    Bytes requestTransferExit(const Bytes& request);

    void eraseMemory(uint32_t address, uint32_t size);
    void writeMemory(uint32_t address, const uint8_t* data, size_t size);
    uint32_t memoryCrc32();

    std::mutex m_requestMutex;
    const int m_longOperationDelayMs;
    const int m_responseDelayMs;

    // ECU state, under the request lock.
    uint8_t m_session = 1;
    bool m_seedRequested = false;
    bool m_unlocked = false;
    Bytes m_vin;
    Bytes m_dtcRecords; // 4 bytes each: DTC high, middle, low, status

    std::mutex m_memoryMutex;
    // Programmed memory as runs of bytes by start address, none touching or overlapping another,
    // so a download of megabytes costs about its own size. Ends are 64-bit: a run may reach 2^32.
    std::map<uint64_t, Bytes> m_memory;

    // Download, under the request lock.
    bool m_downloadActive = false;
    uint32_t m_nextAddress = 0;
    uint32_t m_remaining = 0;
    uint8_t m_expectedCounter = 1;
    uint8_t m_lastCounter = 0;
    // A counter that wrapped to 0 is a real block, so "last counter 0" cannot mean "no block yet".
    bool m_blockAccepted = false;
    const uint16_t m_maxBlockLength = 0x0402;
};

} // namespace Drivers
