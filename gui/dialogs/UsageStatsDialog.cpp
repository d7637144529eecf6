/*
 * Builds the usage-statistics dialog in one of two layouts chosen by mode. Every control writes
 * straight to the UsageStats singleton, so a choice is stored the moment a control is used rather
 * than when the dialog closes. Mode 1 shows a check box, the details text and three buttons
 * (preview, reset, close). Any other mode shows a short summary, a link that toggles the details,
 * and two answer buttons. The link label, the key handler and the two helper dialogs all read or
 * change the same UsageStats state.
 */
#include "gui/dialogs/UsageStatsDialog.h"

#include "gui/dialogs/MessageDialog.h"
#include "gui/util/UiScale.h"
#include "infrastructure/cloud/UsageStats.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace GUI::Dialogs {

using Infrastructure::Cloud::UsageStats;

namespace {

const char* const kPrivacyUrl = "https://www.tarvo.example/privacy";

} // namespace

// Any mode other than 1 produces the prompt layout; the value is not checked further.
UsageStatsDialog::UsageStatsDialog(int mode, QWidget* parent) : TarvoDialog(parent)
{
    setObjectName(QStringLiteral("usageStatsDialog"));
    setWindowTitle(tr("User Experience Improvement Program"));
    setModal(true);
    // fitHeightToContents lays the word-wrapped labels out against this width at the end of the
    // constructor.
    setMinimumWidth(GUI::Util::scaled(460));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);

    auto* intro = new QLabel(tr("Join the User Experience Improvement Program to help us see which features are used "
                                "most and improve them first. It is your choice, and TarvoStudio works the same "
                                "either way."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    if (mode == 1) {
        m_consentCheck = new QCheckBox(tr("Join the User Experience Improvement Program"), this);
        m_consentCheck->setObjectName(QStringLiteral("usageStatsEnabled"));
        // Starts checked only when consent is Granted; any other stored state shows as unchecked,
        // and nothing is written until the box is toggled.
        m_consentCheck->setChecked(UsageStats::instance().consent() == UsageStats::Granted);
        connect(m_consentCheck, &QCheckBox::toggled, this,
                [](bool checked) { UsageStats::instance().setConsent(checked); });
        layout->addWidget(m_consentCheck);
    } else {
        auto* summary = new QLabel(tr("We collect usage statistics such as how often features are used. They are not "
                                      "linked to your account and do not include bus messages, projects or database "
                                      "files."),
                                   this);
        summary->setObjectName(QStringLiteral("usageStatsSummary"));
        summary->setWordWrap(true);
        layout->addWidget(summary);
    }

    m_details = new QLabel(
        tr("<p>If you join, TarvoStudio adds up once a day how many times each page and button is used, how long it "
           "is open, the types of devices and buses connected, and the software version, operating system version "
           "and interface language.</p><p>The statistics carry only a random installation ID that you can reset. "
           "They are not linked to your account, and do not include bus messages or IDs, names or paths of "
           "projects, databases and other files, or device serial numbers.</p><p>Under Help &gt; User Experience "
           "Improvement Program you can change your choice, view the data to be sent or reset the installation ID "
           "at any time.</p>"),
        this);
    m_details->setObjectName(QStringLiteral("usageStatsDetails"));
    m_details->setWordWrap(true);
    m_details->setTextFormat(Qt::RichText);
    // Hidden in the prompt until the "#more" link is activated; shown at once in mode 1, where
    // that link is left out.
    m_details->setVisible(mode == 1);
    layout->addWidget(m_details);

    const QString privacy = QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(kPrivacyUrl), tr("Privacy Policy"));
    auto* links = new QLabel(this);
    links->setObjectName(QStringLiteral("usageStatsLinks"));
    links->setTextFormat(Qt::RichText);
    // Mode 1 shows only the privacy link. Otherwise a "#more" anchor comes first, which onLink
    // handles itself instead of opening it.
    links->setText(mode == 1 ? privacy
                             : QStringLiteral("<a href=\"#more\">%1</a> &nbsp;·&nbsp; %2").arg(tr("Learn more"), privacy));
    connect(links, &QLabel::linkActivated, this, &UsageStatsDialog::onLink);
    layout->addWidget(links);

    auto* footer = new QHBoxLayout;
    auto addButton = [this, footer](const QString& text, const char* name) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        footer->addWidget(button);
        return button;
    };
    if (mode == 1) {
        connect(addButton(tr("View Data to Be Sent"), "usageStatsPreview"), &QPushButton::clicked, this,
                &UsageStatsDialog::showDataToBeSent);
        connect(addButton(tr("Reset Installation ID"), "usageStatsResetId"), &QPushButton::clicked, this,
                &UsageStatsDialog::confirmResetInstallId);
        // The stretch pushes Close to the right, away from the two management buttons.
        footer->addStretch();
        connect(addButton(tr("Close"), "usageStatsClose"), &QPushButton::clicked, this, &QDialog::accept);
    } else {
        footer->addStretch();
        QPushButton* join = addButton(tr("Join"), "usageStatsParticipate");
        QPushButton* decline = addButton(tr("Don't Join"), "usageStatsDecline");
        // With auto-default off, neither answer is the dialog's default. This is why keyPressEvent
        // maps Return to the focused button.
        for (QPushButton* button : {join, decline})
            button->setAutoDefault(false);
        connect(join, &QPushButton::clicked, this, [this] {
            // Consent is written before accept, so whoever reads the result after exec sees the
            // new state.
            UsageStats::instance().setConsent(true);
            accept();
        });
        connect(decline, &QPushButton::clicked, this, [this] {
            UsageStats::instance().setConsent(false);
            accept();
        });
    }
    layout->addLayout(footer);
    // Must follow addLayout: the footer has to be a direct item of the top-level layout already.
    setFooterRow(footer);
    // Called last, once every widget is in the layout, so the height covers the word-wrapped
    // labels at the set width.
    fitHeightToContents();
}

