#pragma once

#include "core/export/SignalExportDecoder.h"
#include "core/logfiles/LogFileSink.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Core::Services {

// One chosen signal inside a group.
struct Mf4Channel {
    int signalIndex = 0; // in the message's layout
    int column = 0;      // in the list of chosen signals
    std::string name;
    std::string unit;
};

// One message on one channel: a channel group whose records hold the time and the values of the
// message's chosen signals. Every group carries invalidation bytes, since any signal can be absent
// from an occurrence (another multiplexor value, or a frame too short for it).
struct Mf4Group {
    std::string channelText;
    std::string messageName;
    bool lin = false;
    std::vector<Mf4Channel> channels; // by column, ascending
    std::string recordBuffer;         // records not yet written
    std::vector<std::pair<int64_t, uint64_t>> dataBlocks; // address and size of each DT block
    uint64_t recordCount = 0;
    int firstColumn = 0;

    std::size_t recordSize() const { return 8 + 8 * channels.size(); }
    std::size_t invalidationBytes() const { return (channels.size() + 7) / 8; }
};


// Writes MDF 4.10 blocks into a file: every block starts at a multiple of 8 and its address is
// its offset in the file. A write that fails clears ok(); later writes are refused, so the caller
// tests it at its checkpoints.
class Mf4Writer {
public:
    explicit Mf4Writer(Core::LogFiles::LogFileSink& file) : m_file(file) {}

    bool ok() const { return !m_file.failed(); }
    int64_t position() const { return static_cast<int64_t>(m_file.size()); }
    void alignTo8();
    void writeRaw(const void* data, std::size_t size);
    // "##" + name, reserved, length, link count, links, data; returns the block's address.
    int64_t writeBlock(const char* name, const std::vector<uint64_t>& links, const std::string& data);
    // A TX or MD block: the text and one zero byte.
    int64_t writeText(const char* name, const std::string& text);
    // Writes the group's buffered records as one DT block and empties the buffer.
    void flushData(Mf4Group& group);

private:
    Core::LogFiles::LogFileSink& m_file;
};

// "&", "<" and ">" as XML entities; everything else as it is.
std::string xmlEscape(const std::string& text);

// The 72 data bytes of a CN block: the master (time) channel, or value channel `index`.
std::string buildChannelData(bool master, uint32_t index);

// Writes the chosen signals of the frames as an ASAM MDF 4.10 file: one channel group per message
// and channel, one record per occurrence with the frame's time and the values of that message's
// chosen signals, and an invalidation bit per value that the occurrence does not carry.
// `startTimeNs` (nanoseconds since 1970, 0 when unknown, negative as 0) is the measurement start
// the header states. Progress, cancel and failure as exportSignalsCsv; `recordsOut` gets the
// number of records.
bool exportSignalsMf4(const std::string& path, const std::vector<ReplayFrame>& frames,
                      const std::vector<ExportableSignal>& chosen, SignalExportDecoder& decoder, int64_t startTimeNs,
                      std::atomic<int>* progress, const std::atomic<bool>* cancel, int* recordsOut, std::string* error);

} // namespace Core::Services
