// The Diagnostics page driven as a user drives it, against a back-end that records what it is
// asked and answers what the test scripts, against the simulated ECU, and against the stand-in of
// the maker's device library: the request runner and its history, every service page, the
// settings exchange with the main window, and the seed-key library's trust rule.

#include "core/diagnostics/NvbDiagBackend.h"
#include "core/diagnostics/SeedKeyLibraryTrust.h"
#include "core/diagnostics/SeedKeyDll.h"
#include "core/diagnostics/SimDiagBackend.h"
#include "core/diagnostics/UdsTexts.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/PageCapture.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/widgets/DiagnosticsPanel.h"
#include "support/FileContents.h"
#include "support/ModalAnswers.h"
#include "support/NvbStandin.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include "drivers/loader/SharedLibrary.h"
#include "drivers/nvb/NvbLibrary.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

using Drivers::DiagResult;
using Drivers::DiagStatus;
using GUI::Widgets::DiagnosticsPanel;
using Bytes = std::vector<uint8_t>;

namespace {

// Builds a positive result from response bytes given as the ECU sends them, positive service byte
// included; the error text and NRC keep their defaults.
DiagResult positive(Bytes response)
{
    DiagResult r;
    r.status = DiagStatus::Positive;
    r.response = std::move(response);
    return r;
}

// Builds a negative result in the UDS form 7F, service, NRC, and also stores the NRC in its own
// field; negative(0x22, 0x31) gives response 7F 22 31 with nrc 0x31.
DiagResult negative(uint8_t service, uint8_t nrc)
{
    DiagResult r;
    r.status = DiagStatus::Negative;
    r.response = {0x7F, service, nrc};
    r.nrc = nrc;
    return r;
}

// Builds a result with no response bytes, for time-outs, errors and other non-answers; the
// optional text is what the page shows beside the status.
DiagResult withStatus(DiagStatus status, std::string errorText = {})
{
    DiagResult r;
    r.status = status;
    r.errorText = std::move(errorText);
    return r;
}

// Records every call and answers from a script (positive echo when the script is empty). With
// hold() set, requests wait until release().
class RecordingBackend : public Drivers::DiagBackend {
public:
    // Records the preset and answers from configureAnswers front first; an empty queue means
    // success. It never waits on hold(), so only requests can be held back.
    DiagResult configure(const Core::Models::EcuPreset& preset) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        configures.push_back(preset);
        if (configureAnswers.empty())
            return positive({});
        DiagResult r = configureAnswers.front();
        configureAnswers.pop_front();
        return r;
    }
    DiagResult request(const Bytes& request, bool functional) override
    {
        // A unique_lock is needed because the condition variable must release the mutex while the
        // worker thread waits.
        std::unique_lock<std::mutex> lock(m_mutex);
        // The request is recorded before the wait, so requestCount() reaches one while the request
        // is still held; tests poll that to know the worker is inside the back-end.
        requests.push_back(request);
        functionals.push_back(functional);
        // Blocks the calling thread until release() clears the flag; the predicate form also
        // covers spurious wake-ups.
        m_wake.wait(lock, [this] { return !m_hold; });
        if (answers.empty()) {
            // The default answer echoes the request with 0x40 added to the service byte, the UDS
            // positive response form: 22 F1 90 is answered 62 F1 90, 10 03 is answered 50 03.
            Bytes echo = request;
            echo[0] = uint8_t(echo[0] + 0x40);
            return positive(echo);
        }
        // Scripted answers are used one per request in queue order, so a test queues them in the
        // order its clicks send requests.
        DiagResult r = answers.front();
        answers.pop_front();
        return r;
    }
    // Keeps each interval asked for, where 0 turns the keep-alive off, logs it, and always reports
    // success.
    bool setTesterPresent(int intervalMs) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        testerPresent.push_back(intervalMs);
        events.push_back("keep-alive " + std::to_string(intervalMs));
        return true;
    }

    void hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = true;
    }
    // The flag is cleared under the lock and every waiting request is woken after the lock is
    // dropped.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hold = false;
        }
        m_wake.notify_all();
    }
    // A locked count, so the test thread can poll while the worker thread appends.
    size_t requestCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return requests.size();
    }

    // Every preset passed to configure(), in call order.
    std::vector<Core::Models::EcuPreset> configures;
    std::vector<Bytes> requests;
    // Parallel to requests: whether each one was sent with functional addressing.
    std::vector<bool> functionals;
    // Intervals passed to setTesterPresent(), in order; 0 means switched off.
    std::vector<int> testerPresent;
    std::vector<std::string> events;
    // Scripted request answers; when empty, requests get the positive echo.
    std::deque<DiagResult> answers;
    // Scripted configure answers; when empty, configure succeeds.
    std::deque<DiagResult> configureAnswers;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_hold = false;
};

class DiagnosticsPanelTest : public ::testing::Test {
protected:
    DiagnosticsPanelTest()
    {
        TestSupport::guiApp();
        page = std::make_unique<DiagnosticsPanel>();
        // Channels 1 and 2 are offered and no reason text is given, so each test starts with a
        // usable page wired to the recording back-end.
        page->setBackend(backend, {1, 2}, QString());
        // The save and open dialogs are replaced, so a test picks the chosen path through saveAs
        // and openPath; an empty openPath behaves like a cancelled dialog.
        page->setSaveFileChooser([this](QWidget*, const QString&, const QString&, const QString&) { return saveAs; });
        page->setOpenFileChooser([this](QWidget*, const QString&, const QString&, const QString&) { return openPath; });
    }

    // Finds a named widget in the page; a missing name fails the test through EXPECT_NE but still
    // returns null.
    template <typename T>
    T* child(const char* name)
    {
        T* w = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char* labelName) { return child<QLabel>(labelName)->text(); }
    // QAbstractButton covers push buttons, check boxes and radio buttons alike.
    void click(const char* button) { child<QAbstractButton>(button)->click(); }
    // Waits for the running request's result to reach the page.
    void settle()
    {
        // Events are processed inside the wait because the worker's result reaches the page
        // through the event loop; without that, isBusy() would never clear.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            QApplication::processEvents();
            return !page->isBusy();
        }));
        // One more pass delivers anything queued just as the busy flag cleared, before the test
        // reads the widgets.
        QApplication::processEvents();
    }
    void clickAndSettle(const char* button)
    {
        click(button);
        settle();
    }
    void setText(const char* edit, const QString& value)
    {
        // QLineEdit::setText does not emit editingFinished, so the signal is emitted here to run
        // the page's handler the way Return or a focus change would.
        auto* e = child<QLineEdit>(edit);
        e->setText(value);
        emit e->editingFinished();
    }

    TestSupport::IsolatedSettings settings;
    TestSupport::TemporaryFolder folder;
    // Shared, because the page and its worker take their own copies; the destruction test checks
    // that the count drops back to one.
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    // Held by pointer so a test can destroy the page in the middle of a request.
    std::unique_ptr<DiagnosticsPanel> page;
    QString saveAs;
    QString openPath;
};

// The error colour expected in red status lines and in history cells.
const QString kRed = "#e5484d";

