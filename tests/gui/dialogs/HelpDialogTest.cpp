/*
 * Tests the help dialog. Each fixture test builds a fresh dialog, finds its topic tree, content
 * browser and search field by object name, and checks the browser's plain text. A topic is
 * recognised by the id stored under Qt::UserRole on its tree item. One list holds the ids in tree
 * order, and several tests walk it. Page files are also read straight from resources, so both
 * languages can be checked apart from the dialog. Fixture tests that switch language rely on the
 * fixture's destructor to load en_US again.
 */
#include "gui/dialogs/HelpDialog.h"

#include "DialogTexts.h"
#include "UrlRecorder.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/PageCapture.h"
#include "gui/util/Deployment.h"
#include "gui/util/I18nManager.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextStream>
#include <QTreeWidget>
#include <QUrl>

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using GUI::Dialogs::HelpDialog;

namespace {

// The eighteen topic ids in the order their items appear in the tree, group by group (2 + 9 + 4 +
// 3). The tree test, the arrow-key walk and the page checks all iterate it.
const QStringList kTopicsInTreeOrder = {"quick-start", "interface", "device", "monitor", "database", "transmit",
                                        "diagnostics", "filters", "logging", "signals", "network-stats",
                                        "projects", "update", "firmware", "settings", "shortcuts", "faq", "support"};

// Member order matters: app is declared before dialog, so the application exists before the dialog
// is built and is destroyed after it.
struct HelpFixture : ::testing::Test {
    // Runs after every fixture test, whatever language it left loaded, so a test that stops midway
    // in zh_CN does not leave Chinese texts for the next test.
    ~HelpFixture() override { I18nManager::instance().loadLanguage(QStringLiteral("en_US")); }

    // Widgets are looked up by object name on every call, so renaming one in the dialog breaks
    // these helpers.
    QTreeWidget* tree() { return dialog.findChild<QTreeWidget*>("topicsTree"); }
    QTextBrowser* browser() { return dialog.findChild<QTextBrowser*>("contentBrowser"); }
    QLineEdit* searchEdit() { return dialog.findChild<QLineEdit*>("searchEdit"); }
    // The browser's plain text rather than its HTML, so checks compare headings and words: a
    // page's heading becomes its first line.
    QString shown() { return browser()->toPlainText(); }

    // Looks only one level below each group and compares the id in Qt::UserRole. Group items carry
    // no id, so they never match.
    QTreeWidgetItem* topicItem(const QString& id)
    {
        for (int g = 0; g < tree()->topLevelItemCount(); ++g) {
            QTreeWidgetItem* group = tree()->topLevelItem(g);
            for (int t = 0; t < group->childCount(); ++t) {
                if (group->child(t)->data(0, Qt::UserRole).toString() == id)
                    return group->child(t);
            }
        }
        // Reached when no topic carries the id.
        return nullptr;
    }

