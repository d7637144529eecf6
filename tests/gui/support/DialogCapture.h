#pragma once

#include "gui/support/GuiTestApp.h"

#include <QDialog>
#include <QLabel>
#include <QString>

#include <memory>

namespace TestSupport {

// Title and main text of a message box a test closed.
struct SeenDialog {
    QString title;
    QString text;
};

// Closes the next modal message box and keeps its title and main text.
inline std::shared_ptr<SeenDialog> captureNextDialog()
{
    auto seen = std::make_shared<SeenDialog>();
    onNextModal([seen](QWidget* modal) {
        seen->title = modal->windowTitle();
        if (auto* label = modal->findChild<QLabel*>("tarvoMessageText"))
            seen->text = label->text();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(0);
    });
    return seen;
}

} // namespace TestSupport
