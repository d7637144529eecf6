// The LIN Schedule tab: slots built from LDF schedule tables (checksums, master data, event-triggered
// and sporadic entries), and the page running a table on a device: capacity, statistics, published
// data following the transmit list, the grace after a load, a refused switch, the simulated LIN
// device end to end. Pictures go to captures/lin_schedule_<theme>_<language>.png.

// Before any Qt object header: the databases have members named "signals", which Qt makes a keyword.
#include "gui/support/PageCapture.h"
#include "core/projects/Project.h"

#include "core/hardware/HardwareHub.h"
#include "drivers/interface/FakeDriver.h"
#include "drivers/lin_simulation/LinSimulationDriver.h"
#include "gui/support/GuiTestApp.h"
#include "gui/widgets/LinSchedulePanel.h"
#include "gui/widgets/MessageSenderWidget.h"
#include "infrastructure/events/EventBus.h"
#include "support/CoreTestApp.h"
#include "support/TemporaryFolder.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using Core::Hardware::HardwareHub;
using GUI::Widgets::LinSchedulePanel;
using GUI::Widgets::LinScheduleSlot;

namespace {

// Builds an LDF whose only variable part is the protocol version. Main holds MasterReq and
// SlaveResp, an event-triggered frame whose collision table is Main itself, a sporadic frame over
// three frames, and an entry "Missing" that names no frame. Short has two entries. The loop gives
// Big twenty Cmd entries of 5 ms.
QString ldfText(const char* version)
{
    QString big;
    for (int i = 0; i < 20; ++i)
        big += "Cmd delay 5 ms; ";
    return QString("LIN_description_file;\nLIN_protocol_version = \"%1\";\nLIN_language_version = \"2.1\";\n"
                   "LIN_speed = 19.2 kbps;\nNodes { Master: Gw, 5 ms, 0.1 ms; Slaves: Door, Seat; }\n"
                   "Signals { A: 1, 1, Gw, Door; B: 2, 3, Gw, Door; R1: 8, 0, Door, Gw; R2: 8, 0, Seat, Gw; "
                   "P1: 8, 0, Gw, Door; P2: 8, 0, Gw, Door; P3: 8, 0, Gw, Door; }\n"
                   "Frames { Cmd: 0x12, Gw, 4 { A, 0; B, 9; } St1: 0x13, Door, 2 { R1, 0; } "
                   "St2: 0x14, Seat, 2 { R2, 0; } Sp1: 0x20, Gw, 1 { P1, 0; } Sp2: 0x21, Gw, 1 { P2, 0; } "
                   "Sp3: 0x22, Gw, 1 { P3, 0; } }\n"
                   "Event_triggered_frames { EvF: Main, 0x3A, St1, St2; }\n"
                   "Sporadic_frames { SpF: Sp1, Sp2, Sp3; }\n"
                   "Schedule_tables {\n Main { Cmd delay 0 ms; St1 delay 15 ms; MasterReq delay 10 ms; "
                   "SlaveResp delay 10 ms; EvF delay 10 ms; SpF delay 5 ms; Missing delay 5 ms; }\n"
                   " Short { MasterReq delay 10 ms; St1 delay 10 ms; }\n Big { %2}\n}\n")
        .arg(version, big);
}

struct LdfProject {
    // Declared first, so the folder is created before, and removed after, the project that loaded
    // the file from it.
    TestSupport::TemporaryFolder folder;
    Core::Models::Project project;
    QString path;

    explicit LdfProject(const char* version)
    {
        path = QString::fromStdString(folder.path()) + "/body.ldf";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ldfText(version).toUtf8());
        file.close();
        // A failed load is reported with the project's own message.
        EXPECT_TRUE(project.loadLdf(path)) << project.lastLdfError().toStdString();
    }
    const Core::Services::LdfDatabase& ldf() const { return *project.ldfDatabase(path); }
    // A table is named by the LDF path and the table name joined by '|'; choose and the page's
    // setLinSchedule use this form.
    QString key(const char* table) const { return path + "|" + table; }
};

