// The script, orchestration and assistant pages while they are open when the user switches the
// language: their fixed texts and the texts that follow their state change with it, and back.

#include "core/scripting/OrchestrationEngine.h"
#include "core/scripting/PlatformApi.h"
#include "core/scripting/ScriptHost.h"
#include "gui/mainwindow/ScriptController.h"
#include "gui/support/GuiTestApp.h"
#include "gui/util/I18nManager.h"
#include "gui/widgets/OrchestrationPanel.h"
#include "gui/widgets/ScriptAssistantPanel.h"
#include "gui/widgets/ScriptPanel.h"
#include "infrastructure/events/EventBus.h"
#include "support/CoreTestApp.h"
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "TarvoPaths.h"

namespace {

// Switches the language as the window's language menu does, and back to English at the end.
class LanguageSwitch {
public:
    // Loads the language through I18nManager, then delivers the queued LanguageChange events at
    // once, so every open widget has retranslated before the caller reads a text. The events are
    // flushed even when loading fails; only the load result is returned.
    static bool to(const char* language)
    {
        const bool ok = I18nManager::instance().loadLanguage(QString::fromLatin1(language));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        return ok;
    }
    // Going back to English in the destructor also covers an ASSERT that leaves the test early, so
    // later tests in the same process start with English texts.
    ~LanguageSwitch() { to("en_US"); }
};

// findChild searches the whole subtree by object name. A child that is neither a label nor a
// button gives a marker such as "<no runButton>", so a missing or renamed widget fails the
// comparison with a readable value instead of crashing.
QString textOf(const QWidget* page, const char* name)
{
    const QObject* child = page->findChild<QObject*>(QLatin1String(name));
    if (const auto* label = qobject_cast<const QLabel*>(child))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(child))
        return button->text();
    return QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// One checked text: the label used in failure messages, a getter called again after each switch so
// it reads the widget as it is now, and the expected texts as UTF-8 in both languages.
struct ShownText {
    const char* what;
    std::function<QString()> text;
    const char* english;
    const char* chinese;
};

// The source texts of a catalogue, by context.
std::map<QString, std::set<QString>> catalogueSources(const QString& file)
{
    // A file that cannot be opened gives an empty map, which then fails the count checks of the
    // caller.
    std::map<QString, std::set<QString>> sources;
    QFile ts(file);
    if (!ts.open(QIODevice::ReadOnly))
        return sources;
    QXmlStreamReader xml(&ts);
    QString context;
    // Each <name> element sets the current context, and every later <source> is filed under it
    // until the next <name>. The sets drop duplicates and order, so catalogues are compared by
    // which texts they hold, not by how often or where.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            sources[context].insert(xml.readElementText());
    }
    return sources;
}

} // namespace

// Both catalogues know every text of the scripting pages and services: the Chinese one
// translates them, the English one holds them as they are.
TEST(ScriptPagesLanguage, BothCataloguesHoldTheScriptingTexts)
{
    TestSupport::guiApp();
    const QString folder = QStringLiteral(TARVO_SOURCE_DIR "/resources/translations/");
    const auto chinese = catalogueSources(folder + "tarvo_zh_CN.ts");
    const auto english = catalogueSources(folder + "tarvo_en_US.ts");
    // The compiled English catalogue from the resources is checked as well, since that is what the
    // running program loads; a loaded .ts file alone would not show a stale .qm.
    QTranslator englishQm;
    ASSERT_TRUE(englishQm.load(QStringLiteral(":/translations/tarvo_en_US.qm")));
    for (const char* context :
         {"GUI::Widgets::ScriptPanel", "GUI::Widgets::OrchestrationPanel", "GUI::Widgets::ScriptAssistantPanel",
          "GUI::MainWindow::ScriptController", "Core::Scripting::ScriptHost", "Core::Assistant::ScriptAssistantSession"}) {
        SCOPED_TRACE(context);
        // ASSERT rather than EXPECT: the at() calls below would throw on a context that is
        // missing.
        ASSERT_TRUE(chinese.count(context));
        ASSERT_TRUE(english.count(context));
        EXPECT_EQ(english.at(context), chinese.at(context));
        // QTranslator::translate returns an empty string for a text it has no entry for, so this
        // fails both when a text is missing and when it is changed.
        for (const QString& text : english.at(context))
            EXPECT_EQ(englishQm.translate(context, text.toUtf8().constData()), text);
    }
}

