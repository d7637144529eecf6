#pragma once

#include <string>
#include <vector>

namespace Core::Services {

// One slot of a schedule table: a frame name, or a command word such as "MasterReq" or "AssignNAD".
struct LdfScheduleEntry {
    std::string name;
    double delayMs = 0.0;  // as written, fractions included; 0 when the entry gives none
};

struct LdfScheduleTable {
    std::string name;
    std::vector<LdfScheduleEntry> entries;  // in file order; may be empty
};

}  // namespace Core::Services