TEST_F(DiagnosticsPanelTest, OneRequestAtATimeWithTheWaitingLine)
{
    // Holding the back-end keeps the first request running, so the page stays busy while the rest
    // is checked.
    backend->hold();
    int callbacks = 0;
    page->runRequest({0x22, 0xF1, 0x90}, false, [&](const Bytes&, const DiagResult&) { ++callbacks; });
    EXPECT_TRUE(page->isBusy());
    // The waiting line starts at 0.0 s and is updated while the request runs.
    EXPECT_EQ(text("lblStatus"), "Waiting for the ECU response… 0.0 s");
    EXPECT_FALSE(child<QPushButton>("btnRead")->isEnabled());
    EXPECT_FALSE(child<QComboBox>("cmbChannel")->isEnabled());
    // Sent while the page is busy; the page must drop it, not queue it.
    page->runRequest({0x10, 0x03}, false, [&](const Bytes&, const DiagResult&) { ++callbacks; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return backend->requestCount() == 1; }));
    // 250 ms lets the ticking line move past 0.0 s while staying under one second.
    QTest::qWait(250);
    EXPECT_TRUE(text("lblStatus").startsWith("Waiting for the ECU response… 0.")) << text("lblStatus").toStdString();
    EXPECT_NE(text("lblStatus"), "Waiting for the ECU response… 0.0 s") << "the line ticks";
    backend->release();
    settle();
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(backend->requests, (std::vector<Bytes>{{0x22, 0xF1, 0x90}})) << "the second request was ignored";
    EXPECT_EQ(page->history().size(), 1);
    EXPECT_TRUE(child<QPushButton>("btnRead")->isEnabled());
    // Once the result arrives, the status line is cleared.
    EXPECT_EQ(text("lblStatus"), "");
}

TEST_F(DiagnosticsPanelTest, ConfigureRunsAfterAnAddressingEditAndAgainAfterAFailure)
{
    struct Step {
        const char* name;
        std::function<void()> before;
        std::deque<DiagResult> configureAnswers;
        size_t configures;     // after the step
        int history;           // entries after the step
        QString status;        // status line after the step ("" for empty)
    };
    // The counts are running totals. Step one configures and logs entry 1, and step two reuses the
    // addressing. An edited request ID forces configure 2. A failed configure (3) sends no
    // request, so history stays at 3, and the next request retries and fails again (4). The fifth
    // configure succeeds and logs entry 4, after which a request needs no configure.
    const Step steps[] = {
        {"first request configures", {}, {}, 1, 1, ""},
        {"second does not", {}, {}, 1, 2, ""},
        {"edited id configures", [&] { setText("edtRequestId", "7E1"); }, {}, 2, 3, ""},
        {"failed configure: no request, no entry",
         [&] { setText("edtResponseId", "7E9"); },
         {withStatus(DiagStatus::Error)},
         3,
         3,
         "The addressing could not be applied to the device."},
        {"failed configure is repeated",
         {},
         {withStatus(DiagStatus::NotSupported)},
         4,
         3,
         "The device firmware does not support custom transport parameters. Update the device firmware, or restore "
         "the defaults in Transport."},
        {"then succeeds", {}, {}, 5, 4, ""},
        {"and is not repeated", {}, {}, 5, 5, ""},
    };
    for (const Step& s : steps) {
        // The edit runs before the answers are set, so the edit itself sends nothing.
        if (s.before)
            s.before();
        backend->configureAnswers = s.configureAnswers;
        page->runRequest({0x3E, 0x00}, false, {});
        settle();
        EXPECT_EQ(backend->configures.size(), s.configures) << s.name;
        EXPECT_EQ(page->history().size(), s.history) << s.name;
        const QString status = text("lblStatus");
        // The expected message is HTML-escaped because the status line is rich text.
        EXPECT_TRUE(s.status.isEmpty() ? status.isEmpty() : status.contains(s.status.toHtmlEscaped()))
            << s.name << ": " << status.toStdString();
        if (!s.status.isEmpty()) {
            EXPECT_TRUE(status.contains(kRed)) << s.name;
        }
    }
    // The last successful configure carries both edits and channel 1.
    EXPECT_EQ(backend->configures.back().requestId, 0x7E1u);
    EXPECT_EQ(backend->configures.back().responseId, 0x7E9u);
    EXPECT_EQ(backend->configures.back().channel, 1);
}

TEST_F(DiagnosticsPanelTest, InvalidAddressingAndFunctionalWithoutIdSendNothing)
{
    struct Case {
        const char* field;
        QString value;
        bool functional;
        QString message;
    };
    // 800 is above the 11-bit maximum 7FF and 1234 is too, an empty response ID is refused, 100 is
    // above FF for the padding byte, and a blank functional ID is refused only when functional
    // addressing is asked for.
    const Case cases[] = {
        {"edtRequestId", "800", false, "The request ID is not a valid CAN ID."},
        {"edtRequestId", "xyz", false, "The request ID is not a valid CAN ID."},
        {"edtResponseId", "", false, "The response ID is not a valid CAN ID."},
        {"edtFunctionalId", "1234", false, "The functional ID is not a valid CAN ID."},
        {"edtPadByte", "100", false, "The padding byte must be a hex value from 00 to FF."},
        {"edtFunctionalId", " ", true, "Enter a functional ID to use functional addressing."},
    };
    for (const Case& c : cases) {
        // The form goes back to its defaults before each case, so only one field is invalid at a
        // time.
        page->applyConfig({});
        setText(c.field, c.value);
        page->runRequest({0x3E, 0x00}, c.functional, {});
        EXPECT_FALSE(page->isBusy()) << c.field;
        // The exact red span shows the message; isBusy() being false shows no request started.
        EXPECT_EQ(text("lblStatus"), QString("<span style=\"color:%1\">%2</span>").arg(kRed, c.message)) << c.field;
    }
    EXPECT_TRUE(backend->requests.empty());
    // A 29-bit id fits once the id type says so.
    page->applyConfig({});
    // Index 1 of the ID type switches the form to 29-bit IDs, under which 18DA10F1 is valid.
    child<QComboBox>("cmbIdType")->setCurrentIndex(1);
    setText("edtRequestId", "0x18DA10F1");
    page->runRequest({0x3E, 0x00}, false, {});
    settle();
    ASSERT_EQ(backend->configures.size(), 1u);
    EXPECT_EQ(backend->configures[0].requestId, 0x18DA10F1u);
    EXPECT_TRUE(backend->configures[0].extendedId);
}

