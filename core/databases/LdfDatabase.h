#pragma once

// A member here is named `signals`, which Qt defines as a keyword macro: lifted while this header
// is read, so that it may follow any Qt header.
#pragma push_macro("signals")
#undef signals

#include "core/databases/LdfFrame.h"
#include "core/databases/LdfScheduleTable.h"
#include "core/databases/LdfSignal.h"
#include "core/databases/ParseWarnings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Core::Services {

struct LdfNode {
    std::string name;
    bool isMaster = false;
};

// The in-memory form of one LIN description file.
//
// Filled by one LdfParser::parse and only read afterwards: readers on several threads need no
// lock while nobody refills or destroys it. Lookups by identifier and name go through three
// indexes that the parser builds; when two frames share an identifier or a name, or two signals a
// name, the one defined last wins.
class LdfDatabase {
public:
    std::string filePath;  // set only by a successful LdfParser::parseFile
    std::string protocolVersion;
    std::string languageVersion;
    uint32_t speedKbps = 0;  // truncated: 19.2 kbps is 19
    uint32_t speedBps = 0;   // exact: 19.2 kbps is 19200; what hardware is configured with
    std::vector<LdfNode> nodes;
    std::vector<LdfFrame> frames;
    std::vector<LdfSignal> signals;
    std::vector<LdfScheduleTable> scheduleTables;
    std::vector<LdfEventTriggeredFrame> eventTriggeredFrames;
    std::vector<LdfNamedList> sporadicFrames;
    std::map<uint8_t, uint32_t> frameIndexById;
    std::map<std::string, uint32_t, std::less<>> signalIndexByName;
    std::map<std::string, uint32_t, std::less<>> frameIndexByName;
    ParseWarnings warnings;  // what the parser passed over in the file

    void buildIndex();

    const LdfFrame* frameById(uint8_t id) const;
    const LdfFrame* frameByName(const std::string& name) const;
    const LdfSignal* signalByName(const std::string& name) const;
    const LdfEventTriggeredFrame* findEventTriggeredFrame(uint8_t id) const;
    // The unconditional frame that a received event-triggered frame carries: the associated
    // frame whose identifier is in the low six bits of the first data byte.
    const LdfFrame* resolveEventTriggeredFrame(const LdfEventTriggeredFrame& frame,
                                               const std::vector<uint8_t>& data) const;

    // One signal of a frame. The logical text of the raw value when the encoding has one, else
    // the BCD number for a BCD encoding, else the physical range that holds the raw value
    // applied to it, else the raw value itself (a logical encoding gives it as decimal text).
    // False, leaving `value` alone, for a length of 0 or above 64, a signal the frame does not
    // place, or a placement beyond the frame's declared length. Bits missing from short data
    // read as 0. `unit`, when given, receives the unit of the range used (else it is cleared).
    bool decodeSignal(const LdfFrame& frame, const LdfSignal& signal, const std::vector<uint8_t>& data,
                      LdfSignalValue& value, std::string* unit = nullptr) const;
};

}  // namespace Core::Services

#pragma pop_macro("signals")
