#include "core/logfiles/BlfReader.h"

#include "core/hardware/CanErrorInfo.h"
#include "core/logfiles/BlfFormat.h"
#include "core/logfiles/LogFileNames.h"
#include "core/logfiles/LogImport.h"
#include "core/logfiles/LogMessageName.h"
#include "core/logfiles/MessageListBuilder.h"
#include "core/logfiles/BatchPipeline.h"
#include "infrastructure/logging/LogManager.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Core::LogFiles {

using namespace Blf;

namespace {

// 0 stays 0 (no channel given), anything else counts from 1.
uint8_t channelFrom(uint32_t field)
{
    return field == 0 ? 0 : static_cast<uint8_t>((field & 0xFF) - 1);
}

bool allZero(const uint8_t* p, std::size_t n)
{
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

const uint8_t* findObjectSignature(const uint8_t* p, std::size_t available)
{
    // A writer may pad between objects; more than 8 bytes of garbage ends the read.
    for (std::size_t k = 1; k <= 8 && k + 4 <= available; ++k) {
        if (std::memcmp(p + k, "LOBJ", 4) == 0)
            return p + k;
    }
    return nullptr;
}

// Channel, direction, remote flag and identifier sit at the same offsets in the CAN and CAN FD
// message objects.
void readCanHeader(const uint8_t* body, ParsedLogFrame& frame)
{
    frame.channel = channelFrom(get16(body));
    frame.direction = body[2] & kFlagTx;
    frame.remote = (body[2] & kFlagRemote) != 0;
    const uint32_t id = get32(body + 4);
    frame.extended = (id & kExtendedIdBit) != 0;
    frame.id = id & 0x1FFFFFFF;
}

// Our writer keeps a message's 8-byte error payload (error kind, state, counters) in the data
// field of CAN_ERROR_EXT, with identifier 0 and no extended flags. Other writers keep the bytes of
// the frame the error hit there; those must not pass for a payload, or the error kind and the
// counters shown for the frame would be made up.
bool holdsErrorPayload(const uint8_t* body)
{
    using Info = Core::Hardware::CanErrorInfo;
    if (body[10] != Info::kPayloadSize || get32(body + 16) != 0 || get16(body + 20) != 0)
        return false;
    const uint8_t* payload = body + 24;
    return payload[0] <= Info::kErrorOther
        && (payload[1] <= Info::kStateBusOff || payload[1] == Info::kStateUnknown) && (payload[6] & 0x80) == 0
        && (payload[7] & ~0x03) == 0;
}

void parseLinDescriptor(const uint8_t* body, ParsedLogFrame& frame)
{
    frame.isLin = true;
    frame.channel = channelFrom(get16(body + 12));
    frame.linBaudRate = get32(body + 8);
    frame.id = body[37] & 0x3F;
    frame.linEnhancedChecksum = body[39] != 0;
}

struct TimedFrame {
    ParsedLogFrame frame;
    int64_t micros; // since the measurement start
};

// Turns a record into a message at the end of the list; logs why a record is skipped.
void appendMessage(ParsedLogFrame& frame, int64_t timestamp, MessageListBuilder& messages)
{
    using Core::Bus::FrameId;
    using Core::Bus::Message;
    using Core::Bus::Protocol;
    try {
        if (frame.isErrorFrame) {
            Message& message = messages.append(FrameId(0, false), std::string_view("ErrorFrame"), Protocol::CAN,
                std::move(frame.data), timestamp);
            message.channel = frame.channel;
            message.frameKind = Message::kFrameCanError;
            return;
        }
        // The record reader caps the data at 64 bytes; the message checks the protocol's limit.
        Message& message = messages.append(FrameId(frame.id, frame.extended), hexName(frame.id),
            frame.isLin ? Protocol::LIN : Protocol::CAN, std::move(frame.data), timestamp);
        if (!frame.isLin)
            message.remote = frame.remote;
        message.direction = static_cast<int32_t>(frame.direction);
        message.channel = frame.channel;
        if (frame.isFd) {
            message.fd = true;
            message.brs = frame.bitRateSwitch;
            message.esi = frame.errorStateIndicator;
        }
        if (frame.isLin) {
            message.frameKind = frame.linEvent;
            message.linBaudRate = frame.linBaudRate;
            message.enhancedChecksum = frame.linEnhancedChecksum;
        }
    } catch (const std::exception& e) {
        LogManager::getInstance().info(std::string("BlfLogger::importFromFile: skip malformed frame: ") + e.what());
    }
}

// Gives a buffer's memory back once it grew past `kept` bytes: buffers are reused for the next
// container or stretch, but what one crafted container blew up to must not stay with them.
void releaseIfLarger(BlfBuffer& buffer, std::size_t kept)
{
    if (buffer.capacity() > kept)
        BlfBuffer().swap(buffer);
}

} // namespace

BlfUnpacker::~BlfUnpacker()
{
    if (m_decompressor)
        libdeflate_free_decompressor(m_decompressor);
    if (m_zstream) {
        inflateEnd(m_zstream);
        delete m_zstream;
    }
}

bool BlfUnpacker::unpack(const BlfFileObject& object, BlfBuffer& out)
{
    if (object.container && object.method == kZlib)
        return inflate(object.bytes.data(), object.bytes.size(), object.declared, object.offset, out);
    out.insert(out.end(), object.bytes.begin(), object.bytes.end());
    return true;
}

BlfRecordReader::BlfRecordReader() = default;

BlfRecordReader::~BlfRecordReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool BlfRecordReader::readAt(uint64_t offset, void* buffer, std::size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(m_fd, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

bool BlfRecordReader::onlyZeros(uint64_t from)
{
    uint8_t block[4096];
    while (from < m_fileLength) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(sizeof block, m_fileLength - from));
        if (!readAt(from, block, n))
            return false;
        if (!allZero(block, n))
            return false;
        from += n;
    }
    return true;
}

bool BlfRecordReader::open(const std::string& path)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    m_error.clear();
    m_notBlf = false;
    m_damagedAt = UINT64_MAX;
    m_hasStartTime = false;
    m_startTime = 0;
    m_skipped = 0;
    m_inner.clear();
    m_innerPos = 0;
    m_fileDone = m_streamDone = true;
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        m_error = "cannot open file";
        return false;
    }
    m_fileLength = static_cast<uint64_t>(st.st_size);
    uint8_t header[72];
    if (m_fileLength < sizeof header || !readAt(0, header, sizeof header) || std::memcmp(header, "LOGG", 4) != 0) {
        m_error = "not a BLF file";
        m_notBlf = true;
        return false;
    }
    int64_t ticks = 0;
    if (readSystemTime(header + 40, ticks)) {
        m_hasStartTime = true;
        m_startTime = ticks;
    }
    m_filePos = std::max<uint32_t>(get32(header + 4), 72);
    m_fileDone = m_streamDone = false;
    return true;
}