TEST(ScriptPagesLanguage, OpenPagesFollowALanguageSwitchAndBack)
{
    TestSupport::guiApp();
    TestSupport::TemporaryFolder folder;
    const QString script = QString::fromStdString(folder.file("a.py"));
    TestSupport::writeFile(script.toStdString(), "print('a')\n");
    Core::Scripting::ScriptHost host;
    GUI::MainWindow::ScriptController controller(&host);
    controller.setFiles({script});
    GUI::Widgets::ScriptPanel scripts(&controller);
    // A panel with no controller stays on its empty page, which is where the hint text lives.
    GUI::Widgets::ScriptPanel empty(nullptr);
    scripts.selectScript(script);
    // A run that failed at a line, in English, before the switch.
    host.setConfiguredPython(QString::fromStdString(folder.file("no-python")));
    ASSERT_TRUE(controller.start(script));
    const int run = controller.entryFor(script)->runId;
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !controller.isRunning(script); }));
    emit host.scriptError(run, "NameError: name 'x' is not defined", 1, QString());
    host.setRunState(run, Core::Scripting::ScriptHost::Failed, QString());
    // An empty setting makes the interpreter label show the automatic choice, one of the texts
    // that depend on state.
    controller.setConfiguredPython(QString());
    auto* console = scripts.findChild<QTextBrowser*>("console");

    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    auto platform = std::make_shared<Core::Scripting::PlatformApi>(nullptr, bus, 16);
    // A new engine has no rules and is not running, which gives the stopped status, the Start
    // button and the placeholder diagram.
    GUI::Widgets::OrchestrationPanel orchestration(std::make_shared<Core::Scripting::OrchestrationEngine>(bus, platform));
    auto* rules = orchestration.findChild<QTableWidget*>("rulesTable");
    // Returns the first simple text item in the scene; with no rules the expected one is the
    // placeholder text.
    auto diagramText = [&orchestration] {
        for (QGraphicsItem* item : orchestration.scene()->items()) {
            if (auto* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item))
                return text->text();
        }
        return QString();
    };

    GUI::Widgets::ScriptAssistantPanel assistant;
    // A credit count puts a number into a text built from a template, so the check covers
    // formatted texts and not only fixed ones.
    assistant.setCredits(12);
    auto* transcript = assistant.findChild<QTextBrowser*>("transcript");

    // The getters capture the pages by reference; all of them outlive this array and the checks
    // below.
    const ShownText shown[] = {
        {"run button", [&] { return textOf(&scripts, "runButton"); }, "Run Again", "再次运行"},
        {"settings button", [&] { return textOf(&scripts, "settingsButton"); }, "Settings…", "设置…"},
        {"output title", [&] { return textOf(&scripts, "outputTitle"); }, "Output", "输出"},
        {"state", [&] { return textOf(&scripts, "stateLabel"); }, "· saved", "· 已保存"},
        {"interpreter", [&] { return textOf(&scripts, "pythonLabel"); }, "Python: automatic", "Python：自动"},
        {"error title", [&] { return textOf(&scripts, "errorTitleLabel"); }, "Error at line 1", "第 1 行出错"},
        {"error text", [&] { return textOf(&scripts, "errorMessageLabel"); }, "NameError: name 'x' is not defined",
         "NameError: name 'x' is not defined"},
        {"console link", [&] { return console->toHtml().contains("href=\"script-line:") ? "linked" : "plain"; },
         "linked", "linked"},
        {"empty page hint", [&] { return textOf(&empty, "emptyHint"); },
         "Select a script under Scripts in the Project Explorer, or create one with \"New…\".",
         "在项目浏览器的“脚本”下选择一个脚本，或用“新建…”创建一个。"},
        {"add rule", [&] { return textOf(&orchestration, "addRuleButton"); }, "Add Rule", "添加规则"},
        {"engine toggle", [&] { return textOf(&orchestration, "toggleEngineButton"); }, "Start", "启动"},
        {"status line", [&] { return textOf(&orchestration, "statusLabel"); }, "Engine: stopped · rules 0 · fired 0",
         "引擎：已停止 · 规则 0 · 已触发 0"},
        {"table header", [&] { return rules->horizontalHeaderItem(0)->text(); }, "Trigger", "触发"},
        {"empty diagram", diagramText, "No rules yet — add one to see the flow", "还没有规则——添加一条即可看到流程"},
        {"assistant title", [&] { return textOf(&assistant, "titleLabel"); }, "Script Assistant", "脚本助手"},
        {"send button", [&] { return textOf(&assistant, "sendButton"); }, "Send", "发送"},
        {"credits", [&] { return textOf(&assistant, "creditsLabel"); }, "12 credits left", "剩余 12 额度"},
        {"transcript hint", [&] { return transcript->toPlainText(); },
         "Describe the script you need, or use the AI buttons on the Scripts page to write, modify or fix a script. "
         "Each change is shown to you first and only written when you apply it.",
         "描述您需要的脚本，或使用脚本页面上的 AI 按钮编写、修改或修复脚本。每处修改都会先给您查看，只有在您应用后才会写入。"},
    };

    // Declared before the first switch, so it restores English after every check below, even when
    // one fails.
    const LanguageSwitch restore;
    // Starting from a known English state makes the first round independent of whatever language
    // an earlier test left.
    ASSERT_TRUE(LanguageSwitch::to("en_US"));
    for (const ShownText& s : shown)
        EXPECT_EQ(s.text(), QString::fromUtf8(s.english)) << s.what;
    ASSERT_TRUE(LanguageSwitch::to("zh_CN"));
    for (const ShownText& s : shown)
        EXPECT_EQ(s.text(), QString::fromUtf8(s.chinese)) << s.what;
    // Switching back proves that texts which depend on state are rebuilt from that state, not left
    // in Chinese.
    ASSERT_TRUE(LanguageSwitch::to("en_US"));
    for (const ShownText& s : shown)
        EXPECT_EQ(s.text(), QString::fromUtf8(s.english)) << s.what;
}
