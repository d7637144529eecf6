#include "core/logfiles/BlfWriter.h"

#include "core/hardware/CanErrorInfo.h"
#include "core/logfiles/BlfFormat.h"
#include "core/logfiles/LogFormatLimits.h"
#include "core/logfiles/LogTime.h"
#include "core/logfiles/UninitializedAllocator.h"
#include "core/logfiles/UsableCores.h"
#include "infrastructure/logging/LogManager.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <thread>

namespace Core::LogFiles {

using namespace Blf;

namespace {

constexpr int kCompressionLevel = 6;

std::string hexId(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", id);
    return text;
}

// CAN-Core error code of the error-extension object for our error kinds.
uint8_t coreErrorCode(uint8_t errorCode)
{
    using Info = Core::Hardware::CanErrorInfo;
    switch (errorCode) {
    case Info::kErrorBitRecessive:
    case Info::kErrorBitDominant: return 0;
    case Info::kErrorForm: return 1;
    case Info::kErrorStuff: return 2;
    case Info::kErrorOther: return 3;
    case Info::kErrorCrc: return 4;
    case Info::kErrorAck: return 5;
    default: return 0;
    }
}

void copyBytes(uint8_t* destination, const std::vector<uint8_t>& data, std::size_t n)
{
    if (n > 0)
        std::memcpy(destination, data.data(), n);
}

} // namespace

// A container on its way to the file. Sized for the worst case before deflate runs, which then
// fills a fraction of it: the rest is never touched, so it costs no page of fresh memory.
using ContainerBytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

// Compresses log containers on worker threads and writes them to the file in order.
// The producer hands over 128 KiB chunks and never waits for deflate unless more than a few
// chunks are already queued (which bounds the memory a slow disk can pin). Without workers (a
// small export, where a thread costs more than it saves) the producer compresses and writes
// each chunk itself.
class BlfContainerPipeline {
public:
    BlfContainerPipeline(LogFileSink& sink, unsigned workers) : m_sink(sink)
    {
        m_maxInFlight = workers * 2 + 2;
        for (unsigned i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { run(); });
    }

    ~BlfContainerPipeline()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_workAvailable.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    void submit(std::vector<uint8_t>&& chunk)
    {
        if (m_threads.empty()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_uncompressedSize += chunk.size() + kContainerHeaderSize;
            }
            m_inlineContainer.clear();
            if (!failed())
                buildContainer(threadCompressor(), chunk, m_inlineContainer);
            writeContainer(m_inlineContainer);
            recycle(std::move(chunk));
            return;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_spaceAvailable.wait(lock, [this] { return m_inFlight < m_maxInFlight; });
        ++m_inFlight;
        m_uncompressedSize += chunk.size() + kContainerHeaderSize;
        m_jobs.push_back(Job {m_nextSubmit++, std::move(chunk)});
        lock.unlock();
        m_workAvailable.notify_one();
    }

    // An emptied chunk buffer that already holds memory, or a new one. A first export meets fresh
    // memory, each page of which costs a fault: a handful of buffers going round keeps it to the
    // pages of those few.
    std::vector<uint8_t> spareChunk()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spareChunks.empty())
            return {};
        std::vector<uint8_t> chunk = std::move(m_spareChunks.back());
        m_spareChunks.pop_back();
        return chunk;
    }

    // Waits until every submitted container is written (or refused after a failure).
    void drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_spaceAvailable.wait(lock, [this] { return m_inFlight == 0; });
    }

    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    std::string errorText() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_error;
    }
    uint64_t uncompressedSize() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_uncompressedSize;
    }

