/*
 * Supplies the data-identifier shortcuts for the diagnostics page: a fixed table of five
 * identifiers with names, and a chooser that prefers the project's own list.
 */
#include "core/diagnostics/DidPresets.h"

#include <QCoreApplication>

namespace Core::Diagnostics {

QVector<Core::Models::DidPreset> builtInDidPresets()
{
    // Translated in the page's context, where the names are shown.
    static constexpr struct {
        uint16_t did;
        const char* name;
    } kBuiltIn[] = {
        {0xF190, QT_TRANSLATE_NOOP("GUI::Widgets::DiagnosticsPanel", "VIN")},
        {0xF18C, QT_TRANSLATE_NOOP("GUI::Widgets::DiagnosticsPanel", "Serial number")},
        {0xF187, QT_TRANSLATE_NOOP("GUI::Widgets::DiagnosticsPanel", "Part number")},
        {0xF189, QT_TRANSLATE_NOOP("GUI::Widgets::DiagnosticsPanel", "Software version")},
        {0xF186, QT_TRANSLATE_NOOP("GUI::Widgets::DiagnosticsPanel", "Active session")},
    };
    QVector<Core::Models::DidPreset> presets;
    for (const auto& entry : kBuiltIn)
        presets.append({entry.did, QCoreApplication::translate("GUI::Widgets::DiagnosticsPanel", entry.name)});
    return presets;
}

QVector<Core::Models::DidPreset> didPresetsToShow(const Core::Models::DiagnosticsConfig& config)
{
    // An empty project list is never shown as empty; it falls back to the built-in set.
    return config.didPresets.isEmpty() ? builtInDidPresets() : config.didPresets;
}

} // namespace Core::Diagnostics
