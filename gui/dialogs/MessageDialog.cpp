/*
 * Shows a modal message box whose content is built up by setter calls and rebuilt on each one.
 * setText and setInformativeText feed updateTexts, which also splits a combined text and picks the
 * column width. addButton and addStandardButton register each button with a role, and
 * refreshButtons re-lays the footer row by ascending role and picks the default. A click records
 * the button and accepts or rejects by role; reject() also fills in a RejectRole button for Escape
 * or closing. The static helpers build a dialog on the stack, run exec(), and read the clicked
 * button back through clickedButton or questionResult.
 */
#include "gui/dialogs/MessageDialog.h"

#include "gui/util/UiScale.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace GUI::Dialogs {

using GUI::Util::scaled;

namespace {

// One row of the standard-button table: the StandardButton flag, its untranslated label, its
// ButtonRole and the suffix of the button's object name.
struct StandardButtonInfo {
    int which;
    const char* text; // source text, translated in the dialog's context
    int role;
    const char* key;
};

// In the order setStandardButtons adds them.
const StandardButtonInfo kStandardButtons[] = {
    {MessageDialog::Ok, QT_TRANSLATE_NOOP("GUI::Dialogs::MessageDialog", "OK"), MessageDialog::PrimaryRole, "Ok"},
    {MessageDialog::Save, QT_TRANSLATE_NOOP("GUI::Dialogs::MessageDialog", "Save"), MessageDialog::PrimaryRole, "Save"},
    {MessageDialog::Yes, QT_TRANSLATE_NOOP("GUI::Dialogs::MessageDialog", "Yes"), MessageDialog::PrimaryRole, "Yes"},
    {MessageDialog::Retry, QT_TRANSLATE_NOOP("GUI::Dialogs::MessageDialog", "Retry"), MessageDialog::PrimaryRole, "Retry"},
    {MessageDialog::No, QT_TRANSLATE_NOOP("GUI::Dialogs::MessageDialog", "No"), MessageDialog::SecondaryRole, "No"},
    {MessageDialog::Discard, QT_TRANSLATE_NOOP("GUI::Dialogs::MessageDialog", "Don't Save"), MessageDialog::SecondaryRole, "Discard"},
    {MessageDialog::Cancel, QT_TRANSLATE_NOOP("GUI::Dialogs::MessageDialog", "Cancel"), MessageDialog::RejectRole, "Cancel"},
    {MessageDialog::Close, QT_TRANSLATE_NOOP("GUI::Dialogs::MessageDialog", "Close"), MessageDialog::RejectRole, "Close"},
};

// Linear search of the eight table entries. Returns null for NoButton, for an unknown value and
// for a mask holding more than one flag.
const StandardButtonInfo* findStandardButton(int which)
{
    for (const auto& info : kStandardButtons)
        if (info.which == which)
            return &info;
    return nullptr;
}

} // namespace

MessageDialog::MessageDialog(QWidget* parent) : TarvoDialog(parent)
{
    setModal(true);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    // A fixed-size constraint makes the dialog take exactly the size its content needs, so a later
    // text or button change resizes it.
    top->setSizeConstraint(QLayout::SetFixedSize);

    auto* content = new QWidget(this);
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(scaled(22), scaled(20), scaled(22), scaled(18));
    contentLayout->setSpacing(scaled(14));

    m_iconLabel = new QLabel(content);
    m_iconLabel->setFixedSize(scaled(32), scaled(32));
    // Stays hidden until setIcon picks an icon, so a box without an icon gives the text the full
    // row.
    m_iconLabel->hide();

    m_textColumn = new QWidget(content);
    m_textColumnLayout = new QVBoxLayout(m_textColumn);
    m_textColumnLayout->setContentsMargins(0, 0, 0, 0);
    m_textColumnLayout->setSpacing(scaled(8));

    auto makeTextLabel = [this](const QString& name) {
        auto* label = new QLabel(m_textColumn);
        label->setObjectName(name);
        label->setWordWrap(true);
        // Plain text, so a caller's string is never read as markup; it stays selectable so users
        // can copy error messages.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_textLabel = makeTextLabel(QStringLiteral("tarvoMessageText"));
    m_infoLabel = makeTextLabel(QStringLiteral("tarvoMessageInfo"));
    m_infoLabel->hide();
    m_textColumnLayout->addWidget(m_textLabel);
    m_textColumnLayout->addWidget(m_infoLabel);

    contentLayout->addWidget(m_iconLabel, 0, Qt::AlignTop);
    contentLayout->addWidget(m_textColumn, 1);

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("tarvoDialogFooter"));
    footer->setAttribute(Qt::WA_StyledBackground);
    m_buttonRow = new QHBoxLayout(footer);
    m_buttonRow->setContentsMargins(scaled(16), scaled(12), scaled(16), scaled(12));
    m_buttonRow->setSpacing(scaled(8));
    // The leading stretch pushes every button to the right edge; refreshButtons only appends after
    // it.
    m_buttonRow->addStretch();

    top->addWidget(content);
    top->addWidget(footer);

    // Sets the narrow 340-unit width even while the text is still empty.
    updateTexts();
}