TEST(LinScheduleSlots, ChecksumsFollowTheProtocolVersionExceptDiagnosticFrames)
{
    struct Case {
        const char* version;
        bool classicFrames;
    };
    // Only "1.3" among these versions gives classic checksums to ordinary frames. "2.1", "1" and
    // "21" give them the enhanced checksum.
    for (const Case& c : {Case{"1.3", true}, Case{"2.1", false}, Case{"1", false}, Case{"21", false}}) {
        SCOPED_TRACE(c.version);
        LdfProject fixture(c.version);
        const auto build = GUI::Widgets::buildLinScheduleSlots(fixture.ldf(), "Main", true);
        for (const LinScheduleSlot& slot : build.slotList) {
            // MasterReq and SlaveResp keep the classic checksum whatever the version.
            const bool diagnostic = slot.name == "MasterReq" || slot.name == "SlaveResp";
            EXPECT_EQ(slot.entry.classicChecksum, diagnostic || c.classicFrames) << slot.name.toStdString();
        }
    }
}

TEST(LinScheduleSlots, MainTableSlotsInOrder)
{
    LdfProject fixture("2.1");
    const auto build = GUI::Widgets::buildLinScheduleSlots(fixture.ldf(), "Main", true);
    struct Expected {
        const char* name;
        uint8_t id;
        bool master;
        uint32_t slotUs;
        bool event, collision, sporadic;
        uint8_t group;
    };
    // Cmd's 0 ms delay comes out as a 1000 us slot. The collision slots take EvF's 10 ms. The
    // three sporadic slots each take SpF's 5 ms, and only the first carries the group size 3.
    // Missing is dropped, leaving 10 slots.
    const Expected expected[] = {
        {"Cmd", 0x12, true, 1000, false, false, false, 0},
        {"St1", 0x13, false, 15000, false, false, false, 0},
        {"MasterReq", 0x3C, true, 10000, false, false, false, 0},
        {"SlaveResp", 0x3D, false, 10000, false, false, false, 0},
        {"EvF", 0x3A, false, 10000, true, false, false, 0},
        // The collision table named is the table being built: one slot per associated frame.
        {"St1", 0x13, false, 10000, false, true, false, 0},
        {"St2", 0x14, false, 10000, false, true, false, 0},
        {"Sp1", 0x20, true, 5000, false, false, true, 3},
        {"Sp2", 0x21, true, 5000, false, false, true, 0},
        {"Sp3", 0x22, true, 5000, false, false, true, 0},
    };
    ASSERT_EQ(build.slotList.size(), int(std::size(expected)));
    for (int i = 0; i < build.slotList.size(); ++i) {
        SCOPED_TRACE(i);
        const LinScheduleSlot& slot = build.slotList[i];
        const Expected& e = expected[i];
        EXPECT_EQ(slot.name, QString(e.name));
        EXPECT_EQ(slot.entry.id, e.id);
        EXPECT_EQ(slot.entry.masterPublishes, e.master);
        EXPECT_EQ(slot.entry.slotTimeUs, e.slotUs);
        EXPECT_EQ(slot.entry.eventTriggered, e.event);
        EXPECT_EQ(slot.entry.collisionResolution, e.collision);
        EXPECT_EQ(slot.entry.sporadic, e.sporadic);
        EXPECT_EQ(slot.entry.sporadicGroupSize, e.group);
    }
    // A is 1 bit with initial value 1 at bit 0, giving byte 0 = 0x01. B is 2 bits with initial
    // value 3 at bit 9, that is byte 1 bit 1, giving 3 << 1 = 0x06. The frame is 4 bytes long.
    EXPECT_EQ(build.slotList[0].data, (std::vector<uint8_t>{0x01, 0x06, 0x00, 0x00})) << "initial values placed";
    EXPECT_EQ(build.slotList[2].data, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(build.slotList[4].entry.length, 2) << "length of the first associated frame";
    EXPECT_EQ(build.skippedNotFound, 1);
    EXPECT_EQ(build.skippedUnsupported, 0);

    // Without dynamic entries, EvF and SpF are dropped. That leaves Cmd, St1, MasterReq and
    // SlaveResp, and counts 2 unsupported although those entries cover five frames.
    const auto withoutDynamic = GUI::Widgets::buildLinScheduleSlots(fixture.ldf(), "Main", false);
    EXPECT_EQ(withoutDynamic.slotList.size(), 4);
    EXPECT_EQ(withoutDynamic.skippedUnsupported, 2) << "once per entry, whatever its frames";
    // An unknown table name gives no slots.
    EXPECT_TRUE(GUI::Widgets::buildLinScheduleSlots(fixture.ldf(), "Nope", true).slotList.isEmpty());
}

// A master device whose schedule calls are recorded and can be made to fail.
class ScheduleDriver : public TestSupport::FakeDriver {
public:
    using FakeDriver::FakeDriver;
    // Reported as set, including negative or oversized values the capacity test feeds in.
    int32_t linScheduleSlotCount() override { return capacity; }
    bool runsLinSchedule() override { return true; }
    bool setLinSchedule(uint8_t, const std::vector<Drivers::LinScheduleEntry>& entries) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A refused table leaves loaded and tableLoads as the previous load left them.
        if (!acceptTables)
            return false;
        loaded = entries;
        ++tableLoads;
        return true;
    }
    bool startLinSchedule(uint8_t) override
    {
        ++starts;
        // What startRuns holds here is what the statistics report as running from then on.
        deviceRunning = startRuns;
        return true;
    }
    bool stopLinSchedule(uint8_t) override
    {
        ++stops;
        deviceRunning = false;
        return true;
    }
    bool setLinPublisher(uint8_t, uint8_t id, const std::vector<uint8_t>& data) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        published.emplace_back(id, data);
        return true;
    }
    // Index 255 gets the total of 30 headers. Slot i gets 10 + i, so row 0 shows 10 and row 1
    // shows 11. Every query reports 3 cycles, 1 no-response and 2 collisions.
    bool linScheduleStats(uint8_t, uint8_t slotIndex, Drivers::LinScheduleStats& out) override
    {
        statIndices.push_back(slotIndex);
        out.running = deviceRunning;
        out.cycles = 3;
        out.headersSent = slotIndex == 255 ? 30 : 10u + slotIndex;
        out.noResponseCount = 1;
        out.collisions = 2;
        return true;
    }

    std::mutex mutex;
    int32_t capacity = 64;
    bool acceptTables = true;
    bool deviceRunning = false;
    bool startRuns = true;  // false: a started table reads as not running, as a slow device shows it
    int tableLoads = 0, starts = 0, stops = 0;
    std::vector<Drivers::LinScheduleEntry> loaded;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> published;
    std::vector<int> statIndices;
};

