#pragma once

// What the Flash page shows and how it reads its text fields, apart from the widgets.

#include "core/diagnostics/FlashImage.h"
#include "core/projects/DiagnosticsConfig.h"

#include <QString>

#include <cstdint>

namespace GUI::Widgets {

// Trimmed text with an optional leading "0x" (either case), read as hexadecimal; false when it
// is empty, not hexadecimal or above `maximum`.
bool parseFlashHexField(const QString& text, uint32_t maximum, uint32_t* value);
// "%1 B" below 1 KB, "%1 KB" with one decimal below 1 MB, else "%1 MB" with two decimals.
QString flashSizeText(uint64_t bytes);
// "No file loaded", or the total size, segment count and CRC-32 of the image.
QString flashSummaryText(const Core::Diagnostics::FlashSegments& image);
QString flashAddressingText(const Core::Models::DiagnosticsConfig& config);
QString flashKeyText(const Core::Models::DiagnosticsConfig& config);
// " · %1/s · %2 s left" once something was written, else empty.
QString flashRateText(qint64 written, qint64 total, qint64 elapsedMs);

} // namespace GUI::Widgets
