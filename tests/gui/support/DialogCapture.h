#pragma once

#include "gui/support/GuiTestApp.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <QVector>

#include <memory>

namespace TestSupport {

// Title and main text of a message box a test closed.
struct SeenDialog {
    QString title;
    QString text;
    QString info; // the explanation under the main text, when the box has one
};

// Closes the next modal message box and keeps its title, main text and explanation.
inline std::shared_ptr<SeenDialog> captureNextDialog()
{
    auto seen = std::make_shared<SeenDialog>();
    onNextModal([seen](QWidget* modal) {
        seen->title = modal->windowTitle();
        if (auto* label = modal->findChild<QLabel*>("tarvoMessageText"))
            seen->text = label->text();
        if (auto* label = modal->findChild<QLabel*>("tarvoMessageInfo"))
            seen->info = label->text();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(0);
    });
    return seen;
}

// Closes every modal dialog shown while it lives and keeps title and main text of each, in
// order: for code that may show several boxes, or none, and must never block a test.
class DialogRecorder {
public:
    DialogRecorder()
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible())
                return;
            SeenDialog seen{dialog->windowTitle(), QString(), QString()};
            if (auto* label = dialog->findChild<QLabel*>("tarvoMessageText"))
                seen.text = label->text();
            if (auto* label = dialog->findChild<QLabel*>("tarvoMessageInfo"))
                seen.info = label->text();
            m_seen.append(seen);
            dialog->done(0);
        });
        m_poll.start();
    }

    const QVector<SeenDialog>& seen() const { return m_seen; }
    void clear() { m_seen.clear(); }

private:
    QTimer m_poll;
    QVector<SeenDialog> m_seen;
};

} // namespace TestSupport
