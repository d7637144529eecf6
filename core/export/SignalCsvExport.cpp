/*
 * Turns the decoded frames into CSV text in memory and writes it through a LogFileSink in chunks,
 * committing only at the end. For each channel and message, a plan maps each of the message's
 * signal indices to its CSV column; the plan is built the first time that message is seen on that
 * channel. The cells persist from row to row, so a row repeats the last value of every column the
 * current frame did not update. Every failure goes through failExport with the sink.
 */
#include "core/export/SignalCsvExport.h"

#include "core/export/ExportPass.h"
#include "core/logfiles/LogFileSink.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <unordered_map>

namespace Core::Services {

namespace {

// The buffer is written out once it holds at least this many bytes (1,048,576). The extra 4096
// reserved beside it is slack for the row that crosses the limit.
constexpr std::size_t kChunkBytes = 1u << 20;

// One column's current text; values are formatted into it in place.
struct Cell {
    // Ten significant digits in general form are longest in a case such as "-1.234567891e-308", 17
    // characters, which fits in these 32.
    char text[32];
    uint8_t size = 0;
};

// An empty cell (size 0) is what an infinity or NaN writes. A column that has no value yet is also
// empty.
void setValue(Cell& cell, double value)
{
    if (!std::isfinite(value)) {
        cell.size = 0;
        return;
    }
    // "%.10g" without the C library's locale: the decimal separator is always a point.
    const auto result = std::to_chars(cell.text, cell.text + sizeof cell.text, value, std::chars_format::general, 10);
    cell.size = static_cast<uint8_t>(result.ptr - cell.text);
}

void appendTime(std::string& out, double seconds)
{
    char text[64];
    // Fixed form with six decimals: 1.5 becomes "1.500000". A magnitude too large for 64
    // characters fails and is written as "nan"; 1e60 already needs 68 characters.
    auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        result.ptr = std::copy_n("nan", 3, text);
    out.append(text, result.ptr);
}

} // namespace

std::vector<std::string> csvColumnHeaders(const std::vector<ExportableSignal>& chosen)
{
    std::set<std::string> channels;
    for (const ExportableSignal& s : chosen)
        channels.insert(s.channel);
    // The prefix is used only when the chosen signals name two or more distinct channel texts. It
    // then goes on every header, not only on the headers that would clash.
    const bool prefix = channels.size() > 1;
    std::vector<std::string> headers;
    headers.reserve(chosen.size());
    for (const ExportableSignal& s : chosen) {
        std::string header = prefix ? s.channel + ":" : std::string();
        header += s.messageName + "." + s.signalName;
        if (!s.unit.empty())
            header += " [" + s.unit + "]";
        headers.push_back(std::move(header));
    }
    return headers;
}

std::string csvQuote(const std::string& text)
{
    // A text without a comma, quote, CR or LF comes back unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // Each quote is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string csvHeaderCell(const std::string& header)
{
    // The apostrophe goes in before quoting. So "-x" becomes "'-x", and it gets quotes only if it
    // also holds a comma, quote or line break.
    if (!header.empty() && (header[0] == '=' || header[0] == '+' || header[0] == '-' || header[0] == '@'))
        return csvQuote("'" + header);
    return csvQuote(header);
}

bool exportSignalsCsv(const std::string& path, const std::vector<ReplayFrame>& frames,
                      const std::vector<ExportableSignal>& chosen, SignalExportDecoder& decoder,
                      std::atomic<int>* progress, const std::atomic<bool>* cancel, int* rowsOut, std::string* error)
{
    // Set first, so any early failure leaves 0 rows reported.
    if (rowsOut)
        *rowsOut = 0;
    Core::LogFiles::LogFileSink file;
    const auto fail = [&](const std::string& text) { return failExport(file, text, error); };
    if (!file.openExport(path))
        return fail(file.errorText());

    const std::unordered_map<std::string, int> columnsByKey = exportColumnsByKey(chosen);
    std::string buffer;
    buffer.reserve(kChunkBytes + 4096);
    // The UTF-8 byte order mark is followed directly by the first header cell.
    buffer += "\xEF\xBB\xBF" "Time [s]";
    for (const std::string& header : csvColumnHeaders(chosen))
        buffer += "," + csvHeaderCell(header);
    buffer += "\r\n";

    // One cell per chosen signal, indexed by column. The cells are never reset between rows.
    std::vector<Cell> cells(chosen.size());
    // The key holds the frame's channel code. The same layout on CAN1 and CAN2 therefore gets two
    // plans, each matched against its own channel text.
    std::unordered_map<ChannelLayoutKey, std::vector<int>, ChannelLayoutKeyHash> plans;
    std::vector<DecodedMessage> decoded;
    // Times are relative to the first frame of the list, even if that frame has no message or
    // carries no chosen signal.
    const double firstTime = frames.empty() ? 0.0 : frames.front().timeS;
    std::size_t rows = 0;
    std::size_t count = 0;
    for (const ReplayFrame& frame : frames) {
        // Every frame counts toward progress and cancel, including frames without a message and
        // frames that decode to nothing.
        if (exportCancelledAt(++count, progress, cancel))
            return fail("cancelled");
        if (!frame.message)
            continue;
        decoder.decodeFrame(*frame.message, frame.timeS, decoded);
        bool marked = false;
        for (const DecodedMessage& entry : decoded) {
            const MessageLayout& layout = *entry.layout;
            const ChannelLayoutKey key {frameChannelCode(*frame.message), entry.layout};
            auto plan = plans.find(key);
            if (plan == plans.end()) {
                const std::string channel = channelNameOfCode(key.channelCode);
                std::vector<int> columns(layout.signals.size(), -1);
                for (std::size_t i = 0; i < layout.signals.size(); ++i) {
                    // The lookup uses channel text, message name and signal name. Signals of the
                    // layout that were not chosen keep -1.
                    const auto column = columnsByKey.find(exportSignalKey(channel, layout.name, layout.signals[i].name));
                    if (column != columnsByKey.end())
                        columns[i] = column->second;
                }
                plan = plans.emplace(key, std::move(columns)).first;
            }
            const std::vector<int>& columns = plan->second;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                // A signal that was not chosen, or that is inactive in this occurrence (for
                // example under another multiplexor value), leaves its cell as it was.
                if (columns[i] < 0 || !layout.isSignalActive(static_cast<int>(i), *entry.data))
                    continue;
                setValue(cells[static_cast<std::size_t>(columns[i])], layout.physicalValue(static_cast<int>(i), *entry.data));
                marked = true;
            }
        }
        // Only a frame that set at least one chosen value produces a row.
        if (!marked)
            continue;
        appendTime(buffer, frame.timeS - firstTime);
        for (const Cell& cell : cells) {
            buffer += ',';
            buffer.append(cell.text, cell.size);
        }
        buffer += "\r\n";
        ++rows;
        if (buffer.size() > kChunkBytes - 1) {
            if (!file.write(buffer))
                return fail(file.errorText());
            buffer.clear();
        }
    }
    // The rest of the buffer is written, then the file is committed. Either step failing goes
    // through fail.
    if (!file.write(buffer) || !file.commit())
        return fail(file.errorText());
    // The final progress is the total frame count, including the frames left over after the last
    // multiple of 1024.
    if (progress)
        progress->store(exportProgressValue(count));
    if (rowsOut)
        *rowsOut = exportProgressValue(rows);
    return true;
}

} // namespace Core::Services