private:
    struct Job {
        uint64_t sequence;
        std::vector<uint8_t> chunk;
    };

    void run()
    {
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(kCompressionLevel);
        ContainerBytes container;
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_workAvailable.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            container.clear();
            if (!failed())
                buildContainer(compressor, job.chunk, container);
            recycle(std::move(job.chunk));
            std::unique_lock<std::mutex> lock(m_mutex);
            m_ready.emplace(job.sequence, std::move(container));
            container = spareContainerLocked();
            if (m_writing)
                continue;
            m_writing = true;
            auto next = m_ready.find(m_nextWrite);
            while (next != m_ready.end()) {
                ContainerBytes bytes = std::move(next->second);
                m_ready.erase(next);
                ++m_nextWrite;
                lock.unlock();
                writeContainer(bytes);
                lock.lock();
                if (m_spareContainers.size() < m_maxInFlight)
                    m_spareContainers.push_back(std::move(bytes));
                --m_inFlight;
                m_spaceAvailable.notify_all();
                next = m_ready.find(m_nextWrite);
            }
            m_writing = false;
        }
        if (compressor)
            libdeflate_free_compressor(compressor);
    }

    // The compressor of the calling thread, kept for its next export: setting one up costs more
    // than compressing a small export.
    static libdeflate_compressor* threadCompressor()
    {
        struct Free {
            void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
        };
        thread_local std::unique_ptr<libdeflate_compressor, Free> compressor(
            libdeflate_alloc_compressor(kCompressionLevel));
        return compressor.get();
    }

    // A written container's buffer, for the next one a worker compresses: a fresh buffer would
    // meet fresh memory, a fault for each page deflate writes.
    ContainerBytes spareContainerLocked()
    {
        if (m_spareContainers.empty())
            return {};
        ContainerBytes container = std::move(m_spareContainers.back());
        m_spareContainers.pop_back();
        container.clear();
        return container;
    }

    void recycle(std::vector<uint8_t>&& chunk)
    {
        chunk.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spareChunks.size() < m_maxInFlight + 1)
            m_spareChunks.push_back(std::move(chunk));
    }

    void buildContainer(libdeflate_compressor* compressor, const std::vector<uint8_t>& chunk, ContainerBytes& out)
    {
        if (!compressor) {
            setFailure("cannot allocate the compressor");
            return;
        }
        const std::size_t bound = libdeflate_zlib_compress_bound(compressor, chunk.size());
        out.resize(kContainerHeaderSize + bound + 4);
        const std::size_t compressed = libdeflate_zlib_compress(
            compressor, chunk.data(), chunk.size(), out.data() + kContainerHeaderSize, bound);
        if (compressed == 0) {
            setFailure("compression failed");
            out.clear();
            return;
        }
        const uint32_t objectSize = kContainerHeaderSize + static_cast<uint32_t>(compressed);
        uint8_t* h = out.data();
        std::memset(h, 0, kContainerHeaderSize);
        std::memcpy(h, "LOBJ", 4);
        put16(h + 4, 16);
        put16(h + 6, 1);
        put32(h + 8, objectSize);
        put32(h + 12, kLogContainer);
        put16(h + 16, kZlib);
        put32(h + 24, static_cast<uint32_t>(chunk.size()));
        const uint32_t padding = objectSize % 4;
        std::memset(out.data() + objectSize, 0, padding);
        out.resize(objectSize + padding);
    }

    void writeContainer(const ContainerBytes& bytes)
    {
        if (bytes.empty() || failed())
            return;
        // Only the thread holding the writer role gets here, so the sink sees one writer.
        if (!m_sink.write(bytes.data(), bytes.size()) || !m_sink.flush())
            setFailure(m_sink.errorText());
    }

    void setFailure(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        if (!m_failed.load(std::memory_order_relaxed)) {
            m_error = text;
            m_failed.store(true, std::memory_order_release);
        }
    }

    LogFileSink& m_sink;
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    mutable std::mutex m_errorMutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_spaceAvailable;
    std::deque<Job> m_jobs;
    std::map<uint64_t, ContainerBytes> m_ready;
    std::vector<std::vector<uint8_t>> m_spareChunks;
    std::vector<ContainerBytes> m_spareContainers;
    ContainerBytes m_inlineContainer; // without workers: the one container, reused
    uint64_t m_nextSubmit = 0;
    uint64_t m_nextWrite = 0;
    unsigned m_inFlight = 0;
    unsigned m_maxInFlight = 4;
    bool m_writing = false;
    bool m_stopping = false;
    std::atomic<bool> m_failed {false};
    std::string m_error;
    uint64_t m_uncompressedSize = kFileHeaderSize;
};

BlfLogger::BlfLogger() = default;

BlfLogger::~BlfLogger()
{
    stopLogging();
}