void BlfRecordReader::compactInner()
{
    if (m_innerPos == 0)
        return;
    m_inner.erase(m_inner.begin(), m_inner.begin() + static_cast<std::ptrdiff_t>(m_innerPos));
    m_innerPos = 0;
}

bool BlfRecordReader::nextFileObject(BlfFileObject& object)
{
    for (;;) {
        if (m_fileDone)
            return false;
        if (m_filePos >= m_fileLength) {
            m_fileDone = true;
            return false;
        }
        uint8_t head[32];
        const std::size_t available
            = static_cast<std::size_t>(std::min<uint64_t>(sizeof head, m_fileLength - m_filePos));
        if (!readAt(m_filePos, head, available)) {
            noteDamage(m_filePos);
            m_fileDone = true;
            return false;
        }
        // Zero bytes at the end are a writer's padding; anything else that is no object is damage.
        const auto endsHere = [&] {
            if (!onlyZeros(m_filePos))
                noteDamage(m_filePos);
            m_fileDone = true;
            return false;
        };
        if (available < 16)
            return endsHere();
        if (std::memcmp(head, "LOBJ", 4) != 0) {
            const uint8_t* found = findObjectSignature(head, available);
            if (!found)
                return endsHere();
            m_filePos += static_cast<uint64_t>(found - head);
            continue;
        }
        const uint32_t size = get32(head + 8);
        const uint32_t type = get32(head + 12);
        if (size < 16 || m_filePos + size > m_fileLength) {
            // A cut last object: what came before it is kept.
            noteDamage(m_filePos);
            m_fileDone = true;
            return false;
        }
        const uint64_t objectPos = m_filePos;
        m_filePos += size + size % 4;
        object.offset = objectPos;

        const bool container = type == kLogContainer && size >= kContainerHeaderSize;
        uint64_t readFrom = objectPos;
        uint32_t readSize = size;
        if (container) {
            const uint16_t method = get16(head + 16);
            const uint32_t declared = get32(head + 24);
            const uint32_t payloadSize = size - kContainerHeaderSize;
            if (method != kStored && method != kZlib) {
                ++m_skipped;
                continue;
            }
            if (payloadSize > kMaxContainerSize || (method == kZlib && declared > kMaxContainerSize)) {
                LogManager::getInstance().warning("BLF: container at offset " + std::to_string(objectPos)
                    + " is larger than 64 MiB; skipped");
                ++m_skipped;
                continue;
            }
            object.method = method;
            object.declared = declared;
            readFrom += kContainerHeaderSize;
            readSize = payloadSize;
        } else {
            if (size > kMaxContainerSize) {
                ++m_skipped;
                continue;
            }
            // An object outside any container joins the stream as it is.
            object.method = kStored;
            object.declared = size;
        }
        object.container = container;
        object.bytes.resize(readSize);
        if (!readAt(readFrom, object.bytes.data(), readSize)) {
            object.bytes.clear();
            noteDamage(objectPos);
            m_fileDone = true;
            return false;
        }
        return true;
    }
}

