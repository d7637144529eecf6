#include "gui/dialogs/FirmwareUpdateDialog.h"

#include <QCoreApplication>

namespace GUI::Dialogs {

FirmwareUpdateDialog::FirmwareUpdateDialog(QWidget* parent)
    : StandInDialog(parent, "GUI::Dialogs::FirmwareUpdateDialog",
                    QT_TRANSLATE_NOOP("GUI::Dialogs::FirmwareUpdateDialog", "Firmware Update"),
                    QT_TRANSLATE_NOOP("GUI::Dialogs::FirmwareUpdateDialog",
                                      "Updating the interface's firmware comes with the next update."))
{
}

bool FirmwareUpdateDialog::findBundledFirmware(QString* path, Core::Diagnostics::FirmwareVersion* version)
{
    return Core::Diagnostics::findNewestFirmwarePackage(QCoreApplication::applicationDirPath() + QStringLiteral("/firmware"),
                                                        path, version);
}

} // namespace GUI::Dialogs
