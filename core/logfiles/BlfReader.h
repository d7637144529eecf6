#pragma once

#include "core/logfiles/BlfWriter.h"

#include "core/logfiles/UninitializedAllocator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct libdeflate_decompressor;
struct z_stream_s;

namespace Core::LogFiles {

// One frame read from a BLF or TRC log.
struct ParsedLogFrame {
    double timeSeconds = 0.0; // seconds since the measurement start
    bool isLin = false;
    uint8_t channel = 0; // 0-based
    uint32_t id = 0;     // without flag bits
    bool extended = false;
    bool remote = false;
    uint32_t direction = 0; // 0 received, 1 transmitted
    bool isFd = false;
    bool bitRateSwitch = false;
    bool errorStateIndicator = false;
    bool isErrorFrame = false;
    std::vector<uint8_t> data;
    int32_t linEvent = 0; // 0 frame, 1 no response / receive error, 2 checksum error
    bool linEnhancedChecksum = true;
    uint32_t linBaudRate = 0;
};

struct BlfReadResult {
    bool ok = false;
    std::string error;
    bool hasStartTime = false;
    int64_t startTime = 0; // 100-ns ticks since 1970, from the file header
    std::vector<ParsedLogFrame> frames;
    uint32_t skippedObjects = 0;
};

// One object of the unpacked stream whose header is sound, as the record reader meets it. The
// body stays valid until the reader's next call.
struct BlfObject {
    uint32_t type = 0;
    const uint8_t* body = nullptr;
    std::size_t length = 0;     // of the body
    double timeSeconds = 0.0;   // as the object's time stamp says
    uint64_t timeNs = 0;        // the same time, exactly
};

// Reads a BLF file one record at a time. It holds one log container's unpacked content plus the
// unfinished object carried into the next container, never the whole file or stream, so a log
// of any length reads in bounded memory. A container that declares more than 64 MiB is refused.
class BlfRecordReader {
public:
    BlfRecordReader();
    ~BlfRecordReader();
    BlfRecordReader(const BlfRecordReader&) = delete;
    BlfRecordReader& operator=(const BlfRecordReader&) = delete;

    // False with error() "cannot open file" or "not a BLF file".
    bool open(const std::string& path);
    // The next frame record; false at the end of what can be read.
    bool next(ParsedLogFrame& frame);
    // The next object with a sound header, of any type (records are made of them by
    // parseObject); false at the end of what can be read.
    bool nextObject(BlfObject& object);
    // Fills `frame` (reset first) from an object's body; false for a type that is no frame or a
    // body too short for its type. Reads at most the first kObjectBytesRead bytes of the body.
    static bool parseObject(const BlfObject& object, ParsedLogFrame& frame);
    static constexpr std::size_t kObjectBytesRead = 256;
    // Counts an object that parseObject refused.
    void countSkipped(uint32_t count) { m_skipped += count; }

    const std::string& error() const { return m_error; }
    bool hasStartTime() const { return m_hasStartTime; }
    int64_t startTime() const { return m_startTime; }
    uint32_t skippedObjects() const { return m_skipped; }
    // Exact time of the record last returned by next(), in nanoseconds.
    uint64_t lastTimeNs() const { return m_lastTimeNs; }
    uint64_t fileLength() const { return m_fileLength; }
    // Bytes of the file behind the records handed out so far (an estimate within a container).
    uint64_t consumedBytes() const;

private:
    bool pumpFile();
    bool readAt(uint64_t offset, void* buffer, std::size_t size);
    bool inflateContainer(const uint8_t* payload, std::size_t size, uint32_t declared, uint64_t offset);
    void compactInner();

    int m_fd = -1;
    uint64_t m_fileLength = 0;
    uint64_t m_filePos = 0;
    bool m_fileDone = true;
    bool m_streamDone = true;
    std::string m_error;
    bool m_hasStartTime = false;
    int64_t m_startTime = 0;
    uint32_t m_skipped = 0;
    uint64_t m_lastTimeNs = 0;

    // Grows without zero-filling: every byte is written by a read or an inflate before use, and
    // zero-filling room for content that never arrives is what a crafted container asks for.
    std::vector<uint8_t, UninitializedAllocator<uint8_t>> m_inner; // unpacked objects not yet handed out
    std::size_t m_innerPos = 0;
    double m_packedPerByte = 1.0; // file bytes per unpacked byte of the last container
    std::vector<uint8_t> m_payload; // the container being unpacked
    libdeflate_decompressor* m_decompressor = nullptr;
    z_stream_s* m_zstream = nullptr;
};

// How an import spreads its work. The defaults suit every file; tests choose small batches and
// threads for small files, to reach the paths a long log takes.
struct BlfImportTuning {
    unsigned workers = 0;                       // parsing threads; 0: as the machine suggests
    std::size_t batchBytes = 64 * 1024;          // object bytes handed to a worker at once
    uint64_t threadsFromBytes = 1u << 20;        // smaller files are read on the caller's thread
};

// BlfLogger::importLog with a chosen tuning: the same messages and log lines whatever it is.
LogImport importBlfLog(const std::string& path, const BlfImportTuning& tuning);

} // namespace Core::LogFiles