TEST_F(DiagnosticsPanelTest, HistoryRowsColoursAndTheEightByteCut)
{
    struct Case {
        Bytes request;
        DiagResult result;
        QString response;
        QString resultText;
        QString colour;
    };
    // Twelve bytes, more than the eight the history cell shows.
    const Bytes twelve{0x2E, 0xF1, 0x90, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The second case sends 10 83 with the suppress bit set, so an empty positive answer reads as
    // no response needed. Positive and suppressed rows share one colour; negative, not-connected
    // and error rows are red; a time-out has its own colour.
    const Case cases[] = {
        {{0x22, 0xF1, 0x90}, positive({0x62, 0xF1, 0x90, 0x41}), "62 F1 90 41", "Positive  Read Data By Identifier",
         "#11a3a3"},
        {{0x10, 0x83}, positive({}), "—", "No response needed  Positive response suppressed", "#11a3a3"},
        {{0x22, 0x12, 0x34}, negative(0x22, 0x31), "7F 22 31", "Negative  Request out of range", "#e5484d"},
        {{0x3E, 0x00}, withStatus(DiagStatus::Timeout), "—", "Timeout  ", "#d08700"},
        {{0x3E, 0x00}, withStatus(DiagStatus::NotConnected), "—", "Not connected  ", "#e5484d"},
        {twelve, positive({0x6E, 0xF1, 0x90}), "6E F1 90", "Positive  Write Data By Identifier", "#11a3a3"},
        {{0x3E, 0x00}, withStatus(DiagStatus::Error, "boom"), "—", "Error  ", "#e5484d"},
    };
    for (const Case& c : cases) {
        // Each case queues one answer and runs one request, so the history rows line up with the
        // cases.
        backend->answers.push_back(c.result);
        page->runRequest(c.request, false, {});
        settle();
    }
    auto* table = child<QTableWidget>("tblHistory");
    ASSERT_EQ(table->rowCount(), int(std::size(cases)));
    for (int row = 0; row < table->rowCount(); ++row) {
        const Case& c = cases[row];
        // Column layout: 0 time, 1 addressing, 2 request, 3 response, 4 result, 5 time taken.
        EXPECT_EQ(table->item(row, 1)->text(), "Physical");
        EXPECT_EQ(table->item(row, 3)->text(), c.response) << row;
        // The table joins status and description with two spaces and leaves the description empty
        // for a time-out, giving "Timeout  ".
        EXPECT_EQ(table->item(row, 4)->text(), c.resultText) << row;
        EXPECT_EQ(table->item(row, 4)->foreground().color(), QColor(c.colour)) << row;
        EXPECT_EQ(table->item(row, 4)->toolTip(), c.resultText) << row;
        EXPECT_TRUE(table->item(row, 5)->text().endsWith(" ms"));
    }
    EXPECT_EQ(table->item(2, 3)->foreground().color(), QColor("#e5484d")) << "a negative response is red";
    // The request cell keeps the first eight bytes and ends with an ellipsis; the remaining four
    // bytes are cut only from the cell.
    EXPECT_EQ(table->item(5, 2)->text(), "2E F1 90 01 02 03 04 05 …");
    EXPECT_EQ(text("lblHistoryCount"), "7 record(s)");
    // The last case's error text "boom" follows the bold status.
    EXPECT_EQ(text("lblStatus"), "<b style=\"color:#e5484d\">Error</b> boom") << "an error shows in the status line";

    // The detail view, the clipboard and the file carry all bytes.
    table->setCurrentCell(5, 0);
    // Selecting row 5 shows all twelve request bytes in the detail view.
    EXPECT_EQ(child<QPlainTextEdit>("txtDetail")->toPlainText(),
              "Request:  2E F1 90 01 02 03 04 05 06 07 08 09\nResponse: 6E F1 90");
    EXPECT_TRUE(text("lblDetailTitle").contains(" · physical addressing · ")) << text("lblDetailTitle").toStdString();
    table->setCurrentCell(3, 0);
    // A row without response bytes reads "(none)".
    EXPECT_EQ(child<QPlainTextEdit>("txtDetail")->toPlainText(), "Request:  3E 00\nResponse: (none)");
    EXPECT_TRUE(text("lblDetailExplain").startsWith("<b style=\"color:#d08700\">No response</b>"));
    click("btnCopyHistory");
    // The clipboard holds one tab-separated line per record, with no header and a trailing
    // newline, so seven records split into eight parts and lines[5] is the sixth record; the
    // result there is joined with a single space.
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines[5].contains("\t2E F1 90 01 02 03 04 05 06 07 08 09\t6E F1 90\tPositive Write Data By Identifier\t"))
        << lines[5].toStdString();
    // A time-out has an empty response field.
    EXPECT_TRUE(lines[3].contains("\t3E 00\t\tTimeout \t")) << lines[3].toStdString();

    // saveAs is what the replaced save dialog returns.
    saveAs = QString::fromStdString(folder.file("history.csv"));
    click("btnExportHistory");
    const std::string csv = TestSupport::readFile(saveAs.toStdString());
    ASSERT_GE(csv.size(), 3u);
    // The export starts with the UTF-8 byte order mark.
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    const QStringList rows = QString::fromUtf8(csv.c_str() + 3).split('\n');
    // Unlike the clipboard, the CSV has a header row, so record n sits at rows[n + 1].
    EXPECT_EQ(rows[0], "Time,Addressing,Request,Response,Result,Time taken (ms)");
    EXPECT_TRUE(rows[6].contains(",Physical,2E F1 90 01 02 03 04 05 06 07 08 09,6E F1 90,Positive "
                                 "Write Data By Identifier,"))
        << rows[6].toStdString();
    EXPECT_TRUE(rows[2].contains(",10 83,,No response needed Positive response suppressed,"));

    // Clearing empties the table, the stored history and the count label.
    click("btnClearHistory");
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(page->history().isEmpty());
    EXPECT_EQ(text("lblHistoryCount"), "");
    // An empty history still exports the mark and the header line.
    click("btnExportHistory");
    EXPECT_EQ(TestSupport::readFile(saveAs.toStdString()),
              "\xEF\xBB\xBFTime,Addressing,Request,Response,Result,Time taken (ms)\n");
}

TEST_F(DiagnosticsPanelTest, CsvFieldsAreQuotedOnlyWhenTheyMustBe)
{
    // A field is quoted only when it holds a comma, a quote or a newline; quotes inside are
    // doubled, and an empty field stays empty.
    const std::pair<QString, QString> cases[] = {
        {"plain text", "plain text"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DiagnosticsPanel::csvField(in), out) << in.toStdString();
}

TEST_F(DiagnosticsPanelTest, AnExportThatCannotBeWrittenWarnsAndLeavesNothing)
{
    // The missing subfolder makes the write fail; the page must not create it.
    saveAs = QString::fromStdString(folder.file("missing/history.csv"));
    TestSupport::ModalAnswers answers;
        // The scripted answer closes the warning that the failed export raises.
        answers.add("messageButtonOk");
    click("btnExportHistory");
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].title, "Export request history");
    EXPECT_EQ(answers.seen()[0].text, "Cannot write the file.");
    // Nothing is left behind, not even the folder.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder.file("missing"))));
}

TEST_F(DiagnosticsPanelTest, APageDestroyedDuringARequestNeverRunsItsCallback)
{
    // The request is held so that the page is destroyed while the worker is inside the back-end.
    backend->hold();
    bool called = false;
    page->runRequest({0x22, 0xF1, 0x90}, false, [&](const Bytes&, const DiagResult&) { called = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return backend->requestCount() == 1; }));
    // Released from another thread after 100 ms, because the GUI thread will be blocked in the
    // page's destructor.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        backend->release();
    });
    page.reset(); // waits for the request to end
    releaser.join();
    // Two passes deliver anything the worker posted before it ended; the callback must still not
    // run.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_EQ(backend.use_count(), 1) << "the worker's copy of the back-end is gone too";
}

TEST_F(DiagnosticsPanelTest, SessionsFollowOnlyPositiveAnswers)
{
    // The programming session request is answered negatively with NRC 0x22.
    backend->answers = {negative(0x10, 0x22)};
    clickAndSettle("btnSessionProgramming");
    // A refused session change leaves the default session, session 1, selected.
    EXPECT_TRUE(child<QPushButton>("btnSessionDefault")->isChecked());
    EXPECT_FALSE(child<QPushButton>("btnSessionProgramming")->isChecked());
    EXPECT_EQ(page->currentSession(), 1);
    EXPECT_TRUE(text("lblStatus").startsWith("<b style=\"color:#e5484d\">Negative response · NRC 0x22 Conditions not "
                                             "correct</b><br>"))
        << text("lblStatus").toStdString();

    // With no answer queued, the echo 50 03 confirms the extended session.
    clickAndSettle("btnSessionExtended");
    EXPECT_EQ(backend->requests.back(), (Bytes{0x10, 0x03}));
    EXPECT_TRUE(child<QPushButton>("btnSessionExtended")->isChecked());
    EXPECT_FALSE(child<QPushButton>("btnSessionDefault")->isChecked());
    EXPECT_EQ(text("lblSessionState"), "<b style=\"color:#11a3a3\">Extended session</b>");

    // A time-out is not a positive answer, so the session stays at 3, extended.
    backend->answers = {withStatus(DiagStatus::Timeout)};
    clickAndSettle("btnSessionDefault");
    EXPECT_EQ(page->currentSession(), 3) << "a time-out leaves the session";
}