bool BlfLogger::startLogging(const std::string& path, int64_t startTime)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open) {
        LogManager::getInstance().warning("BlfLogger: already logging to " + m_path);
        return false;
    }
    if (!openLocked(path, startTime, false, 1))
        return false;
    LogManager::getInstance().info("BlfLogger: started logging to " + m_path);
    return true;
}

bool BlfLogger::openLocked(const std::string& path, int64_t startTime, bool exportMode, unsigned workers)
{
    // A file that does not open has no write failure: an earlier file's failure is not its own.
    m_failed = false;
    m_failureLogged = false;
    m_error.clear();
    const bool opened = exportMode ? m_sink.openExport(path) : m_sink.openLive(path);
    if (!opened) {
        LogManager::getInstance().error("BlfLogger: failed to open file " + path + " (" + m_sink.errorText() + ")");
        return false;
    }
    m_path = path;
    m_open = true;
    m_objectCount = 0;
    m_pending.clear();
    // Room for a whole container at once, except for a small export, which never fills one.
    m_reserveContainer = !exportMode || workers > 0;
    if (m_reserveContainer)
        m_pending.reserve(kContainerChunk + 256);
    m_startTime = startTime != 0 ? startTime : Core::Bus::Message::currentTimestamp();
    m_lastObjectTime = m_startTime;
    m_lastFlush = std::chrono::steady_clock::now();

    uint8_t header[kFileHeaderSize];
    buildFileHeader(header, kFileHeaderSize);
    // The provisional header goes out at once so that a file being logged is a valid BLF file.
    if (!m_sink.write(header, sizeof header) || !m_sink.flush()) {
        LogManager::getInstance().error("BlfLogger: failed to write " + path + " (" + m_sink.errorText() + ")");
        m_failed = true;
        m_error = m_sink.errorText();
        if (exportMode)
            m_sink.abandon();
        else
            m_sink.close();
        m_open = false;
        return false;
    }
    m_pipeline = std::make_unique<BlfContainerPipeline>(m_sink, workers);
    return true;
}

void BlfLogger::buildFileHeader(uint8_t* h, uint64_t fileSize) const
{
    std::memset(h, 0, kFileHeaderSize);
    std::memcpy(h, "LOGG", 4);
    put32(h + 4, kFileHeaderSize);
    h[8] = 5;
    h[12] = 2;
    h[13] = 6;
    h[14] = 8;
    h[15] = 1;
    put64(h + 16, fileSize);
    put64(h + 24, m_pipeline ? m_pipeline->uncompressedSize() : kFileHeaderSize);
    put32(h + 32, m_objectCount);
    writeSystemTime(h + 40, m_startTime);
    writeSystemTime(h + 56, m_lastObjectTime);
}

