#pragma once

// Stand-in for the firmware update dialog of the maker's interface, with its class name and
// constructor, so that the main window's firmware commands open it now; findBundledFirmware is
// already the real one. The diagnostics and flashing dialogs replace this file.

#include "core/diagnostics/FirmwarePackage.h"
#include "gui/dialogs/StandInDialog.h"

#include <QString>

namespace GUI::Dialogs {

class FirmwareUpdateDialog : public StandInDialog {
public:
    explicit FirmwareUpdateDialog(QWidget* parent = nullptr);

    // The valid package with the highest version in the "firmware" folder beside the program.
    static bool findBundledFirmware(QString* path = nullptr, Core::Diagnostics::FirmwareVersion* version = nullptr);
};

} // namespace GUI::Dialogs
