#pragma once

#include "core/export/SignalExportDecoder.h"

#include <atomic>
#include <string>
#include <vector>

namespace Core::Services {

// One header text per chosen signal: "Engine.Speed [rpm]", with a "CAN1:" prefix on every header
// when the chosen signals span more than one channel.
std::vector<std::string> csvColumnHeaders(const std::vector<ExportableSignal>& chosen);

// A field with a comma, a double quote, CR or LF between double quotes, its quotes doubled.
std::string csvQuote(const std::string& text);

// A header cell: a text that a spreadsheet would run as a formula (it starts with "=", "+", "-"
// or "@") gets an apostrophe in front, then the cell is quoted as any field.
std::string csvHeaderCell(const std::string& header);

// Writes the chosen signals of the frames as CSV: a byte order mark, the header line, then one row
// per frame that carries a chosen signal, with the time after the first frame of the list and the
// last value of every column (CR LF line ends, "%.10g" values, empty for a value that is no
// finite number). `progress` gets the frame count every 1024 frames and at the end; `cancel` is
// read every 1024 frames. On any failure (the error text says why, "cancelled" for a cancel) the
// result is false and no file is left under the path; an older file of that name stays.
bool exportSignalsCsv(const std::string& path, const std::vector<ReplayFrame>& frames,
                      const std::vector<ExportableSignal>& chosen, SignalExportDecoder& decoder,
                      std::atomic<int>* progress, const std::atomic<bool>* cancel, int* rowsOut, std::string* error);

} // namespace Core::Services