TEST_F(DiagnosticsPanelTest, KeepAliveWaitsForTheAddressingOnlyOnce)
{
    auto* box = child<QCheckBox>("chkTesterPresent");
    // The box shows the interval, 2000 ms unless the settings give another.
    EXPECT_EQ(box->text(), "Every 2000 ms");
    // The addressing is only applied along with a request, so the first tick sends a suppressed
    // tester-present, 3E 80, before the keep-alive starts.
    box->click();
    settle();
    ASSERT_EQ(backend->requests.size(), 1u);
    EXPECT_EQ(backend->requests[0], (Bytes{0x3E, 0x80})) << "the addressing goes out with a request first";
    EXPECT_EQ(backend->testerPresent, std::vector<int>{2000});
    EXPECT_EQ(text("lblSessionState"), "<b style=\"color:#11a3a3\">Default session · keep-alive on</b>");
    // Once the addressing is applied, unticking needs no request, so 0 goes to the back-end at
    // once.
    box->click();
    EXPECT_EQ(backend->testerPresent, (std::vector<int>{2000, 0})) << "at once once configured";
    EXPECT_EQ(backend->requests.size(), 1u);

    // A new back-end: the keep-alive of the old one is switched off and the box unticked.
    box->click();
    EXPECT_EQ(backend->testerPresent.back(), 2000);
    // The extended session is entered so the later back-end switch can be seen to reset it.
    backend->answers = {positive({0x50, 0x03})};
    clickAndSettle("btnSessionExtended");
    auto next = std::make_shared<RecordingBackend>();
    // Switching back-ends turns the old keep-alive off, unticks the box, returns to the default
    // session and starts nothing on the new one.
    page->setBackend(next, {1}, QString());
    EXPECT_EQ(backend->testerPresent.back(), 0);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(next->testerPresent.empty());
    EXPECT_EQ(page->currentSession(), 1);
    EXPECT_TRUE(child<QPushButton>("btnSessionDefault")->isChecked());
    // Passing the same back-end again changes nothing.
    page->setBackend(next, {1}, QString());
    EXPECT_TRUE(next->testerPresent.empty()) << "the same back-end again is no change";

    // Without a back-end the page says why.
    page->setBackend(nullptr, {}, "Open a CAN channel in Hardware to use diagnostics.");
    EXPECT_EQ(text("lblStatus"), "Open a CAN channel in Hardware to use diagnostics.");
    EXPECT_EQ(text("lblSessionState"), "");
    EXPECT_FALSE(child<QPushButton>("btnRead")->isEnabled());
    // Without a reason text, the page shows its own message.
    page->setBackend(nullptr, {}, QString());
    EXPECT_EQ(text("lblStatus"),
              "Connect a MZR-NVB (or the simulated CAN device) in Hardware and open a CAN channel to use diagnostics.");
}

TEST_F(DiagnosticsPanelTest, DataIdentifiersReadAndWrite)
{
    // The read answer: 62 F1 90 followed by a 17-character VIN in ASCII.
    Bytes vin{0x62, 0xF1, 0x90};
    for (char c : std::string("WVWZZZ1JZXW000001"))
        vin.push_back(uint8_t(c));
    struct Read {
        QString typed;
        DiagResult answer;
        Bytes sent;     // empty: nothing sent
        QString data;   // txtReadData
        QString error;  // status line
    };
    // Spaces and a 0x prefix are accepted in either letter case, while five digits or non-hex are
    // refused. The data view shows the bytes after the three-byte header as text and as hex with a
    // count, so an answer holding only the header shows 0 bytes.
    const Read reads[] = {
        {"F190", positive(vin), {0x22, 0xF1, 0x90}, "Text: WVWZZZ1JZXW000001\nHex:  57 56 57 5A 5A 5A 31 4A 5A 58 57 30 30 30 30 30 31 (17 bytes)", ""},
        {" 0xf190 ", positive({0x62, 0xF1, 0x90}), {0x22, 0xF1, 0x90}, "Text: \nHex:   (0 bytes)", ""},
        {"1F190", {}, {}, "", "Enter the DID as 4 hex digits, for example F190."},
        {"G1", {}, {}, "", "Enter the DID as 4 hex digits, for example F190."},
    };
    for (const Read& r : reads) {
        backend->requests.clear();
        backend->answers = {r.answer};
        child<QLineEdit>("edtDid")->setText(r.typed);
        clickAndSettle("btnRead");
        if (r.sent.empty()) {
            EXPECT_TRUE(backend->requests.empty()) << r.typed.toStdString();
            EXPECT_TRUE(text("lblStatus").contains(r.error)) << r.typed.toStdString();
            // The unused scripted answer is dropped so it does not reach the next case.
            backend->answers.clear();
            continue;
        }
        ASSERT_EQ(backend->requests.size(), 1u);
        EXPECT_EQ(backend->requests[0], r.sent);
        EXPECT_EQ(child<QPlainTextEdit>("txtReadData")->toPlainText(), r.data) << r.typed.toStdString();
        EXPECT_TRUE(text("lblReadResult").startsWith("<b style=\"color:#11a3a3\">Positive response</b>"));
    }

    struct Write {
        int format;
        QString data;
        Bytes sent;
        QString error;
    };
    // Format 0 sends the text as ASCII bytes after 2E F1 90, and format 1 parses hex with spaces,
    // commas and 0x prefixes. Empty hex or an odd number of digits is refused, and empty text has
    // its own message.
    const Write writes[] = {
        {0, "AB", {0x2E, 0xF1, 0x90, 'A', 'B'}, ""},
        {1, "0x01 02,ff", {0x2E, 0xF1, 0x90, 0x01, 0x02, 0xFF}, ""},
        {1, "", {}, "The data is not valid hex."},
        {1, "123", {}, "The data is not valid hex."},
        {0, "", {}, "Enter the data to write."},
    };
    for (const Write& w : writes) {
        backend->requests.clear();
        child<QComboBox>("cmbWriteFormat")->setCurrentIndex(w.format);
        child<QLineEdit>("edtWriteData")->setText(w.data);
        // No answer is queued, so each accepted write gets the echo.
        clickAndSettle("btnWrite");
        if (w.sent.empty()) {
            EXPECT_TRUE(backend->requests.empty()) << w.data.toStdString();
            EXPECT_TRUE(text("lblStatus").contains(w.error)) << w.data.toStdString();
        } else {
            ASSERT_EQ(backend->requests.size(), 1u) << w.data.toStdString();
            EXPECT_EQ(backend->requests[0], w.sent);
        }
    }
}

TEST_F(DiagnosticsPanelTest, ShortcutButtonsFollowTheSettings)
{
    // Collects the shortcut button labels in widget order.
    auto buttons = [&] {
        QStringList texts;
        for (auto* b : child<QWidget>("didPresetBox")->findChildren<QPushButton*>())
            texts << b->text();
        return texts;
    };
    EXPECT_EQ(buttons(), (QStringList{"F190 VIN", "F18C Serial number", "F187 Part number", "F189 Software version",
                                      "F186 Active session"}));
    Core::Models::DiagnosticsConfig config;
    config.didPresets = {{0x1234, "Mine"}, {0xF1A0, "Other"}};
    // applyConfig replaces the default shortcuts with the configured ones, each labelled with its
    // DID in four hex digits and its name.
    page->applyConfig(config);
    EXPECT_EQ(buttons(), (QStringList{"1234 Mine", "F1A0 Other"}));
    // Object names are btnDid plus the DID; a click reads that DID and also fills the DID field.
    child<QPushButton>("btnDidF1A0")->click();
    settle();
    EXPECT_EQ(backend->requests.back(), (Bytes{0x22, 0xF1, 0xA0}));
    EXPECT_EQ(child<QLineEdit>("edtDid")->text(), "F1A0");
}

