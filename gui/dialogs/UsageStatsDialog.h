#pragma once

// Stand-in for the usage-statistics dialog, with its class name and constructor (mode 0: the
// first-run consent prompt, 1: opened from the menu); it stores no choice. The cloud dialogs
// (sign-in, change password, feedback, usage statistics) replace this file.

#include "gui/dialogs/StandInDialog.h"

#include <QtGlobal>

namespace GUI::Dialogs {

class UsageStatsDialog : public StandInDialog {
public:
    explicit UsageStatsDialog(int mode, QWidget* parent = nullptr)
        : StandInDialog(parent, "GUI::Dialogs::UsageStatsDialog",
                        QT_TRANSLATE_NOOP("GUI::Dialogs::UsageStatsDialog", "User Experience Improvement Program"),
                        QT_TRANSLATE_NOOP("GUI::Dialogs::UsageStatsDialog",
                                          "The choice about usage statistics comes with the next update."))
    {
        note(QStringLiteral("GUI::Dialogs::UsageStatsDialog mode %1").arg(mode));
    }
};

} // namespace GUI::Dialogs
