// The object stream inside BLF log containers. The input is the unpacked stream; the target packs
// it into a valid file, cut into containers where the input's first bytes say, stored or
// compressed. Any stream reads without harm, frames never carry more than their format allows,
// where the containers are cut never changes what is read, and an import that divides the stream
// on several threads reads the frames the record reader reads.

#include "core/logfiles/BlfFormat.h"
#include "core/logfiles/BlfReader.h"
#include "core/logfiles/BlfWriter.h"
#include "core/logfiles/LogImport.h"
#include "fuzz/FuzzSupport.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Core::LogFiles;

void appendContainer(std::vector<uint8_t>& file, const uint8_t* content, std::size_t size, bool compress)
{
    std::vector<uint8_t> payload;
    if (compress) {
        uLongf packed = compressBound(static_cast<uLong>(size));
        payload.resize(packed);
        if (compress2(payload.data(), &packed, content, static_cast<uLong>(size), 1) != Z_OK)
            Fuzz::fail("zlib cannot pack a container");
        payload.resize(packed);
    } else {
        payload.assign(content, content + size);
    }
    uint8_t header[Blf::kContainerHeaderSize] {};
    std::memcpy(header, "LOBJ", 4);
    Blf::put16(header + 4, 16);
    Blf::put16(header + 6, 1);
    Blf::put32(header + 8, static_cast<uint32_t>(sizeof header + payload.size()));
    Blf::put32(header + 12, Blf::kLogContainer);
    Blf::put16(header + 16, compress ? Blf::kZlib : Blf::kStored);
    Blf::put32(header + 24, static_cast<uint32_t>(size));
    file.insert(file.end(), header, header + sizeof header);
    file.insert(file.end(), payload.begin(), payload.end());
    file.resize(file.size() + (sizeof header + payload.size()) % 4, 0);
}

std::vector<uint8_t> packFile(const uint8_t* stream, std::size_t size, std::size_t cut, bool compress)
{
    std::vector<uint8_t> file(Blf::kFileHeaderSize, 0);
    std::memcpy(file.data(), "LOGG", 4);
    Blf::put32(file.data() + 4, Blf::kFileHeaderSize);
    Blf::writeSystemTime(file.data() + 40, 16'000'000'000'000'000LL);  // 2020
    for (std::size_t pos = 0; pos < size; pos += cut)
        appendContainer(file, stream + pos, std::min(cut, size - pos), compress);
    return file;
}

BlfReadResult readPacked(Fuzz::InputFile& input, const std::vector<uint8_t>& file)
{
    input.write(file.data(), file.size());
    return BlfLogger::readFile(input.path());
}

bool sameFrame(const ParsedLogFrame& a, const ParsedLogFrame& b)
{
    return a.timeSeconds == b.timeSeconds && a.isLin == b.isLin && a.channel == b.channel && a.id == b.id
        && a.extended == b.extended && a.remote == b.remote && a.direction == b.direction && a.isFd == b.isFd
        && a.bitRateSwitch == b.bitRateSwitch && a.errorStateIndicator == b.errorStateIndicator
        && a.isErrorFrame == b.isErrorFrame && a.data == b.data && a.linEvent == b.linEvent
        && a.linEnhancedChecksum == b.linEnhancedChecksum && a.linBaudRate == b.linBaudRate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::InputFile input;
    Fuzz::Bytes in(data, size);
    const uint8_t mode = in.u8();
    const std::size_t cut = 1 + in.u16() % 2048;
    const std::string_view stream = in.rest();
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());

    const std::vector<uint8_t> cutUpFile = packFile(bytes, stream.size(), cut, (mode & 1) != 0);
    const BlfReadResult cutUp = readPacked(input, cutUpFile);
    const BlfReadResult whole = readPacked(input, packFile(bytes, stream.size(), stream.size() + 1, false));
    if (!cutUp.ok || !whole.ok)
        Fuzz::fail("a packed stream is not read as a BLF file: " + cutUp.error + whole.error);
    for (const ParsedLogFrame& frame : whole.frames) {
        if (frame.data.size() > (frame.isLin ? 8u : 64u))
            Fuzz::fail("a frame carries more bytes than its bus allows");
        if (frame.isLin && frame.id > 0x3F)
            Fuzz::fail("a LIN frame with an identifier above 0x3F");
        if (frame.id > 0x1FFFFFFF)
            Fuzz::fail("a CAN identifier of more than 29 bits");
    }
    if (cutUp.frames.size() != whole.frames.size() || cutUp.skippedObjects != whole.skippedObjects)
        Fuzz::fail("cutting the containers elsewhere changes the number of frames or skipped objects");
    for (std::size_t i = 0; i < whole.frames.size(); ++i) {
        if (!sameFrame(cutUp.frames[i], whole.frames[i]))
            Fuzz::fail("cutting the containers elsewhere changes frame " + std::to_string(i));
    }

    // Stretches of a few containers on two threads. A frame the message type refuses is dropped
    // from the import, so its messages are the record reader's frames in order, some left out.
    input.write(cutUpFile.data(), cutUpFile.size());
    BlfImportTuning tuning;
    tuning.workers = 2;
    tuning.batchBytes = 1 + static_cast<std::size_t>(mode >> 1) * 97;
    tuning.threadsFromBytes = 0;
    const LogImport imported = importBlfLog(input.path(), tuning);
    std::size_t next = 0;
    for (const Core::Bus::Message& message : imported.messages) {
        while (next < cutUp.frames.size()
            && !(cutUp.frames[next].id == message.id() && cutUp.frames[next].data == message.data()))
            ++next;
        if (next == cutUp.frames.size())
            Fuzz::fail("the import on several threads reads a frame the record reader does not");
        ++next;
    }
    return 0;
}
