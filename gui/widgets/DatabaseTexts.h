#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The database headers name members `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include "core/databases/DbcMessage.h"
#include "core/databases/LdfDatabase.h"
#include "core/databases/ParseWarnings.h"
#pragma pop_macro("signals")

// The texts under which the project explorer and the Databases page show the content of DBC
// and LDF files. Texts from the files are returned as they are: the widgets show them as plain
// text (see GUI::Util::plainToolTip for tool tips).
namespace GUI::Widgets::DatabaseTexts {

// "0x" and the identifier in upper-case hexadecimal, zero-padded to `digits`.
QString hexIdentifier(uint32_t id, int digits);
// 8 digits for an extended DBC message, 3 for a standard one.
QString dbcIdentifier(const Core::Services::DbcMessage& message);

// Project explorer nodes.
QString explorerMessageText(const Core::Services::DbcMessage& message);
QString explorerMessageToolTip(const Core::Services::DbcMessage& message);
QString explorerDbcSignalText(const Core::Services::DbcSignal& signal);
QString explorerLdfNodeText(const Core::Services::LdfNode& node);
QString explorerLdfFrameText(const Core::Services::LdfFrame& frame);
// `signal` is null when the frame places a signal the file does not define.
QString explorerLdfSignalText(const Core::Services::LdfSignalPlacement& placement,
                              const Core::Services::LdfSignal* signal);

// Databases page: the twelve column texts of a DBC signal row and its name tool tip (empty
// for none).
QStringList databasesSignalRow(const Core::Services::DbcSignal& signal);
QString databasesSignalToolTip(const Core::Services::DbcSignal& signal);
int dbcSignalCount(const Core::Services::DbcMessage& message);

// What the parser passed over in a file that loaded: how many lines it skipped or read only in
// part, then the first of them, one a line, each with its line number. Empty for a clean file.
QString skippedLinesReport(const Core::Services::ParseWarnings& warnings);

} // namespace GUI::Widgets::DatabaseTexts
