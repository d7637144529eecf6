/*
 * Builds the help window from a fixed table of topic groups. populateTopics loads every topic's
 * HTML page from the resources once, keeps its plain text and translated title for searching,
 * fills the tree and shows the remembered or default topic. Picking a tree item shows that page
 * and emits helpTopicChanged. search replaces the browser's content with every page whose title or
 * text holds the term. Links inside pages are handed to MessageDialog::openLink instead of being
 * followed in the browser. A language change retranslates the form and rebuilds everything,
 * keeping the topic that was shown.
 */
#include "gui/dialogs/HelpDialog.h"

#include "gui/dialogs/MessageDialog.h"
#include "gui/util/Deployment.h"

#include "ui_HelpDialog.h"

#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextStream>
#include <QUrl>

#include <algorithm>

namespace GUI::Dialogs {

namespace {

// Used when no topic has been shown yet, both on the first fill and when an empty search goes back
// to a topic; it must equal one id in the table in populateTopics.
const QString kDefaultTopic = QStringLiteral("quick-start");
// Second folder tried by loadPage when the language's own folder has no file for a topic.
const QString kFallbackFolder = QStringLiteral("zh_CN");

struct Topic {
    const char* title;
    const char* id;
};

// The title is a source string translated when the tree is filled, so a rebuild after a language
// change picks up the new translation.
struct TopicGroup {
    const char* title;
    QVector<Topic> topics;
};

// Deployment addresses the pages link to, written in the pages as @NAME@.
QString withDeploymentAddresses(QString page)
{
    using namespace GUI::Util::Deployment;
    // Each placeholder is replaced wherever it occurs; a page without placeholders comes back
    // unchanged.
    return page.replace(QLatin1String("@TARVO_WEBSITE_URL@"), websiteUrl())
        .replace(QLatin1String("@TARVO_DOWNLOAD_URL@"), downloadUrl())
        .replace(QLatin1String("@TARVO_SUPPORT_EMAIL@"), supportEmail());
}

} // namespace

HelpDialog::HelpDialog(QWidget* parent) : TarvoDialog(parent), m_ui(std::make_unique<Ui::HelpDialog>())
{
    m_ui->setupUi(this);
    setFooterRow(m_ui->buttonLayout);
    m_ui->tabWidget->tabBar()->hide();
    m_ui->topicsTree->setHeaderHidden(true);
    m_ui->splitter->setStretchFactor(0, 0);
    m_ui->splitter->setStretchFactor(1, 1);
    // Following a link inside the browser would replace the page, so anchorClicked goes to
    // onLinkActivated instead.
    m_ui->contentBrowser->setOpenLinks(false);

    connect(m_ui->searchButton, &QPushButton::clicked, this, &HelpDialog::onSearchClicked);
    connect(m_ui->searchEdit, &QLineEdit::returnPressed, this, &HelpDialog::onSearchClicked);
    connect(m_ui->clearButton, &QPushButton::clicked, this, &HelpDialog::onClearSearchClicked);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &HelpDialog::onCloseClicked);
    connect(m_ui->topicsTree, &QTreeWidget::currentItemChanged, this, &HelpDialog::onTopicChanged);
    // Only an emptied field triggers a search, which brings the topic back; typing alone does not
    // search until Enter or the button.
    connect(m_ui->searchEdit, &QLineEdit::textChanged, this, &HelpDialog::onSearchTextChanged);
    connect(m_ui->contentBrowser, &QTextBrowser::anchorClicked, this, &HelpDialog::onLinkActivated);
    populateTopics();
}

HelpDialog::~HelpDialog() = default;

QString HelpDialog::loadPage(const QString& id) const
{
    // Each catalogue names its own folder; a language without pages falls back to the Chinese set.
    const QStringList folders = {tr("en_US", "language folder of the built-in help content"), kFallbackFolder};
    for (const QString& folder : folders) {
        // The resource path is :/help/<folder>/<id>.html, e.g. the id quick-start in folder en_US
        // gives :/help/en_US/quick-start.html.
        QFile file(QStringLiteral(":/help/%1/%2.html").arg(folder, id));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        return withDeploymentAddresses(stream.readAll());
    }
    // When neither folder has the page, the topic stays in the tree with an empty page and no
    // search text.
    return QString();
}

