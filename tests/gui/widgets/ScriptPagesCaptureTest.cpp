/*
 * Renders the script page, the orchestration diagrams, the assistant transcript and the script
 * settings dialog once for each language and theme, saving each picture as a PNG. Every test sets
 * up the state behind its page first, either through controller calls or by emitting the signals
 * the page listens to. It then builds a new panel inside the loop, so each capture starts from a
 * freshly made page. A capture passes only if the saved image is not null and has enough sampled
 * colours to show the page actually drew something.
 */
#include "core/assistant/ScriptAssistantSession.h"
#include "core/scripting/OrchestrationEngine.h"
#include "core/scripting/PlatformApi.h"
#include "core/scripting/ScriptHost.h"
#include "gui/mainwindow/ScriptController.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/PageCapture.h"
#include "gui/widgets/OrchestrationPanel.h"
#include "gui/widgets/ScriptAssistantPanel.h"
#include "gui/widgets/ScriptPanel.h"
#include "infrastructure/events/EventBus.h"
#include "support/CoreTestApp.h"
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <QDialog>
#include <QJsonArray>
#include <QPushButton>

#include <gtest/gtest.h>

using Core::Scripting::ScriptHost;

namespace {

// Builds the picture file name from page, language and theme, for example ("script_page", "de",
// "dark") gives "script_page_de_dark.png".
QString captureName(const char* page, const char* language, const char* theme)
{
    return QStringLiteral("%1_%2_%3.png").arg(QLatin1String(page), QLatin1String(language), QLatin1String(theme));
}

} // namespace

TEST(ScriptPagesCapture, ScriptPageWithErrorBannerAndConsole)
{
    QApplication& app = TestSupport::guiApp();
    (void)app;
    TestSupport::TemporaryFolder folder;
    TestSupport::writeFile(folder.file("reply.py"),
                           "import vyre\n\n@vyre.on_frame(0x123)\ndef answer(frame):\n"
                           "    # answer every request\n    vyre.send('CAN1', 0x223, [1, 2, 3])\n"
                           "    undefined_name += 1\n");
    const QString path = QString::fromStdString(folder.file("reply.py"));
    ScriptHost host;
    // The configured interpreter is a path in the temporary folder that is never written.
    host.setConfiguredPython(QString::fromStdString(folder.file("no-python")));
    GUI::MainWindow::ScriptController controller(&host);
    controller.setFiles({path});
    ASSERT_TRUE(controller.start(path));
    const int id = controller.entryFor(path)->runId;
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !controller.isRunning(path); }));
    emit host.output(id, 0, "answered 0x123 with 0x223");
    emit host.scriptError(id, "NameError: name 'undefined_name' is not defined", 7, QString());
    host.setRunState(id, ScriptHost::Failed, QString());

    // Each picture with a page made in that language, as the window makes its pages.
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        GUI::Widgets::ScriptPanel panel(&controller);
        panel.resize(1000, 700);
        panel.selectScript(path);
        // Only the theme name "dark" switches the panel to its dark look; every other theme name
        // renders light.
        panel.setDarkTheme(QLatin1String(theme) == QLatin1String("dark"));
        const QImage image = TestSupport::saveCapture(panel, captureName("script_page", language, theme));
        ASSERT_FALSE(image.isNull());
        // The sampled colour count must exceed 8, so a blank or single-colour render fails.
        EXPECT_GT(TestSupport::sampledColours(image, 8), 8u);
    });
}