    TestSupport::GuiAppFirst app;
    HelpDialog dialog;
};

// Reads the resource :/help/<language>/<id>.html. Returns an empty string when it cannot be
// opened, which the callers' length, heading and emptiness checks turn into failures.
QString pageResource(const QString& language, const QString& id)
{
    QFile file(QStringLiteral(":/help/%1/%2.html").arg(language, id));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    // Decoding as UTF-8 explicitly keeps the Chinese pages intact whatever the stream's default
    // codec would be.
    stream.setCodec("UTF-8");
    return stream.readAll();
}

// The expected size takes the smaller of each dimension: on an available area of 1280 x 720 it is
// 900 x 720. The topic selected on opening must be quick-start.
TEST_F(HelpFixture, OpensAt900By732OrTheScreensSizeOnQuickStart)
{
    dialog.show();
    QApplication::processEvents();
    // The test screen is smaller than 900 x 732: the dialog is as large as the screen lets it be.
    EXPECT_EQ(dialog.size(), QSize(900, 732).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tarvo Studio - Help"));
    EXPECT_TRUE(tree()->isHeaderHidden());
    EXPECT_EQ(tree()->currentItem(), topicItem("quick-start"));
    // The page starts with its heading on its own line, so a title followed by a newline
    // identifies the page shown.
    EXPECT_TRUE(shown().startsWith("Quick Start\n")) << shown().left(60).toStdString();
}

// Group items carry only ItemIsEnabled, not ItemIsSelectable, so a click cannot select them and
// they hold no page of their own.
TEST_F(HelpFixture, EighteenTopicsInFourGroupsThatCannotBeSelected)
{
    const QStringList groups = {"Getting Started", "Operations", "Projects and Settings", "Reference"};
    // 2 + 9 + 4 + 3 = 18, the length of kTopicsInTreeOrder.
    const int sizes[] = {2, 9, 4, 3};
    ASSERT_EQ(tree()->topLevelItemCount(), 4);
    QStringList ids;
    for (int g = 0; g < 4; ++g) {
        QTreeWidgetItem* group = tree()->topLevelItem(g);
        EXPECT_EQ(group->text(0), groups[g]);
        EXPECT_EQ(group->flags(), Qt::ItemIsEnabled);
        EXPECT_FALSE(group->data(0, Qt::UserRole).isValid());
        EXPECT_TRUE(group->isExpanded());
        EXPECT_EQ(group->childCount(), sizes[g]);
        for (int t = 0; t < group->childCount(); ++t)
            ids << group->child(t)->data(0, Qt::UserRole).toString();
    }
    EXPECT_EQ(ids, kTopicsInTreeOrder);

    // A click on a group heading selects nothing and leaves the page.
    dialog.show();
    QApplication::processEvents();
    const QString before = shown();
    QTreeWidgetItem* operations = tree()->topLevelItem(1);
    // Clicks the centre of the group's row in viewport coordinates, where a user's click on the
    // heading would land.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(operations).center());
    EXPECT_FALSE(operations->isSelected());
    EXPECT_EQ(shown(), before);
}

// The tree needs focus before Down is pressed, so the key presses reach it.
TEST_F(HelpFixture, ArrowKeysWalkEveryTopicAndShowItsPage)
{
    dialog.show();
    tree()->setFocus();
    QApplication::processEvents();
    // Each emission carries the new topic id as its first argument. takeFirst consumes it, so a
    // count above zero means the last press moved to a topic.
    QSignalSpy topics(&dialog, &HelpDialog::helpTopicChanged);
    QStringList walked = {"quick-start"};
    // Group headings between topics may take presses without a signal, so the loop allows up to 30
    // presses and stops once all 18 ids are walked.
    for (int i = 0; i < 30 && walked.size() < kTopicsInTreeOrder.size(); ++i) {
        QTest::keyClick(tree(), Qt::Key_Down);
        if (topics.count() > 0) {
            const QString id = topics.takeFirst().at(0).toString();
            walked << id;
            EXPECT_TRUE(shown().startsWith(topicItem(id)->text(0) + "\n")) << id.toStdString();
        }
    }
    EXPECT_EQ(walked, kTopicsInTreeOrder);
    // One Up from support, the last topic, must land on faq and emit exactly once.
    QTest::keyClick(tree(), Qt::Key_Up);
    ASSERT_EQ(topics.count(), 1);
    EXPECT_EQ(topics.takeFirst().at(0).toString(), QStringLiteral("faq"));
}

// For each language, the tree's translated title, HTML-escaped so characters such as & match their
// encoded form, must open the page.
TEST_F(HelpFixture, EveryPageInBothLanguagesIsThereWithItsTitle)
{
    for (const char* language : {"en_US", "zh_CN"}) {
        ASSERT_TRUE(I18nManager::instance().loadLanguage(language));
        // Lets the dialog react to the language change, so the tree texts are read after
        // retranslation.
        QApplication::processEvents();
        for (const QString& id : kTopicsInTreeOrder) {
            const QString page = pageResource(language, id);
            const QString title = topicItem(id)->text(0);
            EXPECT_TRUE(page.startsWith("<h2>" + title.toHtmlEscaped() + "</h2>"))
                << language << " " << id.toStdString() << ": " << page.left(60).toStdString();
            // More than 150 characters, tags included, so a page holding little beyond its heading
            // fails.
            EXPECT_GT(page.size(), 150) << language << " " << id.toStdString();
        }
    }
}

// Every page of the program is there, so no help page may tell a user that one is still to come.
TEST(HelpPages, NoPageSaysAPageIsStillToCome)
{
    // No fixture is needed: the pages come from resources, not from a dialog, so only the
    // application is created.
    TestSupport::guiApp();
    const struct {
        const char* language;
        QStringList phrases;
    } cases[] = {
        {"en_US", {"coming soon", "still to come", "later version", "in this version", "not yet available"}},
        {"zh_CN", {QStringLiteral("即将推出"), QStringLiteral("以后的版本"), QStringLiteral("本版本"),
                   QStringLiteral("尚未提供")}},
    };
    // Each phrase is matched as a substring, ignoring case, so "Coming Soon" in a heading fails
    // too.
    for (const auto& c : cases) {
        for (const QString& id : kTopicsInTreeOrder) {
            const QString page = pageResource(c.language, id);
            // Stops the test at the first missing page rather than running the phrase checks on an
            // empty string.
            ASSERT_FALSE(page.isEmpty()) << c.language << " " << id.toStdString();
            for (const QString& phrase : c.phrases)
                EXPECT_FALSE(page.contains(phrase, Qt::CaseInsensitive))
                    << c.language << " " << id.toStdString() << " says \"" << phrase.toStdString() << "\"";
        }
    }
}

TEST_F(HelpFixture, PagesFollowTheLanguageAndKeepTheTopic)
{
    // Selecting the item alone must switch the page, before the language changes.
    tree()->setCurrentItem(topicItem("device"));
    EXPECT_TRUE(shown().startsWith("Connecting a Device\n"));
    ASSERT_TRUE(I18nManager::instance().loadLanguage(QStringLiteral("zh_CN")));
    QApplication::processEvents();
    // The retranslated tree must keep device as its current item, not fall back to the first
    // topic.
    EXPECT_EQ(tree()->currentItem(), topicItem("device"));
    EXPECT_TRUE(shown().startsWith(QStringLiteral("连接设备\n"))) << shown().left(30).toStdString();
    EXPECT_EQ(TestSupport::untranslated(dialog, {"Tarvo Studio - Help"}).size(), 0)
        << TestSupport::untranslated(dialog, {}).join(" | ").toStdString();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tarvo Studio - 帮助"));
    // Every item, groups included, must contain Chinese text; only the FAQ entry may keep its
    // English text.
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        EXPECT_TRUE(TestSupport::hasChinese((*it)->text(0)) || (*it)->text(0) == "FAQ") << (*it)->text(0).toStdString();
    ASSERT_TRUE(I18nManager::instance().loadLanguage(QStringLiteral("en_US")));
    QApplication::processEvents();
    // Switching back shows the English page of the same topic.
    EXPECT_TRUE(shown().startsWith("Connecting a Device\n"));
}

TEST_F(HelpFixture, SearchLooksAtTitlesAndTextNeverAtMarkup)
{
    const struct {
        const char* term;
        QStringList pagesFound; // by their titles, in the result's order
    } cases[] = {
        {"QUICK START", {"Quick Start"}},                        // a title in other letter case
        {"simulated can device", {"Connecting a Device", "Diagnostics (UDS)", "FAQ", "Quick Start"}},
        {"h3", {}},                                              // tag names are markup, not text
        {"span", {}},
        {"href", {}},
        {"<b>bold</b>", {}},
    };
    // The tree stays on filters through all cases, so the cases show that a search replaces the
    // page but not the selection.
    tree()->setCurrentItem(topicItem("filters"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        // The term is taken as UTF-8 and passed through unchanged, angle brackets included.
        const QString term = QString::fromUtf8(c.term);
        searchEdit()->setText(term);
        dialog.findChild<QPushButton*>("searchButton")->click();
        const QString result = shown();
        // The term is shown as typed, angle brackets included.
        EXPECT_TRUE(result.startsWith("Search results for \"" + term + "\"\n")) << result.left(80).toStdString();
        QStringList found;
        // A title counts as found only when it stands on a line of its own in the result.
        for (const QString& id : kTopicsInTreeOrder) {
            if (result.contains("\n" + topicItem(id)->text(0) + "\n"))
                found << topicItem(id)->text(0);
        }
        // Sorted before comparing, so each case must list its titles in alphabetical order, as the
        // cases do.
        found.sort();
        EXPECT_EQ(found, c.pagesFound) << result.left(300).toStdString();
        // The no-topics message must appear exactly when no title is found.
        EXPECT_EQ(result.contains("No topics contain \"" + term + "\"."), c.pagesFound.isEmpty());
        EXPECT_EQ(tree()->currentItem(), topicItem("filters")) << "a search keeps the tree's selection";
    }
}

TEST_F(HelpFixture, ClearingTheSearchShowsTheCurrentTopicAgain)
{
    tree()->setCurrentItem(topicItem("filters"));
    const QString filtersPage = shown();
    // search() runs a search directly, without the edit or the button.
    dialog.search(QStringLiteral("bus"));
    EXPECT_NE(shown(), filtersPage);
    // The clear button empties the edit and brings back the page of the current topic.
    dialog.findChild<QPushButton*>("clearButton")->click();
    EXPECT_TRUE(searchEdit()->text().isEmpty());
    EXPECT_EQ(shown(), filtersPage);

    // Deleting the text does the same; typing alone does not search.
    dialog.search(QStringLiteral("bus"));
    // Clearing the edit's text from code also brings the topic page back.
    searchEdit()->clear();
    EXPECT_EQ(shown(), filtersPage);
    // Typing alone starts no search: the page stays until Return is pressed.
    QTest::keyClicks(searchEdit(), "device");
    EXPECT_EQ(shown(), filtersPage);
    QTest::keyClick(searchEdit(), Qt::Key_Return);
    EXPECT_TRUE(shown().startsWith("Search results for \"device\""));
}

// The recorder collects the URLs the dialog asks to open, so no browser or mail client starts
// during the test.
TEST_F(HelpFixture, LinksOpenOutsideAndLeaveThePage)
{
    TestSupport::UrlRecorder recorder;
    tree()->setCurrentItem(topicItem("support"));
    const QString page = browser()->toHtml();
    EXPECT_TRUE(page.contains(GUI::Util::Deployment::supportEmail()));

    const QUrl download(GUI::Util::Deployment::downloadUrl());
    const QUrl mail("mailto:" + GUI::Util::Deployment::supportEmail());
    // Emitting anchorClicked runs the dialog's link handling without finding the link on screen.
    emit browser()->anchorClicked(download);
    emit browser()->anchorClicked(mail);
    // Both URLs must be passed on once each, in click order.
    EXPECT_EQ(recorder.opened, QList<QUrl>({download, mail}));
    // Identical HTML shows that neither click navigated inside the browser.
    EXPECT_EQ(browser()->toHtml(), page);
}

// Builds a new dialog for each language and theme. Saves a capture of the opening topic and one of
// a search for a word in that language.
TEST(HelpDialogCapture, TopicAndSearchInBothThemesAndLanguages)
{
    TestSupport::guiApp();
    TestSupport::forEachLanguageAndTheme([](const char* language, const char* theme) {
        HelpDialog dialog;
        dialog.show();
        const QString topicName = QStringLiteral("help_topic_%1_%2.png").arg(theme, language);
        const QImage topic = TestSupport::saveCapture(dialog, topicName);
        ASSERT_FALSE(topic.isNull()) << topicName.toStdString();
        // More than 8 sampled colours, so a blank or nearly single-colour capture fails.
        EXPECT_GT(TestSupport::sampledColours(topic, 4), 8u);
        dialog.search(QString::fromLatin1(language) == "en_US" ? QStringLiteral("simulated") : QStringLiteral("模拟"));
        const QString searchName = QStringLiteral("help_search_%1_%2.png").arg(theme, language);
        ASSERT_FALSE(TestSupport::saveCapture(dialog, searchName).isNull()) << searchName.toStdString();
    });
}

} // namespace
