/*
 * Parses the text settings of NVB channels into config structs. It handles plain channel lists,
 * LIN pieces "index[:role[:baud[:n]]]", colon-separated CAN pieces with bitrate, bit timings and
 * FD fields, a terminator index list, and "|"-separated receive filter groups. All numbers go
 * through readSigned and readUnsigned, which put their own sign and range checks around strtoull.
 * A piece that cannot be read is skipped, except that unreadable filter groups are returned as
 * text for the caller. The terminator and filter steps change configs already built by
 * parseCanChannels, matching them by channel index.
 */
#include "drivers/nvb/NvbChannelSettings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace Drivers::NvbSettings {

namespace {

size_t skipSpace(const std::string& text, size_t at)
{
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

// Reads the unsigned magnitude that starts at `at` (no sign, no space); empty without digits
// or beyond 64 bits.
std::optional<unsigned long long> readMagnitude(const std::string& text, size_t at, int base)
{
    // Sign and space are refused here because strtoull would accept them itself and wrap a
    // negative value; the callers handle the sign.
    if (at >= text.size() || text[at] == '+' || text[at] == '-' || std::isspace(static_cast<unsigned char>(text[at])))
        return std::nullopt;
    const char* begin = text.c_str() + at;
    char* end = nullptr;
    // errno is reset so that ERANGE can only come from this call.
    errno = 0;
    // Trailing text after the digits is ignored, e.g. "19200:n" reads 19200. With base 16 an
    // optional 0x prefix is accepted.
    const unsigned long long value = std::strtoull(begin, &end, base);
    if (end == begin || errno == ERANGE)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int32_t> readSigned(const std::string& text)
{
    size_t at = skipSpace(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const auto magnitude = readMagnitude(text, at, 10);
    if (!magnitude)
        return std::nullopt;
    // The negative limit is one larger: "-2147483648" is accepted, "2147483648" is refused.
    const unsigned long long limit = negative ? 2147483648ULL : 2147483647ULL;
    if (*magnitude > limit)
        return std::nullopt;
    // The negation is done in long long, where 2147483648 fits, before narrowing to 32 bits.
    const long long value = negative ? -static_cast<long long>(*magnitude) : static_cast<long long>(*magnitude);
    return static_cast<int32_t>(value);
}

std::optional<uint32_t> readUnsigned(const std::string& text, int base)
{
    size_t at = skipSpace(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const auto magnitude = readMagnitude(text, at, base);
    if (!magnitude || *magnitude > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    const uint32_t value = static_cast<uint32_t>(*magnitude);
    // A negative value wraps modulo 2^32, e.g. "-1" gives 4294967295. Magnitudes above 4294967295
    // were refused just before.
    return negative ? static_cast<uint32_t>(0u - value) : value;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        // Empty pieces are kept and at least one piece is always returned: "a,,b" gives "a", "",
        // "b", and "" gives one empty piece.
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

std::vector<uint8_t> parseChannelList(const std::string& value)
{
    std::vector<uint8_t> channels;
    if (value.empty())
        return channels;
    for (const std::string& piece : split(value, ',')) {
        if (piece.empty())
            continue;
        // The index is truncated to 8 bits, e.g. "300" gives 44 and "-1" gives 255; unreadable
        // pieces are dropped.
        if (const auto index = readSigned(piece))
            channels.push_back(static_cast<uint8_t>(*index));
    }
    return channels;
}

std::optional<NvbLinChannelConfig> parseLinChannel(const std::string& piece)
{
    NvbLinChannelConfig config;
    const size_t firstColon = piece.find(':');
    // Without a colon the whole piece is the index, and every other field keeps its default.
    const auto index = readSigned(piece.substr(0, firstColon));
    if (!index)
        return std::nullopt;
    config.index = static_cast<uint8_t>(*index);
    if (firstColon == std::string::npos)
        return config;

    const size_t secondColon = piece.find(':', firstColon + 1);
    const std::string role = piece.substr(firstColon + 1, secondColon == std::string::npos
                                                              ? std::string::npos
                                                              : secondColon - firstColon - 1);
    // Any role other than s, S or slave, an empty one included, makes the channel a master.
    config.master = !(role == "s" || role == "S" || role == "slave");
    if (secondColon == std::string::npos)
        return config;

    const std::string rest = piece.substr(secondColon + 1);
    // rest holds the baud and any flags, e.g. "19200:n" gives baud 19200 with showNoResponse set,
    // since ":n" may appear anywhere after the baud. An unreadable baud rejects the whole piece.
    const auto baud = readUnsigned(rest);
    if (!baud)
        return std::nullopt;
    config.baud = *baud;
    config.showNoResponse = rest.find(":n") != std::string::npos;
    return config;
}

namespace {

// Field `at` of a "can_channels" piece: nullopt when present, non-empty and unreadable
// (the piece is then skipped); `fallback` when missing or empty.
std::optional<uint32_t> unsignedField(const std::vector<std::string>& fields, size_t at, uint32_t fallback)
{
    if (at >= fields.size() || fields[at].empty())
        return fallback;
    // A present, non-empty field must read as unsigned, which includes wrapped negatives such as
    // "-1" giving 4294967295.
    return readUnsigned(fields[at]);
}

// Fields first..first+5 as a bit timing; false when one cannot be read.
bool readTiming(const std::vector<std::string>& fields, size_t first, NvbBitTiming& timing)
{
    uint32_t values[6];
    for (size_t i = 0; i < 6; ++i) {
        const auto value = unsignedField(fields, first + i, 0);
        if (!value)
            return false;
        values[i] = *value;
    }
    // Values are truncated to the field widths, e.g. a prescaler of 300 becomes 44; reserved is
    // always zeroed.
    timing.samplePoint = static_cast<uint16_t>(values[0]);
    timing.prescaler = static_cast<uint8_t>(values[1]);
    timing.propSeg = static_cast<uint8_t>(values[2]);
    timing.phaseSeg1 = static_cast<uint8_t>(values[3]);
    timing.phaseSeg2 = static_cast<uint8_t>(values[4]);
    timing.sjw = static_cast<uint8_t>(values[5]);
    timing.reserved = 0;
    return true;
}

} // namespace

std::optional<NvbCanChannelConfig> parseCanChannel(const std::string& piece)
{
    // Field layout: 0 is the index, 1 the bitrate, 2 to 7 the nominal timing, 8 the FD flag, 9 the
    // data bitrate and 10 to 15 the data timing. split always gives at least field 0.
    const std::vector<std::string> fields = split(piece, ':');
    NvbCanChannelConfig config;
    const auto index = readSigned(fields[0]);
    if (!index)
        return std::nullopt;
    config.index = static_cast<uint8_t>(*index);

    // A missing or empty bitrate defaults to 500000, and missing timing fields read as 0.
    const auto bitrate = unsignedField(fields, 1, 500000);
    if (!bitrate || !readTiming(fields, 2, config.nominalTiming))
        return std::nullopt;
    config.bitrate = *bitrate;
    // Custom timing is flagged only when the sample point or the prescaler is non-zero.
    config.customTiming = config.nominalTiming.samplePoint > 0 || config.nominalTiming.prescaler > 0;

    const auto fd = unsignedField(fields, 8, 0);
    if (!fd)
        return std::nullopt;
    config.fd = *fd != 0;
    if (config.fd) {
        const auto dataBitrate = unsignedField(fields, 9, 0);
        if (!dataBitrate || !readTiming(fields, 10, config.dataTiming))
            return std::nullopt;
        // A zero or missing data bitrate leaves dataBitrate at its default.
        if (*dataBitrate != 0)
            config.dataBitrate = *dataBitrate;
    }
    return config;
}

std::vector<NvbLinChannelConfig> parseLinChannels(const std::string& value)
{
    std::vector<NvbLinChannelConfig> channels;
    if (value.empty())
        return channels;
    for (const std::string& piece : split(value, ',')) {
        if (piece.empty())
            continue;
        if (auto config = parseLinChannel(piece))
            channels.push_back(*config);
    }
    return channels;
}

std::vector<NvbCanChannelConfig> parseCanChannels(const std::string& value)
{
    std::vector<NvbCanChannelConfig> channels;
    if (value.empty())
        return channels;
    for (const std::string& piece : split(value, ',')) {
        if (piece.empty())
            continue;
        if (auto config = parseCanChannel(piece))
            channels.push_back(std::move(*config));
    }
    return channels;
}

void applyTerminators(const std::string& value, std::vector<NvbCanChannelConfig>& configs)
{
    if (value.empty())
        return;
    for (const std::string& piece : split(value, ',')) {
        // Empty or unreadable indices are skipped. An index naming no configured channel changes
        // nothing, and every config whose index equals the truncated value gets the terminator.
        const auto index = piece.empty() ? std::nullopt : readSigned(piece);
        if (!index)
            continue;
        for (NvbCanChannelConfig& config : configs) {
            if (config.index == static_cast<uint8_t>(*index))
                config.terminator = true;
        }
    }
}

namespace {

// One item of a filter list: first ["-" last] ["x"].
std::optional<NvbFilterRange> parseFilterRange(std::string item)
{
    NvbFilterRange range;
    // A trailing x marks an extended-id range, and ids are hex: "100-1FFx" gives first 0x100, last
    // 0x1FF, extended.
    if (!item.empty() && item.back() == 'x') {
        range.extended = 1;
        item.pop_back();
    }
    const size_t dash = item.find('-');
    const auto first = readUnsigned(item.substr(0, dash), 16);
    if (!first)
        return std::nullopt;
    range.first = *first;
    range.last = *first;
    // Without a dash first and last are the same id, e.g. "7DF" gives 0x7DF to 0x7DF.
    if (dash != std::string::npos) {
        const auto last = readUnsigned(item.substr(dash + 1), 16);
        if (!last)
            return std::nullopt;
        range.last = *last;
    }
    return range;
}

} // namespace

std::vector<std::string> applyRxFilters(const std::string& value, std::vector<NvbCanChannelConfig>& configs)
{
    std::vector<std::string> dropped;
    if (value.empty())
        return dropped;
    for (const std::string& group : split(value, '|')) {
        const size_t firstSlash = group.find('/');
        const size_t secondSlash = firstSlash == std::string::npos ? std::string::npos : group.find('/', firstSlash + 1);
        // A group reads "index/mode/item;item"; one without two slashes is skipped without being
        // reported as dropped.
        if (group.empty() || secondSlash == std::string::npos)
            continue;

        const auto index = readSigned(group.substr(0, firstSlash));
        const auto mode = readSigned(group.substr(firstSlash + 1, secondSlash - firstSlash - 1));
        bool readable = index && mode;
        std::vector<NvbFilterRange> ranges;
        // Reading stops at the first unreadable item, and the whole group goes to dropped in its
        // original text; empty items are ignored.
        for (const std::string& item : split(group.substr(secondSlash + 1), ';')) {
            if (!readable)
                break;
            if (item.empty())
                continue;
            const auto range = parseFilterRange(item);
            readable = range.has_value();
            if (range)
                ranges.push_back(*range);
        }
        if (!readable) {
            dropped.push_back(group);
            continue;
        }
        // Every config with that index gets the mode and ranges, replacing earlier ones, so a
        // later group for the same index wins. A readable group with no items sets an empty range
        // list.
        for (NvbCanChannelConfig& config : configs) {
            if (config.index == static_cast<uint8_t>(*index)) {
                config.filterMode = static_cast<uint8_t>(*mode);
                config.filterRanges = ranges;
            }
        }
    }
    return dropped;
}

} // namespace Drivers::NvbSettings
