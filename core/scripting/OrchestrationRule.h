#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Core::Scripting {

// When this frame (optionally with this byte pattern) arrives on this bus, or when this decoded
// signal compares so with this number, send that frame on that channel. A rule with a signal
// name is a signal rule and its frame fields are ignored; otherwise the signal fields are.
struct OrchestrationRule {
    std::string name;

    // Frame rules.
    std::string triggerChannel; // bus text, "CAN" or "LIN"; every channel of that bus
    uint32_t triggerId = 0;
    int byteIndex = -1; // negative: no byte test
    uint8_t byteMask = 0xFF;
    uint8_t byteValue = 0;

    // Signal rules.
    std::string signalName;
    int op = 4; // 0 ==, 1 !=, 2 >, 3 <, 4 >=, 5 <=; any other value never holds
    double threshold = 0.0;

    // The action.
    std::string actionChannel; // "CAN1", "LIN2", ...
    uint32_t actionId = 0;
    std::vector<uint8_t> actionData;

    int origin = 0; // 1: made by the AI assistant
};

} // namespace Core::Scripting