TEST_F(DiagnosticsPanelTest, TroubleCodes)
{
    struct Case {
        int mask;
        DiagResult answer;
        Bytes sent;
        QString summary;
        QStringList rows; // DTC | Raw | Status
    };
    // Mask indexes 0 to 3 send FF, 08, 04 and 01. After 59 02 and the availability mask, each
    // record is four bytes: three DTC bytes and a status byte. In the second case the trailing
    // three bytes are not a full record, so there is one row. The top two bits of the first byte
    // pick the letter: 01 23 45 gives P0123-45, and C1 00 00 gives U0100-00.
    const Case cases[] = {
        {0, positive({0x59, 0x02, 0xFF}), {0x19, 0x02, 0xFF}, "0 DTC(s) · status availability mask FF", {}},
        {1,
         positive({0x59, 0x02, 0xFF, 0x01, 0x23, 0x45, 0x2F, 0x00, 0x11, 0x22}),
         {0x19, 0x02, 0x08},
         "1 DTC(s) · status availability mask FF",
         {"P0123-45|01 23 45 · 2F|"}},
        {2, positive({0x59, 0x02, 0x7F, 0xC1, 0x00, 0x00, 0x09}), {0x19, 0x02, 0x04}, "1 DTC(s) · status availability mask 7F",
         {"U0100-00|C1 00 00 · 09|"}},
        {3, negative(0x19, 0x31), {0x19, 0x02, 0x01}, "Negative response · NRC 0x31", {}},
    };
    for (const Case& c : cases) {
        backend->answers = {c.answer};
        child<QComboBox>("cmbDtcMask")->setCurrentIndex(c.mask);
        clickAndSettle("btnReadDtc");
        EXPECT_EQ(backend->requests.back(), c.sent);
        EXPECT_TRUE(text("lblDtcSummary").contains(c.summary)) << text("lblDtcSummary").toStdString();
        auto* table = child<QTableWidget>("tblDtc");
        // A negative answer shows the NRC in the summary and leaves no rows.
        ASSERT_EQ(table->rowCount(), c.rows.size());
        for (int row = 0; row < table->rowCount(); ++row) {
            const QStringList cells = c.rows[row].split('|');
            EXPECT_EQ(table->item(row, 0)->text(), cells[0]);
            EXPECT_EQ(table->item(row, 1)->text(), cells[1]);
        }
    }
    // Status byte 09: bits 0 and 3.
    const QStringList names = Core::Diagnostics::dtcStatusBitNames(0x09);
    ASSERT_EQ(names.size(), 2);
    // The loop's last case was the negative one.
    EXPECT_EQ(child<QTableWidget>("tblDtc")->rowCount(), 0) << "a negative read leaves the table empty";

    // Export after a negative read: nothing to export.
    saveAs = QString::fromStdString(folder.file("dtc.csv"));
    // With no records, the export only warns in the status line and writes no file.
    click("btnExportDtc");
    EXPECT_EQ(text("lblStatus"), "<span style=\"color:#d08700\">Read the DTCs first.</span>");
    EXPECT_FALSE(QFileInfo::exists(saveAs));

    backend->answers = {positive({0x59, 0x02, 0x7F, 0xC1, 0x00, 0x00, 0x09})};
    clickAndSettle("btnReadDtc");
    // The status cell joins the bit names with " · " and its tooltip with newlines; the CSV uses "
    // / ", after the raw bytes without spaces and the status byte in hex.
    EXPECT_EQ(child<QTableWidget>("tblDtc")->item(0, 2)->text(), names.join(" · "));
    EXPECT_EQ(child<QTableWidget>("tblDtc")->item(0, 2)->toolTip(), names.join("\n"));
    click("btnExportDtc");
    EXPECT_EQ(TestSupport::readFile(saveAs.toStdString()),
              "\xEF\xBB\xBF" + ("DTC,Raw,Status byte,Status\nU0100-00,C10000,09," + names.join(" / ") + "\n")
                                     .toStdString());

    // Clearing asks first; cancelling sends nothing.
    const size_t sent = backend->requests.size();
    {
        TestSupport::ModalAnswers answers;
        answers.add("messageButtonCancel");
        // Cancelling the confirmation sends nothing and keeps the table.
        clickAndSettle("btnClearDtc");
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen()[0].title, "Clear DTCs");
    }
    EXPECT_EQ(backend->requests.size(), sent);
    EXPECT_EQ(child<QTableWidget>("tblDtc")->rowCount(), 1);
    {
        TestSupport::ModalAnswers answers;
        // The destructive button confirms; 14 FF FF FF clears every group, and the positive answer
        // 54 empties both the table and the stored records.
        answers.add("messageButtonDestructive");
        backend->answers = {positive({0x54})};
        clickAndSettle("btnClearDtc");
    }
    EXPECT_EQ(backend->requests.back(), (Bytes{0x14, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(child<QTableWidget>("tblDtc")->rowCount(), 0);
    EXPECT_TRUE(page->dtcRecords().isEmpty());
}

TEST_F(DiagnosticsPanelTest, SecurityAccessWithATypedKey)
{
    struct Level {
        QString text;
        Bytes sent; // empty: refused
    };
    // The level must be one odd hex byte from 01 to 7F, written as two digits; even values, 00, 80
    // and the 0x form are refused without a request.
    const Level levels[] = {{"0B", {0x27, 0x0B}}, {"01", {0x27, 0x01}}, {"02", {}},   {"00", {}},
                            {"80", {}},           {"0x01", {}},         {"7F", {0x27, 0x7F}}};
    for (const Level& l : levels) {
        backend->requests.clear();
        child<QComboBox>("cmbSecLevel")->setEditText(l.text);
        // Queued for every case, but used only when the level is accepted.
        backend->answers = {positive({0x67, 0x01, 0x00, 0x00})};
        clickAndSettle("btnRequestSeed");
        if (l.sent.empty()) {
            EXPECT_TRUE(backend->requests.empty()) << l.text.toStdString();
            EXPECT_TRUE(text("lblStatus").contains("The security level must be an odd hex value, for example 01."));
            backend->answers.clear();
        } else {
            ASSERT_EQ(backend->requests.size(), 1u) << l.text.toStdString();
            EXPECT_EQ(backend->requests[0], l.sent);
        }
    }

    child<QComboBox>("cmbSecLevel")->setEditText("01");
    // An all-zero seed means already unlocked, so no key is sent and the count stays at one.
    backend->answers = {positive({0x67, 0x01, 0x00, 0x00, 0x00, 0x00})};
    backend->requests.clear();
    clickAndSettle("btnRequestSeed");
    EXPECT_EQ(child<QLineEdit>("edtSeed")->text(), "00 00 00 00");
    EXPECT_EQ(text("lblSecResult"), "<b style=\"color:#11a3a3\">Already unlocked</b>");
    EXPECT_EQ(backend->requests.size(), 1u);

    backend->answers = {positive({0x67, 0x01, 0x12, 0x34})};
    clickAndSettle("btnRequestSeed");
    EXPECT_EQ(child<QLineEdit>("edtSeed")->text(), "12 34");
    child<QLineEdit>("edtKey")->setText("");
    // An empty key is refused before anything is sent.
    clickAndSettle("btnSendKey");
    EXPECT_TRUE(text("lblStatus").contains("Enter the key as hex bytes"));
    child<QLineEdit>("edtKey")->setText("AB CD");
    // The key request uses the level plus one, 02, followed by the key bytes; this first key is
    // refused with NRC 0x35.
    backend->answers = {negative(0x27, 0x35)};
    clickAndSettle("btnSendKey");
    EXPECT_EQ(backend->requests.back(), (Bytes{0x27, 0x02, 0xAB, 0xCD}));
    EXPECT_TRUE(text("lblSecResult").contains("NRC 0x35"));
    // Sent again with no answer queued, the echo 67 02 AB CD counts as unlocked.
    clickAndSettle("btnSendKey");
    EXPECT_EQ(text("lblSecResult"), "<b style=\"color:#11a3a3\">Unlocked (level 01)</b>");
}

TEST_F(DiagnosticsPanelTest, SeedKeyLibraryComputesAndSendsTheKey)
{
    // A copy of the file named by TARVO_SEEDKEY_EX is placed in the test folder.
    const QString library = QString::fromStdString(folder.file("supplier.so"));
    TestSupport::writeFile(library.toStdString(), TestSupport::readFile(TARVO_SEEDKEY_EX));

    // Ticking the box asks for a library; cancelling leaves it off.
    QSignalSpy changed(page.get(), &DiagnosticsPanel::configChanged);
    // An empty openPath makes the chooser return nothing, as a cancelled dialog would.
    openPath.clear();
    child<QCheckBox>("chkSeedKeyDll")->click();
    EXPECT_FALSE(child<QCheckBox>("chkSeedKeyDll")->isChecked());
    EXPECT_FALSE(page->currentConfig().useSeedKeyDll);

    // The user's pick in the file chooser loads without a question.
    openPath = library;
    // A file the user picks is loaded at once; the trust question applies only to libraries named
    // by a project.
    click("btnBrowseSeedKeyDll");
    ASSERT_TRUE(page->seedKeyDll().isLoaded());
    EXPECT_TRUE(child<QCheckBox>("chkSeedKeyDll")->isChecked());
    ASSERT_FALSE(changed.isEmpty());
    // The last configChanged carries the new path and the ticked flag.
    const auto emitted = changed.last().at(0).value<Core::Models::DiagnosticsConfig>();
    EXPECT_EQ(emitted.seedKeyDll, library);
    EXPECT_TRUE(emitted.useSeedKeyDll);
    EXPECT_EQ(text("lblSecHint"), "After the seed arrives, the key is calculated with the DLL and sent automatically.");

    backend->requests.clear();
    // Seed 11 22 33 44 at level 01; the page sends the key without a click.
    backend->answers = {positive({0x67, 0x01, 0x11, 0x22, 0x33, 0x44})};
    clickAndSettle("btnRequestSeed");
    // The key goes out as a second request after the seed result is handled, so the wait needs
    // both two requests and an idle page.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        QApplication::processEvents();
        return backend->requestCount() == 2 && !page->isBusy();
    }));
    settle();
    // GenerateKeyEx of the stand-in: seed ^ (0x50 + level).
    EXPECT_EQ(backend->requests, (std::vector<Bytes>{{0x27, 0x01}, {0x27, 0x02, 0x40, 0x73, 0x62, 0x15}}));
    EXPECT_EQ(text("lblSecResult"), "<b style=\"color:#11a3a3\">Unlocked (level 01)</b>");

    // An empty seed is the library's error; nothing is sent.
    backend->requests.clear();
    // A seed answer with no seed bytes makes the library report an error, so only the seed request
    // is sent.
    backend->answers = {positive({0x67, 0x01})};
    clickAndSettle("btnRequestSeed");
    QApplication::processEvents();
    EXPECT_EQ(backend->requests.size(), 1u);
    EXPECT_EQ(text("lblSecResult"), "<b style=\"color:#e5484d\">The seed is empty.</b>");
}

