#pragma once

// The data-identifier shortcuts the diagnostics page offers.

#include "core/projects/DiagnosticsConfig.h"

#include <QVector>

namespace Core::Diagnostics {

// VIN, serial number, part number, software version and active session, with names
// translated as the diagnostics page shows them.
QVector<Core::Models::DidPreset> builtInDidPresets();
// The project's own shortcuts, or the built-in ones while it has none.
QVector<Core::Models::DidPreset> didPresetsToShow(const Core::Models::DiagnosticsConfig& config);

} // namespace Core::Diagnostics