TEST(ScriptPagesCapture, OrchestrationFlowAndLanes)
{
    QApplication& app = TestSupport::guiApp();
    (void)app;
    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    auto platform = std::make_shared<Core::Scripting::PlatformApi>(nullptr, bus, 16);
    auto engine = std::make_shared<Core::Scripting::OrchestrationEngine>(bus, platform);
    // The rules mix CAN and LIN triggers, whole-frame and byte-indexed matches, and one rule with
    // no trigger channel that names a signal and has origin 1, so both diagrams have varied rules
    // to draw.
    const struct {
        const char* trigger;
        uint32_t id;
        int byteIndex;
        const char* signal;
        const char* channel;
        uint32_t action;
        int origin;
    } rules[] = {{"CAN", 0x123, -1, "", "CAN1", 0x223, 0},     {"CAN", 0x123, 0, "", "CAN2", 0x224, 0},
                 {"LIN", 0x10, -1, "", "LIN1", 0x11, 0},       {"", 0, -1, "EngineSpeed", "CAN1", 0x300, 1},
                 {"CAN", 0x7df, 2, "", "CAN1", 0x7e8, 0}};
    for (const auto& r : rules) {
        Core::Scripting::OrchestrationRule rule;
        rule.name = "R";
        rule.triggerChannel = r.trigger;
        rule.triggerId = r.id;
        rule.byteIndex = r.byteIndex;
        rule.signalName = r.signal;
        rule.threshold = 3000;
        rule.op = 2;
        rule.actionChannel = r.channel;
        rule.actionId = r.action;
        rule.actionData = {0xDE, 0xAD};
        rule.origin = r.origin;
        engine->addRule(rule);
    }
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        GUI::Widgets::OrchestrationPanel panel(engine);
        panel.resize(1000, 720);
        // Style 1 is saved as the lanes picture and style 0 as the flow picture, both from the
        // same panel and rules.
        for (int style : {0, 1}) {
            panel.setDiagramStyle(style);
            const QImage image = TestSupport::saveCapture(
                panel, captureName(style == 1 ? "orchestration_lanes" : "orchestration_flow", language, theme));
            ASSERT_FALSE(image.isNull());
            EXPECT_GT(TestSupport::sampledColours(image, 8), 8u);
        }
    });
}

TEST(ScriptPagesCapture, AssistantTranscriptWithProposal)
{
    QApplication& app = TestSupport::guiApp();
    (void)app;
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        Core::Assistant::ScriptAssistantSession session;
        GUI::Widgets::ScriptAssistantPanel panel;
        panel.setSession(&session);
        panel.resize(560, 720);
        // Signals are emitted in session order, from credits and start through a tool use, a reply
        // with a code block and a proposal to finish, so the transcript shows a complete exchange.
        emit session.creditsChanged(120);
        emit session.started();
        emit session.toolUsed("Read the loaded DBC", "BO_ 291 Request: 8 ECU");
        emit session.assistantText("This script answers 0x123 with 0x223:\n```python\n@vyre.on_frame(0x123)\n"
                                   "def answer(frame):\n    vyre.send('CAN1', 0x223, frame.data)\n```",
                                   "r1", "model-x");
        // The proposal's check results hold one passing and one failing check plus an unverified
        // LIN item, so both outcomes and the unverified list appear in the picture.
        emit session.proposal(
            "import vyre\n", "Answers every 0x123 request on CAN1.", "r1",
            QJsonObject{{"ran", true},
                        {"checks", QJsonArray{QJsonObject{{"status", "pass"}, {"text", "0x223 sent"}},
                                              QJsonObject{{"status", "fail"}, {"text", "within 1 ms"}}}},
                        {"notVerified", QJsonArray{"LIN"}}});
        emit session.finished();
        const QImage image = TestSupport::saveCapture(panel, captureName("script_assistant", language, theme));
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(TestSupport::sampledColours(image, 8), 4u);
    });
}

TEST(ScriptPagesCapture, ScriptSettingsDialog)
{
    TestSupport::guiApp();
    ScriptHost host;
    // The settings dialog gets a configured interpreter path to show.
    host.setConfiguredPython(QStringLiteral("/opt/python3.11/bin/python3"));
    GUI::MainWindow::ScriptController controller(&host);
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        GUI::Widgets::ScriptPanel page(&controller);
        QImage image;
        // The settings button opens a modal dialog, so the handler must be set up before the
        // click. It captures the dialog and then rejects it so the click can return.
        TestSupport::onNextModal([&](QWidget* modal) {
            image = TestSupport::saveCapture(*modal, captureName("script_settings", language, theme));
            qobject_cast<QDialog*>(modal)->reject();
        });
        page.findChild<QPushButton*>("settingsButton")->click();
        // The image is set only inside the modal handler, so a null image means the dialog never
        // opened.
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(TestSupport::sampledColours(image, 8), 4u);
    });
}
