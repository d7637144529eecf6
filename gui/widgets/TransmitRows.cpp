/*
 * Converts transmit rows, held as Message objects, to and from their text, config and JSON
 * list-file forms, and checks them against the limits of classic CAN, CAN FD and LIN. The text
 * helpers format and parse hexadecimal bytes and identifiers. withProtocol, withIdentifier,
 * setRowData and fitRowChannel change a row only in ways that keep it within its limits, and
 * return false or nullopt when they cannot. rowFromConfig checks a stored config before it builds
 * a row, configFromRow writes one back, and listFileEntries and listFileBytes read and write whole
 * lists.
 */
#include "gui/widgets/TransmitRows.h"

#include "core/projects/TransmitSection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtGlobal>

#include <stdexcept>

namespace GUI::Widgets::TransmitRows {

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;

namespace {

// These are the lengths above 8 that roundUpFdLength rounds to; its loop relies on their ascending
// order.
const int kFdLengths[] = {12, 16, 20, 24, 32, 48, 64};

QStringList blankSeparated(const QString& text)
{
    // Runs of whitespace split the text and empty parts are dropped, so "  01   02 " gives two
    // tokens and blank text gives none.
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

bool isLin(const Message& row)
{
    return row.protocol() == Protocol::LIN;
}

// A new message of the given protocol carrying every plain attribute of `from`.
Message rebuilt(const Message& from, const FrameId& id, Protocol protocol, const std::vector<uint8_t>& data)
{
    Message out(id, from.name(), static_cast<uint16_t>(data.size()), protocol);
    out.setData(data);
    out.timestamp = from.timestamp;
    out.direction = from.direction;
    out.cycleTimeMs = from.cycleTimeMs;
    out.channel = from.channel;
    out.remote = from.remote;
    out.fd = from.fd;
    out.brs = from.brs;
    return out;
}

} // namespace

// Lengths 0 to 8 stay as they are and negatives become 0. Above 8 the next table entry is taken: 9
// gives 12 and 33 gives 48. Anything past the table gives kMaxFdLength.
int roundUpFdLength(int count)
{
    if (count <= 8)
        return count < 0 ? 0 : count;
    for (int length : kFdLengths) {
        if (count <= length)
            return length;
    }
    return kMaxFdLength;
}

bool isValidFdLength(int count)
{
    // A count is valid only when rounding leaves it unchanged: 12 is valid, 13 is not.
    return count >= 0 && count <= kMaxFdLength && roundUpFdLength(count) == count;
}

QString formatDataBytes(const std::vector<uint8_t>& bytes)
{
    QStringList parts;
    parts.reserve(static_cast<int>(bytes.size()));
    for (uint8_t b : bytes)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

QString formatIdentifier(uint32_t id)
{
    // toUpper also raises the prefix, so 26 gives "0X1A"; rowFromConfig strips either case of the
    // prefix.
    return QStringLiteral("0x%1").arg(id, 0, 16).toUpper();
}

// out is cleared first, and on failure it keeps the bytes parsed before the bad token. Tokens
// longer than two digits fail, so "1 a2 FF" gives {0x01, 0xA2, 0xFF} while "100" and "000F" are
// refused. Blank text succeeds with no bytes.
bool parseDataBytes(const QString& text, std::vector<uint8_t>& out, QString* badToken)
{
    out.clear();
    for (const QString& part : blankSeparated(text)) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || part.size() > 2 || value > 0xFF) {
            if (badToken)
                *badToken = part;
            return false;
        }
        out.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

const QStringList& canFrameTypeKeys()
{
    // frameTypeKey indexes this list, so the order must stay: base 0 or 2 for classic frames
    // (plain or RTR), 4 or 6 for FD frames (plain or BRS), plus 1 for extended.
    static const QStringList keys{
        QStringLiteral("Standard"),    QStringLiteral("Extended"),    QStringLiteral("Standard+RTR"),
        QStringLiteral("Extended+RTR"), QStringLiteral("Standard+FD"), QStringLiteral("Extended+FD"),
        QStringLiteral("Standard+FD+BRS"), QStringLiteral("Extended+FD+BRS")};
    return keys;
}

const QStringList& linFrameTypeKeys()
{
    static const QStringList keys{QStringLiteral("Data"), QStringLiteral("Header only")};
    return keys;
}

QString frameTypeKey(const Message& row)
{
    if (isLin(row))
        return linFrameTypeKeys().at(row.remote ? 1 : 0);
    const int ext = row.extended() ? 1 : 0;
    // Traced: an extended FD frame with BRS gives 4 + 2 + 1 = 7, "Extended+FD+BRS", and a standard
    // remote classic frame gives 2. The remote flag is ignored once fd is set.
    const int index = row.fd ? 4 + 2 * (row.brs ? 1 : 0) + ext : 2 * (row.remote ? 1 : 0) + ext;
    return canFrameTypeKeys().at(index);
}

const char* frameTypeLabelSource(const QString& key)
{
    // The labels run parallel to the key lists by index. QT_TRANSLATE_NOOP only marks them for
    // translation in the MessageSenderWidget context, so the caller translates the returned source
    // text. An unknown key returns nullptr.
    static const char* const canLabels[] = {
        QT_TRANSLATE_NOOP("GUI::Widgets::MessageSenderWidget", "Standard"),
        QT_TRANSLATE_NOOP("GUI::Widgets::MessageSenderWidget", "Extended"),
        QT_TRANSLATE_NOOP("GUI::Widgets::MessageSenderWidget", "Standard remote"),
        QT_TRANSLATE_NOOP("GUI::Widgets::MessageSenderWidget", "Extended remote"),
        QT_TRANSLATE_NOOP("GUI::Widgets::MessageSenderWidget", "Standard FD"),
        QT_TRANSLATE_NOOP("GUI::Widgets::MessageSenderWidget", "Extended FD"),
        QT_TRANSLATE_NOOP("GUI::Widgets::MessageSenderWidget", "Standard FD + BRS"),
        QT_TRANSLATE_NOOP("GUI::Widgets::MessageSenderWidget", "Extended FD + BRS")};
    static const char* const linLabels[] = {QT_TRANSLATE_NOOP("GUI::Widgets::MessageSenderWidget", "Data"),
                                            QT_TRANSLATE_NOOP("GUI::Widgets::MessageSenderWidget", "Header only")};
    const int can = canFrameTypeKeys().indexOf(key);
    if (can >= 0)
        return canLabels[can];
    const int lin = linFrameTypeKeys().indexOf(key);
    if (lin >= 0)
        return linLabels[lin];
    return nullptr;
}

uint32_t maxIdentifier(bool lin, bool extended)
{
    // LIN has a single identifier range, so extended is ignored.
    if (lin)
        return kMaxLinId;
    return extended ? FrameId::kMaxExtendedId : FrameId::kMaxStandardId;
}

bool withinLimits(const Message& row)
{
    const int length = static_cast<int>(row.data().size());
    if (isLin(row)) {
        // A LIN row needs a standard identifier within kMaxLinId, no FD or BRS flag and at most
        // kMaxClassicLength bytes.
        return row.id() <= kMaxLinId && !row.extended() && !row.fd && !row.brs && length <= kMaxClassicLength;
    }
    if (row.id() > maxIdentifier(false, row.extended()))
        return false;
    // BRS without FD is refused.
    if (row.brs && !row.fd)
        return false;
    return row.fd ? isValidFdLength(length) : length <= kMaxClassicLength;
}

std::optional<Message> withProtocol(const Message& row, bool lin)
{
    // With the protocol already right, the row is returned unchanged.
    if (lin == isLin(row))
        return row;
    // To CAN, the identifier format and the data carry over as they are.
    if (!lin)
        return rebuilt(row, row.frameId(), Protocol::CAN, row.data());
    // To LIN, an identifier above kMaxLinId refuses the change; otherwise the data is cut to
    // kMaxClassicLength, the identifier becomes standard and the FD flags are cleared, while
    // remote is kept.
    if (row.id() > kMaxLinId)
        return std::nullopt;
    std::vector<uint8_t> data = row.data();
    if (data.size() > static_cast<size_t>(kMaxClassicLength))
        data.resize(kMaxClassicLength);
    Message out = rebuilt(row, FrameId(row.id(), false), Protocol::LIN, data);
    out.fd = false;
    out.brs = false;
    return out;
}

std::optional<Message> withIdentifier(const Message& row, uint32_t id)
{
    // The new identifier is checked against the row's own protocol and format.
    if (id > maxIdentifier(isLin(row), row.extended()))
        return std::nullopt;
    Message out = rebuilt(row, FrameId(id, row.extended()), row.protocol(), row.data());
    out.brs = out.fd && row.brs;
    return out;
}

std::vector<uint8_t> sentBytes(const Message& row)
{
    // A CAN remote frame sends zeros of the row's data length; a LIN header-only row still returns
    // its data.
    if (row.remote && !isLin(row))
        return std::vector<uint8_t>(row.data().size(), 0);
    return row.data();
}

bool setRowData(Message& row, std::vector<uint8_t> bytes)
{
    // An FD row is padded with zeros to the next valid FD length, so 10 bytes become 12. The
    // length is set from the padded size before the data.
    const size_t limit = isLin(row) || !row.fd ? kMaxClassicLength : kMaxFdLength;
    if (bytes.size() > limit)
        return false;
    if (row.fd)
        bytes.resize(static_cast<size_t>(roundUpFdLength(static_cast<int>(bytes.size()))), 0);
    row.setLength(static_cast<uint16_t>(bytes.size()));
    row.setData(std::move(bytes));
    return true;
}

// The row's current channel is kept if its bus offers it, otherwise the first channel of the same
// bus is taken, otherwise the row moves to the first channel's protocol. channelIndex counts from
// 1 and row.channel from 0, so channel 0 matches index 1. False comes only from a refused move to
// LIN.
bool fitRowChannel(Message& row, const QVector<Core::Hardware::ChannelRef>& channels)
{
    const QString bus = isLin(row) ? QStringLiteral("LIN") : QStringLiteral("CAN");
    for (const auto& c : channels) {
        if (c.busType == bus && c.channelIndex == row.channel + 1)
            return true;
    }
    for (const auto& c : channels) {
        if (c.busType == bus) {
            row.channel = static_cast<uint8_t>(qMax(0, c.channelIndex - 1));
            return true;
        }
    }
    // An empty channel list leaves the row as it is.
    if (channels.isEmpty())
        return true;
    const auto& first = channels.first();
    std::optional<Message> moved = withProtocol(row, first.busType == QLatin1String("LIN"));
    if (!moved)
        return false;
    moved->channel = static_cast<uint8_t>(qMax(0, first.channelIndex - 1));
    row = *moved;
    return true;
}

std::optional<Message> rowFromConfig(const Core::Models::TransmitMessageConfig& config, QString* reason)
{
    // Each refusal stores its reason, if asked for, and returns nullopt.
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    // "0x1A", "0X1A" and "1a" all parse to 26; an empty identifier fails to parse and is refused.
    QString idText = config.canId.trimmed();
    if (idText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        idText = idText.mid(2);
    bool ok = false;
    const uint32_t id = idText.toUInt(&ok, 16);
    if (!ok)
        return refuse(QStringLiteral("identifier \"%1\" is not hexadecimal").arg(config.canId));
    std::vector<uint8_t> bytes;
    QString bad;
    if (!parseDataBytes(config.data, bytes, &bad))
        return refuse(QStringLiteral("data byte \"%1\" is not hexadecimal").arg(bad));
    // A channel starting with "LIN" in any case selects LIN. The digits anywhere in it form the
    // number, so "CAN2" gives 2, and no digits or "CAN0" give 1. The number is stored from 0,
    // capped at 255.
    const bool lin = config.channel.startsWith(QLatin1String("LIN"), Qt::CaseInsensitive);
    QString digits;
    for (const QChar c : config.channel) {
        if (c.isDigit())
            digits += c;
    }
    const int number = digits.isEmpty() ? 1 : qMax(1, digits.toInt());
    // LIN forces a standard identifier and no FD, whatever the config says.
    const bool extended = !lin && config.extended;
    const bool fd = !lin && config.canFd;
    if (id > maxIdentifier(lin, extended))
        return refuse(QStringLiteral("identifier %1 does not fit its format").arg(formatIdentifier(id)));
    // The checks run in order: identifier, classic length, FD length, name; the first one that
    // fails gives the reason.
    if (!fd && bytes.size() > static_cast<size_t>(kMaxClassicLength))
        return refuse(QStringLiteral("%1 data bytes exceed 8").arg(bytes.size()));
    if (bytes.size() > static_cast<size_t>(kMaxFdLength))
        return refuse(QStringLiteral("%1 data bytes exceed 64").arg(bytes.size()));
    if (config.name.isEmpty())
        return refuse(QStringLiteral("the name is empty"));
    // FD data is padded to a valid length, so 21 bytes become 24.
    if (fd)
        bytes.resize(static_cast<size_t>(roundUpFdLength(static_cast<int>(bytes.size()))), 0);
    Message row(FrameId(id, extended), config.name.toStdString(), static_cast<uint16_t>(bytes.size()),
                lin ? Protocol::LIN : Protocol::CAN);
    row.setData(std::move(bytes));
    row.channel = static_cast<uint8_t>(qMin(number - 1, 255));
    row.remote = config.remote;
    row.fd = fd;
    row.brs = fd && config.brs;
    row.direction = Message::kDirectionTx;
    // A negative interval becomes 0.
    row.cycleTimeMs = static_cast<uint32_t>(qMax(0, config.interval));
    return row;
}

// Reverses rowFromConfig. The channel is written counting from 1, and BRS is kept only with FD.
// The index becomes the config id, and the cyclic flag, which the row does not carry, is passed
// in.
Core::Models::TransmitMessageConfig configFromRow(const Message& row, int index, bool cyclic)
{
    Core::Models::TransmitMessageConfig config;
    config.id = QString::number(index);
    config.name = QString::fromStdString(row.name());
    config.canId = formatIdentifier(row.id());
    config.data = formatDataBytes(row.data());
    config.channel = (isLin(row) ? QStringLiteral("LIN") : QStringLiteral("CAN")) + QString::number(row.channel + 1);
    config.cyclic = cyclic;
    config.interval = static_cast<int32_t>(row.cycleTimeMs);
    config.remote = row.remote;
    config.extended = row.extended();
    config.canFd = row.fd;
    config.brs = row.fd && row.brs;
    return config;
}

// Two shapes are read. An object whose "messages" is an array is read entry by entry, and a
// top-level array of objects with name, id and data gets fixed defaults. Anything else, including
// bytes that are not JSON, sets ok to false and returns an empty list.
QVector<Core::Models::TransmitMessageConfig> listFileEntries(const QByteArray& bytes, bool* ok)
{
    QVector<Core::Models::TransmitMessageConfig> entries;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    *ok = true;
    if (doc.isObject() && doc.object().value(QStringLiteral("messages")).isArray()) {
        for (const QJsonValue& v : doc.object().value(QStringLiteral("messages")).toArray())
            entries.append(Core::Models::transmitMessageFromJson(v.toObject()));
        return entries;
    }
    if (doc.isArray()) {
        for (const QJsonValue& v : doc.array()) {
            const QJsonObject o = v.toObject();
            Core::Models::TransmitMessageConfig entry;
            entry.name = o.value(QStringLiteral("name")).toString();
            // The id goes through qint64 before uint32_t, so a fractional id is truncated.
            const uint32_t id = static_cast<uint32_t>(static_cast<qint64>(o.value(QStringLiteral("id")).toDouble()));
            entry.canId = formatIdentifier(id);
            // An identifier of 2048 or more is marked extended, so 2047 stays standard.
            entry.extended = id >= 2048;
            std::vector<uint8_t> data;
            for (const QJsonValue& b : o.value(QStringLiteral("data")).toArray())
                data.push_back(static_cast<uint8_t>(b.toInt() & 0xFF));
            entry.data = formatDataBytes(data);
            entry.channel = QStringLiteral("CAN1");
            entry.cyclic = true;
            entry.interval = kDefaultPeriodMs;
            entries.append(entry);
        }
        return entries;
    }
    *ok = false;
    return entries;
}

// The section's JSON gets a format tag and version 1, and is written indented.
QByteArray listFileBytes(const QVector<Core::Models::TransmitMessageConfig>& entries)
{
    Core::Models::TransmitConfig section;
    section.messages = entries;
    QJsonObject json = Core::Models::transmitToJson(section);
    json.insert(QStringLiteral("format"), QStringLiteral("tarvo-transmit-list"));
    json.insert(QStringLiteral("version"), 1);
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

} // namespace GUI::Widgets::TransmitRows