// Adds the content of the next object at file level to the stream of unpacked objects. False
// once nothing more can be read from the file.
bool BlfRecordReader::pumpFile()
{
    if (!nextFileObject(m_fileObject))
        return false;
    compactInner();
    if (!m_unpacker.unpack(m_fileObject, m_inner))
        noteDamage(m_fileObject.offset);
    releaseIfLarger(m_fileObject.bytes, 4 * kContainerChunk);
    return true;
}

bool BlfUnpacker::inflate(const uint8_t* payload, std::size_t size, uint32_t declared, uint64_t offset, BlfBuffer& out)
{
    const std::size_t before = out.size();
    if (!m_decompressor)
        m_decompressor = libdeflate_alloc_decompressor();
    // Deflate unpacks to at most about 1032 times its size: a declared size beyond that is a claim
    // that no data backs, and the buffer is never sized by it alone.
    const std::size_t room = std::min<std::size_t>(declared, size * 1032 + 64);
    if (m_decompressor && room > 0) {
        out.resize(before + room);
        std::size_t produced = 0;
        const libdeflate_result result
            = libdeflate_zlib_decompress(m_decompressor, payload, size, out.data() + before, room, &produced);
        if (result == LIBDEFLATE_SUCCESS) {
            out.resize(before + produced);
            return true;
        }
        out.resize(before);
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE) {
            LogManager::getInstance().warning("BLF: container decompress failed at offset " + std::to_string(offset));
            return false;
        }
    }

    // The content is larger than declared: inflate it with a growing buffer, up to the limit.
    if (!m_zstream) {
        m_zstream = new z_stream_s {};
        if (inflateInit(m_zstream) != Z_OK) {
            delete m_zstream;
            m_zstream = nullptr;
            LogManager::getInstance().warning("BLF: container decompress failed at offset " + std::to_string(offset));
            return false;
        }
    } else {
        inflateReset(m_zstream);
    }
    m_zstream->next_in = const_cast<Bytef*>(payload);
    m_zstream->avail_in = static_cast<uInt>(size);
    std::size_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (produced == kMaxContainerSize)
            break;
        const std::size_t step = std::min<std::size_t>(std::max<std::size_t>(room, kContainerChunk),
            kMaxContainerSize - produced);
        out.resize(before + produced + step);
        m_zstream->next_out = out.data() + before + produced;
        m_zstream->avail_out = static_cast<uInt>(step);
        status = ::inflate(m_zstream, Z_NO_FLUSH);
        produced += step - m_zstream->avail_out;
        if (status == Z_BUF_ERROR && m_zstream->avail_in == 0)
            break; // the stream ends early
        if (status == Z_BUF_ERROR)
            status = Z_OK;
    }
    if (status != Z_STREAM_END) {
        out.resize(before);
        LogManager::getInstance().warning("BLF: container decompress failed at offset " + std::to_string(offset));
        return false;
    }
    out.resize(before + produced);
    return true;
}

