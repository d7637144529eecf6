/*
 * Decodes LIN frames and signals against lookup tables. buildIndex maps frame identifiers and
 * names, and signal names, to positions in the frame and signal lists; the lookup functions go
 * through those maps. An event-triggered frame is resolved to one of its listed frames by the
 * identifier in its first data byte. decodeSignal finds where the frame places the signal, gathers
 * its bits least significant first, and turns the raw number into text or a physical value
 * according to the signal's encoding kind.
 */
#include "core/databases/LdfDatabase.h"

namespace Core::Services {

namespace {

// Returns null when the key is absent or the stored position lies past the end of the list, as it
// can when the list shrank after buildIndex.
template <typename Map, typename Key, typename Record>
const Record* lookup(const Map& index, const Key& key, const std::vector<Record>& records) {
    const auto it = index.find(key);
    if (it == index.end() || it->second >= records.size()) return nullptr;
    return &records[it->second];
}

// For example, the range -5..10 holds raw 3 and raw 0, but not raw 11; a range whose maximum is
// negative holds no raw value.
bool rangeHolds(const LdfPhysicalRange& range, uint64_t raw) {
    // The bounds are signed, the raw value is not: compare without wrapping either.
    if (range.maximum < 0) return false;
    if (raw > static_cast<uint64_t>(range.maximum)) return false;
    return range.minimum <= 0 || raw >= static_cast<uint64_t>(range.minimum);
}

// Each 4-bit group is read as one decimal digit. For example, raw 0x25 with length 8 gives 25. A
// group above 9 adds nothing, but its place still advances the weight.
uint64_t bcdValue(uint64_t raw, unsigned length) {
    uint64_t value = 0;
    uint64_t weight = 1;
    for (unsigned k = 0; k < (length + 3) / 4; ++k) {
        const uint64_t digit = (raw >> (4 * k)) & 0xFu;
        if (digit <= 9) value += digit * weight;
        weight *= 10;  // 16 digits at most: 10^16 fits
    }
    return value;
}

}  // namespace

void LdfDatabase::buildIndex() {
    frameIndexById.clear();
    frameIndexByName.clear();
    signalIndexByName.clear();
    // With duplicates, a later frame or signal overwrites the earlier one, so the last one with an
    // identifier or name wins.
    for (uint32_t i = 0; i < frames.size(); ++i) {
        frameIndexById[frames[i].id] = i;
        frameIndexByName[frames[i].name] = i;
    }
    for (uint32_t j = 0; j < signals.size(); ++j) signalIndexByName[signals[j].name] = j;
}

const LdfFrame* LdfDatabase::frameById(uint8_t id) const { return lookup(frameIndexById, id, frames); }

const LdfFrame* LdfDatabase::frameByName(const std::string& name) const {
    return lookup(frameIndexByName, name, frames);
}

const LdfSignal* LdfDatabase::signalByName(const std::string& name) const {
    return lookup(signalIndexByName, name, signals);
}

const LdfEventTriggeredFrame* LdfDatabase::findEventTriggeredFrame(uint8_t id) const {
    for (const LdfEventTriggeredFrame& frame : eventTriggeredFrames) {
        if (frame.id == id) return &frame;
    }
    return nullptr;
}

const LdfFrame* LdfDatabase::resolveEventTriggeredFrame(const LdfEventTriggeredFrame& frame,
                                                        const std::vector<uint8_t>& data) const {
    if (data.empty()) return nullptr;
    // The low six bits of the first byte are compared with each listed frame's identifier in list
    // order, and the first match wins.
    const uint8_t carried = data[0] & 0x3F;
    for (const std::string& name : frame.frames) {
        const LdfFrame* candidate = frameByName(name);
        if (candidate && candidate->id == carried) return candidate;
    }
    return nullptr;
}

bool LdfDatabase::decodeSignal(const LdfFrame& frame, const LdfSignal& signal, const std::vector<uint8_t>& data,
                               LdfSignalValue& value, std::string* unit) const {
    const unsigned length = signal.length;
    if (length == 0 || length > 64) return false;
    const LdfSignalPlacement* placement = nullptr;
    for (const LdfSignalPlacement& p : frame.signals) {
        if (p.signalName == signal.name) {
            placement = &p;
            break;
        }
    }
    if (!placement) return false;
    // The declared length decides, not what arrived: a short frame reads as zeros.
    if (unsigned(placement->startBit) + length > 8u * frame.length) return false;

    uint64_t raw = 0;
    // Bit i of the raw value comes from bit p % 8 of byte p / 8. For example, start bit 12 with
    // length 4 reads bits 4..7 of byte 1.
    for (unsigned i = 0; i < length; ++i) {
        const unsigned p = placement->startBit + i;
        if (p / 8 >= data.size()) break;
        raw |= static_cast<uint64_t>((data[p / 8] >> (p % 8)) & 1u) << i;
    }

    if (unit) unit->clear();
    const int32_t kind = signal.encodingKind;
    if (kind < 0 || kind > 3) return false;
    // For kinds 1 to 3, a matching logical value text wins over every numeric conversion.
    if (kind != 0) {
        const auto text = signal.logicalValues.find(static_cast<int64_t>(raw));
        if (text != signal.logicalValues.end()) {
            value = text->second;
            return true;
        }
    }
    if (kind == 3) {
        value = static_cast<double>(bcdValue(raw, length));
        return true;
    }
    if (kind == 2) {
        value = std::to_string(raw);
        return true;
    }
    // The first range that holds the raw value converts it and supplies the unit.
    if (kind == 1 && !signal.physicalRanges.empty()) {
        for (const LdfPhysicalRange& range : signal.physicalRanges) {
            if (!rangeHolds(range, raw)) continue;
            value = static_cast<double>(raw) * range.scale + range.offset;
            if (unit) *unit = range.unit;
            return true;
        }
        // Outside every range ("reserved" values): the raw value, unconverted.
        value = static_cast<double>(raw);
        return true;
    }
    // Kind 0, and kind 1 without ranges, use the signal's own scale, offset and unit.
    value = static_cast<double>(raw) * signal.scale + signal.offset;
    if (unit) *unit = signal.unit;
    return true;
}

}  // namespace Core::Services
