#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QVector>

#include <utility>

namespace TestSupport {

// Answers the modal boxes that code under test shows, in the order they come, by clicking the
// button with the given object name ("messageButtonSave", "messageButtonDiscard",
// "messageButtonCancel", "inputButtonOk", ...), after typing the answer's text into the box's
// "inputText" field when there is one. Keeps title and main text of every box. A box that comes
// when the answers have run out is rejected and counted, so a test that did not expect it fails
// instead of hanging.
class ModalAnswers {
public:
    struct Answer {
        QString button;
        QString text;  // typed into "inputText" first, when not null
    };
    struct Seen {
        QString title;
        QString text;
    };

    explicit ModalAnswers(QVector<Answer> answers = {}) : m_answers(std::move(answers))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answerVisibleBox(); });
        m_poll.start();
    }

    void add(const QString& button, const QString& text = QString()) { m_answers.append({button, text}); }

    const QVector<Seen>& seen() const { return m_seen; }
    QStringList titles() const
    {
        QStringList out;
        for (const Seen& box : m_seen)
            out << box.title;
        return out;
    }
    int unexpected() const { return m_unexpected; }
    int remaining() const { return m_answers.size(); }

private:
    void answerVisibleBox()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || dialog == m_handled)
            return;
        m_handled = dialog;
        Seen seen{dialog->windowTitle(), QString()};
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("tarvoMessageText")))
            seen.text = label->text();
        m_seen.append(seen);
        if (m_answers.isEmpty()) {
            ++m_unexpected;
            dialog->reject();
            return;
        }
        const Answer answer = m_answers.takeFirst();
        if (!answer.text.isNull()) {
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("inputText")))
                edit->setText(answer.text);
        }
        if (auto* button = dialog->findChild<QPushButton*>(answer.button)) {
            button->click();
            return;
        }
        ++m_unexpected;
        dialog->reject();
    }

    QTimer m_poll;
    QVector<Answer> m_answers;
    QVector<Seen> m_seen;
    QPointer<QDialog> m_handled;
    int m_unexpected = 0;
};

} // namespace TestSupport
