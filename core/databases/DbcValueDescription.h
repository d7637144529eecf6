#pragma once

#include <cstdint>
#include <string>

namespace Core::Services {

// One entry of a value table or of a signal's value descriptions: a raw value and its text.
struct DbcValueDescription {
    int64_t value = 0;
    std::string description;
};

}  // namespace Core::Services
