#pragma once

// Bytes as the diagnostics texts show them, for comparing requests and answers in tests.

#include "core/diagnostics/UdsTexts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

inline std::string hexOf(const std::vector<uint8_t>& bytes)
{
    return Core::Diagnostics::bytesToHex(bytes).toStdString();
}

} // namespace TestSupport
