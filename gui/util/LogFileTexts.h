#pragma once

#include "core/logfiles/LogImport.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace GUI::Util {

// Why a log file was not opened, for a box that names the file: empty when the reading gave no
// reason beyond the file not opening.
QString logRefusalText(Core::LogFiles::LogImport::Refusal refusal, const std::string& version);

// What a damaged log file cost: the byte from which on it could not be read, and the frames that
// could be read.
QString logDamageText(uint64_t damagedAt, std::size_t framesRead);

// The title of the box that reports a damaged file.
QString logDamageTitle();

} // namespace GUI::Util