bool BlfLogger::writeObject(const Core::Bus::Message& message, uint64_t objectTimeNs)
{
    using Core::Bus::Message;
    using Core::Bus::Protocol;

    if (Core::Services::isOversizedClassicFrame(Core::Services::LogFormat::BLF, message)) {
        LogManager::getInstance().warning("BlfLogger: skipped message ID=0x" + hexId(message.id()) + " with "
            + std::to_string(message.length()) + " data bytes: a frame that is not CAN FD carries at most 8");
        return false;
    }

    const std::vector<uint8_t>& data = message.data();
    const uint16_t channel = static_cast<uint16_t>(message.channel + 1);
    uint32_t type = 0;
    uint32_t bodySize = 0;
    uint16_t objectVersion = 0;
    const bool lin = message.protocol() == Protocol::LIN;
    const uint32_t linCount = static_cast<uint32_t>(std::min<std::size_t>(data.size(), 8));

    if (lin) {
        objectVersion = 1;
        if (message.frameKind == Message::kFrameLinNoResponse && linCount == 0) {
            type = kLinSendError2;
            bodySize = kLinSendError2Body;
        } else if (message.frameKind == Message::kFrameLinNoResponse) {
            type = kLinReceiveError2;
            bodySize = kLinFrame2Body;
        } else if (message.frameKind == Message::kFrameLinChecksumError) {
            type = kLinCrcError2;
            bodySize = kLinFrame2Body;
        } else {
            type = kLinMessage2;
            bodySize = kLinFrame2Body;
        }
    } else if (message.frameKind == Message::kFrameCanError) {
        type = kCanErrorExt;
        bodySize = kCanErrorExtBody;
    } else if (message.fd) {
        type = kCanFdMessage;
        bodySize = kCanFdMessageBody;
    } else {
        type = kCanMessage;
        bodySize = kCanMessageBody;
    }

    const std::size_t offset = m_pending.size();
    const uint32_t objectSize = kObjectHeaderSize + bodySize; // always a multiple of 4
    m_pending.resize(offset + objectSize); // zero-filled: every field not set below is 0
    uint8_t* h = m_pending.data() + offset;
    std::memcpy(h, "LOBJ", 4);
    put16(h + 4, kObjectHeaderSize);
    put16(h + 6, 1);
    put32(h + 8, objectSize);
    put32(h + 12, type);
    put32(h + 16, kTimeNanoseconds);
    put16(h + 22, objectVersion);
    put64(h + 24, objectTimeNs);
    uint8_t* b = h + kObjectHeaderSize;

    const uint32_t idField = message.id() | (message.extended() ? kExtendedIdBit : 0u);
    const uint8_t flags = static_cast<uint8_t>((message.direction == Message::kDirectionTx ? kFlagTx : 0)
        | (message.remote ? kFlagRemote : 0));

    switch (type) {
    case kCanMessage: {
        put16(b, channel);
        b[2] = flags;
        const uint8_t dlc = static_cast<uint8_t>(message.length() & 0xFF);
        b[3] = dlc;
        put32(b + 4, idField);
        const std::size_t n = std::min<std::size_t>({data.size(), dlc, 8});
        copyBytes(b + 8, data, n);
        break;
    }
    case kCanFdMessage: {
        const std::size_t n = std::min<std::size_t>(data.size(), 64);
        put16(b, channel);
        b[2] = flags;
        b[3] = canFdDlcFromLength(n);
        put32(b + 4, idField);
        b[13] = static_cast<uint8_t>(kFdEdl | (message.brs ? kFdBrs : 0) | (message.esi ? kFdEsi : 0));
        b[14] = static_cast<uint8_t>(n);
        copyBytes(b + 20, data, n);
        break;
    }
    case kCanErrorExt: {
        put16(b, channel);
        // The error payload carries the error kind and the counters: the kind goes into the
        // error code field, the payload itself into the data so the counters survive.
        if (data.size() == Core::Hardware::CanErrorInfo::kPayloadSize) {
            const auto info = Core::Hardware::CanErrorInfo::decode(data);
            if (info.errorCode != Core::Hardware::CanErrorInfo::kErrorNone) {
                put32(b + 4, kErrorExtCoreCodeValid);
                b[8] = coreErrorCode(info.errorCode);
            }
            b[10] = static_cast<uint8_t>(data.size());
            std::memcpy(b + 24, data.data(), data.size());
        }
        break;
    }
    default: {
        // The LIN types share the 40-byte LIN message descriptor.
        const uint32_t baud = message.linBaudRate != 0 ? message.linBaudRate : 19200;
        const uint8_t id6 = static_cast<uint8_t>(message.id() & 0x3F);
        const bool enhanced = message.frameKind == Message::kFrameOrdinary ? message.enhancedChecksum : id6 < 0x3C;
        const uint64_t bits = linCount == 0 ? 34 : 44 + 10 * linCount;
        const uint64_t duration = bits * 1000000000ull / baud;
        const uint64_t startOfFrame = objectTimeNs > duration ? objectTimeNs - duration : 0;
        put64(b, startOfFrame);
        put32(b + 8, baud);
        put16(b + 12, channel);
        b[37] = id6;
        b[38] = static_cast<uint8_t>(linCount);
        b[39] = enhanced ? 1 : 0;
        if (type == kLinSendError2) {
            put64(b + 40, startOfFrame + 34000000000ull / baud);
            putDouble(b + 56, static_cast<double>(baud));
            break;
        }
        copyBytes(b + 112, data, linCount);
        putDouble(b + 136, static_cast<double>(baud));
        if (type == kLinReceiveError2) {
            b[127] = 1;
            put32(b + 128, baud);
            break;
        }
        put16(b + 120, linChecksum(id6, data.data(), linCount, enhanced));
        b[122] = message.direction == Message::kDirectionTx ? 1 : 0;
        put32(b + (type == kLinCrcError2 ? 128 : 132), baud);
        break;
    }
    }
    ++m_objectCount;
    return true;
}

