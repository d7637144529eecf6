// Pictures of the Messages page for a person to look at: scrolling and overwrite mode with
// decoded rows and fading highlights, in both themes, as captures/messages_<mode>_<theme>.png in
// the build folder, and the page in Chinese as captures/messages_overwrite_light_zh_CN.png.

// Before any Qt object header: the databases have members named "signals", which Qt makes a keyword.
#include "gui/support/PageCapture.h"
#include "core/projects/Project.h"

#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/util/I18nManager.h"
#include "gui/util/ThemeManager.h"
#include "gui/widgets/MessagePanel.h"
#include "gui/widgets/MessageTableModel.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>

#include <gtest/gtest.h>

#include <vector>

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
using GUI::Widgets::MessagePanel;

namespace {

Message shownFrame(uint32_t id, bool extended, Protocol protocol, std::vector<uint8_t> data, uint8_t channel, int64_t time)
{
    Message m(FrameId(id, extended), "Frame", protocol, std::move(data), time);
    m.channel = channel;
    return m;
}

// Traffic of a few messages; the later rounds change some bytes so overwrite rows light up.
std::vector<Message> traffic(int round)
{
    const int64_t t = 10000000LL * round + 1000000;
    const uint8_t r = static_cast<uint8_t>(round);
    std::vector<Message> frames = {
        shownFrame(0x123, false, Protocol::CAN, {2, static_cast<uint8_t>(0x20 + r), 0x03, 0x5A, r, 0, 0, 0xAA}, 0, t),
        shownFrame(0x18FEF101, true, Protocol::CAN, {0, 0x00, static_cast<uint8_t>(0x20 + 4 * r), 0, 0, 0, 0, 0}, 0, t + 1000),
        shownFrame(0x1CEC1721, true, Protocol::CAN, {16, 9, 0, 2, 255, 0xF1, 0xFE, 0}, 0, t + 2000),
        shownFrame(0x0CABCD01, true, Protocol::CAN, {static_cast<uint8_t>(r & 1), 0}, 0, t + 3000),
        shownFrame(0x10, false, Protocol::LIN, {static_cast<uint8_t>(r % 3), 100}, 0, t + 4000),
        shownFrame(0x20, false, Protocol::LIN, {0x50, 0x02}, 0, t + 5000),
        shownFrame(0x7DF, false, Protocol::CAN_FD, std::vector<uint8_t>(12, r), 1, t + 6000),
    };
    frames[6].fd = frames[6].brs = true;
    Message error = shownFrame(0, false, Protocol::CAN, {0, 2, 130, 2, 1, 0, 0x21, 1}, 0, t + 7000);
    error.frameKind = Message::kFrameCanError;
    frames.push_back(error);
    Message noResponse = shownFrame(0x11, false, Protocol::LIN, {}, 0, t + 8000);
    noResponse.frameKind = Message::kFrameLinNoResponse;
    frames.push_back(noResponse);
    return frames;
}

// Shows the traffic on a page in the given mode, as it looks 0.6 s after the last change, and
// saves a picture of it as captures/<name>.png.
void capturePage(Core::Models::Project& project, bool overwrite, const QString& name)
{
    int64_t now = 50000;
    MessagePanel panel;
    panel.setClock([&now] { return now; });
    panel.setProject(&project);
    panel.widgets().overwriteButton->setChecked(overwrite);
    panel.resize(1900, 520);
    panel.show();
    for (int round = 0; round < 6; ++round) {
        for (const Message& m : traffic(round))
            panel.addMessage(m);
        panel.flushNow();
        now += 300;
    }
    // Then one message changes every 600 ms, so the overwrite highlights show four ages.
    now += 2100;
    const int changing[] = {0, 1, 3, 4};
    for (int step = 0; step < 4; ++step) {
        panel.addMessage(traffic(6 + step)[static_cast<std::size_t>(changing[step])]);
        panel.flushNow();
        if (step < 3)
            now += 600;
    }
    panel.widgets().messageTableView->selectRow(panel.model()->rowCount() - 3);
    const QImage image = TestSupport::saveCapture(panel, name + ".png");
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_GT(TestSupport::sampledColours(image, 7), 20u) << name.toStdString();
}

class MessagePanelCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        TestSupport::startLogInTemporaryFolder();
        TestSupport::guiApp();
        QSettings().remove("messagePanel");
        ASSERT_TRUE(project.loadDbc(QString::fromLatin1(TARVO_FIXTURES_DIR) + "/dbc/monitor.dbc"));
        ASSERT_TRUE(project.loadLdf(QString::fromLatin1(TARVO_FIXTURES_DIR) + "/ldf/monitor.ldf"));
    }

    TestSupport::IsolatedSettings settings;
    Core::Models::Project project;
};

