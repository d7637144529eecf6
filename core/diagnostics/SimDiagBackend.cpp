/*
 * Simulates a UDS ECU in memory. request takes a mutex without waiting and clears the suppress
 * bit, then answer dispatches on the service byte to a handler that builds the raw reply and
 * updates session, security and download state; request then waits the configured delay and maps
 * the reply to a DiagResult. Flashing needs this order: programming session (10 02), seed (27 01),
 * key (27 02), request download (34), transfer data (36) blocks counted from 1, then transfer exit
 * (37) once every announced byte has arrived. Written bytes live in m_memory as non-overlapping
 * runs keyed by start address, which writeMemory merges, eraseMemory splits and memoryCrc32
 * checksums.
 */
#include "core/diagnostics/SimDiagBackend.h"

#include "infrastructure/startup/StartupTables.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <thread>

namespace Drivers {

namespace {

using Bytes = std::vector<uint8_t>;

// Negative response codes the simulated ECU gives.
namespace Nrc {
constexpr uint8_t ServiceNotSupported = 0x11;
constexpr uint8_t SubFunctionNotSupported = 0x12;
constexpr uint8_t IncorrectLength = 0x13;
constexpr uint8_t ConditionsNotCorrect = 0x22;
constexpr uint8_t RequestSequenceError = 0x24;
constexpr uint8_t RequestOutOfRange = 0x31;
constexpr uint8_t SecurityAccessDenied = 0x33;
constexpr uint8_t InvalidKey = 0x35;
constexpr uint8_t TransferDataSuspended = 0x71;
constexpr uint8_t WrongBlockSequenceCounter = 0x73;
constexpr uint8_t ServiceNotSupportedInActiveSession = 0x7F;
} // namespace Nrc

constexpr uint8_t kDefaultSession = 1;
constexpr uint8_t kProgrammingSession = 2;

constexpr uint16_t kRoutineErase = 0xFF00;
constexpr uint16_t kRoutineCheckMemory = 0xFF01;
constexpr uint16_t kRoutineCheckPreconditions = 0x0203;

// Builds a negative response: 7F, the rejected service, then the code. request reads the code from
// this third byte.
Bytes negative(uint8_t service, uint8_t code)
{
    return {0x7F, service, code};
}

// Reads `length` bytes, most significant first, so bytes 12 34 at offset 0 with length 2 give
// 0x1234. Every caller passes at most 4, so nothing shifts out of 32 bits.
uint32_t bigEndian(const Bytes& bytes, size_t offset, size_t length)
{
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i)
        value = (value << 8) | bytes[offset + i];
    return value;
}

uint16_t identifierAt(const Bytes& bytes, size_t offset)
{
    return static_cast<uint16_t>(bigEndian(bytes, offset, 2));
}

Bytes asciiBytes(const char* text)
{
    return Bytes(text, text + std::char_traits<char>::length(text));
}

// Records of 4 bytes: DTC high, middle and low byte, status.
Bytes initialDtcRecords()
{
    return {0x01, 0x23, 0x45, 0x09, //
            0xC0, 0x73, 0x00, 0x08, //
            0x9A, 0xBC, 0x01, 0x2F};
}

} // namespace

// Takes as many leading bytes of the shared security table as a Seed holds; if the table is
// shorter, the rest stays zero. Every call gives the same seed.
SimDiagBackend::Seed SimDiagBackend::seed()
{
    const std::vector<uint8_t>& table = Infrastructure::Startup::simulatedEcuSecurityTable;
    Seed bytes{};
    std::copy_n(table.begin(), std::min(table.size(), bytes.size()), bytes.begin());
    return bytes;
}

SimDiagBackend::Seed SimDiagBackend::keyForSeed(const Seed& seed)
{
    // Each byte is mixed with a constant and rotated by its position: simple enough for a
    // test seed-key library to copy, and no key equals its seed.
    Seed key{};
    // The shift is i % 8 + 1, which runs 1 to 8, and a shift of 8 leaves the byte unrotated.
    // Example: seed byte 00 at i = 0 gives mixed A5 (10100101), which rotates left by one to 4B
    // (01001011).
    for (size_t i = 0; i < key.size(); ++i) {
        const uint8_t mixed = static_cast<uint8_t>(seed[i] ^ 0xA5);
        const unsigned shift = static_cast<unsigned>(i % 8) + 1;
        key[i] = static_cast<uint8_t>((mixed << shift) | (mixed >> (8 - shift)));
    }
    return key;
}

