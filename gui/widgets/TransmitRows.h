#pragma once

// Message (and its database headers) name members `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include "core/bus/Message.h"
#pragma pop_macro("signals")
#include "core/hardware/HardwareSession.h"
#include "core/projects/TransmitMessageConfig.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <optional>
#include <vector>

// The transmit list's rows without a widget: frame-type keys, byte and identifier texts, the
// limits each kind of frame keeps, and the conversions to and from the stored list entries. Every
// change of a row goes through here, so a row can never hold a frame its bus would refuse.
namespace GUI::Widgets::TransmitRows {

constexpr uint32_t kMaxLinId = 0x3F;
constexpr int kMaxClassicLength = 8;
constexpr int kMaxFdLength = 64;
constexpr int kMaxPeriodMs = 3600000;
constexpr int kDefaultPeriodMs = 100;

// A byte count raised to the next valid CAN FD length (8 or less unchanged, negative to 0, above 64 to 64).
int roundUpFdLength(int count);
bool isValidFdLength(int count);

// Bytes as upper-case two-digit hexadecimal separated by single blanks ("00 1A FF").
QString formatDataBytes(const std::vector<uint8_t>& bytes);
// "0x%1" with the identifier in hexadecimal, upper-cased as a whole ("0X1A2").
QString formatIdentifier(uint32_t id);

// Splits at blanks (empty parts skipped); every part must be one or two hexadecimal digits. On a
// bad part returns false with the part in `badToken`, leaving `out` unspecified.
bool parseDataBytes(const QString& text, std::vector<uint8_t>& out, QString* badToken = nullptr);

// Frame-type keys (the fixed English texts kept in the Type cell) and their labels.
const QStringList& canFrameTypeKeys();
const QStringList& linFrameTypeKeys();
QString frameTypeKey(const Core::Bus::Message& row);
// The untranslated label text of a key; a text that is no key is its own label.
const char* frameTypeLabelSource(const QString& key);

// The largest identifier a row of this kind may carry.
uint32_t maxIdentifier(bool lin, bool extended);

// Whether the row keeps every limit of its protocol: identifier width (6 bits for LIN), length
// (8 classic, 64 CAN FD at a valid FD length, 8 LIN), no extended/FD/BRS on LIN, BRS only with FD.
bool withinLimits(const Core::Bus::Message& row);

// A copy of `row` on the other bus. Becoming LIN clears extended, FD and BRS and cuts the data to
// 8 bytes; refused (nullopt) when the identifier does not fit 6 bits.
std::optional<Core::Bus::Message> withProtocol(const Core::Bus::Message& row, bool lin);

// A copy of `row` with a new identifier, every other field kept; nullopt when it does not fit.
std::optional<Core::Bus::Message> withIdentifier(const Core::Bus::Message& row, uint32_t id);

// The bytes the row's frame goes out with: a CAN remote frame asks for its length and carries no
// data, so it goes out with that many zero bytes whatever the row's data cell still holds.
std::vector<uint8_t> sentBytes(const Core::Bus::Message& row);

// The row's bytes set to `bytes` (length follows); false, row unchanged, when the protocol refuses.
bool setRowData(Core::Bus::Message& row, std::vector<uint8_t> bytes);

// Moves the row onto one of `channels` (same channel, else the first of its bus, else the first
// entry with its bus). Returns false, row unchanged, when the bus change it needs is refused.
bool fitRowChannel(Core::Bus::Message& row, const QVector<Core::Hardware::ChannelRef>& channels);

// A stored list entry as a row, or nullopt with the reason when it cannot be one.
std::optional<Core::Bus::Message> rowFromConfig(const Core::Models::TransmitMessageConfig& config, QString* reason);
Core::Models::TransmitMessageConfig configFromRow(const Core::Bus::Message& row, int index, bool cyclic);

// The stored entries of a list file; `ok` false when the document is no list of either form.
QVector<Core::Models::TransmitMessageConfig> listFileEntries(const QByteArray& bytes, bool* ok);
QByteArray listFileBytes(const QVector<Core::Models::TransmitMessageConfig>& entries);

} // namespace GUI::Widgets::TransmitRows