// A project that names a seed-key library: the page asks before anything runs, and the answer
// is kept for those exact bytes.
TEST_F(DiagnosticsPanelTest, AProjectsSeedKeyLibraryRunsOnlyOnceConfirmed)
{
    // The library sits in its own folder under an absolute path.
    const QString library = QString::fromStdString(folder.file("project/keys.so"));
    QDir().mkpath(QString::fromStdString(folder.file("project")));
    TestSupport::writeFile(library.toStdString(), TestSupport::readFile(TARVO_SEEDKEY_EX));
    Core::Models::DiagnosticsConfig config;
    config.seedKeyDll = library;
    config.useSeedKeyDll = true;

    struct Step {
        const char* name;
        std::string content; // written first when not empty
        QString answer;      // button clicked on the question; empty: no question expected
        bool loaded;
    };
    // Each step builds a fresh page from the same config. A refusal is not remembered, so the
    // second page asks again. A yes is kept for those exact file bytes, so the third page loads
    // without asking. New file content asks again.
    const Step steps[] = {
        {"declined", {}, "messageButtonNo", false},
        {"asked again after declining", {}, "messageButtonYes", true},
        {"confirmed before: no question", {}, {}, true},
        {"changed file asks again", TestSupport::readFile(TARVO_SEEDKEY_OPT), "messageButtonNo", false},
    };
    for (const Step& s : steps) {
        // Written before the page exists, so the page checks the new bytes.
        if (!s.content.empty())
            TestSupport::writeFile(library.toStdString(), s.content);
        TestSupport::ModalAnswers answers;
        if (!s.answer.isEmpty())
            answers.add(s.answer);
        // A new page per step shows the decision is kept beyond a single panel.
        DiagnosticsPanel fresh;
        fresh.setBackend(backend, {1}, QString());
        QSignalSpy changed(&fresh, &DiagnosticsPanel::configChanged);
        fresh.applyConfig(config);
        EXPECT_EQ(answers.seen().size(), s.answer.isEmpty() ? 0 : 1) << s.name;
        // No dialog appeared that the script did not expect.
        EXPECT_EQ(answers.unexpected(), 0) << s.name;
        if (!answers.seen().isEmpty()) {
            EXPECT_EQ(answers.seen()[0].title, "Seed-Key DLL");
            EXPECT_TRUE(answers.seen()[0].text.contains(library)) << answers.seen()[0].text.toStdString();
        }
        EXPECT_EQ(fresh.seedKeyDll().isLoaded(), s.loaded) << s.name;
        EXPECT_EQ(fresh.findChild<QCheckBox*>("chkSeedKeyDll")->isChecked(), s.loaded) << s.name;
        const QString status = fresh.findChild<QLabel*>("lblStatus")->text();
        // A refused library leaves the box unticked and a red reason in the status line.
        if (!s.loaded) {
            EXPECT_EQ(status, "<span style=\"color:#e5484d\">Seed-key DLL not loaded: Running this library was not "
                              "allowed.</span>")
                << s.name;
        }
        EXPECT_TRUE(changed.isEmpty()) << "applyConfig emits nothing";
    }
    // A relative path is refused without a question and is not loaded.
    Core::Models::DiagnosticsConfig relative = config;
    relative.seedKeyDll = "keys.so";
    DiagnosticsPanel fresh;
    TestSupport::ModalAnswers none;
    fresh.applyConfig(relative);
    EXPECT_EQ(none.seen().size(), 0);
    EXPECT_FALSE(fresh.seedKeyDll().isLoaded());
    EXPECT_TRUE(fresh.findChild<QLabel*>("lblStatus")->text().contains("absolute path"));
}

