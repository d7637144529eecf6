/*
 * Builds a placeholder dialog with one word-wrapped line and a Close button in a footer row, and
 * appends an entry to a process-wide journal for each dialog made. The context, title and line
 * pointers are kept so that retranslate can redo the translation in that context whenever a
 * language change arrives.
 */
#include "gui/dialogs/StandInDialog.h"

#include "gui/util/UiScale.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace GUI::Dialogs {

// The three const char* values are stored as pointers, so the strings they point to must outlive
// the dialog, as string literals do.
StandInDialog::StandInDialog(QWidget* parent, const char* context, const char* title, const char* line)
    : TarvoDialog(parent), m_context(context), m_title(title), m_lineText(line)
{
    setObjectName(QLatin1String(context));
    auto* layout = new QVBoxLayout(this);
    m_line = new QLabel(this);
    m_line->setWordWrap(true);
    m_line->setMinimumWidth(GUI::Util::scaled(360));
    layout->addWidget(m_line);
    auto* footer = new QHBoxLayout;
    footer->addStretch();
    auto* close = new QPushButton(QCoreApplication::translate("GUI::Dialogs::StandInDialog", "Close"), this);
    close->setObjectName(QStringLiteral("standInCloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(close);
    layout->addLayout(footer);
    // The footer must already be inside the top layout, or setFooterRow returns without effect and
    // no footer band is painted.
    setFooterRow(footer);
    retranslate();
    note(QLatin1String(context));
}

QStringList& StandInDialog::journal()
{
    static QStringList entries;
    return entries;
}

void StandInDialog::note(const QString& entry)
{
    journal().append(entry);
}

void StandInDialog::retranslate()
{
    setWindowTitle(QCoreApplication::translate(m_context, m_title));
    m_line->setText(QCoreApplication::translate(m_context, m_lineText));
}

void StandInDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    TarvoDialog::changeEvent(event);
}

} // namespace GUI::Dialogs
