#pragma once

#include "core/databases/LdfDatabase.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace Core::Services {

// The message monitor's texts for a LIN frame that an LDF describes.

// The frame name; empty for a null frame.
QString ldfFrameName(const LdfFrame* frame);

// "name=value unit; name=text…(+n)": the first maxSignals signals of the frame that decode, in
// placement order, and how many placements were left out (those past the limit, those the database
// lacks and those that do not decode). Empty for a null frame, a frame without placements or
// maxSignals below 1.
QString ldfSignalSummary(const LdfFrame* frame, const LdfDatabase* database, const std::vector<uint8_t>& data,
                         int maxSignals);

}  // namespace Core::Services