bool BlfRecordReader::next(ParsedLogFrame& frame)
{
    BlfObject object;
    while (nextObject(object)) {
        if (!parseObject(object, frame)) {
            ++m_skipped;
            continue;
        }
        m_lastTimeNs = object.timeNs;
        return true;
    }
    return false;
}

BlfRecordReader::StreamStep BlfRecordReader::stepStream(const uint8_t* q, std::size_t available, std::size_t& advance)
{
    if (available < 16)
        return StreamStep::NeedMore;
    if (std::memcmp(q, "LOBJ", 4) != 0) {
        const uint8_t* found = findObjectSignature(q, std::min<std::size_t>(available, 16));
        if (!found)
            return StreamStep::End;
        advance = static_cast<std::size_t>(found - q);
        return StreamStep::Resync;
    }
    const uint32_t size = get32(q + 8);
    if (size < 16 || size > kMaxContainerSize)
        return StreamStep::End;
    if (available < size)
        return StreamStep::NeedMore; // the object continues in the next container
    advance = size;
    return StreamStep::Object;
}

bool BlfRecordReader::objectAt(const uint8_t* q, std::size_t size, BlfObject& object)
{
    const uint16_t headerSize = get16(q + 4);
    const uint16_t headerVersion = get16(q + 6);
    if ((headerVersion != 1 && headerVersion != 2) || headerSize < 32 || headerSize > size)
        return false;
    const uint64_t stamp = get64(q + 24);
    const bool tenMicroseconds = get32(q + 16) == kTimeTenMicroseconds;
    uint64_t timeNs = stamp;
    if (tenMicroseconds && __builtin_mul_overflow(stamp, uint64_t(10000), &timeNs))
        return false; // a time no clock of ours can hold
    object.type = get32(q + 12);
    object.body = q + headerSize;
    object.length = size - headerSize;
    object.timeSeconds = static_cast<double>(stamp) * (tenMicroseconds ? 0.00001 : 0.000000001);
    object.timeNs = timeNs;
    return true;
}

bool BlfRecordReader::nextObject(BlfObject& object)
{
    while (!m_streamDone) {
        const uint8_t* q = m_inner.data() + m_innerPos;
        std::size_t advance = 0;
        const std::size_t left = m_inner.size() - m_innerPos;
        switch (stepStream(q, left, advance)) {
        case StreamStep::NeedMore:
            if (!pumpFile()) {
                m_streamDone = true;
                // An object cut off at the end of the stream, where the file's objects end.
                if (!allZero(q, left))
                    noteDamage(m_filePos);
            }
            break;
        case StreamStep::Resync:
            m_innerPos += advance;
            break;
        case StreamStep::End:
            m_streamDone = true;
            if (!allZero(q, left))
                noteDamage(m_fileObject.offset);
            break;
        case StreamStep::Object:
            m_innerPos += advance;
            if (objectAt(q, advance, object))
                return true;
            ++m_skipped;
            break;
        }
    }
    return false;
}