struct PanelOnDevice : ::testing::Test {
    // Declared before panel, so the application exists before the widget is constructed.
    TestSupport::GuiAppFirst app;
    LdfProject fixture{"2.1"};
    std::shared_ptr<Infrastructure::Events::EventBus> bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::shared_ptr<HardwareHub> hub = std::make_shared<HardwareHub>(bus);
    ScheduleDriver* driver = nullptr;
    LinSchedulePanel panel;
    std::vector<uint8_t> listData;  // what the transmit list publishes for 0x3C; empty: nothing

    PanelOnDevice()
    {
        auto owned = std::make_unique<ScheduleDriver>("Master");
        driver = owned.get();
        EXPECT_TRUE(hub->connect(std::move(owned)));
        // Answers only for id 0x3C and only while listData has bytes; returning false leaves the
        // LDF's data in use.
        panel.setLinDataProvider([this](int, uint8_t id, std::vector<uint8_t>* out) {
            if (id != 0x3C || listData.empty())
                return false;
            *out = listData;
            return true;
        });
        panel.setHardwareHub(hub);
        panel.setLinChannels({1}, {});
        panel.setProject(&fixture.project);
        panel.setHardwareConnected(true);
    }
    // Disconnects the hub before the members, the driver's owner among them, are destroyed.
    ~PanelOnDevice() override { hub->disconnect(); }

