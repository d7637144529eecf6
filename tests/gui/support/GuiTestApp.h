#pragma once

#include "gui/util/Resources.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace TestSupport {

// One QApplication per test process, created on first use with the embedded resources
// registered. Tests run on the offscreen platform.
inline QApplication& guiApp()
{
    static int argc = 1;
    static char name[] = "tarvo_gui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The main window's first-run consent prompt would open a modal box in the middle of
        // any test that runs a window for a few seconds; the tests of the prompt unset this.
        qputenv("TARVO_UI_TEST", "1");
        GUI::Util::initResources();
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A first member for fixtures whose other members are widgets: makes the application before them.
struct GuiAppFirst {
    GuiAppFirst() { guiApp(); }
};

// Runs action on the modal dialog that exec() opens next, once it is shown. A dialog the
// action leaves open, or that the poll never found, is closed with result -1 after a while,
// so a test that misses its dialog fails instead of hanging.
inline void onNextModal(std::function<void(QWidget*)> action)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto handled = std::make_shared<bool>(false);
    auto attempts = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, handled, attempts, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            *handled = true;
            poll->stop();
            poll->deleteLater();
            QPointer<QWidget> guard(modal);
            action(modal);
            // An action that failed to close its dialog must not hang the test.
            QTimer::singleShot(1500, [guard] {
                if (auto* dialog = qobject_cast<QDialog*>(guard.data()); dialog && dialog->isVisible())
                    dialog->done(-1);
            });
            return;
        }
        if (++*attempts > 200) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
    QTimer::singleShot(2500, [handled] {
        if (*handled)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->done(-1);
    });
}

} // namespace TestSupport
