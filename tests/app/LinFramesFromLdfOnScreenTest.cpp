// A LIN frame built from an LDF file in the real program, as a new user builds it on a virtual X
// screen: lin13.ldf of the shared samples added to a new project, the simulated LIN device
// connected as master, the Transmit page's Add from LDF… taking VL1_CEM_Frm1 into the list, its
// signals set in the row's signal editor (a choice from the LDF's encoding and plain numbers), the
// row sent once: the Messages page shows the frame with those bytes, named and decoded by the LDF.
// Saved and started again, the row is back and its editor reads the same values from it.


using namespace AppTest;

namespace {

const QString kSampleLdf = QFileInfo(QStringLiteral(TARVO_SAMPLES_DIR "/ldf/ldfparser/lin13.ldf")).canonicalFilePath();

// VL1_CEM_Frm1 (0x20, 3 bytes): RearFogLampInd bit 0, PositionLampInd bit 1, FrontFogLampInd
// bit 2 (off/on), IgnitionKeyPos bits 3-5, LSMFuncIllum bits 8-11, LSMSymbolIllum bits 12-15,
// StartHeater bits 16-18. PositionLampInd on, IgnitionKeyPos 5, LSMFuncIllum 9, StartHeater 6:
const QString kBytes = "2A 09 06";

// The signal editor's Value column, by row: the values the user set.
const QStringList kValues = {"off", "on", "off", "5", "9", "0", "6"};

} // namespace

TEST(LinFramesFromLdfOnScreen, AFrameBuiltFromTheLdfDecodesBackAndComesBackWithTheProject)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (kSampleLdf.isEmpty())
        GTEST_SKIP() << "no shared samples at " TARVO_SAMPLES_DIR;
    ProgramRun program;
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.startWithNewProject()) << live.errorText().toStdString();
        ASSERT_TRUE(live.addDatabase(kSampleLdf)) << live.lastError().toStdString();
        ASSERT_TRUE(live.connectDeviceByHand("Simulated LIN"));

        // Add from LDF…: the picker lists the file's frames; VL1_CEM_Frm1 chosen with a click and OK.
        ASSERT_TRUE(live.openPage("Transmit", "Transmit"));
        ASSERT_TRUE(live.clickTab("tabWidget", "Message List"));
        ASSERT_TRUE(live.click(named("txAddFromLdfButton")));
        ASSERT_TRUE(live.waitForActiveDialog());
        const QVector<QJsonObject> frames = namedRows(live.request({{"cmd", "cells"}, {"object", "ldfMultiPickerTable"}}));
        int pick = -1;
        for (int i = 0; i < frames.size(); ++i)
            pick = frames[i].value("Name") == "VL1_CEM_Frm1" ? i : pick;
        ASSERT_EQ(frames.size(), 7);
        ASSERT_GE(pick, 0);
        EXPECT_EQ(frames[pick].value("LIN ID").toString(), "0X20");
        EXPECT_EQ(frames[pick].value("Length").toString(), "3");
        ASSERT_TRUE(live.clickCell("ldfMultiPickerTable", pick, 0));
        ASSERT_TRUE(live.isCurrent({{"object", "ldfMultiPickerTable"}, {"row", pick}, {"col", 0}}));
        ASSERT_TRUE(live.screenshot("lin_ldf_xvfb_picker.png"));
        ASSERT_TRUE(live.click(showing("QPushButton", "OK")) && live.waitFor(named("ldfMultiPickerTable"), false));
        const QVector<QJsonObject> listed = live.waitForRows("messageTableWidget", [](const QVector<QJsonObject>& rows) {
            return rows.size() == 1;
        });
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed[0].value("Name").toString(), "VL1_CEM_Frm1");
        EXPECT_EQ(listed[0].value("ID").toString(), "0X20");
        EXPECT_EQ(listed[0].value("Bus").toString(), "LIN");
        EXPECT_EQ(listed[0].value("Data").toString(), "00 00 00") << "the LDF's initial values";

        // The row's signals set in its editor.
        ASSERT_TRUE(live.clickCell("messageTableWidget", 0, 0));
        ASSERT_TRUE(live.waitFor(named("txSigChoice_PositionLampInd")));
        ASSERT_TRUE(live.choose("txSigChoice_PositionLampInd", "on (1)"));
        ASSERT_TRUE(live.editCell("txSigTable", 3, 1, "5", "5"));
        ASSERT_TRUE(live.editCell("txSigTable", 4, 1, "9", "9"));
        ASSERT_TRUE(live.editCell("txSigTable", 6, 1, "6", "6"));
        EXPECT_EQ(live.columnTexts("txSigTable", "Value"), kValues);
        ASSERT_TRUE(LiveProgram::waitUntil([&] { return live.cellText("messageTableWidget", 0, 4) == kBytes; }))
            << live.cellText("messageTableWidget", 0, 4).toStdString();
        ASSERT_TRUE(live.screenshot("lin_ldf_xvfb_signals_set.png"));

        // Sent once: the monitor shows it named and decoded with the values set.
        ASSERT_TRUE(live.click(named("sendAllButton")));
        ASSERT_TRUE(live.clickTab("centerTabs", "Messages"));
        const auto sent = [](const QVector<QJsonObject>& rows) {
            return std::any_of(rows.begin(), rows.end(), [](const QJsonObject& r) {
                return r.value("ID") == "0x20" && r.value("Direction") == "Tx";
            });
        };
        const QVector<QJsonObject> rows = live.waitForRows("messageTableView", sent);
        ASSERT_TRUE(sent(rows));
        for (const QJsonObject& row : rows) {
            if (row.value("ID") != "0x20" || row.value("Direction") != "Tx")
                continue;
            EXPECT_EQ(row.value("Data").toString(), kBytes);
            EXPECT_EQ(row.value("Channel").toString(), "LIN1");
            EXPECT_EQ(row.value("Msg Name").toString(), "VL1_CEM_Frm1");
            EXPECT_EQ(row.value("Signals").toString(),
                      QStringLiteral("RearFogLampInd=off; PositionLampInd=on; FrontFogLampInd=off\u2026(+4)"));
        }
        ASSERT_TRUE(live.screenshot("lin_ldf_xvfb_monitor.png"));
        ASSERT_TRUE(live.saveNewProject("lin.tws"));
        EXPECT_TRUE(live.exitProgram()) << live.errorText().toStdString();
    }
    const QJsonArray saved = program.projectFile("lin.tws").value("transmit").toObject().value("messages").toArray();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].toObject().value("data").toString(), kBytes);

    // Started again: the row is back, and its editor reads the values from its bytes.
    LiveProgram again(program);
    ASSERT_TRUE(again.start()) << again.errorText().toStdString();
    ASSERT_TRUE(again.openPage("Transmit", "Transmit"));
    ASSERT_TRUE(again.clickTab("tabWidget", "Message List"));
    ASSERT_EQ(again.cellText("messageTableWidget", 0, 0), "VL1_CEM_Frm1");
    EXPECT_EQ(again.cellText("messageTableWidget", 0, 4), kBytes);
    ASSERT_TRUE(again.clickCell("messageTableWidget", 0, 0));
    ASSERT_TRUE(again.waitFor(named("txSigChoice_PositionLampInd")));
    EXPECT_EQ(again.columnTexts("txSigTable", "Value"), kValues);
    ASSERT_TRUE(again.screenshot("lin_ldf_xvfb_reopened.png"));
    EXPECT_TRUE(again.exitProgram()) << again.errorText().toStdString();
}
