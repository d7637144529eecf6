#pragma once

#include "gui/dialogs/TarvoDialog.h"

#include <QStringList>

class QLabel;
class QPushButton;

namespace GUI::Dialogs {

// Asks for one value: a line of text or one entry of a list.
class InputDialog : public TarvoDialog {
    Q_OBJECT

public:
    InputDialog(QWidget* parent, const QString& title, const QString& label);

    // Builds the prompt, the field and the OK / Cancel footer around the given field.
    void buildLayout(QWidget* field);

    // *ok (when given) tells an accepted empty text from a cancelled dialog, which both
    // return an empty string. maxLength <= 0 keeps the line edit's own limit.
    static QString getText(QWidget* parent, const QString& title, const QString& label, const QString& text = QString(),
                           bool* ok = nullptr, int maxLength = 0);
    static QString getItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                           int current = 0, bool* ok = nullptr);

private:
    QLabel* m_label = nullptr;
    QPushButton* m_okButton = nullptr;
};

} // namespace GUI::Dialogs