bool BlfRecordReader::parseObject(const BlfObject& object, ParsedLogFrame& frame)
{
    // A fresh record that keeps its data buffer, so reading allocates nothing per record.
    std::vector<uint8_t> buffer = std::move(frame.data);
    buffer.clear();
    frame = ParsedLogFrame();
    frame.data = std::move(buffer);
    frame.timeSeconds = object.timeSeconds;
    const uint32_t type = object.type;
    const uint8_t* body = object.body;
    const std::size_t length = object.length;
    switch (type) {
    case kCanMessage:
    case kCanMessage2: {
        if (length < 16)
            return false;
        readCanHeader(body, frame);
        // A remote frame keeps its DLC as zero bytes: the request carries a length but no data.
        if (frame.remote)
            frame.data.assign(std::min<uint8_t>(body[3], 8), 0);
        else
            frame.data.assign(body + 8, body + 8 + std::min<uint8_t>(body[3], 8));
        return true;
    }
    case kCanFdMessage: {
        if (length < 84)
            return false;
        readCanHeader(body, frame);
        const uint8_t fdFlags = body[13];
        frame.isFd = (fdFlags & kFdEdl) != 0;
        if (frame.isFd) {
            frame.bitRateSwitch = (fdFlags & kFdBrs) != 0;
            frame.errorStateIndicator = (fdFlags & kFdEsi) != 0;
        }
        if (frame.remote && !frame.isFd) {
            frame.data.assign(std::min<uint8_t>(body[3], 8), 0);
            return true;
        }
        std::size_t n = 0;
        if (!frame.remote) {
            n = frame.isFd ? std::min<std::size_t>(std::min<uint8_t>(body[14], 64), canFdLengthFromDlc(body[3] & 15))
                           : std::min<uint8_t>(body[3], 8);
        }
        frame.data.assign(body + 20, body + 20 + n);
        return true;
    }
    case kCanFdMessage64: {
        if (length < 40)
            return false;
        frame.channel = channelFrom(body[0]);
        const uint32_t id = get32(body + 4);
        frame.extended = (id & kExtendedIdBit) != 0;
        frame.id = id & 0x1FFFFFFF;
        const uint32_t flags = get32(body + 12);
        frame.remote = (flags & 0x0010) != 0;
        frame.isFd = (flags & 0x1000) != 0;
        if (frame.isFd) {
            frame.bitRateSwitch = (flags & 0x2000) != 0;
            frame.errorStateIndicator = (flags & 0x4000) != 0;
        }
        frame.direction = body[34] != 0 ? 1 : 0;
        if (frame.remote) {
            // A request carries its length but no bytes, as in the classic objects. CAN FD has no
            // remote frames: one flagged FD carries no length, as in the CAN FD object, so that
            // both objects read such a frame alike and it survives being written again.
            frame.data.assign(frame.isFd ? 0 : std::min<uint8_t>(body[1], 8), 0);
            return true;
        }
        const std::size_t wanted = std::min<std::size_t>(body[2], frame.isFd ? 64 : 8);
        std::size_t available = length - 40;
        const uint8_t extensionOffset = body[35];
        if (extensionOffset >= 72 && static_cast<std::size_t>(extensionOffset - 72) < available)
            available = static_cast<std::size_t>(extensionOffset - 72);
        const std::size_t copied = std::min(available, wanted);
        frame.data.assign(body + 40, body + 40 + copied);
        frame.data.resize(wanted, 0);
        return true;
    }
    case kCanError:
        if (length < 4)
            return false;
        frame.channel = channelFrom(get16(body));
        frame.isErrorFrame = true;
        return true;
    case kCanErrorExt: {
        if (length < 4)
            return false;
        frame.channel = channelFrom(get16(body));
        frame.isErrorFrame = true;
        if (length >= 32 && holdsErrorPayload(body))
            frame.data.assign(body + 24, body + 24 + Core::Hardware::CanErrorInfo::kPayloadSize);
        return true;
    }
    case kLinMessage:
    case kLinCrcError: {
        if (length < 20)
            return false;
        frame.isLin = true;
        frame.channel = channelFrom(get16(body));
        frame.id = body[2] & 0x3F;
        const uint8_t n = std::min<uint8_t>(body[3], 8);
        frame.data.assign(body + 4, body + 4 + n);
        frame.direction = body[18] != 0 ? 1 : 0;
        frame.linEnhancedChecksum = linChecksum(frame.id, frame.data.data(), n, true) == body[16];
        if (type == kLinCrcError)
            frame.linEvent = 2;
        return true;
    }
    case kLinSendError:
        if (length < 8)
            return false;
        frame.isLin = true;
        frame.channel = channelFrom(get16(body));
        frame.id = body[2] & 0x3F;
        frame.linEvent = 1;
        return true;
    case kLinMessage2:
    case kLinCrcError2: {
        if (length < 123)
            return false;
        parseLinDescriptor(body, frame);
        const uint8_t n = std::min<uint8_t>(body[38], 8);
        frame.data.assign(body + 112, body + 112 + n);
        frame.direction = body[122] != 0 ? 1 : 0;
        if (type == kLinCrcError2)
            frame.linEvent = 2;
        return true;
    }
    case kLinSendError2:
        if (length < 40)
            return false;
        parseLinDescriptor(body, frame);
        frame.linEvent = 1;
        return true;
    case kLinReceiveError2: {
        if (length < 128)
            return false;
        parseLinDescriptor(body, frame);
        frame.linEvent = 1;
        if (body[127] != 0)
            frame.data.assign(body + 112, body + 112 + std::min<uint8_t>(body[38], 8));
        return true;
    }
    default:
        return false;
    }
}