    template <typename T>
    T* child(const char* name)
    {
        T* w = panel.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString status() { return child<QLabel>("lblStatus")->text(); }
    QString cell(int r, int c) { return child<QTableWidget>("tblSlots")->item(r, c)->text(); }
    void choose(const char* table) { panel.setLinSchedule(fixture.key(table)); }
};

TEST_F(PanelOnDevice, CapacityBlocksTablesTheDeviceCannotHold)
{
    // Big has 20 slots: 16 blocks Start with a message, and 20 fits exactly.
    driver->capacity = 16;
    choose("Big");
    panel.refreshTables();
    EXPECT_FALSE(child<QPushButton>("btnStart")->isEnabled());
    EXPECT_EQ(status(), "This schedule table has 20 slots; the device supports up to 16.");
    driver->capacity = 20;
    panel.refreshTables();
    EXPECT_TRUE(child<QPushButton>("btnStart")->isEnabled());

    struct Case {
        int32_t reported;
        const char* status;
    };
    // A negative count is no capacity; one beyond what a byte addresses is held to 255.
    for (const Case& c : {Case{-5, "This device does not run schedule tables itself. Update the device firmware."},
                          Case{100000, ""}}) {
        // -5 gives the no-schedule message. 100000 is held to 255, which is at least 20, so no
        // message shows.
        driver->capacity = c.reported;
        panel.refreshTables();
        EXPECT_EQ(status(), QString(c.status)) << c.reported;
    }
}

TEST_F(PanelOnDevice, StartPublishesStatisticsAndStop)
{
    // Twelve bytes for 0x3C; the published frame keeps only the first eight.
    listData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    choose("Short");
    child<QPushButton>("btnStart")->click();
    ASSERT_TRUE(panel.isRunning());
    // Short's two entries start with MasterReq, which the master publishes with a classic
    // checksum.
    ASSERT_EQ(driver->loaded.size(), 2u);
    EXPECT_TRUE(driver->loaded[0].masterPublishes);
    EXPECT_TRUE(driver->loaded[0].classicChecksum);
    ASSERT_EQ(driver->published.size(), 1u);
    EXPECT_EQ(driver->published[0].second, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8})) << "first 8 bytes";
    // The channel cannot change while the table runs.
    EXPECT_FALSE(child<QComboBox>("cmbChannel")->isEnabled());

    // The list: unchanged publishes nothing, an edit publishes once, empty data falls back to the LDF.
    panel.republishData();
    EXPECT_EQ(driver->published.size(), 1u);
    listData = {0xAA};
    // Two calls with the same new data publish it once.
    panel.republishData();
    panel.republishData();
    ASSERT_EQ(driver->published.size(), 2u);
    EXPECT_EQ(driver->published[1].second, (std::vector<uint8_t>{0xAA}));
    listData.clear();
    panel.republishData();
    ASSERT_EQ(driver->published.size(), 3u);
    // The LDF's data for MasterReq is eight zero bytes.
    EXPECT_EQ(driver->published[2].second, std::vector<uint8_t>(8, 0));

    // Waits up to 3 s for the first statistics poll to reach the status.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return status().startsWith("Running · cycles 3"); }, 3000));
    EXPECT_EQ(status(), "Running · cycles 3 · headers sent 30 · late 0 (max 0 us) · no response 1 · inserted 0 · "
                        "collisions 2");
    EXPECT_EQ(cell(0, 5), "10");
    EXPECT_EQ(cell(1, 5), "11");
    // Column 5 is headers sent per slot and column 7 no-response counts. The master's own row
    // shows "-".
    EXPECT_EQ(cell(0, 7), "-") << "the master answers itself";
    EXPECT_EQ(cell(1, 7), "1");

    child<QPushButton>("btnStop")->click();
    EXPECT_FALSE(panel.isRunning());
    EXPECT_EQ(driver->stops, 1);
    EXPECT_EQ(cell(1, 5), "11") << "final counters stay";
    EXPECT_TRUE(child<QComboBox>("cmbChannel")->isEnabled());
}

