/*
 * Provides modal prompts that ask for one value. The constructor makes the prompt label.
 * buildLayout places the label and the caller's field above an OK / Cancel footer. The static
 * getText and getItem build a dialog on the stack, run it with exec and read the field before the
 * dialog is destroyed, returning an empty string when it is cancelled.
 */
#include "gui/dialogs/InputDialog.h"

#include "gui/util/UiScale.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace GUI::Dialogs {

using GUI::Util::scaled;

InputDialog::InputDialog(QWidget* parent, const QString& title, const QString& label) : TarvoDialog(parent)
{
    setModal(true);
    setWindowTitle(title);
    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("tarvoInputLabel"));
}

// Call once, after the field has been created with the dialog as its parent, because this installs
// the dialog's only layout.
void InputDialog::buildLayout(QWidget* field)
{
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    // The dialog is fixed to the layout's size hint, so it cannot be resized by hand.
    top->setSizeConstraint(QLayout::SetFixedSize);

    auto* content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(scaled(22), scaled(18), scaled(22), scaled(20));
    contentLayout->setSpacing(scaled(6));
    // Leaves at least 360 scaled pixels for the field, plus the two 22-pixel side margins.
    content->setMinimumWidth(2 * scaled(22) + scaled(360));
    // The label was parented to the dialog in the constructor; it moves into content so that this
    // layout can place it.
    m_label->setParent(content);
    contentLayout->addWidget(m_label);
    contentLayout->addWidget(field);

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("tarvoDialogFooter"));
    footer->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(scaled(16), scaled(12), scaled(16), scaled(12));
    row->setSpacing(scaled(8));
    row->addStretch();

    m_okButton = new QPushButton(tr("OK"), footer);
    m_okButton->setObjectName(QStringLiteral("inputButtonOk"));
    m_okButton->setProperty("class", QStringLiteral("primary"));
    m_okButton->setDefault(true);
    auto* cancelButton = new QPushButton(tr("Cancel"), footer);
    cancelButton->setObjectName(QStringLiteral("inputButtonCancel"));
    row->addWidget(m_okButton);
    row->addWidget(cancelButton);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    top->addWidget(content);
    top->addWidget(footer);

    // The buddy lets a mnemonic in the label move focus to the field.
    m_label->setBuddy(field);
    field->setFocus(Qt::OtherFocusReason);
}

QString InputDialog::getText(QWidget* parent, const QString& title, const QString& label, const QString& text, bool* ok,
                             int maxLength)
{
    InputDialog dialog(parent, title, label);
    auto* edit = new QLineEdit(text, &dialog);
    edit->setObjectName(QStringLiteral("inputText"));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    // The preset text is selected, so typing replaces it rather than adding to it.
    edit->selectAll();
    dialog.buildLayout(edit);
    const int r = dialog.exec();
    if (ok)
        *ok = r == QDialog::Accepted;
    // The edit is owned by dialog, which still exists here, so its text can be read after exec
    // returns.
    return r == QDialog::Accepted ? edit->text() : QString();
}

QString InputDialog::getItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                             int current, bool* ok)
{
    InputDialog dialog(parent, title, label);
    auto* combo = new QComboBox(&dialog);
    combo->setObjectName(QStringLiteral("inputItem"));
    combo->setEditable(false);
    combo->addItems(items);
    // Clamps the index into the list; with three items, -1 becomes 0 and 5 becomes 2.
    combo->setCurrentIndex(std::max(0, std::min(current, static_cast<int>(items.size()) - 1)));
    dialog.buildLayout(combo);
    const int r = dialog.exec();
    if (ok)
        *ok = r == QDialog::Accepted;
    return r == QDialog::Accepted ? combo->currentText() : QString();
}

} // namespace GUI::Dialogs