BlfReadResult BlfLogger::readFile(const std::string& path)
{
    BlfReadResult result;
    BlfRecordReader reader;
    if (!reader.open(path)) {
        result.error = reader.error();
        return result;
    }
    result.hasStartTime = reader.hasStartTime();
    result.startTime = reader.startTime();
    ParsedLogFrame frame;
    while (reader.next(frame))
        result.frames.push_back(std::move(frame));
    result.skippedObjects = reader.skippedObjects();
    result.ok = true;
    return result;
}

std::vector<Core::Bus::Message> BlfLogger::importFromFile(const std::string& path)
{
    return importLog(path).messages;
}

LogImport BlfLogger::importLog(const std::string& path)
{
    return importBlfLog(path, BlfImportTuning());
}

namespace {

// One stretch of the file on its way to messages: its objects at file level, read in file
// order; their content, unpacked; where the objects of the stream lie in it; and the frames made
// of them.
struct BlfBatch {
    // Where an object lies: in `unpacked`, or (one that began in the stretch before) in `seam`.
    struct Entry {
        std::size_t offset;
        uint32_t size;
        bool inSeam;
    };
    std::vector<BlfFileObject> files; // the first fileCount are this stretch's; the rest keep their buffers
    std::size_t fileCount = 0;
    uint64_t fileEnd = 0; // the file position after them
    BlfBuffer unpacked;
    // The unfinished object the stretch before left, then as much of `unpacked` as the objects
    // that straddle the seam take.
    BlfBuffer seam;
    std::vector<Entry> entries;
    std::unique_ptr<BlfUnpacker> unpacker;
    std::vector<TimedFrame> frames;
    uint32_t skipped = 0;
    // Where each file object's content starts in `unpacked`, to name the place of damage.
    std::vector<std::size_t> starts;
    uint64_t damagedAt = UINT64_MAX;

    void clear()
    {
        fileCount = 0;
        unpacked.clear();
        seam.clear();
        entries.clear();
        frames.clear();
        skipped = 0;
        starts.clear();
        damagedAt = UINT64_MAX;
    }

    // The file offset of the object whose content holds byte `at` of `unpacked`.
    uint64_t fileOffsetOf(std::size_t at) const
    {
        std::size_t i = 0;
        while (i + 1 < starts.size() && starts[i + 1] <= at)
            ++i;
        return i < fileCount ? files[i].offset : 0;
    }
};

// Divides `carry` (the unfinished end of the stream so far) followed by the batch's unpacked
// content into objects, as the record reader's nextObject does, and leaves the new unfinished end
// in `carry`. False where the stream ends for good; the batch then notes where, unless only zero
// bytes (a writer's padding) follow.
bool divideStream(BlfBuffer& carry, BlfBatch& batch)
{
    using Step = BlfRecordReader::StreamStep;
    BlfBuffer& seam = batch.seam;
    seam.swap(carry);
    carry.clear();
    const BlfBuffer& unpacked = batch.unpacked;
    const std::size_t carried = seam.size();
    const std::size_t total = carried + unpacked.size();
    // Contiguous bytes from `pos` on, at least n of them where the stream has them.
    const auto view = [&](std::size_t pos, std::size_t n) -> const uint8_t* {
        if (pos >= carried)
            return unpacked.data() + (pos - carried);
        const std::size_t end = std::min(pos + n, total);
        if (seam.size() < end)
            seam.insert(seam.end(), unpacked.begin() + static_cast<std::ptrdiff_t>(seam.size() - carried),
                unpacked.begin() + static_cast<std::ptrdiff_t>(end - carried));
        return seam.data() + pos;
    };
    std::size_t pos = 0;
    for (;;) {
        std::size_t advance = 0;
        const Step step = BlfRecordReader::stepStream(view(pos, 16), total - pos, advance);
        if (step == Step::NeedMore)
            break;
        if (step == Step::End) {
            const bool padding = std::all_of(seam.begin() + static_cast<std::ptrdiff_t>(std::min(pos, seam.size())),
                                     seam.begin() + static_cast<std::ptrdiff_t>(std::min(carried, seam.size())),
                                     [](uint8_t b) { return b == 0; })
                && allZero(unpacked.data() + (std::max(pos, carried) - carried), total - std::max(pos, carried));
            if (!padding)
                batch.damagedAt = batch.fileOffsetOf(pos > carried ? pos - carried : 0);
            return false;
        }
        if (step == Step::Object) {
            const bool inSeam = pos < carried;
            if (inSeam)
                view(pos, advance);
            batch.entries.push_back({inSeam ? pos : pos - carried, static_cast<uint32_t>(advance), inSeam});
        }
        pos += advance;
    }
    if (pos < carried) {
        // No object of this stretch is complete: the unfinished one grows where it is, so an
        // object spread over many stretches is not copied again with each of them.
        seam.insert(seam.end(), unpacked.begin() + static_cast<std::ptrdiff_t>(seam.size() - carried), unpacked.end());
        seam.erase(seam.begin(), seam.begin() + static_cast<std::ptrdiff_t>(pos));
        carry.swap(seam);
    } else {
        carry.assign(unpacked.begin() + static_cast<std::ptrdiff_t>(pos - carried), unpacked.end());
    }
    return true;
}

constexpr std::size_t kMaxStretchObjects = 4096;
constexpr std::size_t kStretchWorstBytes = 16u << 20;

// The nearest whole microsecond of the exact integer time: other writers store nanoseconds with
// sub-microsecond noise, and cutting it off shifts a frame by 1 us.
int64_t roundedMicros(uint64_t ns)
{
    return static_cast<int64_t>(ns / 1000u + (ns % 1000u >= 500u ? 1u : 0u));
}

} // namespace