void MessageDialog::setIcon(int kind)
{
    m_iconKind = kind;
    updateIcon();
}

void MessageDialog::setText(const QString& text)
{
    m_text = text;
    updateTexts();
}

void MessageDialog::setInformativeText(const QString& text)
{
    m_informativeText = text;
    updateTexts();
}

void MessageDialog::updateIcon()
{
    QString resource;
    switch (m_iconKind) {
    case Information: resource = QStringLiteral(":/icons/msg_info.svg"); break;
    case Question: resource = QStringLiteral(":/icons/msg_question.svg"); break;
    case Warning:
        // The warning icon is the only one that depends on the theme, which is why applyDarkTheme
        // calls updateIcon again.
        resource = darkTheme() ? QStringLiteral(":/icons/msg_warning.svg") : QStringLiteral(":/icons/msg_warning_light.svg");
        break;
    case Critical: resource = QStringLiteral(":/icons/msg_error.svg"); break;
    default: break;
    }
    // NoIcon and any unknown value end here and hide the label.
    if (resource.isEmpty()) {
        m_iconLabel->clear();
        m_iconLabel->hide();
        return;
    }
    m_iconLabel->setPixmap(QIcon(resource).pixmap(m_iconLabel->size()));
    m_iconLabel->show();
}

void MessageDialog::updateTexts()
{
    QString t = m_text;
    QString i = m_informativeText;
    // Splitting happens only when no separate informative text was set. The cut is at the first
    // blank line, and only when it is not at the start: "Save changes?\n\nEdits will be lost."
    // becomes "Save changes?" over "Edits will be lost.".
    if (i.isEmpty()) {
        // A caller may pass a sentence, a blank line and an explanation as one text.
        const int p = t.indexOf(QLatin1String("\n\n"));
        if (p > 0) {
            i = t.mid(p + 2).trimmed();
            t = t.left(p).trimmed();
        }
    }
    m_textLabel->setText(t);
    m_infoLabel->setText(i);
    m_infoLabel->setVisible(!i.isEmpty());

    // A details box, over 180 characters in total, or an informative part over 90 widens the
    // column. For example, 100 + 85 = 185 gives 420 units instead of 340.
    const bool wide = m_detailsEdit != nullptr || t.size() + i.size() > 180 || i.size() > 90;
    m_textColumn->setFixedWidth(wide ? scaled(420) : scaled(340));
}

QPushButton* MessageDialog::addButton(const QString& text, int role)
{
    // The "class" property selects the style-sheet rule: solid for PrimaryRole and DangerRole, and
    // no class for the other roles.
    auto* button = new QPushButton(text, this);
    if (role == PrimaryRole)
        button->setProperty("class", QStringLiteral("primary"));
    else if (role == DangerRole)
        button->setProperty("class", QStringLiteral("danger"));

    connect(button, &QPushButton::clicked, this, [this, button, role] {
        // The button is stored before the dialog closes, so clickedButton and questionResult see
        // it. A RejectRole button goes straight to QDialog::reject, so the override does not
        // search for one.
        m_clickedButton = button;
        if (role == RejectRole)
            QDialog::reject();
        else
            accept();
    });
    m_buttons.append(qMakePair(button, role));
    refreshButtons();
    return button;
}

