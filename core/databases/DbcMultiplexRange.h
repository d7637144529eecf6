#pragma once

#include <cstdint>

namespace Core::Services {

// One value range of extended multiplexing ("SG_MUL_VAL_"): the switch values from `low` to
// `high`, both included, for which a multiplexed signal is present.
struct DbcMultiplexRange {
    uint64_t low = 0;
    uint64_t high = 0;
};

}  // namespace Core::Services
