#pragma once

// Answers the modal boxes code under test shows, in order, and keeps what each showed: its
// class, title, main and secondary text, details, buttons and check box.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>
#include <utility>

namespace TestSupport {

// What a box showed, and how it was answered.
struct Box {
    QString className;
    QString title;
    QString text;
    QString info;
    QString details;
    QStringList buttons;  // object names of its push buttons, in layout order
    QString checkBox;
};

// Answers the modal boxes to come, in order: ticks the box's check box when asked, clicks the
// button with the given object name (empty: rejects it, as Escape does), after `look` (may be
// empty) has seen the box. Every box is kept.
class BoxAnswers {
public:
    struct Answer {
        Answer(QString buttonName = QString(), bool tickBox = false, std::function<void(QDialog&)> looker = {})
            : button(std::move(buttonName)), tick(tickBox), look(std::move(looker))
        {
        }
        QString button;
        bool tick = false;
        std::function<void(QDialog&)> look;
    };

    explicit BoxAnswers(QVector<Answer> answers) : m_answers(std::move(answers))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answer(); });
        m_poll.start();
    }
    QVector<Box> seen;
    int remaining() const { return m_answers.size(); }

private:
    void answer()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || dialog == m_last)
            return;
        m_last = dialog;
        Box box;
        box.className = dialog->metaObject()->className();
        box.title = dialog->windowTitle();
        if (auto* label = dialog->findChild<QLabel*>("tarvoMessageText"))
            box.text = label->text();
        if (auto* label = dialog->findChild<QLabel*>("tarvoMessageInfo"))
            box.info = label->text();
        if (auto* details = dialog->findChild<QPlainTextEdit*>("tarvoMessageDetails"))
            box.details = details->toPlainText();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (!button->objectName().isEmpty() && button->objectName() != "tarvoMessageDetailsToggle")
                box.buttons << button->objectName();
        }
        QCheckBox* check = dialog->findChild<QCheckBox*>();
        if (check != nullptr)
            box.checkBox = check->text();
        seen.append(box);
        const Answer next = m_answers.isEmpty() ? Answer{} : m_answers.takeFirst();
        if (next.look)
            next.look(*dialog);
        if (!dialog->isVisible())
            return;  // answered by `look`
        if (next.tick && check != nullptr)
            check->setChecked(true);
        QPushButton* button = next.button.isEmpty() ? nullptr : dialog->findChild<QPushButton*>(next.button);
        if (button != nullptr)
            button->click();
        else
            dialog->reject();
    }

    QTimer m_poll;
    QVector<Answer> m_answers;
    QPointer<QDialog> m_last;
};

} // namespace TestSupport