QPushButton* MessageDialog::addStandardButton(int which)
{
    // Adding the same standard button twice returns the first one instead of adding a duplicate.
    for (const auto& entry : qAsConst(m_standardButtons))
        if (entry.second == which)
            return entry.first;
    const StandardButtonInfo* info = findStandardButton(which);
    // A value missing from the table still gets a button, with an empty label, SecondaryRole and
    // the plain object name "messageButton".
    QPushButton* button = info ? addButton(tr(info->text), info->role) : addButton(QString(), SecondaryRole);
    button->setObjectName(QStringLiteral("messageButton") + (info ? QLatin1String(info->key) : QLatin1String("")));
    m_standardButtons.append(qMakePair(button, which));
    return button;
}

int MessageDialog::setStandardButtons(int mask)
{
    // Goes through the table rather than the bits, so buttons are added in table order whatever
    // order the caller had in mind.
    for (const auto& info : kStandardButtons)
        if (mask & info.which)
            addStandardButton(info.which);
    return mask;
}

void MessageDialog::setDefaultButton(QPushButton* button)
{
    m_defaultButton = button;
    refreshButtons();
}

void MessageDialog::refreshButtons()
{
    // The sort is stable, so buttons of one role keep their insertion order. For example, Danger
    // "Delete" then Cancel is laid out as Delete, Cancel.
    auto sorted = m_buttons;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QPair<QPushButton*, int>& a, const QPair<QPushButton*, int>& b) { return a.second < b.second; });
    // All buttons are removed first and appended again in sorted order after the stretch;
    // addWidget alone would not move a button already in the row.
    for (const auto& entry : qAsConst(sorted))
        m_buttonRow->removeWidget(entry.first);
    for (const auto& entry : qAsConst(sorted))
        m_buttonRow->addWidget(entry.first);

    // Without an explicit default, the first button after sorting is the default, which is the
    // lowest role present.
    QPushButton* effective = m_defaultButton ? m_defaultButton : (sorted.isEmpty() ? nullptr : sorted.first().first);
    for (const auto& entry : qAsConst(sorted)) {
        QPushButton* button = entry.first;
        const bool isDefault = button == effective;
        button->setDefault(isDefault);
        // Solid buttons already stand out; an outline marks a default that is not solid.
        const bool outline = isDefault && (entry.second == SecondaryRole || entry.second == RejectRole);
        // Qt style sheets read dynamic properties only when a widget is polished, so unpolish and
        // polish force the outline rule to apply. Both run only when the value actually changes.
        if (button->property("tarvoDefault").toBool() != outline) {
            button->setProperty("tarvoDefault", outline);
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
}

void MessageDialog::reject()
{
    // For Escape or the window's close button, the first RejectRole button counts as clicked.
    // Without one, clickedButton stays null and questionResult falls back to the mask.
    if (!m_clickedButton) {
        for (const auto& entry : qAsConst(m_buttons)) {
            if (entry.second == RejectRole) {
                m_clickedButton = entry.first;
                break;
            }
        }
    }
    QDialog::reject();
}

void MessageDialog::showEvent(QShowEvent* event)
{
    // Room for the text in bold, so that a style sheet that bolds a button never clips it.
    for (const auto& entry : qAsConst(m_buttons)) {
        QPushButton* button = entry.first;
        button->ensurePolished();
        QFont bold = button->font();
        bold.setWeight(QFont::Bold);
        // Sizes each button for its label in bold plus 42 scaled units of padding, and keeps the
        // larger of that and its size hint.
        const int w = QFontMetrics(bold).horizontalAdvance(button->text()) + scaled(42);
        button->setMinimumWidth(std::max(button->sizeHint().width(), w));
    }
    // Activating the layout now lets the fixed-size constraint apply the new minimum widths before
    // the base class shows the dialog.
    if (layout())
        layout()->activate();
    TarvoDialog::showEvent(event);
    // Focus goes to the default button after showing, so Enter and the focus frame both land on
    // it.
    for (const auto& entry : qAsConst(m_buttons)) {
        if (entry.first->isDefault()) {
            entry.first->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

void MessageDialog::applyDarkTheme(bool dark)
{
    TarvoDialog::applyDarkTheme(dark);
    // The base constructor calls this before the dialog's own widgets exist.
    if (m_iconLabel)
        updateIcon();
}

void MessageDialog::setDetailedText(const QString& details)
{
    // The toggle and the text box are created only on the first call; later calls replace the text
    // and reset the toggle's label.
    if (!m_detailsToggle) {
        m_detailsToggle = new QPushButton(m_textColumn);
        m_detailsToggle->setObjectName(QStringLiteral("tarvoMessageDetailsToggle"));
        m_detailsToggle->setAutoDefault(false);
        m_detailsToggle->setCursor(Qt::PointingHandCursor);
        m_textColumnLayout->addWidget(m_detailsToggle, 0, Qt::AlignLeft);

        m_detailsEdit = new QPlainTextEdit(m_textColumn);
        m_detailsEdit->setObjectName(QStringLiteral("tarvoMessageDetails"));
        m_detailsEdit->setReadOnly(true);
        m_detailsEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_detailsEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_detailsEdit->setFixedHeight(scaled(120));
        m_detailsEdit->hide();
        m_textColumnLayout->addWidget(m_detailsEdit);

        connect(m_detailsToggle, &QPushButton::clicked, this, [this] {
            const bool show = m_detailsEdit->isHidden();
            m_detailsEdit->setVisible(show);
            m_detailsToggle->setText(show ? tr("Hide Details") : tr("Show Details"));
        });
    }
    m_detailsEdit->setPlainText(details);
    m_detailsToggle->setText(tr("Show Details"));
    // The details box now exists, so updateTexts switches the column to the wide width.
    updateTexts();
}

QCheckBox* MessageDialog::setCheckBox(const QString& text)
{
    auto* box = new QCheckBox(text, m_textColumn);
    // A check box is inserted above the details toggle when there is one, otherwise at the end of
    // the column. Each call adds another box with 4 units of spacing above it.
    const int index = m_detailsToggle ? m_textColumnLayout->indexOf(m_detailsToggle) : m_textColumnLayout->count();
    m_textColumnLayout->insertSpacing(index, scaled(4));
    m_textColumnLayout->insertWidget(index + 1, box);
    return box;
}

int MessageDialog::questionResult(int mask) const
{
    // Buttons from addButton are not in m_standardButtons, so clicking one falls through to the
    // fallback.
    for (const auto& entry : m_standardButtons)
        if (entry.first == m_clickedButton)
            return entry.second;
    // For example, with Yes | No and Escape there is no RejectRole button to record, so the result
    // is No (16).
    for (int fallback : {Cancel, No, Close})
        if (mask & fallback)
            return fallback;
    return NoButton;
}

void MessageDialog::showSimple(QWidget* parent, const QString& title, const QString& text, int icon)
{
    MessageDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setIcon(icon);
    dialog.setText(text);
    dialog.addStandardButton(Ok);
    dialog.exec();
}

void MessageDialog::information(QWidget* parent, const QString& title, const QString& text)
{
    showSimple(parent, title, text, Information);
}

void MessageDialog::warning(QWidget* parent, const QString& title, const QString& text)
{
    showSimple(parent, title, text, Warning);
}

void MessageDialog::critical(QWidget* parent, const QString& title, const QString& text)
{
    showSimple(parent, title, text, Critical);
}

int MessageDialog::question(QWidget* parent, const QString& title, const QString& text, int buttons,
                            int defaultButton, int icon)
{
    MessageDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setIcon(icon);
    dialog.setText(text);
    dialog.setStandardButtons(buttons);
    if (defaultButton != NoButton) {
        // A default that is not among the added buttons leaves m_defaultButton null, and
        // refreshButtons then uses the first sorted button.
        dialog.m_defaultButton = nullptr;
        for (const auto& entry : qAsConst(dialog.m_standardButtons))
            if (entry.second == defaultButton)
                dialog.m_defaultButton = entry.first;
        dialog.refreshButtons();
    }
    dialog.exec();
    return dialog.questionResult(buttons);
}

bool MessageDialog::confirmDestructive(QWidget* parent, const QString& title, const QString& text,
                                       const QString& actionText)
{
    MessageDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setIcon(Warning);
    dialog.setText(text);
    QPushButton* action = dialog.addButton(actionText, DangerRole);
    action->setObjectName(QStringLiteral("messageButtonDestructive"));
    // Cancel is the default so that Enter does not run the destructive action; the function
    // returns true only when that action button was clicked.
    dialog.setDefaultButton(dialog.addStandardButton(Cancel));
    dialog.exec();
    return dialog.clickedButton() == action;
}

bool MessageDialog::openLink(QWidget* parent, const QUrl& url)
{
    if (QDesktopServices::openUrl(url))
        return true;
    information(parent, tr("Open Link"),
                tr("No program could be started to open this address:\n%1").arg(url.toDisplayString()));
    return false;
}

} // namespace GUI::Dialogs
