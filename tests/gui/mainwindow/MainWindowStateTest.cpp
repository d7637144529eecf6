// The main window's place and size across starts, the caption of its frameless title bar, and
// closing: the save question with each answer, and everything that sends stopped before the
// services go.

#include "ProjectWindowFixture.h"

#include "core/projects/ProjectManager.h"
#include "gui/mainwindow/WindowPlacement.h"
#include "gui/widgets/MessageSenderWidget.h"
#include "gui/widgets/ReplayPanel.h"
#include "infrastructure/logging/LogManager.h"
#include "support/CoreTestApp.h"
#include "support/FileContents.h"
#include "support/ModalAnswers.h"
#include "support/QtPrinters.h"
#include "support/TemporaryFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using GUI::MainWindow::MainWindow;
using Access = GUI::MainWindow::MainWindowTestAccess;
using TestSupport::ModalAnswers;

using TestSupport::projects;

// restoredWindowGeometry gets the saved rectangle, the primary screen's area and every screen's
// area. It returns where to place the window, or nothing, and reports through the pointer whether
// the saved size was too large.
TEST(WindowPlacement, SavedRectanglesOnTheScreensThereAre)
{
    const QRect fullHd(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    struct Case {
        const char* name;
        QRect saved;
        QList<QRect> screens;
        std::optional<QRect> placed;
        bool tooLarge;
    };
    // A saved place is kept only where at least 100 columns and 60 rows of it lie on some screen.
    // At x 1821 on the 1920-wide screen only 99 columns show, so it is dropped. At 1820, 1020 it
    // shows 100 x 60 and is shifted to 720, 280, that is 1920 - 1200 and 1080 - 800, so it lies
    // whole on the screen. Larger than the primary area in either direction gives 100, 100, 1400,
    // 900 with tooLarge set.
    const Case cases[] = {
        {"fits", QRect(200, 150, 1280, 720), {fullHd}, QRect(200, 150, 1280, 720), false},
        {"larger than the primary screen", QRect(0, 0, 3000, 2000), {fullHd}, QRect(100, 100, 1400, 900), true},
        {"taller only", QRect(0, 0, 1400, 1200), {fullHd}, QRect(100, 100, 1400, 900), true},
        {"on a screen that is gone", QRect(2000, 100, 1200, 800), {fullHd}, std::nullopt, false},
        {"on the second screen", QRect(2000, 100, 1200, 800), {fullHd, right}, QRect(2000, 100, 1200, 800), false},
        {"99 pixels showing", QRect(1821, 100, 1200, 800), {fullHd}, std::nullopt, false},
        {"100 x 60 showing: moved onto the screen", QRect(1820, 1020, 1200, 800), {fullHd}, QRect(720, 280, 1200, 800),
         false},
        {"partly on the second screen", QRect(2500, -50, 1200, 800), {fullHd, right}, QRect(2000, 0, 1200, 800), false},
        {"59 rows showing", QRect(1820, 1021, 1200, 800), {fullHd}, std::nullopt, false},
        {"far away", QRect(-5000, -5000, 1200, 800), {fullHd, right}, std::nullopt, false},
        {"none saved", QRect(), {fullHd}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for every case, so a true from one case cannot carry into the next.
        bool tooLarge = false;
        EXPECT_EQ(GUI::MainWindow::restoredWindowGeometry(c.saved, fullHd, c.screens, &tooLarge), c.placed);
        EXPECT_EQ(tooLarge, c.tooLarge);
    }
}

// A laptop's screen, one at 200 % (its area in logical pixels), a taskbar's band and a large font
// (a minimum of 1800 x 1200): the window starts whole on the screen, at 1400 x 900 where that fits.
TEST(WindowPlacement, TheFirstPlaceAndTheMinimumFitTheScreen)
{
    const QSize minimum(1200, 800);
    struct Case {
        const char* name;
        QRect area;
        QSize wanted;
        QSize minimum;
        QRect first;
    };
    // The wanted minimum is cut to the area, so 1200 x 800 on 1366 x 768 becomes 1200 x 768. The
    // first rectangle is 1400 x 900, or the minimum where that is larger, bounded by the area and
    // centred in it. On full HD that gives (1920 - 1400) / 2 = 260 and (1080 - 900) / 2 = 90. The
    // large font gives (1920 - 1800) / 2 = 60. An empty area leaves both unchanged at 0, 0.
    const Case cases[] = {
        {"full HD", {0, 0, 1920, 1080}, minimum, minimum, {260, 90, 1400, 900}},
        {"1366 x 768", {0, 0, 1366, 768}, minimum, {1200, 768}, {0, 0, 1366, 768}},
        {"1280 x 720", {0, 0, 1280, 720}, minimum, {1200, 720}, {0, 0, 1280, 720}},
        {"full HD at 200 %", {0, 0, 960, 540}, minimum, {960, 540}, {0, 0, 960, 540}},
        {"below a taskbar", {0, 40, 1366, 728}, minimum, {1200, 728}, {0, 40, 1366, 728}},
        {"large font", {0, 0, 1920, 1080}, {1800, 1200}, {1800, 1080}, {60, 0, 1800, 1080}},
        {"no screen", QRect(), minimum, minimum, {0, 0, 1400, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize fitted = GUI::MainWindow::windowMinimumSize(c.wanted, c.area);
        EXPECT_EQ(fitted, c.minimum);
        EXPECT_EQ(GUI::MainWindow::firstWindowGeometry(c.area, fitted), c.first);
    }

    // A rectangle saved on a larger screen comes back whole on a small one.
    bool tooLarge = false;
    const QRect laptop(0, 0, 1366, 768);
    // The 1900 x 1000 rectangle does not fit 1366 x 768, so the laptop's whole area comes back and
    // tooLarge is set.
    EXPECT_EQ(GUI::MainWindow::restoredWindowGeometry(QRect(0, 0, 1900, 1000), laptop, {laptop}, &tooLarge),
              laptop);
    EXPECT_TRUE(tooLarge);
}

class WindowState : public TestSupport::ProjectWindowTest {
protected:
    void start() { startWindow(); }

    // 1400 x 900 where the screen has room for it (the test screen has not).
    static QSize firstSize()
    {
        // Follows the first-size rule that firstWindowGeometry is checked against, but on the real
        // primary screen.
        return QSize(1400, 900).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size());
    }

    // The same centring as firstWindowGeometry, using the real screen's area.
    static QPoint centred()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize size = firstSize();
        return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
    }
};

// A maximised state does not restore the saved rectangle. The window starts at the first size and
// maximises only once shown. Saving while maximised must keep the earlier normal rectangle and
// leave unrelated keys such as the theme alone.
TEST_F(WindowState, AMaximisedWindowStartsAtTheFirstSizeAndMaximisesThen)
{
    auto user = TestSupport::IsolatedSettings::user();
    user.setValue("windowMaximized", true);
    user.setValue("geometry", QRect(10, 20, 1300, 850));
    user.setValue("theme", "dark");
    user.sync();
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(window->size(), firstSize());
    EXPECT_FALSE(window->isMaximized());
    window->show();
    // Maximising is checked only as events are processed, for up to 2 s after the show.
    EXPECT_TRUE(TestSupport::processEventsUntil([this] { return window->isMaximized(); }, 2000));
    EXPECT_EQ(Access::titleBar(*window).findChild<QPushButton*>("maximizeButton")->toolTip(), "Restore");

    // Saved again while maximised: the normal rectangle from before stays.
    Access::saveWindowState(*window);
    auto after = TestSupport::IsolatedSettings::user();
    EXPECT_TRUE(after.value("windowMaximized").toBool());
    EXPECT_EQ(after.value("geometry").toRect(), QRect(10, 20, 1300, 850));
    EXPECT_EQ(after.value("theme").toString(), "dark");
}

// Runs the placement rule through a real start. A rectangle far off every screen must leave the
// window at its centred first place.
TEST_F(WindowState, ASavedRectangleIsUsedOnlyWhereAScreenShowsIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QRect saved;
        bool used;
    };
    const Case cases[] = {
        {"on the screen", QRect(screen.x() + 10, screen.y() + 10, screen.width() - 20, screen.height() - 20), true},
        {"where no screen is", QRect(screen.right() + 3000, screen.bottom() + 3000, 400, 300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto user = TestSupport::IsolatedSettings::user();
        user.setValue("windowMaximized", false);
        user.setValue("geometry", c.saved);
        user.sync();
        ASSERT_NO_FATAL_FAILURE(start());
        if (c.used)
            EXPECT_EQ(window->geometry().topLeft(), c.saved.topLeft());
        else
            EXPECT_EQ(window->pos(), centred()) << "the centred place stays";
        // Each case starts a fresh window, so the settings written just before are read again.
        window.reset();
    }
}

TEST_F(WindowState, TheCaptionIsTheTitleBarsEmptyAreaAndItsLabels)
{
    ASSERT_NO_FATAL_FAILURE(start());
    window->resize(1400, 900);
    window->show();
    QCoreApplication::processEvents();
    auto& bar = Access::titleBar(*window);
    // Points are the centres of child widgets, mapped into the window's coordinates, which is what
    // isCaptionAt takes.
    const auto at = [&](QWidget* widget) { return widget->mapTo(window.get(), widget->rect().center()); };
    QWidget* file = bar.findChild<QPushButton*>("fileButton");
    QWidget* help = bar.findChild<QPushButton*>("helpButton");
    QWidget* minimize = bar.findChild<QPushButton*>("minimizeButton");
    ASSERT_TRUE(file && help && minimize);
    struct Case {
        const char* name;
        QPoint point;
        bool caption;
    };
    // The midpoint between the help and minimise buttons lies in the bar's empty stretch. The last
    // point is 20 pixels below the bar's bottom edge.
    const Case cases[] = {
        {"empty area between menus and buttons", QPoint((at(help).x() + at(minimize).x()) / 2, at(help).y()), true},
        {"the icon label", at(bar.findChild<QLabel*>("iconLabel")), true},
        {"a menu button", at(file), false},
        {"a window button", at(minimize), false},
        {"below the title bar", QPoint(at(help).x(), bar.mapTo(window.get(), QPoint(0, bar.height())).y() + 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Access::isCaptionAt(*window, c.point), c.caption);
    }
}

// Each case builds a modified project, answers the boxes in order and checks whether the window
// closes. chosenPaths holds the save dialog's answer, and an empty path means no file was chosen.
TEST_F(WindowState, ClosingAModifiedProjectAsksAndEachAnswerDoesWhatItSays)
{
    struct Case {
        const char* name;
        bool untitled;
        QVector<ModalAnswers::Answer> answers;
        QString chosen;
        bool closes;
        QStringList titles;
    };
    const Case cases[] = {
        {"cancel keeps it", false, {{"messageButtonCancel", QString()}}, QString(), false, {"Save Changes?"}},
        {"discard closes", false, {{"messageButtonDiscard", QString()}}, QString(), true, {"Save Changes?"}},
        {"save closes", false, {{"messageButtonSave", QString()}}, QString(), true, {"Save Changes?"}},
        {"a failing save keeps it", false, {{"messageButtonSave", QString()}, {"messageButtonOk", QString()}},
         "fail", false, {"Save Changes?", "Error"}},
        {"untitled: save asks for a file", true, {{"messageButtonSave", QString()}}, "chosen", true, {"Save Changes?"}},
        {"untitled: no file chosen keeps it", true, {{"messageButtonSave", QString()}}, QString(), false,
         {"Save Changes?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start());
        window->show();
        const QString file = QString::fromStdString(folder.file("close.tws"));
        projects().newProject("Closing");
        if (!c.untitled) {
            ASSERT_TRUE(window->saveProjectToPath(file));
            // Replacing the saved file with a non-empty folder of the same name makes the save
            // fail, which brings up an Error box that needs OK.
            if (c.chosen == "fail") {
                QFile::remove(file);
                ASSERT_TRUE(QDir().mkpath(file + "/inside"));
            }
        }
        projects().currentProject()->setName("Changed");
        *chosenPaths = QStringList{c.chosen == "chosen" ? QString::fromStdString(folder.file("chosen.tws")) : QString()};
        ModalAnswers boxes(c.answers);
        EXPECT_EQ(window->close(), c.closes);
        EXPECT_EQ(boxes.titles(), c.titles);
        EXPECT_EQ(window->isVisible(), !c.closes);
        // The project stays modified unless a save succeeded. Discard closes the window without
        // saving, so it is still modified.
        EXPECT_EQ(projects().isModified(), c.name == std::string("discard closes") || !c.closes);
        if (c.chosen == "chosen") {
            EXPECT_EQ(projects().currentProjectPath(), QString::fromStdString(folder.file("chosen.tws")));
        }
        // Both removals are needed, since the failing case leaves a folder where the file was.
        QDir(file).removeRecursively();
        QFile::remove(file);
        window.reset();
        // The project is closed so the next case starts from no project at all.
        projects().closeProject();
    }

    // Nothing to save: no question.
    ASSERT_NO_FATAL_FAILURE(start());
    window->show();
    ModalAnswers none;
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(none.seen().isEmpty());
}

// Closing must stop cyclic sends, run exactly one stop of the sequence, halt a replay, put the
// transmit queue into stopping and disconnect the hub.
TEST_F(WindowState, ClosingStopsEverythingThatSends)
{
    ASSERT_NO_FATAL_FAILURE(start());
    window->show();
    auto* transmit = qobject_cast<GUI::Widgets::MessageSenderWidget*>(Access::openTab(*window, "Transmit"));
    auto* replay = qobject_cast<GUI::Widgets::ReplayPanel*>(Access::openTab(*window, "Replay"));
    ASSERT_TRUE(transmit && replay);
    // A replay to the view that would go on for a minute.
    TestSupport::TemporaryFolder logs;
    {
        QFile log(QString::fromStdString(logs.file("long.asc")));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Text));
        // Two frames, at 0 s and at 60 s, so the replay is still playing when the window closes.
        log.write("base hex  timestamps absolute\n   0.000000 1  100  Rx   d 1 01\n   60.000000 1  100  Rx   d 1 02\n");
    }
    // loadReplayFile returns the count of frames read, two here.
    ASSERT_EQ(2, replay->loadReplayFile(QString::fromStdString(logs.file("long.asc"))));
    replay->findChild<QPushButton*>("rpPlayBtn")->click();
    ASSERT_TRUE(replay->isPlaying());
    // Compared with the count from before the close, since only the stops that closing causes
    // matter.
    const int cyclicBefore = transmit->stopCyclicCount();
    EXPECT_TRUE(window->close());
    EXPECT_GT(transmit->stopCyclicCount(), cyclicBefore);
    EXPECT_EQ(transmit->stopSequenceCount(), 1);
    EXPECT_FALSE(replay->isPlaying()) << "a replay to the view stops too";
    EXPECT_TRUE(Access::transmitQueue(*window).stopping());
    EXPECT_FALSE(Access::hub(*window)->isConnected());
}

} // namespace
