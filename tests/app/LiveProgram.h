#pragma once

// The real program on a virtual X screen of its own, driven while it runs: clicks and keys go in as
// X input (tarvo_x_input) at the places the program's UI test server reports for its widgets, and
// every step waits for what the server shows instead of for a fixed time.

#include "ProgramRun.h"
#include "support/UiTestLineClient.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace AppTest {

using WidgetTest = std::function<bool(const QJsonObject&)>;

inline QJsonObject firstWidget(const QJsonObject& dump, const WidgetTest& wanted)
{
    for (const auto& value : dump.value("widgets").toArray()) {
        if (wanted(value.toObject()))
            return value.toObject();
    }
    return {};
}

// Asks for a dump until a widget matches (or, with `present` false, until none does).
inline bool waitForWidget(TestSupport::UiTestClient& client, const WidgetTest& wanted, bool present = true,
                          int limitMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
        const bool found = !firstWidget(client.request({{"cmd", "dump"}}), wanted).isEmpty();
        if (found == present)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The rows of a "cells" reply, each as an object keyed by the headers.
inline QVector<QJsonObject> namedRows(const QJsonObject& cells)
{
    const QJsonArray headers = cells.value("headers").toArray();
    QVector<QJsonObject> rows;
    for (const auto& value : cells.value("rows").toArray()) {
        const QJsonArray row = value.toArray();
        QJsonObject named;
        for (int column = 0; column < headers.size() && column < row.size(); ++column)
            named.insert(headers.at(column).toString(), row.at(column));
        rows << named;
    }
    return rows;
}

// The rows whose cell under the header holds the text.
inline QVector<QJsonObject> rowsWhere(const QJsonObject& cells, const QString& header, const QString& text)
{
    QVector<QJsonObject> found;
    for (const QJsonObject& row : namedRows(cells)) {
        if (row.value(header).toString() == text)
            found << row;
    }
    return found;
}

inline WidgetTest openMenu()
{
    return [](const QJsonObject& w) { return w.value("visible").toBool() && w.value("class").toString() == "QMenu"; };
}

// A menu that shows exactly these entries.
inline WidgetTest menuShowing(const QStringList& entries)
{
    return [entries](const QJsonObject& w) {
        QStringList shown;
        for (const auto& entry : w.value("actions").toArray())
            shown << entry.toString();
        return openMenu()(w) && shown == entries;
    };
}

// The main window's status bar.
inline WidgetTest statusBar()
{
    return [](const QJsonObject& w) {
        return w.value("visible").toBool() && w.value("class").toString().endsWith("StatusBarWidget");
    };
}

inline WidgetTest named(const QString& name)
{
    return [name](const QJsonObject& w) { return w.value("name").toString() == name && w.value("visible").toBool(); };
}

// A visible widget of the class (or a subclass name ending in it) showing exactly this text.
inline WidgetTest showing(const QString& className, const QString& text)
{
    return [className, text](const QJsonObject& w) {
        return w.value("visible").toBool() && w.value("class").toString().endsWith(className)
            && w.value("text").toString() == text;
    };
}

class LiveProgram {
public:
    explicit LiveProgram(ProgramRun& program) : m_program(program) {}
    ~LiveProgram() { stop(); }

    // Starts the program under xvfb-run with the UI test server and waits until the server answers.
    bool start()
    {
        m_port = TestSupport::freeLocalPort();
        m_program.env().remove("QT_QPA_PLATFORM");
        m_program.env().insert("TARVO_UI_TEST", "1");
        m_program.env().insert("TARVO_UI_TEST_PORT", QString::number(m_port));
        m_program.env().insert("TARVO_UI_TEST_TOKEN", QString::fromLatin1(TestSupport::kUiTestToken));
        m_program.env().insert("TARVO_UI_TEST_GRAB_DIR", captures());
        const QString displayFile = m_program.root() + "/display";
        QFile::remove(displayFile);
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(m_program.env());
        m_process->setWorkingDirectory(m_program.root());
        // The program's console output goes to files: a pipe nobody reads while the test drives it
        // would fill up and stop the program at its next log line.
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(m_program.root() + "/stderr.txt");
        // The screen's name and its key go to a file, for the X input this test sends.
        m_process->start(QStringLiteral("setsid"),
                         QStringList{QStandardPaths::findExecutable("xvfb-run")} + xvfbRunArguments()
                             + QStringList{"bash", "-c", "printf '%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" > \"$1\"; exec \"$2\"",
                                           "bash", displayFile, kProgram});
        if (!m_process->waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 90000 && m_process->state() == QProcess::Running) {
            if (!m_client) {
                auto client = std::make_unique<TestSupport::UiTestClient>(m_port);
                if (client->connected() && client->authorize())
                    m_client = std::move(client);
            }
            QFile file(displayFile);
            if (m_client && file.open(QIODevice::ReadOnly)) {
                const QStringList screen = QString::fromUtf8(file.readAll()).split('\n');
                if (screen.size() >= 2 && !screen[0].isEmpty()) {
                    m_display = screen[0];
                    m_authority = screen[1];
                    return true;
                }
            }
            QThread::msleep(200);
        }
        return false;
    }

    // Started, with a new project made from the explorer's button.
    bool startWithNewProject() { return start() && click(named("createProjectBtn")); }

    // The untitled project saved as `fileName` in the folder the file dialog opens on (the
    // program's working folder), once the title shows the name.
    bool saveNewProject(const QString& fileName)
    {
        return request({{"cmd", "menu"}, {"action", "Save Project"}}).value("ok").toBool()
            && typeInto(named("fileNameEdit"), {"type", fileName, "key", "Return"})
            && waitForTitle("Tarvo Studio - " + fileName);
    }

    // The same as a user does it: File > Save Project (or the entry given), the suggested name
    // ("Untitled.tws") erased from its end and `name` typed, once the title shows `name`.tws;
    // `picture` is taken of the file dialog before the typing.
    bool saveNewProjectByHand(const QString& name, const QString& picture = {},
                              const QString& entry = QStringLiteral("Save Project"))
    {
        if (!clickMenu("fileButton", {entry}) || !waitFor(named("fileNameEdit")) || !waitForActiveDialog()
            || !input({"key", "End"}) || (!picture.isEmpty() && !screenshot(picture)))
            return false;
        QStringList keys;
        for (int i = 0; i < QStringLiteral("Untitled.tws").size(); ++i)
            keys << "key" << "BackSpace";
        return input(keys + QStringList{"type", name, "key", "Return"}) && waitForTitle("Tarvo Studio - " + name + ".tws");
    }

    TestSupport::UiTestClient& client() { return *m_client; }
    QJsonObject request(const QJsonObject& request) { return m_client->request(request); }
    QJsonObject dump() { return request({{"cmd", "dump"}}); }
    bool waitFor(const WidgetTest& wanted, bool present = true, int limitMs = 30000)
    {
        return waitForWidget(*m_client, wanted, present, limitMs);
    }

    // A picture of the whole screen as captures/<picture> in the build folder.
    bool grab(const QString& picture)
    {
        return request({{"cmd", "grab"}, {"object", ""}, {"path", captures() + "/" + picture}}).value("ok").toBool();
    }

    // X input on the program's screen (tarvo_x_input steps).
    bool input(const QStringList& steps)
    {
        QProcess tool;
        tool.setProcessEnvironment(onTheScreen());
        tool.start(kXInput, steps);
        return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    // A click in the middle of the first widget that matches, once one does.
    bool click(const WidgetTest& wanted)
    {
        if (!waitFor(wanted))
            return false;
        const QJsonObject w = firstWidget(dump(), wanted);
        return clickAt(w.value("x").toInt() + w.value("w").toInt() / 2, w.value("y").toInt() + w.value("h").toInt() / 2);
    }
    // A click at a place of the screen, once a window the program has just shown there has the
    // keyboard: until the screen shows it, the click would reach the main window below it.
    bool clickAt(int x, int y)
    {
        const bool ready = waitUntil([&] {
            bool mainActive = false;
            bool dialogThere = false;
            for (const auto& value : dump().value("widgets").toArray()) {
                const QJsonObject w = value.toObject();
                if (!w.value("visible").toBool() || !w.value("toplevel").toBool())
                    continue;
                const bool main = w.value("class").toString().endsWith("MainWindow");
                mainActive = mainActive || (main && w.value("active").toBool());
                // Windows with a title of their own: dialogs, not menus, lists or tips.
                dialogThere = dialogThere
                    || (!main && w.contains("window_title") && x >= w.value("x").toInt() && y >= w.value("y").toInt()
                        && x < w.value("x").toInt() + w.value("w").toInt() && y < w.value("y").toInt() + w.value("h").toInt());
            }
            return !(mainActive && dialogThere);
        });
        return ready && input({"click", QString::number(x), QString::number(y), "sleep", "200"});
    }

    // A dialog opened with a click on the button, once it shows the named widget and has the
    // keyboard.
    bool openDialog(const WidgetTest& button, const QString& inside)
    {
        return click(button) && waitFor(named(inside)) && waitForActiveDialog();
    }

    // The new project made from the explorer's button, then the device connected as a user does
    // it (see connectDeviceByHand).
    bool newProjectConnectedByHand(const QString& device)
    {
        return click(named("createProjectBtn")) && waitForTitle("Tarvo Studio - Untitled") && connectDeviceByHand(device);
    }

    // Waits until a dialog (a window of the program's with a title, not the main one) has the
    // keyboard, so that keys meant for it reach it.
    bool waitForActiveDialog()
    {
        return waitFor([](const QJsonObject& w) {
            return w.value("visible").toBool() && w.value("toplevel").toBool() && w.value("active").toBool()
                && w.contains("window_title") && !w.value("class").toString().endsWith("MainWindow");
        });
    }

    // Waits until the screen shows the main window, drawn: not only asked to show.
    bool waitForMainWindow()
    {
        return waitFor([](const QJsonObject& w) {
            return w.value("visible").toBool() && w.value("toplevel").toBool() && w.value("exposed").toBool()
                && w.value("class").toString().endsWith("MainWindow");
        });
    }

    // Asks until `done` holds; false when it never does within the limit.
    static bool waitUntil(const std::function<bool()>& done, int limitMs = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < limitMs) {
            if (done())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // Where the server places a part of a widget that has no widget of its own ("itemrect": a
    // tree item by its text, a view's cell by row and column, a tab by its text, an entry of the
    // open menu by its text when no object is named), once it can; empty when it never does, the
    // server's last answer in lastError().
    QJsonObject place(const QJsonObject& where, int limitMs = 30000)
    {
        QJsonObject asked = where;
        asked.insert("cmd", "itemrect");
        QJsonObject answer;
        waitUntil([&] { return (answer = request(asked)).value("ok").toBool(); }, limitMs);
        m_lastError = answer.value("error").toString();
        return answer.value("ok").toBool() ? answer : QJsonObject();
    }
    QString lastError() const { return m_lastError; }
    // A click in the middle of the placed part, once the server places it.
    bool clickPlace(const QJsonObject& where)
    {
        const QJsonObject at = place(where);
        return !at.isEmpty()
            && clickAt(at.value("x").toInt() + at.value("w").toInt() / 2, at.value("y").toInt() + at.value("h").toInt() / 2);
    }
    // The item of the tree whose text contains `text`, clicked.
    bool clickItem(const QString& tree, const QString& text) { return clickPlace({{"object", tree}, {"text", text}}); }
    bool clickCell(const QString& view, int row, int column)
    {
        return clickPlace({{"object", view}, {"row", row}, {"col", column}});
    }
    // The tab showing `text` clicked, once it is the current one of the tab widget (or bar).
    bool clickTab(const QString& tabs, const QString& text)
    {
        return clickItem(tabs, text) && isCurrent({{"object", tabs}, {"text", text}});
    }
    // A page of the project explorer opened with a click on its entry, once the centre shows the
    // page's tab in front.
    bool openPage(const QString& entry, const QString& tab)
    {
        return clickItem("projectTree", entry) && isCurrent({{"object", "centerTabs"}, {"text", tab}});
    }
    // Waits until the placed part is the current one of its widget.
    bool isCurrent(const QJsonObject& where, int limitMs = 30000)
    {
        return waitUntil([&] { return place(where, limitMs).value("current").toBool(); }, limitMs);
    }
    // A menu of the title bar opened with a click on its button, then entries clicked in turn
    // (a submenu's entry opens it); true once the last one has closed the menus.
    bool clickMenu(const QString& button, const QStringList& entries)
    {
        if (!click(named(button)) || !waitFor(openMenu()))
            return false;
        for (const QString& entry : entries) {
            if (!clickPlace({{"text", entry}}))
                return false;
        }
        return waitFor(openMenu(), false);
    }

    // File > Exit clicked (`picture` taken of the open menu first), and the program's end.
    bool exitByMenu(const QString& picture)
    {
        if (!click(named("fileButton")) || !waitFor(openMenu()) || !screenshot(picture))
            return false;
        // The click's own tool may end with an error: the screen goes away with the program.
        clickPlace({{"text", "Exit"}});
        return waitForExit();
    }
    // The window's close button clicked, and the program's end; with `discard`, the question
    // about the project's unsaved changes answered with Discard.
    bool closeWindow(bool discard = false)
    {
        if (!waitFor(named("closeButton")))
            return false;
        // The click's own tool may end with an error: the screen goes away with the program.
        click(named("closeButton"));
        if (discard) {
            if (!waitFor(named("messageButtonDiscard")))
                return false;
            click(named("messageButtonDiscard"));
        }
        return waitForExit();
    }

    // A picture of the whole X screen as the user sees it, menus and dialogs included, as
    // captures/<picture> in the build folder.
    bool screenshot(const QString& picture)
    {
        const QString path = capturePath(picture);
        QFile::remove(path);
        QProcess tool;
        tool.setProcessEnvironment(onTheScreen());
        tool.start(kScreenCapture, {path});
        return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0
            && QFileInfo(path).size() > 10000;
    }

    // Pictures of the whole screen taken until `shows` holds for one, for what the program draws
    // rather than reports (a plot's lines, a cell's colour); the last one stays as
    // captures/<picture>.
    bool screenshotShowing(const QString& picture, const std::function<bool(const QImage&)>& shows, int limitMs = 30000)
    {
        return waitUntil([&] { return screenshot(picture) && shows(QImage(capturePath(picture))); }, limitMs);
    }
    static QString capturePath(const QString& picture) { return captures() + "/" + picture; }

    // A cell of a table edited as a user edits it (a click, F2, the text typed over the old one,
    // Return), once the table shows it so.
    bool editCell(const QString& table, int row, int column, const QString& typed, const QString& shown)
    {
        return clickCell(table, row, column)
            && input({"key", "F2", "sleep", "200", "key", "ctrl+a", "type", typed, "key", "Return", "sleep", "200"})
            && waitUntil([&] { return cellText(table, row, column) == shown; });
    }
    QString cellText(const QString& view, int row, int column)
    {
        const QJsonArray rows = request({{"cmd", "cells"}, {"object", view}}).value("rows").toArray();
        return rows.at(row).toArray().at(column).toString();
    }
    // The texts under the header in the named item view, row by row.
    QStringList columnTexts(const QString& view, const QString& header)
    {
        QStringList texts;
        for (const QJsonObject& row : namedRows(request({{"cmd", "cells"}, {"object", view}})))
            texts << row.value(header).toString();
        return texts;
    }

    // A click into a line edit, its text replaced by the keys typed.
    bool typeInto(const WidgetTest& wanted, const QStringList& typing)
    {
        return click(wanted) && input(QStringList{"key", "ctrl+a"} + typing);
    }

    // The file chooser that shows, given a path and accepted with its Open or Save button. The first
    // click may only close the list of completions the typing opened, so the button is clicked
    // until the chooser is gone.
    bool chooseFile(const QString& path)
    {
        if (!typeInto(named("fileNameEdit"), {"type", path}))
            return false;
        const WidgetTest accept = [](const QJsonObject& w) {
            return w.value("visible").toBool() && w.value("class") == "QPushButton"
                && (w.value("text") == "&Open" || w.value("text") == "&Save");
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!click(accept))
                return false;
            if (waitFor(named("fileNameEdit"), false, 2000))
                return true;
        }
        m_lastError = QStringLiteral("the file chooser stayed open for ") + path;
        return false;
    }

    // A menu of the title bar opened with a click on its button, then an entry chosen with the
    // keys given (Up/Down to an entry, Right into its submenu, Return on the entry).
    bool chooseFromMenu(const QString& button, const QStringList& keys)
    {
        if (!click(named(button)) || !waitFor(openMenu()))
            return false;
        QStringList steps;
        for (const QString& key : keys)
            steps << "key" << key << "sleep" << "150";
        return input(steps) && waitFor(openMenu(), false);
    }
    // The main text of the message box that shows, once one does; its OK button closes it.
    QString messageBoxText()
    {
        const WidgetTest text = named("tarvoMessageText");
        return waitFor(text) ? firstWidget(dump(), text).value("text").toString() : QString();
    }
    bool closeMessageBox() { return click(named("messageButtonOk")) && waitFor(named("messageButtonOk"), false); }

    // A combo box set to the item showing `text` from the keyboard: a click gives it the focus (its
    // list opens and is closed again), then arrow keys step to the item.
    bool choose(const QString& combo, const QString& text)
    {
        if (!click(named(combo)) || !input({"key", "Escape", "sleep", "200"}))
            return false;
        const QJsonObject box = firstWidget(dump(), named(combo));
        const QJsonArray items = box.value("items").toArray();
        int from = -1;
        int to = -1;
        for (int i = 0; i < items.size(); ++i) {
            from = items[i].toString() == box.value("current").toString() ? i : from;
            to = items[i].toString() == text ? i : to;
        }
        if (from < 0 || to < 0)
            return false;
        QStringList keys;
        for (int step = from; step != to; step += to > from ? 1 : -1)
            keys << "key" << (to > from ? "Down" : "Up");
        return (keys.isEmpty() || input(keys)) && waitFor([combo, text](const QJsonObject& w) {
                   return w.value("name").toString() == combo && w.value("current").toString() == text;
               });
    }

    // The whole text of the first item of the tree that contains `text` (the item is expanded), or
    // an empty text when the tree lists none.
    QString treeItem(const QString& tree, const QString& text)
    {
        return request({{"cmd", "treeexpand"}, {"object", tree}, {"text", text}}).value("text").toString();
    }

    // Waits until the tree has (or, with `present` false, no longer has) an item containing `text`.
    bool waitForTreeItem(const QString& tree, const QString& text, bool present = true, int limitMs = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < limitMs) {
            if (treeItem(tree, text).isEmpty() != present)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // An item of the project explorer clicked, once the explorer lists it.
    bool openFromExplorer(const QString& item) { return selectTreeItem("projectTree", item); }
    // Databases, Add Database…, the file chosen in the chooser; true once the explorer lists it.
    bool addDatabase(const QString& path)
    {
        return openFromExplorer("Databases") && click(showing("QPushButton", QStringLiteral("Add Database\u2026")))
            && chooseFile(path) && waitForTreeItem("projectTree", QFileInfo(path).fileName());
    }
    bool selectTreeItem(const QString& tree, const QString& item)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            if (request({{"cmd", "treeselect"}, {"object", tree}, {"text", item}, {"click", true}}).value("ok").toBool())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // The Hardware page opened from the explorer and the device whose name starts so selected,
    // once its channels show.
    bool selectDevice(const QString& device)
    {
        return openFromExplorer("Hardware") && selectTreeItem("deviceTree", device) && waitFor(named("channelEnable_0"));
    }

    // The simulated CAN device's first channel connected from the Hardware page, as the project
    // explorer opens it.
    bool connectSimulatedCan() { return connectDevice("Simulated CAN"); }
    // The same for the device whose name starts so, with the channels of these rows switched on.
    bool connectDevice(const QString& device, const QVector<int>& rows = {0})
    {
        return selectDevice(device) && connectShownDevice(rows);
    }
    // The same as a user does it: F5 opens the Hardware page, a click picks the device.
    bool connectDeviceByHand(const QString& device, const QVector<int>& rows = {0})
    {
        return pressKey("F5") && isCurrent({{"object", "centerTabs"}, {"text", "Hardware"}})
            && clickItem("deviceTree", device) && waitFor(named("channelEnable_0")) && connectShownDevice(rows);
    }
    // A key of the main window's own (a shortcut) pressed, after a click on its status bar gives
    // the window the keyboard.
    bool pressKey(const QString& key)
    {
        return click(statusBar()) && input({"key", key, "sleep", "200"});
    }
    // The device shown on the Hardware page connected with the channels of these rows switched on.
    bool connectShownDevice(const QVector<int>& rows)
    {
        for (int row : rows) {
            const WidgetTest box = named(QStringLiteral("channelEnable_%1").arg(row));
            if (!firstWidget(dump(), box).value("checked").toBool() && !click(box))
                return false;
        }
        return click(named("connectButton")) && waitFor([](const QJsonObject& w) {
                   return w.value("name") == "disconnectButton" && w.value("visible").toBool() && w.value("enabled").toBool();
               });
    }

    // A tab of the window's centre (or of the named tab widget) brought to the front.
    bool showTab(int index, const QString& tabs = QStringLiteral("centerTabs"))
    {
        return request({{"cmd", "tab"}, {"object", tabs}, {"index", index}}).value("ok").toBool();
    }

    // A click on the first row of the named table near its right edge (its last column), below
    // the header.
    bool clickFirstRow(const QString& tableName)
    {
        const QJsonObject all = dump();
        const QJsonObject table = firstWidget(all, named(tableName));
        const QJsonObject header = firstWidget(all, [&](const QJsonObject& w) {
            return w.value("class") == "QHeaderView" && w.value("visible").toBool()
                && std::abs(w.value("y").toInt() - table.value("y").toInt()) < 4 && w.value("w").toInt() > 100;
        });
        if (table.isEmpty() || header.isEmpty())
            return false;
        const int x = table.value("x").toInt() + table.value("w").toInt() - 60;
        const int y = header.value("y").toInt() + header.value("h").toInt() + 14;
        return clickAt(x, y);
    }

    // The named item view's rows (by header) once `done` holds for them; the last rows read when it
    // never does.
    QVector<QJsonObject> waitForRows(const QString& view, const std::function<bool(const QVector<QJsonObject>&)>& done,
                                     int limitMs = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        QVector<QJsonObject> rows;
        while (clock.elapsed() < limitMs) {
            rows = namedRows(request({{"cmd", "cells"}, {"object", view}}));
            if (done(rows))
                break;
            QThread::msleep(100);
        }
        return rows;
    }

    // The monitor brought to the front until it shows at least `count` sent frames with the
    // identifier and data; how many it shows then.
    int waitForSentFrames(const QString& id, const QString& data, int count)
    {
        const auto sent = [&](const QVector<QJsonObject>& rows) {
            return int(std::count_if(rows.begin(), rows.end(), [&](const QJsonObject& r) {
                return r.value("ID") == id && r.value("Direction") == "Tx" && r.value("Data") == data;
            }));
        };
        if (!showTab(0))
            return 0;
        return sent(waitForRows("messageTableView", [&](const QVector<QJsonObject>& rows) { return sent(rows) >= count; }));
    }

    // The status bar once it counts `frames` sent frames since the connect.
    bool waitForSentCount(int frames)
    {
        return waitFor([frames](const QJsonObject& w) {
            return w.value("name") == "messageCountLabel"
                && w.value("text").toString().section("Tx: ", 1).section(')', 0, 0) == QString::number(frames);
        });
    }

    // The text of the shown widget of that name once it satisfies `holds`; empty when it never does.
    QString textOnceItHolds(const QString& name, const std::function<bool(const QString&)>& holds)
    {
        QString text;
        const bool found = waitFor([&](const QJsonObject& w) {
            if (w.value("name") != name || !w.value("visible").toBool() || !holds(w.value("text").toString()))
                return false;
            text = w.value("text").toString();
            return true;
        });
        return found ? text : QString();
    }

    // The main window's title once it reads so: a project with unsaved changes has a "*" after it.
    bool waitForTitle(const QString& title)
    {
        return waitFor([title](const QJsonObject& w) {
            return w.value("toplevel").toBool() && w.value("window_title").toString() == title;
        });
    }

    // File > Exit, and the program's end.
    bool exitProgram()
    {
        return request({{"cmd", "menu"}, {"action", "Exit"}}).value("ok").toBool() && waitForExit();
    }

    // Waits until the program ends by itself; false (and the program killed) when it does not.
    bool waitForExit(int limitMs = 60000)
    {
        m_client.reset();
        if (!m_process->waitForFinished(limitMs)) {
            stop();
            return false;
        }
        return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    }
    // The end of what the program wrote to its standard error.
    QString errorText() const
    {
        QFile file(m_program.root() + "/stderr.txt");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).right(3000) : QString();
    }

private:
    // The environment of a tool that works on the program's screen (a Qt one included).
    QProcessEnvironment onTheScreen() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", m_display);
        env.insert("XAUTHORITY", m_authority);
        return env;
    }

    static QString captures()
    {
        const QString folder = QStringLiteral(TARVO_BINARY_DIR "/captures");
        QDir().mkpath(folder);
        return folder;
    }

    void stop()
    {
        m_client.reset();
        if (m_process && m_process->state() != QProcess::NotRunning) {
            if (const qint64 group = m_process->processId(); group > 0)
                ::kill(-static_cast<pid_t>(group), SIGKILL);
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    ProgramRun& m_program;
    quint16 m_port = 0;
    QString m_display;
    QString m_authority;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<TestSupport::UiTestClient> m_client;
    QString m_lastError;
};

// The transmit list of a saved project file.
inline QJsonArray savedTransmitList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("transmit").toObject().value("messages").toArray();
}

// The named widget, once it has the keyboard.
inline WidgetTest hasKeyboard(const QString& name)
{
    return [name](const QJsonObject& w) { return w.value("focus").toBool() && w.value("name").toString() == name; };
}

// Tab pressed, at most `limit` times, until the widget that has the keyboard matches.
inline bool tabUntil(LiveProgram& live, const WidgetTest& wanted, int limit = 20)
{
    for (int press = 0; press <= limit; ++press) {
        if (!firstWidget(live.dump(), [&](const QJsonObject& w) { return w.value("focus").toBool() && wanted(w); }).isEmpty())
            return true;
        if (press < limit && !live.input({"key", "Tab", "sleep", "100"}))
            return false;
    }
    return false;
}

// Logging started from the Logging page: the format chosen, the file (in the program's folder)
// typed, Start clicked, once the page says it records.
inline bool startLoggingFromPage(LiveProgram& live, const QString& format, const QString& file)
{
    return live.openPage("Logging", "Logging") && live.choose("formatCombo", format)
        && live.typeInto(named("filePathEdit"), {"type", file, "key", "Tab"}) && live.waitFor(showing("QLineEdit", file))
        && live.click(named("startButton"))
        && !live.textOnceItHolds("stateValueLabel", [](const QString& t) { return t == "Recording"; }).isEmpty();
}

// Logging stopped from the Logging page, once the page says so.
inline bool stopLoggingFromPage(LiveProgram& live)
{
    return live.openPage("Logging", "Logging") && live.click(named("stopButton"))
        && !live.textOnceItHolds("stateValueLabel", [](const QString& t) { return t == "Stopped"; }).isEmpty();
}

// Frames python-can's reader of that name ("BLFReader", "ASCReader", ...) reads from a file; -1
// when it cannot.
inline int pythonCanFrames(const QString& path, const QString& reader)
{
    QProcess python;
    python.start("/usr/bin/python3", {"-c", "import can,sys\nprint(sum(1 for _ in can." + reader + "(sys.argv[1])))", path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return -1;
    bool ok = false;
    const int count = python.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? count : -1;
}

// Sends the signal to the program the run started (the process running its binary in the run's
// folder, not the X server around it) and waits until it is gone; false when none was found or it
// outlived the limit.
inline bool signalProgram(const ProgramRun& program, int signal, int limitMs = 30000)
{
    const QString binary = QFileInfo(kProgram).canonicalFilePath();
    const QString folder = QFileInfo(program.root()).canonicalFilePath();
    pid_t found = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&numeric));
        if (numeric && QFileInfo("/proc/" + entry + "/exe").canonicalFilePath() == binary
            && QFileInfo("/proc/" + entry + "/cwd").canonicalFilePath() == folder) {
            found = pid;
            break;
        }
    }
    if (found == 0 || ::kill(found, signal) != 0)
        return false;
    // Gone, or a zombie its parent has not reaped yet.
    return LiveProgram::waitUntil([&] {
        QFile status(QStringLiteral("/proc/%1/stat").arg(found));
        if (!status.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = status.readAll();
        const int end = text.lastIndexOf(')');
        return end > 0 && text.mid(end + 2, 1) == "Z";
    }, limitMs);
}

} // namespace AppTest