void BlfLogger::flushContainers(bool all)
{
    m_lastFlush = std::chrono::steady_clock::now();
    if (m_pending.empty() || !m_pipeline)
        return;
    // Cut at the byte count: an object may straddle two containers. Unless everything must go
    // out (a stop, a quiet second), the part short of a full container waits for the next
    // objects, so containers are filled to their size.
    const std::size_t total = m_pending.size();
    const std::size_t sent = all ? total : total - total % kContainerChunk;
    if (sent > 0 && sent <= kContainerChunk && sent < total) {
        // One container and the start of the next object: the pending buffer itself goes as the
        // container, and only the bytes after the cut are copied into a buffer that stays.
        std::vector<uint8_t> rest = m_pipeline->spareChunk();
        rest.assign(m_pending.begin() + static_cast<std::ptrdiff_t>(sent), m_pending.end());
        rest.swap(m_pending);
        rest.resize(sent);
        m_pipeline->submit(std::move(rest));
        if (m_reserveContainer)
            m_pending.reserve(kContainerChunk + 256);
        return;
    }
    std::size_t offset = 0;
    while (offset < sent) {
        const std::size_t length = std::min<std::size_t>(kContainerChunk, sent - offset);
        std::vector<uint8_t> chunk = m_pipeline->spareChunk();
        if (offset == 0 && length == total) {
            chunk.swap(m_pending);
        } else {
            chunk.assign(m_pending.begin() + static_cast<std::ptrdiff_t>(offset),
                m_pending.begin() + static_cast<std::ptrdiff_t>(offset + length));
        }
        m_pipeline->submit(std::move(chunk));
        offset += length;
    }
    if (sent == total) {
        m_pending.clear();
    } else {
        std::memmove(m_pending.data(), m_pending.data() + sent, total - sent);
        m_pending.resize(total - sent);
    }
    if (m_reserveContainer) {
        if (m_pending.capacity() == 0)
            m_pending = m_pipeline->spareChunk();
        m_pending.reserve(kContainerChunk + 256);
    }
}

// Called with the mutex held; true when the log has failed (and is then closed, once).
bool BlfLogger::checkFailureLocked()
{
    if (!m_failed && m_pipeline && m_pipeline->failed()) {
        m_failed = true;
        m_error = m_pipeline->errorText();
    }
    if (!m_failed)
        return false;
    if (!m_failureLogged) {
        m_failureLogged = true;
        LogManager::getInstance().error("BlfLogger: writing " + m_path + " failed (" + m_error
            + "); logging stopped, " + std::to_string(m_objectCount) + " messages were logged before");
    }
    return true;
}

// Called with the mutex held on an open log; true when the log has failed and is now closed,
// keeping what is on disk.
bool BlfLogger::closeIfFailedLocked()
{
    if (!checkFailureLocked())
        return false;
    m_pipeline.reset();
    m_pending.clear();
    m_sink.close();
    m_open = false;
    return true;
}

bool BlfLogger::logMessage(const Core::Bus::Message& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open || closeIfFailedLocked())
        return false;
    uint64_t objectTime = 0;
    if (__builtin_mul_overflow(ticksSince(m_startTime, message.timestamp), uint64_t(100), &objectTime))
        objectTime = UINT64_MAX;
    const bool written = writeObject(message, objectTime);
    if (message.timestamp > m_lastObjectTime)
        m_lastObjectTime = message.timestamp;
    if (std::chrono::steady_clock::now() - m_lastFlush >= std::chrono::seconds(1))
        flushContainers(true);
    else if (m_pending.size() >= kContainerChunk)
        flushContainers(false);
    return written;
}

bool BlfLogger::flush()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open || closeIfFailedLocked())
        return false;
    // The objects since the last container go out as a container of their own, written before
    // this returns.
    flushContainers(true);
    if (m_pipeline)
        m_pipeline->drain();
    return !closeIfFailedLocked();
}