TEST_F(DiagnosticsPanelTest, RoutinesResetAndCustomRequests)
{
    struct Routine {
        int type;
        QString id;
        QString params;
        DiagResult answer;
        Bytes sent;
        QString result; // contained in lblRoutineResult, or the status line for refused input
    };
    // Types 0 and 1 send sub-functions 01 and 02 after 31 and the ID, with the parameters parsed
    // as hex and appended. Answer bytes after 71, the sub-function and the ID are shown as the
    // result; an answer without them adds no result line.
    const Routine routines[] = {
        {0, "FF00", "", positive({0x71, 0x01, 0xFF, 0x00, 0x02, 0xAA}), {0x31, 0x01, 0xFF, 0x00}, "<br>Result: 02 AA"},
        {1, "0203", " 0x0a,0B ", positive({0x71, 0x02, 0x02, 0x03}), {0x31, 0x02, 0x02, 0x03, 0x0A, 0x0B}, ""},
        {2, "FF00", "abc", {}, {}, "The parameters are not valid hex."},
        {0, "10000", "", {}, {}, "Enter the routine ID as 4 hex digits, for example FF00."},
    };
    for (const Routine& r : routines) {
        backend->requests.clear();
        backend->answers.clear();
        // Answers are queued only for cases that reach the back-end, so a refused case leaves the
        // queue empty.
        if (!r.sent.empty())
            backend->answers = {r.answer};
        child<QComboBox>("cmbRoutineType")->setCurrentIndex(r.type);
        child<QLineEdit>("edtRoutineId")->setText(r.id);
        child<QLineEdit>("edtRoutineParams")->setText(r.params);
        clickAndSettle("btnRoutine");
        if (r.sent.empty()) {
            EXPECT_TRUE(backend->requests.empty());
            EXPECT_TRUE(text("lblStatus").contains(r.result)) << r.params.toStdString();
            continue;
        }
        ASSERT_EQ(backend->requests.size(), 1u);
        EXPECT_EQ(backend->requests[0], r.sent);
        if (r.result.isEmpty()) {
            EXPECT_FALSE(text("lblRoutineResult").contains("<br>"));
        } else {
            EXPECT_TRUE(text("lblRoutineResult").endsWith(r.result)) << text("lblRoutineResult").toStdString();
        }
    }

    // Reset: cancelling sends nothing; a positive reset marks the default session.
    backend->answers = {positive({0x50, 0x03})};
    // The extended session is entered first so the reset's return to the default session can be
    // seen.
    clickAndSettle("btnSessionExtended");
    backend->requests.clear();
    // A soft reset is sub-function 03.
    child<QRadioButton>("rbSoftReset")->setChecked(true);
    {
        TestSupport::ModalAnswers answers;
        answers.add("messageButtonCancel");
        // Cancelling the confirmation sends nothing.
        clickAndSettle("btnReset");
    }
    EXPECT_TRUE(backend->requests.empty());
    {
        TestSupport::ModalAnswers answers;
        answers.add("messageButtonDestructive");
        clickAndSettle("btnReset");
        EXPECT_EQ(answers.titles(), QStringList{"Reset ECU"});
    }
    EXPECT_EQ(backend->requests, (std::vector<Bytes>{{0x11, 0x03}}));
    // A positive reset moves the page to the default session.
    EXPECT_EQ(page->currentSession(), 1);

    // Custom requests: the suppress bit only where there is a sub-function, functional addressing.
    struct Raw {
        QString typed;
        bool suppress;
        bool functional;
        Bytes sent;
        QString first; // first list item after sending
    };
    // The suppress bit 0x80 is set on the second byte for 10 and 3E, which take a sub-function,
    // but not for 22; a request typed with 83 keeps it. Hex is read with or without spaces, commas
    // or 0x, and the sent request, formatted, moves to the top of the list.
    const Raw raws[] = {
        {"10 03", true, false, {0x10, 0x83}, "10 83"},
        {"22 f1 90", true, false, {0x22, 0xF1, 0x90}, "22 F1 90"},
        {"3E00", true, true, {0x3E, 0x80}, "3E 80"},
        {"0x10,0x83", false, false, {0x10, 0x83}, "10 83"},
    };
    auto* raw = child<QComboBox>("cmbRaw");
    for (const Raw& r : raws) {
        // An empty positive answer, as after a suppressed response.
        backend->answers = {positive({})};
        raw->setEditText(r.typed);
        child<QCheckBox>("chkSuppress")->setChecked(r.suppress);
        child<QCheckBox>("chkFunctional")->setChecked(r.functional);
        clickAndSettle("btnSendRaw");
        EXPECT_EQ(backend->requests.back(), r.sent) << r.typed.toStdString();
        EXPECT_EQ(backend->functionals.back(), r.functional);
        EXPECT_EQ(raw->itemText(0), r.first);
    }
    // 10 83 was sent twice, so the list holds three entries.
    EXPECT_EQ(raw->count(), 3) << "the same request twice is one item";
    // The last send had the box off, but the typed 83 already held the bit, and the page reports
    // the suppressed response from the sent bytes.
    EXPECT_EQ(text("lblRawResult"),
              "<b style=\"color:#11a3a3\">Done</b> The ECU was asked not to send a positive response.");
    // An empty request is refused with an example in the status line.
    raw->setEditText("");
    clickAndSettle("btnSendRaw");
    EXPECT_TRUE(text("lblStatus").contains("Enter the request as hex bytes, for example 22 F1 90."));
}

TEST_F(DiagnosticsPanelTest, TheRequestListKeepsTwentyDistinctEntries)
{
    QStringList list;
    // Entries 00 to 20 go in one at a time, each at the front.
    for (int i = 0; i < 21; ++i)
        list = DiagnosticsPanel::rememberRequest(list, QString("22 F1 %1").arg(i, 2, 10, QChar('0')));
    ASSERT_EQ(list.size(), 20);
    EXPECT_EQ(list.front(), "22 F1 20");
    // Twenty-one entries in a list of twenty push out the oldest, 00.
    EXPECT_EQ(list.back(), "22 F1 01") << "the oldest is pushed out";
    // A repeated entry moves to the front instead of being added again, so the size stays at
    // twenty.
    list = DiagnosticsPanel::rememberRequest(list, "22 F1 10");
    EXPECT_EQ(list.size(), 20);
    EXPECT_EQ(list.front(), "22 F1 10");
    EXPECT_EQ(list.count("22 F1 10"), 1);
}

TEST_F(DiagnosticsPanelTest, PresetsAndTheSettingsExchange)
{
    // The list holds the built-in "OBD standard", then the saved presets, then "Custom".
    auto* preset = child<QComboBox>("cmbPreset");
    QSignalSpy changed(page.get(), &DiagnosticsPanel::configChanged);
    Core::Models::DiagnosticsConfig config;
    config.channel = 2;
    Core::Models::EcuPreset same;
    same.name = "Same ids";
    Core::Models::EcuPreset body;
    body.name = "Body";
    body.requestId = 0x740;
    body.responseId = 0x748;
    body.functionalId = 0;
    body.channel = 1;
    // "Same ids" keeps the default IDs, which match the built-in entry; "Body" has its own IDs and
    // a functional ID of 0.
    config.presets = {same, body};
    config.testerPresentMs = 1500;
    page->applyConfig(config);
    EXPECT_TRUE(changed.isEmpty()) << "applyConfig emits nothing";
    // The built-in entry is chosen even when a saved preset has the same IDs.
    EXPECT_EQ(preset->currentText(), "OBD standard") << "even with a saved preset of the same ids";
    EXPECT_EQ(preset->count(), 4);
    EXPECT_EQ(preset->itemText(3), "Custom");
    EXPECT_EQ(child<QComboBox>("cmbChannel")->currentText(), "CAN2");
    EXPECT_EQ(child<QCheckBox>("chkTesterPresent")->text(), "Every 1500 ms");

    // Editing an ID switches the list to Custom and emits one configChanged with no preset name.
    setText("edtFunctionalId", "7DE");
    EXPECT_EQ(preset->currentText(), "Custom");
    ASSERT_EQ(changed.size(), 1);
    auto emitted = changed.last().at(0).value<Core::Models::DiagnosticsConfig>();
    EXPECT_EQ(emitted.functionalId, 0x7DEu);
    EXPECT_TRUE(emitted.name.isEmpty());

    child<QSpinBox>("spnBlockSize")->setValue(4);
    EXPECT_EQ(changed.size(), 2) << "one spin box change, one signal";

    // Activating a saved preset keeps the channel of the form; "Custom" changes nothing.
    emit preset->activated(2);
    // Activating "Body" fills in its IDs; a functional ID of 0 shows as an empty field.
    EXPECT_EQ(child<QLineEdit>("edtRequestId")->text(), "740");
    EXPECT_EQ(child<QLineEdit>("edtFunctionalId")->text(), "");
    emitted = changed.last().at(0).value<Core::Models::DiagnosticsConfig>();
    // The channel stays at the form's CAN2 rather than Body's channel 1.
    EXPECT_EQ(emitted.channel, 2);
    EXPECT_EQ(emitted.requestId, 0x740u);
    const int before = changed.size();
    // Activating "Custom" emits nothing and leaves the fields as they are.
    emit preset->activated(3);
    EXPECT_EQ(changed.size(), before);
    EXPECT_EQ(child<QLineEdit>("edtRequestId")->text(), "740");
    // Index 0 restores the built-in IDs.
    emit preset->activated(0);
    EXPECT_EQ(child<QLineEdit>("edtRequestId")->text(), "7E0");
    EXPECT_EQ(child<QLineEdit>("edtFunctionalId")->text(), "7DF");

    // Saving under an existing name replaces that preset in place.
    setText("edtRequestId", "7A0");
    {
        TestSupport::ModalAnswers answers;
        // The name is trimmed, so it matches "Body" and replaces that preset in place at index 1.
        answers.add("inputButtonOk", "  Body  ");
        click("btnSavePreset");
    }
    emitted = changed.last().at(0).value<Core::Models::DiagnosticsConfig>();
    ASSERT_EQ(emitted.presets.size(), 2);
    EXPECT_EQ(emitted.presets[1].name, "Body");
    EXPECT_EQ(emitted.presets[1].requestId, 0x7A0u);
    EXPECT_EQ(preset->currentText(), "Body");
    {
        TestSupport::ModalAnswers answers;
        // A new name appends a third preset.
        answers.add("inputButtonOk", "Gateway");
        click("btnSavePreset");
    }
    emitted = changed.last().at(0).value<Core::Models::DiagnosticsConfig>();
    ASSERT_EQ(emitted.presets.size(), 3);
    EXPECT_EQ(emitted.presets[2].name, "Gateway");

    // Transport defaults come back with one press.
    click("btnTransportDefaults");
    // Restores the default block size of 8 after it was set to 4.
    EXPECT_EQ(page->currentConfig().fcBlockSize, 8);
}