void HelpDialog::populateTopics()
{
    const QVector<TopicGroup> groups = {
        {QT_TR_NOOP("Getting Started"), {{QT_TR_NOOP("Quick Start"), "quick-start"},
                                         {QT_TR_NOOP("Interface Overview"), "interface"}}},
        {QT_TR_NOOP("Operations"), {{QT_TR_NOOP("Connecting a Device"), "device"},
                                    {QT_TR_NOOP("Viewing Messages"), "monitor"},
                                    {QT_TR_NOOP("Databases (DBC / LDF)"), "database"},
                                    {QT_TR_NOOP("Sending Messages"), "transmit"},
                                    {QT_TR_NOOP("Diagnostics (UDS)"), "diagnostics"},
                                    {QT_TR_NOOP("Filters"), "filters"},
                                    {QT_TR_NOOP("Logging and Replay"), "logging"},
                                    {QT_TR_NOOP("Signals"), "signals"},
                                    {QT_TR_NOOP("Network Statistics"), "network-stats"}}},
        {QT_TR_NOOP("Projects and Settings"), {{QT_TR_NOOP("Projects and Cloud Sync"), "projects"},
                                               {QT_TR_NOOP("Checking for Updates"), "update"},
                                               {QT_TR_NOOP("Firmware Update"), "firmware"},
                                               {QT_TR_NOOP("Theme, Language and Crash Reports"), "settings"}}},
        {QT_TR_NOOP("Reference"), {{QT_TR_NOOP("Keyboard Shortcuts"), "shortcuts"},
                                   {QT_TR_NOOP("FAQ"), "faq"},
                                   {QT_TR_NOOP("Technical Support"), "support"}}},
    };
    // Taken before the maps are cleared, so a rebuild after a language change reselects the same
    // topic.
    const QString select = currentTopic.isEmpty() ? kDefaultTopic : currentTopic;

    QTreeWidget* tree = m_ui->topicsTree;
    // Blocks currentItemChanged while clear() and the refill move the current item, so
    // onTopicChanged never runs on a half-built tree.
    const QSignalBlocker blocker(tree);
    tree->clear();
    pages.clear();
    pageTexts.clear();
    titles.clear();

    QTreeWidgetItem* selected = nullptr;
    int widestTitle = 0;
    const QFontMetrics metrics(tree->font());
    for (const TopicGroup& group : groups) {
        auto* groupItem = new QTreeWidgetItem(tree, {tr(group.title)});
        // Group rows are enabled but not selectable and carry no id, so onTopicChanged ignores
        // them.
        groupItem->setFlags(Qt::ItemIsEnabled);
        for (const Topic& topic : group.topics) {
            const QString id = QString::fromLatin1(topic.id);
            const QString title = tr(topic.title);
            pages.insert(id, loadPage(id));
            // The plain text is kept beside the HTML so that a search matches what the reader
            // sees, not tag or attribute names.
            pageTexts.insert(id, QTextDocumentFragment::fromHtml(pages.value(id)).toPlainText());
            titles.insert(id, title);
            auto* item = new QTreeWidgetItem(groupItem, {title});
            item->setData(0, Qt::UserRole, id);
            if (id == select)
                selected = item;
            widestTitle = std::max(widestTitle, metrics.horizontalAdvance(title));
        }
    }
    tree->expandAll();

    // Fits the widest title plus room for the branch indent and margins; e.g. widest 150 px, line
    // height 16 and indentation 20 give 150 + 32 + 40 = 222.
    const int treeWidth = widestTitle + 2 * metrics.height() + 2 * tree->indentation();
    // The page side gets the rest of the dialog but at least twice the tree's width; with 222 and
    // a 600 px dialog it gets max(378, 444) = 444.
    m_ui->splitter->setSizes({treeWidth, std::max(width() - treeWidth, 2 * treeWidth)});

    // setCurrentItem runs under the blocker, so the page is shown directly here and
    // helpTopicChanged is not emitted.
    if (selected != nullptr) {
        tree->setCurrentItem(selected);
        showTopic(select);
    }
}

void HelpDialog::showTopic(const QString& id)
{
    // An unknown id is ignored and leaves currentTopic unchanged.
    if (!pages.contains(id))
        return;
    m_ui->contentBrowser->setHtml(pages.value(id));
    currentTopic = id;
}

void HelpDialog::search(const QString& term)
{
    m_ui->searchEdit->setText(term);
    if (term.isEmpty()) {
        showTopic(currentTopic.isEmpty() ? kDefaultTopic : currentTopic);
        return;
    }
    // Escaping is only for the heading and the no-hit message; matching uses the raw term against
    // the plain text.
    const QString escaped = term.toHtmlEscaped();
    QString result = QStringLiteral("<h2>%1</h2>").arg(tr("Search results for \"%1\"").arg(escaped));
    bool found = false;
    // The words a reader sees, never the markup: a tag name is no hit.
    for (auto it = pages.constBegin(); it != pages.constEnd(); ++it) {
        // Pages are visited in the map's id order, not in tree order, and each hit is appended
        // after a rule.
        if (titles.value(it.key()).contains(term, Qt::CaseInsensitive)
            || pageTexts.value(it.key()).contains(term, Qt::CaseInsensitive)) {
            result += QStringLiteral("<hr/>") + it.value();
            found = true;
        }
    }
    if (!found)
        result += QStringLiteral("<p>%1</p>").arg(tr("No topics contain \"%1\".").arg(escaped));
    m_ui->contentBrowser->setHtml(result);
}

void HelpDialog::onCloseClicked()
{
    accept();
}

void HelpDialog::onSearchClicked()
{
    search(m_ui->searchEdit->text().trimmed());
}

void HelpDialog::onClearSearchClicked()
{
    m_ui->searchEdit->clear();
    search(QString());
}

void HelpDialog::onTopicChanged(QTreeWidgetItem* current, QTreeWidgetItem* /*previous*/)
{
    if (current == nullptr)
        return;
    const QString id = current->data(0, Qt::UserRole).toString();
    if (id.isEmpty())
        return;
    showTopic(id);
    emit helpTopicChanged(id);
}

void HelpDialog::onSearchTextChanged(const QString& text)
{
    if (text.isEmpty())
        search(QString());
}

void HelpDialog::onLinkActivated(const QUrl& url)
{
    MessageDialog::openLink(this, url);
}

void HelpDialog::changeEvent(QEvent* event)
{
    // m_ui exists from the initializer list but topicsTree only after setupUi, so a language
    // change that arrives earlier is skipped.
    if (event->type() == QEvent::LanguageChange && m_ui && m_ui->topicsTree) {
        m_ui->retranslateUi(this);
        // The rebuild reloads every page from the new language's folder and retranslates the
        // titles.
        populateTopics();
    }
    TarvoDialog::changeEvent(event);
}

} // namespace GUI::Dialogs
