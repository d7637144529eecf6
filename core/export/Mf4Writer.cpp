/*
 * Writes decoded signal values into an MDF 4.10 file in a single pass over the frames. The 64-byte
 * identification block is written first, then zeros reserve the header at offset 64; each decoded
 * message type on a channel becomes a group whose records gather in memory and leave as DT blocks.
 * After the pass, the metadata blocks are written from the last group back to the first, so each
 * link points to an address already known. Last, the header is written in place with the first
 * data group and the file history, and the file is committed; any failure removes the partial
 * file.
 */
#include "core/export/Mf4Writer.h"

#include "core/export/ExportPass.h"
#include "core/export/ExportToolVersion.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace Core::Services {

namespace {

// When a group's record buffer reaches 1 MiB it is written out as a DT block. This keeps memory
// use per group bounded, but it means a group may have several DT blocks, which then need a DL
// list.
constexpr std::size_t kFlushBytes = 1u << 20;
// The identification block takes exactly 64 bytes (8+8+8+4+2+30+2+2), so the header starts right
// after it.
constexpr uint64_t kHeaderAddress = 64;
// 24 bytes of block header, six 8-byte links, an 8-byte time, four bytes of time zone fields, four
// flag bytes and two doubles: 24+48+8+4+4+16 = 104.
constexpr std::size_t kHeaderBlockSize = 104;

// Little-endian fields appended to a block's data.
class Fields {
public:
    Fields& u8(uint8_t v)
    {
        m_data.push_back(static_cast<char>(v));
        return *this;
    }
    Fields& u16(uint16_t v) { return le(v, 2); }
    Fields& u32(uint32_t v) { return le(v, 4); }
    Fields& u64(uint64_t v) { return le(v, 8); }
    // Copies the bit pattern of the double and writes it low byte first, so the file is
    // little-endian whatever the host byte order.
    Fields& f64(double v)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        return le(bits, 8);
    }
    Fields& zeros(std::size_t n)
    {
        m_data.append(n, '\0');
        return *this;
    }
    Fields& chars(const char* text, std::size_t n)
    {
        m_data.append(text, n);
        return *this;
    }
    const std::string& data() const { return m_data; }

private:
    // Lowest byte first, e.g. u16(410), which is 0x019A, appends 9A 01.
    Fields& le(uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            m_data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    std::string m_data;
};

// Writes into a buffer that is already sized, which lets a record be filled in place after its
// bytes are reserved.
inline void putDouble(char* at, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

std::string identificationBlock()
{
    Fields id;
    // Three 8-byte text fields, then the version as the number 410; all other fields are zero.
    id.chars("MDF     ", 8).chars("4.10    ", 8).chars("TarvoStd", 8).zeros(4).u16(410).zeros(30).u16(0).u16(0);
    return id.data();
}

std::string headerBlock(uint64_t firstDataGroup, uint64_t fileHistory, int64_t startTimeNs)
{
    Fields hd;
    hd.chars("##HD", 4).zeros(4).u64(kHeaderBlockSize).u64(6);
    hd.u64(firstDataGroup).u64(fileHistory).u64(0).u64(0).u64(0).u64(0);
    // A negative start time is stored as 0 because the field is unsigned; the four links after the
    // file history and all flag and offset fields stay zero.
    hd.u64(static_cast<uint64_t>(std::max<int64_t>(startTimeNs, 0))).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0);
    hd.f64(0.0).f64(0.0);
    return hd.data();
}

std::string fileHistoryComment()
{
    const std::string version = exportToolVersion();
    // The version comes from the application, so it is escaped before it is placed in the XML
    // text.
    return "<FHcomment>\n<TX>Signal export</TX>\n<tool_id>TarvoStudio</tool_id>\n<tool_vendor>Tarvo</tool_vendor>\n"
           "<tool_version>"
        + xmlEscape(version) + "</tool_version>\n</FHcomment>";
}

int64_t nowNs()
{
    // Wall-clock nanoseconds since the epoch, used for the file history time stamp.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Only &, < and > are replaced, which is enough for text inside an element. Quotes are kept as
// they are.
std::string xmlEscape(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Every channel is a 64-bit value; the master's bytes start at 0 and value channel `index` starts
// at 8*(index+1). For example, index 2 occupies bytes 24 to 31 and uses invalidation bit 2.
std::string buildChannelData(bool master, uint32_t index)
{
    Fields cn;
    cn.u8(master ? 2 : 0).u8(master ? 1 : 0).u8(4).u8(0);
    cn.u32(master ? 0 : 8 * (index + 1)).u32(64);
    // Every value channel has an invalidation bit; the master channel is always valid.
    cn.u32(master ? 0 : 2).u32(master ? 0 : index);
    cn.u8(0).u8(0).u16(0);
    for (int i = 0; i < 6; ++i)
        cn.f64(0.0);
    return cn.data();
}

void Mf4Writer::alignTo8()
{
    static const char zeros[8] = {};
    // Pads with zeros up to the next multiple of 8, e.g. at position 70 it adds 2 bytes; at 72 it
    // adds none.
    const std::size_t pad = (8 - static_cast<std::size_t>(position() % 8)) % 8;
    if (pad != 0)
        writeRaw(zeros, pad);
}

void Mf4Writer::writeRaw(const void* data, std::size_t size)
{
    // Failures are not reported here; callers check writer.ok() or the file's error text
    // afterwards.
    m_file.write(data, size);
}

int64_t Mf4Writer::writeBlock(const char* name, const std::vector<uint64_t>& links, const std::string& data)
{
    // Aligned first so the returned address, which other blocks store as a link, is a multiple of
    // 8.
    alignTo8();
    const int64_t address = position();
    Fields header;
    // The length field counts the 24-byte header, 8 bytes per link and the data, e.g. a DT with no
    // links and 160 bytes of data is 184.
    header.chars("##", 2).chars(name, 2).zeros(4).u64(24 + 8 * links.size() + data.size()).u64(links.size());
    for (uint64_t link : links)
        header.u64(link);
    writeRaw(header.data().data(), header.data().size());
    writeRaw(data.data(), data.size());
    return address;
}

int64_t Mf4Writer::writeText(const char* name, const std::string& text)
{
    // Adds the terminating zero byte, so "s" is stored as 2 bytes of data.
    return writeBlock(name, {}, std::string(text.c_str(), text.size() + 1));
}

void Mf4Writer::flushData(Mf4Group& group)
{
    // An empty buffer writes nothing, so a group adds no empty DT blocks.
    if (group.recordBuffer.empty())
        return;
    const int64_t address = writeBlock("DT", {}, group.recordBuffer);
    // Address and byte size are kept so the DL list can give each block's offset within the
    // group's records.
    group.dataBlocks.emplace_back(address, group.recordBuffer.size());
    group.recordBuffer.clear();
}

bool exportSignalsMf4(const std::string& path, const std::vector<ReplayFrame>& frames,
                      const std::vector<ExportableSignal>& chosen, SignalExportDecoder& decoder, int64_t startTimeNs,
                      std::atomic<int>* progress, const std::atomic<bool>* cancel, int* recordsOut, std::string* error)
{
    // Zeroed first so a failed or cancelled export reports no records.
    if (recordsOut)
        *recordsOut = 0;
    Core::LogFiles::LogFileSink file;
    const auto failMf4Export = [&](const std::string& text) { return failExport(file, text, error); };
    if (!file.openExport(path))
        return failMf4Export(file.errorText());
    Mf4Writer writer(file);
    const std::string id = identificationBlock();
    writer.writeRaw(id.data(), id.size());
    // Reserves the header's 104 bytes at offset 64; they are overwritten at the end, once the
    // first data group and history addresses are known.
    const std::string headerSpace(kHeaderBlockSize, '\0');
    writer.writeRaw(headerSpace.data(), headerSpace.size());

    const std::unordered_map<std::string, int> columnsByKey = exportColumnsByKey(chosen);
    std::vector<Mf4Group> groups; // in the order of first appearance
    // A value of -1 remembers that a layout on a channel has no chosen signal, so the signal
    // search runs once for each key rather than once for each frame.
    std::unordered_map<ChannelLayoutKey, int, ChannelLayoutKeyHash> groupOf; // -1: no chosen signal
    std::vector<DecodedMessage> decoded;
    uint64_t totalRecords = 0;
    std::size_t count = 0;
    for (const ReplayFrame& frame : frames) {
        if (exportCancelledAt(++count, progress, cancel))
            return failMf4Export("cancelled");
        // Write errors are checked only every 1024 frames, so a failing disk stops the export
        // within at most 1023 frames.
        if ((count & 1023) == 0 && !writer.ok())
            return failMf4Export(file.errorText());
        // Frames without a message are skipped but still counted toward progress.
        if (!frame.message)
            continue;
        decoder.decodeFrame(*frame.message, frame.timeS, decoded);
        for (const DecodedMessage& entry : decoded) {
            const MessageLayout& layout = *entry.layout;
            // The same layout on two channels gives two separate groups, because the key includes
            // the channel code.
            const ChannelLayoutKey key {frameChannelCode(*frame.message), entry.layout};
            auto found = groupOf.find(key);
            if (found == groupOf.end()) {
                Mf4Group group;
                group.channelText = channelNameOfCode(key.channelCode);
                group.messageName = layout.name;
                // Bit 0x100 of the channel code sets `lin`, which later picks the bus type written
                // in the SI block.
                group.lin = (key.channelCode & 0x100) != 0;
                for (std::size_t i = 0; i < layout.signals.size(); ++i) {
                    const LayoutSignal& signal = layout.signals[i];
                    const auto column = columnsByKey.find(exportSignalKey(group.channelText, layout.name, signal.name));
                    if (column != columnsByKey.end())
                        group.channels.push_back(Mf4Channel {static_cast<int>(i), column->second, signal.name, signal.unit});
                }
                // Sorting by export column puts the channels in the order the signals were chosen,
                // not in layout order.
                std::sort(group.channels.begin(), group.channels.end(),
                          [](const Mf4Channel& a, const Mf4Channel& b) { return a.column < b.column; });
                int index = -1;
                // A group is kept only if it has a chosen signal; otherwise the key maps to -1.
                if (!group.channels.empty()) {
                    group.firstColumn = group.channels.front().column;
                    index = static_cast<int>(groups.size());
                    groups.push_back(std::move(group));
                }
                found = groupOf.emplace(key, index).first;
            }
            if (found->second < 0)
                continue;

            Mf4Group& group = groups[static_cast<std::size_t>(found->second)];
            const std::size_t start = group.recordBuffer.size();
            const std::size_t valueBytes = group.recordSize();
            // The record holds the time at byte 0, channel c at 8*(c+1), and the invalidation
            // bytes after the values, all starting at zero.
            group.recordBuffer.resize(start + valueBytes + group.invalidationBytes(), '\0');
            char* record = &group.recordBuffer[start];
            char* invalid = record + valueBytes;
            putDouble(record, frame.timeS);
            bool anyActive = false;
            for (std::size_t c = 0; c < group.channels.size(); ++c) {
                const int signal = group.channels[c].signalIndex;
                double value = 0.0;
                if (layout.isSignalActive(signal, *entry.data)) {
                    value = layout.physicalValue(signal, *entry.data);
                    anyActive = true;
                } else {
                    // An inactive signal sets its bit and stores 0.0, e.g. channel 10 sets bit 2
                    // of invalidation byte 1.
                    invalid[c / 8] = static_cast<char>(invalid[c / 8] | (1 << (c % 8)));
                }
                putDouble(record + 8 * (c + 1), value);
            }
            // A record in which no chosen signal is active is removed by shrinking the buffer
            // back, so it adds neither bytes nor count.
            if (!anyActive) {
                group.recordBuffer.resize(start);
                continue;
            }
            ++group.recordCount;
            ++totalRecords;
            if (group.recordBuffer.size() >= kFlushBytes)
                writer.flushData(group);
        }
    }
    // Writes what is left in each buffer; a group whose records were all removed ends with no data
    // blocks and a data link of 0.
    for (Mf4Group& group : groups)
        writer.flushData(group);
    if (progress)
        progress->store(exportProgressValue(count));
    // Stable, so groups whose first columns are equal keep their order of first appearance.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Mf4Group& a, const Mf4Group& b) { return a.firstColumn < b.firstColumn; });

    // Metadata from the last group to the first, so every link points to a block already written.
    const uint64_t timeName = static_cast<uint64_t>(writer.writeText("TX", "time"));
    const uint64_t secondsUnit = static_cast<uint64_t>(writer.writeText("TX", "s"));
    uint64_t nextGroup = 0;
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        uint64_t data = 0;
        // A single DT is linked directly. Several DT blocks get a DL whose first link is 0 (no
        // further list), then one link per DT and a running offset for each. For example, DT
        // blocks of 1048600 and 500 bytes get offsets 0 and 1048600.
        if (group->dataBlocks.size() == 1) {
            data = static_cast<uint64_t>(group->dataBlocks.front().first);
        } else if (group->dataBlocks.size() > 1) {
            std::vector<uint64_t> links = {0};
            Fields list;
            list.u8(0).zeros(3).u32(static_cast<uint32_t>(group->dataBlocks.size()));
            uint64_t offset = 0;
            for (const auto& [address, size] : group->dataBlocks) {
                links.push_back(static_cast<uint64_t>(address));
                list.u64(offset);
                offset += size;
            }
            data = static_cast<uint64_t>(writer.writeBlock("DL", links, list.data()));
        }
        uint64_t nextChannel = 0;
        // Channels are written from last to first so each CN can link to the one after it; the
        // `c-- > 0` form stops after index 0 without the unsigned index wrapping.
        for (std::size_t c = group->channels.size(); c-- > 0;) {
            const Mf4Channel& channel = group->channels[c];
            const uint64_t name = static_cast<uint64_t>(writer.writeText("TX", channel.name));
            // A channel without a unit has a unit link of 0 and writes no text block.
            const uint64_t unit = channel.unit.empty() ? 0 : static_cast<uint64_t>(writer.writeText("TX", channel.unit));
            nextChannel = static_cast<uint64_t>(writer.writeBlock(
                "CN", {nextChannel, 0, name, 0, 0, 0, unit, 0}, buildChannelData(false, static_cast<uint32_t>(c))));
        }
        // The master channel is written last, so it heads the chain and links to value channel 0.
        const uint64_t master = static_cast<uint64_t>(
            writer.writeBlock("CN", {nextChannel, 0, timeName, 0, 0, 0, secondsUnit, 0}, buildChannelData(true, 0)));
        const uint64_t sourceName = static_cast<uint64_t>(writer.writeText("TX", group->channelText));
        Fields si;
        si.u8(2).u8(group->lin ? 3 : 2).u8(0).zeros(5);
        const uint64_t source = static_cast<uint64_t>(writer.writeBlock("SI", {sourceName, 0, 0}, si.data()));
        const uint64_t messageName = static_cast<uint64_t>(writer.writeText("TX", group->messageName));
        Fields cg;
        cg.u64(0).u64(group->recordCount).u16(0).u16(0x2E).zeros(4);
        // The CG stores the record count and two byte sizes that must match the layout used above:
        // recordSize() for the values and invalidationBytes() for the bits after them.
        cg.u32(static_cast<uint32_t>(group->recordSize())).u32(static_cast<uint32_t>(group->invalidationBytes()));
        const uint64_t channelGroup
            = static_cast<uint64_t>(writer.writeBlock("CG", {0, master, messageName, source, 0, 0}, cg.data()));
        Fields dg;
        dg.u8(0).zeros(7);
        // Each DG links to the one written before it. After the loop, `nextGroup` is the first
        // group in sorted order, or 0 when nothing was exported.
        nextGroup = static_cast<uint64_t>(writer.writeBlock("DG", {nextGroup, channelGroup, data, 0}, dg.data()));
    }
    const uint64_t comment = static_cast<uint64_t>(writer.writeText("MD", fileHistoryComment()));
    Fields fh;
    // The history time is the time of writing, with a negative clock value stored as 0.
    fh.u64(static_cast<uint64_t>(std::max<int64_t>(nowNs(), 0))).u16(0).u16(0).u8(0).zeros(3);
    const uint64_t history = static_cast<uint64_t>(writer.writeBlock("FH", {0, comment}, fh.data()));
    writer.alignTo8();

    // Checked before the header is written, so that a file with a failed block write is never
    // committed.
    if (!writer.ok())
        return failMf4Export(file.errorText());
    const std::string header = headerBlock(nextGroup, history, startTimeNs);
    // The header is written in place only now, because it needs both addresses; if this write or
    // the commit fails, the file is abandoned.
    if (!file.writeAt(kHeaderAddress, header.data(), header.size()) || !file.commit())
        return failMf4Export(file.errorText());
    if (recordsOut)
        *recordsOut = static_cast<int>(std::min<uint64_t>(totalRecords, INT_MAX));
    return true;
}

} // namespace Core::Services