TEST_F(DiagnosticsPanelTest, TheSimulatedEcuAnswersEveryService)
{
    // The simulated ECU answers every service, keeps its DTCs cleared and checks the key, so the
    // page's parsing runs against generated answers rather than scripted ones.
    auto sim = std::make_shared<Drivers::SimDiagBackend>(50, 1);
    page->setBackend(sim, {1}, QString());
    clickAndSettle("btnSessionExtended");
    EXPECT_EQ(page->currentSession(), 3);
    child<QLineEdit>("edtDid")->setText("F190");
    clickAndSettle("btnRead");
    EXPECT_TRUE(child<QPlainTextEdit>("txtReadData")->toPlainText().startsWith("Text: ")) << "a VIN came back";
    clickAndSettle("btnReadDtc");
    EXPECT_GT(child<QTableWidget>("tblDtc")->rowCount(), 0);
    {
        TestSupport::ModalAnswers answers;
        answers.add("messageButtonDestructive");
        clickAndSettle("btnClearDtc");
    }
    clickAndSettle("btnReadDtc");
    EXPECT_EQ(child<QTableWidget>("tblDtc")->rowCount(), 0);
    clickAndSettle("btnRequestSeed");
    // The seed and its matching key come from the simulator's own functions, then are typed as hex
    // the way a user would.
    const auto seed = Drivers::SimDiagBackend::seed();
    const auto key = Drivers::SimDiagBackend::keyForSeed(seed);
    child<QLineEdit>("edtKey")->setText(Core::Diagnostics::bytesToHex(Bytes(key.begin(), key.end())));
    clickAndSettle("btnSendKey");
    EXPECT_EQ(text("lblSecResult"), "<b style=\"color:#11a3a3\">Unlocked (level 01)</b>");
}

// The maker's interface answers long responses in several frames and may first say "response
// pending": the page waits on and shows the whole answer.
TEST_F(DiagnosticsPanelTest, LongAndPendingAnswersThroughTheDeviceLibrary)
{
    TestSupport::NvbStandin standin;
    Drivers::SharedLibrary library;
    Drivers::NvbApi api;
    // The device library is opened, resolved and initialised directly; each step must succeed or
    // the test stops.
    ASSERT_TRUE(library.open(TestSupport::NvbStandin::path()));
    ASSERT_TRUE(api.resolve(library)) << library.lastError();
    ASSERT_EQ(api.initialize(1, 500000), 0u);
    // The back-end loads the same library path on its own.
    auto device = std::make_shared<Drivers::NvbDiagBackend>(1, TestSupport::NvbStandin::path());
    page->setBackend(device, {1}, QString());

    // 3 header bytes plus 197 data bytes give a 200-byte answer, which needs several frames.
    Bytes answer{0x62, 0xF1, 0xA0};
    for (int i = 0; i < 197; ++i)
        answer.push_back(uint8_t(i));
    // The reply is queued behind a response-pending answer; the test expects it no sooner than 500
    // ms.
    standin.queueUdsReplyAfterPending(1, answer, 0, 600);
    child<QLineEdit>("edtDid")->setText("F1A0");
    click("btnRead");
    // After 300 ms the page is still waiting, and its line has moved past 0.0 s.
    QTest::qWait(300);
    EXPECT_TRUE(page->isBusy());
    EXPECT_TRUE(text("lblStatus").startsWith("Waiting for the ECU response… ")) << text("lblStatus").toStdString();
    EXPECT_NE(text("lblStatus"), "Waiting for the ECU response… 0.0 s");
    settle();
    ASSERT_EQ(page->history().size(), 1);
    EXPECT_EQ(page->history()[0].result.response, answer);
    // The pending answer is waited through, so the elapsed time includes the delay.
    EXPECT_GE(page->history()[0].elapsedMs, 500);
    EXPECT_TRUE(child<QPlainTextEdit>("txtReadData")->toPlainText().endsWith("(197 bytes)"));
    // The result line counts the whole 200-byte answer, while the data view counts only the 197
    // bytes after the header.
    EXPECT_TRUE(text("lblReadResult").contains("200 byte(s)"));
    page->setBackend(nullptr, {}, QString());
}

// Pictures of every service page beside a filled history, in both themes and languages, for a
// person to look at: captures/diagnostics_<page>_<theme>_<language>.png in the build folder.
TEST_F(DiagnosticsPanelTest, PicturesOfEveryServicePage)
{
    Bytes vin{0x62, 0xF1, 0x90};
    for (char c : std::string("WVWZZZ1JZXW000001"))
        vin.push_back(uint8_t(c));
    // Six answers for the six requests below, in click order: the extended session, the first
    // read, a read of 1234 refused with NRC 0x31, the DTCs, a seed, and a time-out for the raw
    // request.
    backend->answers = {positive({0x50, 0x03, 0x00, 0x32, 0x01, 0xF4}), positive(vin), negative(0x22, 0x31),
                        positive({0x59, 0x02, 0xFF, 0x01, 0x23, 0x45, 0x2F, 0xC1, 0x00, 0x00, 0x09}),
                        positive({0x67, 0x01, 0x12, 0x34, 0x56, 0x78}), withStatus(DiagStatus::Timeout)};
    clickAndSettle("btnSessionExtended");
    clickAndSettle("btnRead");
    child<QLineEdit>("edtDid")->setText("1234");
    clickAndSettle("btnRead");
    child<QLineEdit>("edtDid")->setText("F190");
    clickAndSettle("btnReadDtc");
    clickAndSettle("btnRequestSeed");
    child<QComboBox>("cmbRaw")->setEditText("31 01 FF 00");
    clickAndSettle("btnSendRaw");
    // Row 1 is the first read, selected so the detail view is filled in every picture.
    child<QTableWidget>("tblHistory")->setCurrentCell(1, 0);

    // File name parts for the seven service rows, in list order.
    const char* pages[] = {"read", "write", "dtc", "security", "routine", "reset", "raw"};
    // A fixed size keeps the pictures comparable across themes and languages.
    page->resize(1200, 720);
    page->show();
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        for (int row = 0; row < 7; ++row) {
            // Each row of the service list selects one page.
            child<QListWidget>("lstServices")->setCurrentRow(row);
            const QString name = QStringLiteral("diagnostics_%1_%2_%3.png").arg(pages[row], theme, language);
            const QImage image = TestSupport::saveCapture(*page, name);
            ASSERT_FALSE(image.isNull()) << name.toStdString();
            // A capture with ten or fewer sampled colours counts as blank.
            EXPECT_GT(TestSupport::sampledColours(image, 7), 10u) << name.toStdString();
        }
    });
    // After every language and theme, the last row selected, 6, is still current.
    EXPECT_EQ(child<QListWidget>("lstServices")->currentRow(), 6) << "a language change keeps the page";
}

} // namespace
