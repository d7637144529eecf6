#pragma once

#include "core/logfiles/BlfWriter.h"

#include "core/logfiles/UninitializedAllocator.h"

#include <algorithm>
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

// Bytes a read or an inflate fills before anything looks at them.
using BlfBuffer = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

// One object at file level, read but not yet unpacked: a log container with its packed payload,
// or an object that stands outside any container, whole.
struct BlfFileObject {
    bool container = false;
    uint16_t method = 0;    // of a container: stored or zlib
    uint32_t declared = 0;  // the unpacked size a container declares
    uint64_t offset = 0;    // in the file
    BlfBuffer bytes;        // a container's payload, or the whole object
};

// Turns file objects into the stream of unpacked objects. Holds its decompressors, so one
// unpacker serves one thread at a time.
class BlfUnpacker {
public:
    BlfUnpacker() = default;
    ~BlfUnpacker();
    BlfUnpacker(const BlfUnpacker&) = delete;
    BlfUnpacker& operator=(const BlfUnpacker&) = delete;

    // Appends the object's content to `out`; false, with nothing appended and a warning logged,
    // for a container that does not unpack.
    bool unpack(const BlfFileObject& object, BlfBuffer& out);

private:
    bool inflate(const uint8_t* payload, std::size_t size, uint32_t declared, uint64_t offset, BlfBuffer& out);

    libdeflate_decompressor* m_decompressor = nullptr;
    z_stream_s* m_zstream = nullptr;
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
    // body too short for its type.
    static bool parseObject(const BlfObject& object, ParsedLogFrame& frame);
    // Counts an object that parseObject refused.
    void countSkipped(uint32_t count) { m_skipped += count; }

    // The file one object at a time, for a reader that unpacks and divides the stream itself
    // (not to be mixed with next() and nextObject()): the next object at file level, in file
    // order; false at the end of what can be read. Containers that cannot be unpacked (an unknown
    // method, more than 64 MiB) are skipped and counted here.
    bool nextFileObject(BlfFileObject& object);
    uint64_t filePosition() const { return m_filePos; }

    // How the unpacked stream at q, with `available` bytes from there on, goes on: more bytes
    // are needed to tell; the next object starts `advance` bytes further on; nothing more can be
    // read; or an object of `advance` bytes starts here. Reads at most 16 bytes from q.
    enum class StreamStep { NeedMore, Resync, End, Object };
    static StreamStep stepStream(const uint8_t* q, std::size_t available, std::size_t& advance);
    // The object of `size` bytes at q, as nextObject hands it out; false for one that is
    // skipped (a header it does not know, a time no clock of ours holds).
    static bool objectAt(const uint8_t* q, std::size_t size, BlfObject& object);

    const std::string& error() const { return m_error; }
    // open() failed on a file that opened but does not start as a BLF file does.
    bool notBlf() const { return m_notBlf; }
    // The first byte of the file found damaged (a cut end, bytes that are no object, a container
    // that does not unpack); UINT64_MAX while none is.
    uint64_t damagedAt() const { return m_damagedAt; }
    void noteDamage(uint64_t offset) { m_damagedAt = std::min(m_damagedAt, offset); }
    bool hasStartTime() const { return m_hasStartTime; }
    int64_t startTime() const { return m_startTime; }
    uint32_t skippedObjects() const { return m_skipped; }
    // Exact time of the record last returned by next(), in nanoseconds.
    uint64_t lastTimeNs() const { return m_lastTimeNs; }
    uint64_t fileLength() const { return m_fileLength; }

private:
    bool pumpFile();
    bool readAt(uint64_t offset, void* buffer, std::size_t size);
    // No byte other than zero from `from` to the end of the file.
    bool onlyZeros(uint64_t from);
    void compactInner();

    int m_fd = -1;
    uint64_t m_fileLength = 0;
    uint64_t m_filePos = 0;
    bool m_fileDone = true;
    bool m_streamDone = true;
    std::string m_error;
    bool m_notBlf = false;
    uint64_t m_damagedAt = UINT64_MAX;
    bool m_hasStartTime = false;
    int64_t m_startTime = 0;
    uint32_t m_skipped = 0;
    uint64_t m_lastTimeNs = 0;

    // Grows without zero-filling: every byte is written by a read or an inflate before use, and
    // zero-filling room for content that never arrives is what a crafted container asks for.
    BlfBuffer m_inner; // unpacked objects not yet handed out
    std::size_t m_innerPos = 0;
    BlfFileObject m_fileObject;   // the one being unpacked
    BlfUnpacker m_unpacker;
};

// How an import spreads its work. The defaults suit every file; tests choose small batches and
// threads for small files, to reach the paths a long log takes.
struct BlfImportTuning {
    unsigned workers = 0;                       // parsing threads; 0: as the machine suggests
    std::size_t batchBytes = 256 * 1024;         // unpacked bytes handed to a worker at once
    uint64_t threadsFromBytes = 1u << 20;        // smaller files are read on the caller's thread
};

// BlfLogger::importLog with a chosen tuning: the same messages and log lines whatever it is.
LogImport importBlfLog(const std::string& path, const BlfImportTuning& tuning);

} // namespace Core::LogFiles