// The prompt's answers are no default buttons, so that neither is offered as the expected one;
// Return and Enter answer with the button that has the keyboard, as Space does.
void UsageStatsDialog::keyPressEvent(QKeyEvent* event)
{
    // Only buttons with auto-default off are handled here, which in this dialog are the two prompt
    // answers. The Close button and every other widget fall through to the base class.
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button != nullptr && !button->autoDefault() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        button->click();
        return;
    }
    TarvoDialog::keyPressEvent(event);
}

void UsageStatsDialog::onLink(const QString& link)
{
    if (link == QLatin1String("#more")) {
        // Toggles, so hidden becomes shown and shown becomes hidden. The height is refitted
        // because the rich-text block changes the height the layout needs.
        m_details->setVisible(m_details->isHidden());
        fitHeightToContents();
        return;
    }
    // Any link other than the anchor, such as the privacy link, is handed on as a URL.
    MessageDialog::openLink(this, QUrl(link));
}

void UsageStatsDialog::showDataToBeSent()
{
    MessageDialog box(this);
    box.setIcon(MessageDialog::Information);
    box.setWindowTitle(tr("Data to Be Sent"));
    box.setStandardButtons(MessageDialog::Ok);
    auto& usage = UsageStats::instance();
    // Flushed and previewed only when consent is Granted; otherwise the box just says that nothing
    // is collected.
    if (usage.consent() == UsageStats::Granted) {
        usage.flush();
        const QString json = usage.previewJson();
        if (json.isEmpty()) {
            box.setText(tr("Nothing has been collected yet."));
        } else {
            box.setText(tr("This is exactly what will be sent next time (counts per day, newest last)."));
            box.setDetailedText(json);
        }
    } else {
        box.setText(tr("You have not joined the User Experience Improvement Program. Nothing is collected or sent."));
    }
    box.exec();
}

void UsageStatsDialog::confirmResetInstallId()
{
    // The ID is reset only if the user confirms; cancelling leaves the ID and the unsent
    // statistics as they are.
    if (MessageDialog::confirmDestructive(
            this, tr("Reset Installation ID"),
            tr("A new random installation ID will be used from now on, and statistics not yet sent will be deleted."),
            tr("Reset")))
        UsageStats::instance().resetInstallId();
}

} // namespace GUI::Dialogs