bool BlfLogger::finishLocked(bool exportMode)
{
    flushContainers(true);
    if (m_pipeline)
        m_pipeline->drain();
    checkFailureLocked();
    if (!m_failed) {
        uint8_t header[kFileHeaderSize];
        buildFileHeader(header, m_sink.size());
        if (!m_sink.writeAt(0, header, sizeof header))
            m_failed = true;
    }
    m_pipeline.reset();
    const bool closed = exportMode ? m_sink.commit() : m_sink.close();
    if (!closed && !m_failed) {
        m_failed = true;
        m_error = m_sink.errorText();
    }
    if (m_failed && m_error.empty())
        m_error = m_sink.errorText();
    checkFailureLocked();
    m_open = false;
    return !m_failed;
}

bool BlfLogger::stopLogging()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open)
        return false;
    const bool ok = finishLocked(false);
    LogManager::getInstance().info(
        "BlfLogger: stopped logging to " + m_path + " (" + std::to_string(m_objectCount) + " messages)");
    return ok;
}

bool BlfLogger::isLogging() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

std::string BlfLogger::currentFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

uint32_t BlfLogger::messageCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_objectCount;
}

bool BlfLogger::failed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed || (m_pipeline && m_pipeline->failed());
}

std::string BlfLogger::lastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_error.empty() && m_pipeline && m_pipeline->failed())
        return m_pipeline->errorText();
    return m_error;
}

bool BlfLogger::exportToFile(
    const std::string& path, const std::vector<Core::Bus::Message>& messages, std::string* writeError)
{
    BlfLogger logger;
    std::lock_guard<std::mutex> lock(logger.m_mutex);
    // A few containers' worth is compressed on this thread: starting workers would cost more.
    // Deflate is nearly all of the work and this thread mostly waits for the workers, so there
    // is one worker per core the process may use; on a single core this thread compresses alone,
    // as workers would only take turns with it.
    constexpr std::size_t kThreadsFromMessages = 4096;
    constexpr unsigned kMaxWorkers = 8;
    const unsigned cores = usableCores();
    const unsigned workers = messages.size() < kThreadsFromMessages || cores < 2 ? 0 : std::min(cores, kMaxWorkers);
    if (!logger.openLocked(path, 0, true, workers)) {
        // Empty when the file could not be created.
        if (writeError && !logger.m_error.empty())
            *writeError = logger.m_error;
        return false;
    }
    LogManager::getInstance().info("BlfLogger: started logging to " + path);

    std::size_t written = 0;
    if (!messages.empty()) {
        logger.m_startTime = messages.front().timestamp;
        logger.m_lastObjectTime = logger.m_startTime;
        const int64_t first = messages.front().timestamp;
        for (const Core::Bus::Message& message : messages) {
            // Whole microseconds after the first message, rounded to the nearest as the readers do.
            uint64_t objectTime = 0;
            if (__builtin_mul_overflow(roundedMicrosSince(first, message.timestamp), uint64_t(1000), &objectTime))
                objectTime = UINT64_MAX;
            if (logger.writeObject(message, objectTime))
                ++written;
            if (message.timestamp > logger.m_lastObjectTime)
                logger.m_lastObjectTime = message.timestamp;
            if (logger.m_pending.size() >= kContainerChunk) {
                logger.flushContainers(false);
                if (logger.m_pipeline->failed())
                    break;
            }
        }
    }
    const bool finished = logger.finishLocked(true);
    LogManager::getInstance().info(
        "BlfLogger: stopped logging to " + path + " (" + std::to_string(logger.m_objectCount) + " messages)");
    if (!finished) {
        if (writeError)
            *writeError = logger.m_error;
        LogManager::getInstance().error(
            "BlfLogger::exportToFile: failed to write " + path + " (" + logger.m_error + "); nothing was saved");
        return false;
    }
    std::string text = "BlfLogger::exportToFile: exported " + std::to_string(written) + " messages to " + path;
    if (written != messages.size())
        text += " (skipped " + std::to_string(messages.size() - written) + " messages)";
    LogManager::getInstance().info(text);
    return true;
}

} // namespace Core::LogFiles