// The VIN starts as 17 ASCII bytes, the length writeDataByIdentifier requires for a new one.
SimDiagBackend::SimDiagBackend(int longOperationDelayMs, int responseDelayMs)
    : m_longOperationDelayMs(longOperationDelayMs),
      m_responseDelayMs(responseDelayMs),
      m_vin(asciiBytes("IFXEEJBYDFSZ41113")),
      m_dtcRecords(initialDtcRecords())
{
}

SimDiagBackend::~SimDiagBackend() = default;

// Ignores the preset, and configuration always succeeds; setTesterPresent likewise always reports
// success.
DiagResult SimDiagBackend::configure(const Core::Models::EcuPreset&)
{
    DiagResult result;
    result.status = DiagStatus::Positive;
    return result;
}

bool SimDiagBackend::setTesterPresent(int)
{
    return true;
}

DiagResult SimDiagBackend::request(const std::vector<uint8_t>& received, bool)
{
    DiagResult result;
    // With try_to_lock, a second request while one is running gets Busy at once instead of waiting
    // out the first one's delay.
    std::unique_lock<std::mutex> lock(m_requestMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        result.status = DiagStatus::Busy;
        return result;
    }
    if (received.empty()) {
        result.status = DiagStatus::InvalidRequest;
        return result;
    }

    // For services with a sub-function, bit 7 of the second byte asks for no positive reply. The
    // bit is masked off the copy so handlers see the plain sub-function; 3E 80 becomes 3E 00 and
    // is accepted.
    const bool hasSubFunction = received.size() >= 2 && udsServiceHasSubFunction(received[0]);
    const bool suppress = hasSubFunction && (received[1] & 0x80) != 0;
    Bytes request = received;
    if (hasSubFunction)
        request[1] &= 0x7F;

    bool longOperation = false;
    Bytes reply = answer(request, longOperation);

    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(longOperation ? m_longOperationDelayMs : m_responseDelayMs);
    while (std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_until(deadline);

    const bool negativeReply = !reply.empty() && reply[0] == 0x7F;
    // A suppressed request still reports its negative reply; only a positive one becomes a
    // Positive result with no response bytes.
    if (suppress && !negativeReply) {
        result.status = DiagStatus::Positive;
        return result;
    }
    if (negativeReply && reply.size() >= 3) {
        result.status = DiagStatus::Negative;
        result.nrc = reply[2];
    } else {
        result.status = DiagStatus::Positive;
    }
    result.response = std::move(reply);
    return result;
}

SimDiagBackend::Bytes SimDiagBackend::answer(const Bytes& request, bool& longOperation)
{
    const uint8_t service = request[0];
    switch (service) {
    case 0x10: return sessionControl(request);
    case 0x11: return ecuReset(request);
    case 0x14: return clearDiagnosticInformation(request);
    case 0x19: return readDtcInformation(request);
    case 0x22: return readDataByIdentifier(request);
    case 0x27: return securityAccess(request);
    // Communication control needs the service, a sub-function and a communication type, and echoes
    // the sub-function without changing any state.
    case 0x28:
        if (request.size() < 3)
            return negative(service, Nrc::IncorrectLength);
        return {0x68, request[1]};
    case 0x2E: return writeDataByIdentifier(request);
    case 0x31: return routineControl(request, longOperation);
    case 0x34: return requestDownload(request);
    case 0x36: return transferData(request);
    case 0x37: return requestTransferExit(request);
    case 0x3E:
        if (request.size() != 2 || request[1] != 0x00)
            return negative(service, Nrc::SubFunctionNotSupported);
        return {0x7E, 0x00};
    case 0x85:
        if (request.size() < 2)
            return negative(service, Nrc::IncorrectLength);
        return {0xC5, request[1]};
    default: return negative(service, Nrc::ServiceNotSupported);
    }
}

SimDiagBackend::Bytes SimDiagBackend::sessionControl(const Bytes& request)
{
    if (request.size() != 2)
        return negative(0x10, Nrc::IncorrectLength);
    const uint8_t session = request[1];
    // Sessions 1 to 3 are accepted. Only a return to the default session drops the seed request
    // and the unlock, so switching between the other two keeps security access.
    if (session < 1 || session > 3)
        return negative(0x10, Nrc::SubFunctionNotSupported);
    m_session = session;
    if (session == kDefaultSession) {
        m_seedRequested = false;
        m_unlocked = false;
    }
    // P2 50 ms, P2* 500 x 10 ms.
    return {0x50, session, 0x00, 0x32, 0x01, 0xF4};
}

SimDiagBackend::Bytes SimDiagBackend::ecuReset(const Bytes& request)
{
    // Only sub-functions 1 and 3 are accepted, with nothing after them.
    if (request.size() != 2 || (request[1] != 1 && request[1] != 3))
        return negative(0x11, Nrc::SubFunctionNotSupported);
    // A reset locks the ECU; a seed already requested stays valid for one key.
    m_session = kDefaultSession;
    m_unlocked = false;
    return {0x51, request[1]};
}

SimDiagBackend::Bytes SimDiagBackend::clearDiagnosticInformation(const Bytes& request)
{
    // Requires exactly the service and a 3-byte group; any group clears every stored record.
    if (request.size() != 4)
        return negative(0x14, Nrc::IncorrectLength);
    m_dtcRecords.clear();
    return {0x54};
}

SimDiagBackend::Bytes SimDiagBackend::readDtcInformation(const Bytes& request)
{
    if (request.size() != 3 || request[1] != 0x02)
        return negative(0x19, Nrc::SubFunctionNotSupported);
    const uint8_t mask = request[2];
    Bytes reply{0x59, 0x02, 0xFF};
    // Each 4-byte record is copied when its status shares a bit with the mask. With the initial
    // statuses 09, 08 and 2F, mask 08 returns all three records and mask 01 returns the first and
    // third.
    for (size_t i = 0; i + 4 <= m_dtcRecords.size(); i += 4) {
        if (m_dtcRecords[i + 3] & mask)
            reply.insert(reply.end(), m_dtcRecords.begin() + static_cast<std::ptrdiff_t>(i),
                         m_dtcRecords.begin() + static_cast<std::ptrdiff_t>(i + 4));
    }
    return reply;
}

SimDiagBackend::Bytes SimDiagBackend::readDataByIdentifier(const Bytes& request)
{
    if (request.size() != 3)
        return negative(0x22, Nrc::IncorrectLength);
    Bytes reply{0x62, request[1], request[2]};
    switch (identifierAt(request, 1)) {
    case 0xF190: reply.insert(reply.end(), m_vin.begin(), m_vin.end()); break;
    case 0xF18C: {
        const Bytes serial = asciiBytes("SN-0001");
        reply.insert(reply.end(), serial.begin(), serial.end());
        break;
    }
    case 0xF186: reply.push_back(m_session); break;
    case 0xF1A0:
        // 4092 data bytes make a 4095-byte response, the most one ISO-TP transfer carries.
        for (int i = 0; i < 4092; ++i)
            reply.push_back(static_cast<uint8_t>(i % 256));
        break;
    default: return negative(0x22, Nrc::RequestOutOfRange);
    }
    return reply;
}

SimDiagBackend::Bytes SimDiagBackend::securityAccess(const Bytes& request)
{
    if (request.size() < 2)
        return negative(0x27, Nrc::IncorrectLength);
    if (m_session == kDefaultSession)
        return negative(0x27, Nrc::ServiceNotSupportedInActiveSession);
    // Only one level exists: 01 sends the seed and 02 takes the key. Once unlocked, 27 01 answers
    // with a value-initialised Seed instead of the real one, while the key check below still uses
    // the real seed.
    if (request[1] == 0x01) {
        m_seedRequested = true;
        Bytes reply{0x67, 0x01};
        const Seed sent = m_unlocked ? Seed{} : seed();
        reply.insert(reply.end(), sent.begin(), sent.end());
        return reply;
    }
    if (request[1] != 0x02)
        return negative(0x27, Nrc::SubFunctionNotSupported);
    if (!m_seedRequested)
        return negative(0x27, Nrc::RequestSequenceError);
    // One key per seed: a wrong key needs a new seed.
    m_seedRequested = false;
    const Seed expected = keyForSeed(seed());
    // The bytes after 27 02 must be exactly the expected key, no more and no fewer than a Seed
    // holds.
    if (request.size() - 2 != expected.size() || !std::equal(expected.begin(), expected.end(), request.begin() + 2))
        return negative(0x27, Nrc::InvalidKey);
    m_unlocked = true;
    return {0x67, 0x02};
}

SimDiagBackend::Bytes SimDiagBackend::writeDataByIdentifier(const Bytes& request)
{
    if (request.size() < 4)
        return negative(0x2E, Nrc::IncorrectLength);
    // Only F190 is writable. The checks run in this order, so a locked ECU answers
    // SecurityAccessDenied before the 17-byte length is checked.
    if (identifierAt(request, 1) != 0xF190)
        return negative(0x2E, Nrc::RequestOutOfRange);
    if (!m_unlocked)
        return negative(0x2E, Nrc::SecurityAccessDenied);
    if (request.size() != 3 + 17)
        return negative(0x2E, Nrc::IncorrectLength);
    m_vin.assign(request.begin() + 3, request.end());
    return {0x6E, 0xF1, 0x90};
}

SimDiagBackend::Bytes SimDiagBackend::routineControl(const Bytes& request, bool& longOperation)
{
    if (request.size() < 4)
        return negative(0x31, Nrc::IncorrectLength);
    // Only start routine (01) is handled; bytes 2 and 3 hold the routine identifier.
    if (request[1] != 0x01)
        return negative(0x31, Nrc::RequestOutOfRange);
    const uint16_t routine = identifierAt(request, 2);
    switch (routine) {
    // Erase reads its address from bytes 4 to 7 and its size from bytes 8 to 11.
    case kRoutineErase:
        // Outside the programming session, or without a range, nothing is erased but the ECU
        // still takes its time and answers success.
        if (m_session == kProgrammingSession && request.size() >= 12)
            eraseMemory(bigEndian(request, 4, 4), bigEndian(request, 8, 4));
        longOperation = true;
        return {0x71, 0x01, 0xFF, 0x00, 0x00};
    case kRoutineCheckMemory: {
        uint8_t outcome = 0;
        if (request.size() >= 8)
            outcome = memoryCrc32() == bigEndian(request, 4, 4) ? 0 : 1;
        return {0x71, 0x01, 0xFF, 0x01, outcome};
    }
    case kRoutineCheckPreconditions: return {0x71, 0x01, 0x02, 0x03, 0x00};
    default: return negative(0x31, Nrc::RequestOutOfRange);
    }
}

SimDiagBackend::Bytes SimDiagBackend::requestDownload(const Bytes& request)
{
    if (request.size() < 3)
        return negative(0x34, Nrc::IncorrectLength);
    if (m_session != kProgrammingSession)
        return negative(0x34, Nrc::ConditionsNotCorrect);
    if (!m_unlocked)
        return negative(0x34, Nrc::SecurityAccessDenied);
    // The low nibble of byte 2 counts the address bytes and the high nibble the size bytes, so 34
    // 00 44 needs 4 of each, 11 bytes in all.
    const size_t addressLength = request[2] & 0x0F;
    const size_t sizeLength = request[2] >> 4;
    if (addressLength < 1 || addressLength > 4 || sizeLength < 1 || sizeLength > 4 ||
        request.size() != 3 + addressLength + sizeLength)
        return negative(0x34, Nrc::RequestOutOfRange);
    const uint32_t address = bigEndian(request, 3, addressLength);
    const uint32_t size = bigEndian(request, 3 + addressLength, sizeLength);
    if (size == 0)
        return negative(0x34, Nrc::RequestOutOfRange);
    // A range past the top of the address space would wrap its writes around to address 0.
    if (uint64_t{address} + size > (uint64_t{1} << 32))
        return negative(0x34, Nrc::RequestOutOfRange);

    // Address FFFFFF00 with size 100 ends exactly at 2^32 and is accepted, while size 101 is
    // rejected. A new download resets the counter to 1 and forgets the last accepted block.
    m_downloadActive = true;
    m_nextAddress = address;
    m_remaining = size;
    m_expectedCounter = 1;
    m_lastCounter = 0;
    m_blockAccepted = false;
    // Replies 74 20, where 20 says the length takes two bytes, then m_maxBlockLength. That limit
    // counts the whole 36 request, service and counter included, as transferData checks.
    return {0x74, 0x20, static_cast<uint8_t>(m_maxBlockLength >> 8), static_cast<uint8_t>(m_maxBlockLength)};
}

SimDiagBackend::Bytes SimDiagBackend::transferData(const Bytes& request)
{
    if (request.size() < 2)
        return negative(0x36, Nrc::IncorrectLength);
    if (!m_downloadActive)
        return negative(0x36, Nrc::RequestSequenceError);
    if (request.size() > m_maxBlockLength)
        return negative(0x36, Nrc::IncorrectLength);
    const uint8_t counter = request[1];
    // A tester that lost our reply sends the block again: confirm it without storing it twice.
    if (m_blockAccepted && counter == m_lastCounter)
        return {0x76, counter};
    // The counter starts at 1 and wraps from FF to 00 through the uint8_t cast below. A block with
    // only service and counter stores nothing but still advances the counter.
    if (counter != m_expectedCounter)
        return negative(0x36, Nrc::WrongBlockSequenceCounter);

    const size_t length = request.size() - 2;
    // More data than the download announced is refused, and nothing of that block is stored.
    if (length > m_remaining)
        return negative(0x36, Nrc::TransferDataSuspended);
    writeMemory(m_nextAddress, request.data() + 2, length);
    m_nextAddress += static_cast<uint32_t>(length);
    m_remaining -= static_cast<uint32_t>(length);
    m_lastCounter = counter;
    m_blockAccepted = true;
    m_expectedCounter = static_cast<uint8_t>(counter + 1);
    return {0x76, counter};
}

SimDiagBackend::Bytes SimDiagBackend::requestTransferExit(const Bytes&)
{
    // Allows exit only once m_remaining reaches 0, so the announced range must be filled
    // completely.
    if (!m_downloadActive || m_remaining != 0)
        return negative(0x37, Nrc::RequestSequenceError);
    m_downloadActive = false;
    return {0x77};
}

void SimDiagBackend::eraseMemory(uint32_t address, uint32_t size)
{
    // In 64 bits, so a range reaching past the top of the address space stops there instead
    // of wrapping around to address 0.
    const uint64_t begin = address;
    const uint64_t end = std::min<uint64_t>(begin + size, uint64_t{1} << 32);
    if (end <= begin)
        return;
    std::lock_guard<std::mutex> lock(m_memoryMutex);
    // lower_bound finds the first run starting at or after begin, and the run before it is
    // included when it reaches past begin. Example: erasing 0x10 bytes at 0x180 from a run of
    // 0x100 bytes at 0x100 leaves 0x80 bytes at 0x100 and 0x70 bytes at 0x190.
    auto run = m_memory.lower_bound(begin);
    if (run != m_memory.begin() && std::prev(run)->first + std::prev(run)->second.size() > begin)
        --run;
    while (run != m_memory.end() && run->first < end) {
        const uint64_t runStart = run->first;
        const uint64_t runEnd = runStart + run->second.size();
        Bytes data = std::move(run->second);
        // erase returns the run after the removed one, so the pieces put back outside the erased
        // range are not visited again.
        run = m_memory.erase(run);
        // What lies outside the erased range stays.
        if (runEnd > end)
            m_memory.emplace(end, Bytes(data.begin() + static_cast<std::ptrdiff_t>(end - runStart), data.end()));
        if (runStart < begin) {
            data.resize(static_cast<size_t>(begin - runStart));
            m_memory.emplace(runStart, std::move(data));
        }
    }
}

void SimDiagBackend::writeMemory(uint32_t address, const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    // Clears the range before taking the lock, because eraseMemory locks the same std::mutex,
    // which is not recursive.
    eraseMemory(address, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)));
    const uint64_t begin = address;
    const uint64_t end = begin + size;
    std::lock_guard<std::mutex> lock(m_memoryMutex);
    auto next = m_memory.lower_bound(begin);
    Bytes* target = nullptr;
    // A run that ends exactly at begin is extended; otherwise a new run starts at begin. A run
    // that starts exactly at end is appended and removed, so blocks of 0x100 at 0x1000 and 0x1100
    // end as one run of 0x200.
    if (next != m_memory.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second.size() == begin)
            target = &previous->second;
    }
    if (target == nullptr)
        target = &m_memory.emplace_hint(next, begin, Bytes())->second;
    target->insert(target->end(), data, data + size);
    if (next != m_memory.end() && next->first == end) {
        target->insert(target->end(), next->second.begin(), next->second.end());
        m_memory.erase(next);
    }
}

uint32_t SimDiagBackend::memoryCrc32()
{
    // IEEE 802.3 CRC-32 over the stored bytes in address order, gaps skipped.
    std::lock_guard<std::mutex> lock(m_memoryMutex);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const auto& run : m_memory) {
        const Bytes& bytes = run.second;
        for (size_t done = 0; done < bytes.size();) {
            // zlib's crc32 takes a uInt length, so each run is fed in pieces of at most 2^30
            // bytes. Because gaps are skipped, the same bytes stored at other addresses give the
            // same CRC.
            const auto piece = static_cast<uInt>(std::min<size_t>(bytes.size() - done, 1u << 30));
            crc = crc32(crc, bytes.data() + done, piece);
            done += piece;
        }
    }
    return static_cast<uint32_t>(crc);
}

} // namespace Drivers