TEST_F(PanelOnDevice, AStoppedTableIsBelievedOnlyAfterTheGrace)
{
    // Trace: the table starts at 0, the device reads as stopped from about 800 ms, and Main is
    // loaded then. The poll near 1000 ms falls inside the 500 ms grace and is ignored. A later
    // poll is believed, and the page stops without Stop being pressed.
    choose("Short");
    child<QPushButton>("btnStart")->click();
    ASSERT_TRUE(panel.isRunning());
    // The statistics come once a second; a switch shortly before a poll restarts the grace.
    QTest::qWait(800);
    driver->startRuns = false;
    choose("Main");
    QTest::qWait(450);
    EXPECT_TRUE(panel.isRunning()) << "the poll within 500 ms of the load is ignored";
    EXPECT_TRUE(status().startsWith("Running")) << status().toStdString();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !panel.isRunning(); }, 3000));
    EXPECT_TRUE(status().startsWith("Stopped")) << status().toStdString();
    EXPECT_TRUE(child<QPushButton>("btnStart")->isEnabled());
    // The device was never told to stop.
    EXPECT_EQ(driver->stops, 0);
}

TEST_F(PanelOnDevice, SwitchingWhileRunningAndARefusedSwitchPutBack)
{
    choose("Short");
    child<QPushButton>("btnStart")->click();
    ASSERT_TRUE(panel.isRunning());
    // A switch while running loads the new table directly: a second load, Main's 10 entries, no
    // stop.
    choose("Main");
    EXPECT_EQ(driver->tableLoads, 2) << "switched without a stop";
    EXPECT_EQ(driver->loaded.size(), 10u);
    EXPECT_EQ(driver->stops, 0);

    // From here the device refuses tables.
    driver->acceptTables = false;
    choose("Big");
    EXPECT_TRUE(panel.isRunning());
    // The selection, the slot list, the rows and the status all go back to what the device still
    // runs.
    EXPECT_EQ(panel.linSchedule(), fixture.key("Main")) << "the choice the device still runs";
    EXPECT_EQ(panel.slotList().size(), 10);
    EXPECT_EQ(child<QTableWidget>("tblSlots")->rowCount(), 10);
    EXPECT_EQ(status(), "Could not switch the schedule table on the device.");
}

TEST(LinSchedulePanelOnSimulator, RunsATableAsMasterWithStatistics)
{
    TestSupport::guiApp();
    LdfProject fixture("2.1");
    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    auto hub = std::make_shared<HardwareHub>(bus);
    // The LIN simulation driver runs the table itself, so real statistics come back through the
    // hub.
    auto driver = std::make_unique<Drivers::LinSimulationDriver>("lin-sim");
    Drivers::DeviceConfiguration config;
    config.deviceName = "Simulation LIN";
    config.parameters["lin_channels"] = "0:m:19200";
    ASSERT_TRUE(driver->initialize(config));
    ASSERT_TRUE(driver->connect());
    ASSERT_TRUE(hub->connect(std::move(driver)));

    GUI::Widgets::MessageSenderWidget page;
    page.setHardwareHub(hub);
    page.setAvailableChannels({{"LIN", 1}});
    page.setProject(&fixture.project);
    page.setHardwareConnected(true);
    // The schedule is set on the sender page and reaches the inner panel, and the page reads it
    // back.
    page.setLinSchedule(fixture.key("Short"));
    auto* panel = page.findChild<LinSchedulePanel*>("linSchedulePanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(page.linSchedule(), fixture.key("Short"));
    panel->findChild<QPushButton*>("btnStart")->click();
    ASSERT_TRUE(panel->isRunning()) << panel->findChild<QLabel*>("lblStatus")->text().toStdString();
    auto* slotsTable = panel->findChild<QTableWidget*>("tblSlots");
    // Waits up to 5 s until slot 1 has sent more than two headers.
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return slotsTable->item(1, 5)->text().toInt() > 2; }, 5000));
    EXPECT_TRUE(panel->findChild<QLabel*>("lblStatus")->text().startsWith("Running · cycles "));

    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        page.resize(1000, 500);
        auto* tabs = page.findChild<QTabWidget*>();
        tabs->setCurrentWidget(panel);
        // A language change refills the rows; the next statistics poll brings the counters back.
        QTest::qWait(1100);
        const QImage image = TestSupport::saveCapture(page, QString("lin_schedule_%1_%2.png").arg(theme, language));
        ASSERT_FALSE(image.isNull());
    });
    panel->findChild<QPushButton*>("btnStop")->click();
    EXPECT_FALSE(panel->isRunning());
    // Disconnecting here releases the driver before the page and the fixture go out of scope.
    hub->disconnect();
}

} // namespace