TEST_F(MessagePanelCapture, BothModesInBothThemes)
{
    for (const char* theme : {"light", "dark"}) {
        ASSERT_TRUE(ThemeManager::instance().loadTheme(theme));
        ThemeManager::instance().applyToApplication(&TestSupport::guiApp());
        for (bool overwrite : {false, true})
            capturePage(project, overwrite,
                        QStringLiteral("messages_%1_%2").arg(overwrite ? "overwrite" : "scrolling", theme));
    }
}

// The page in Chinese: the texts must fit their buttons, labels and column titles.
TEST_F(MessagePanelCapture, InChinese)
{
    ASSERT_TRUE(ThemeManager::instance().loadTheme("light"));
    ThemeManager::instance().applyToApplication(&TestSupport::guiApp());
    ASSERT_TRUE(I18nManager::instance().loadLanguage("zh_CN"));
    capturePage(project, true, QStringLiteral("messages_overwrite_light_zh_CN"));
    ASSERT_TRUE(I18nManager::instance().loadLanguage("en_US"));
}

// Rows that Find matches carry their background under both themes' item rules, in the scrolling
// and the overwrite modes; a row that does not match keeps the view's own.
TEST_F(MessagePanelCapture, FindMatchesAreHighlightedUnderBothThemes)
{
    for (const char* theme : {"light", "dark"}) {
        for (bool overwrite : {false, true}) {
            SCOPED_TRACE(std::string(theme) + (overwrite ? " overwrite" : " scrolling"));
            ASSERT_TRUE(ThemeManager::instance().loadTheme(theme));
            ThemeManager::instance().applyToApplication(&TestSupport::guiApp());
            MessagePanel panel;
            panel.widgets().overwriteButton->setChecked(overwrite);
            panel.resize(1200, 300);
            panel.show();
            panel.addMessage(shownFrame(0x100, false, Protocol::CAN, {1, 2}, 0, 1000));
            panel.addMessage(shownFrame(0x2AB, false, Protocol::CAN, {3, 4}, 0, 2000));
            panel.flushNow();
            QTableView* view = panel.widgets().messageTableView;
            view->clearSelection();
            view->setCurrentIndex(QModelIndex());
            const QImage before = view->viewport()->grab().toImage();
            panel.model()->setFind("2AB", GUI::Widgets::kFindId);
            ASSERT_TRUE(panel.model()->isMatchRow(1));
            const QImage after = view->viewport()->grab().toImage();
            for (int column : {0, 1, int(GUI::Widgets::kColumnData)}) {
                SCOPED_TRACE(column);
                // Near each cell's right edge, away from its text: the match changed colour, the
                // other row did not.
                const QRect plain = view->visualRect(panel.model()->index(0, column));
                const QRect match = view->visualRect(panel.model()->index(1, column));
                const QPoint plainAt(plain.right() - 3, plain.center().y());
                const QPoint matchAt(match.right() - 3, match.center().y());
                EXPECT_EQ(after.pixelColor(plainAt), before.pixelColor(plainAt));
                EXPECT_NE(after.pixelColor(matchAt), before.pixelColor(matchAt))
                    << after.pixelColor(matchAt).name().toStdString();
            }
        }
    }
    ASSERT_TRUE(ThemeManager::instance().loadTheme("light"));
}

} // namespace