LogImport importBlfLog(const std::string& path, const BlfImportTuning& tuning)
{
    using Core::Bus::Message;

    LogImport result;
    BlfRecordReader reader;
    if (!reader.open(path)) {
        LogManager::getInstance().error("BlfLogger::importFromFile: " + reader.error() + ": " + path);
        result.refusal = reader.notBlf() ? LogImport::Refusal::NotThisFormat : LogImport::Refusal::CannotOpen;
        return result;
    }
    const int64_t base = reader.hasStartTime() ? reader.startTime() : Message::currentTimestamp();
    const int64_t baseMicroseconds = base / 10;
    result.opened = true;
    result.hasStartTime = reader.hasStartTime();
    result.timeBase = baseMicroseconds * 10;
    MessageListBuilder builder(reader.fileLength());
    uint32_t parseSkipped = 0;
    uint64_t damage = UINT64_MAX;
    {
        // The file is read in order, one stretch at a time, by whichever worker's turn it is;
        // the stretches are unpacked on all workers at once; each is divided into objects in
        // order (an object may begin in one stretch and end in the next), which only walks the
        // objects' headers; the objects are parsed into records on all workers at once again
        // (that is where each record's data is allocated); this thread builds the messages in
        // file order. A small file is read on this thread alone: threads would cost more than
        // they save.
        std::mutex turnMutex;
        std::condition_variable turnChanged;
        std::size_t nextRead = 0;
        std::size_t nextDivide = 0;
        bool fileEnded = false;
        bool streamEnded = false;
        BlfBuffer carry;
        uint64_t objectsSeen = 0;
        uint64_t readEnd = 0;
        const std::size_t batchBytes = std::max<std::size_t>(tuning.batchBytes, 1);
        const unsigned workers = reader.fileLength() < tuning.threadsFromBytes ? 0
            : tuning.workers > 0                                              ? tuning.workers
                                                                              : importWorkers();
        const auto fill = [&](std::size_t index, BlfBatch& batch) {
            bool more = true;
            {
                std::unique_lock<std::mutex> lock(turnMutex);
                turnChanged.wait(lock, [&] { return nextRead == index || fileEnded || streamEnded; });
                if (nextRead != index || streamEnded)
                    return false; // the file or the stream ended in an earlier stretch
                // A stretch holds about batchBytes of content, as its containers declare it; and
                // whatever they declare, no more than kStretchWorstBytes of what they could unpack
                // to (a usual compressed container could unpack to megabytes, so such containers
                // come one or two at a time); and a bounded count of objects, since objects
                // without a body add no bytes.
                std::size_t planned = 0;
                std::size_t worst = 0;
                while (planned < batchBytes && worst < kStretchWorstBytes && batch.fileCount < kMaxStretchObjects) {
                    if (batch.files.size() == batch.fileCount)
                        batch.files.emplace_back();
                    BlfFileObject& object = batch.files[batch.fileCount];
                    if (!reader.nextFileObject(object)) {
                        fileEnded = true;
                        more = false;
                        break;
                    }
                    ++batch.fileCount;
                    const bool packed = object.container && object.method == kZlib;
                    planned += packed ? object.declared : object.bytes.size();
                    worst += packed ? std::min<std::size_t>(object.bytes.size() * 1032 + 64, kMaxContainerSize)
                                    : object.bytes.size();
                }
                batch.fileEnd = reader.filePosition();
                ++nextRead;
            }
            turnChanged.notify_all();
            if (batch.fileCount == 0)
                return false;

            if (!batch.unpacker)
                batch.unpacker = std::make_unique<BlfUnpacker>();
            for (std::size_t i = 0; i < batch.fileCount; ++i) {
                batch.starts.push_back(batch.unpacked.size());
                if (!batch.unpacker->unpack(batch.files[i], batch.unpacked))
                    batch.damagedAt = std::min(batch.damagedAt, batch.files[i].offset);
                releaseIfLarger(batch.files[i].bytes, 4 * kContainerChunk);
            }

            {
                std::unique_lock<std::mutex> lock(turnMutex);
                turnChanged.wait(lock, [&] { return nextDivide == index || streamEnded; });
                if (nextDivide != index)
                    return false;
                if (!divideStream(carry, batch)) {
                    streamEnded = true;
                    more = false;
                }
                objectsSeen += batch.entries.size();
                readEnd = batch.fileEnd;
                builder.observe(objectsSeen, batch.fileEnd);
                ++nextDivide;
            }
            turnChanged.notify_all();

            ParsedLogFrame frame;
            BlfObject object;
            for (const BlfBatch::Entry& entry : batch.entries) {
                const uint8_t* q = (entry.inSeam ? batch.seam.data() : batch.unpacked.data()) + entry.offset;
                if (!BlfRecordReader::objectAt(q, entry.size, object) || !BlfRecordReader::parseObject(object, frame)) {
                    ++batch.skipped;
                    continue;
                }
                batch.frames.push_back(TimedFrame {std::move(frame), roundedMicros(object.timeNs)});
            }
            // A batch waits for the building thread with its frames only.
            const std::size_t kept = 4 * std::max<std::size_t>(batchBytes, kContainerChunk);
            releaseIfLarger(batch.unpacked, kept);
            releaseIfLarger(batch.seam, kept);
            return more;
        };
        BatchPipeline<BlfBatch> pipeline(
            [&](std::size_t index, BlfBatch& batch) {
                try {
                    return fill(index, batch);
                } catch (...) {
                    // Nothing after this stretch can be read: the workers waiting for their
                    // turn must not wait for ever.
                    {
                        std::lock_guard<std::mutex> lock(turnMutex);
                        fileEnded = streamEnded = true;
                    }
                    turnChanged.notify_all();
                    throw;
                }
            },
            kImportBatchesWaiting, workers);
        BlfBatch batch;
        while (pipeline.next(batch)) {
            builder.makeRoom(batch.frames.size());
            for (TimedFrame& timed : batch.frames)
                appendMessage(timed.frame, (baseMicroseconds + timed.micros) * 10, builder);
            parseSkipped += batch.skipped;
            damage = std::min(damage, batch.damagedAt);
        }
        // Read once the workers are done with the stream: an object cut off at its end, where
        // the file's objects end.
        std::lock_guard<std::mutex> lock(turnMutex);
        if (!streamEnded && !allZero(carry.data(), carry.size()))
            damage = std::min(damage, readEnd);
    }
    reader.noteDamage(damage);
    reader.countSkipped(parseSkipped);
    result.damagedAt = reader.damagedAt();
    result.messages = builder.finish();
    std::string text
        = "BlfLogger::importFromFile: parsed " + std::to_string(result.messages.size()) + " messages from " + path;
    if (reader.skippedObjects() != 0)
        text += " (skipped " + std::to_string(reader.skippedObjects()) + " other objects)";
    LogManager::getInstance().info(text);
    if (result.damaged())
        LogManager::getInstance().warning("BlfLogger::importFromFile: " + path + " is damaged at byte "
            + std::to_string(result.damagedAt) + "; the frames in the damaged part are lost");
    return result;
}

bool BlfLogger::isBlfFileName(const std::string& path)
{
    return hasExtension(path, ".blf");
}

} // namespace Core::LogFiles
