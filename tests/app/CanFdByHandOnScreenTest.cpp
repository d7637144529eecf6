// CAN FD frames made by hand on the Transmit page of the real program, on a virtual X screen: the
// simulated CAN device opened as CAN FD, rows added to the list with Add Message and turned into
// CAN FD from the Type cell's choice (with and without bit rate switch, standard and extended
// identifiers, 12 and 64 bytes), sent once while the Logging page records a TRC file. The Messages
// page shows each frame as set and the TRC file holds each with its flags, length and bytes.
// Pictures go to captures/.

#include "LiveProgram.h"

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals
#include "core/logfiles/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

using namespace AppTest;

namespace {

// A row as the user makes it, from the Type cell with the keys: the form (steps down the choice
// from "Standard"; first, as an extended identifier needs it), the identifier typed, then either the
// length or the data bytes typed (the other follows), and what the row and its frame then hold.
struct HandRow {
    int typeSteps;
    QString type;
    QString id;
    QString length, typed;
    QString data;
    QString monitorType;
    bool extended, brs;
};

const HandRow kHandRows[] = {
    // Nine bytes make the next CAN FD length, twelve.
    {6, "Standard FD + BRS", "0x10C", {}, "1 2 3 4 5 6 7 8 9", "01 02 03 04 05 06 07 08 09 00 00 00", "Std/FD/BRS", false,
     true},
    // Sixty-four bytes, the eight zero bytes of a new row padded with zeros.
    {5, "Extended FD", "0x12345", "64", {}, QStringLiteral("00 ").repeated(63) + "00", "Ext/FD", true, false},
};

} // namespace

TEST(CanFdByHandOnScreen, FramesMadeByHandAreSentShownAndLoggedToTrc)
{
    if (const QString missing = virtualScreenInputMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ProgramRun program;
    program.env().insert("HOME", program.root());
    const QString root = program.root();
    {
        LiveProgram live(program);
        ASSERT_TRUE(live.startWithNewProject()) << live.errorText().toStdString();
        ASSERT_TRUE(live.waitForTitle("Tarvo Studio - Untitled"));
        ASSERT_TRUE(live.selectDevice("Simulated CAN"));
        ASSERT_TRUE(live.click(named("channelFd_0")));
        ASSERT_TRUE(live.connectShownDevice({0}));
        // The Messages page with one row per identifier, so that its picture shows the sent frames
        // among the device's own.
        ASSERT_TRUE(live.clickTab("centerTabs", "Messages") && live.click(named("overwriteButton")));

        ASSERT_TRUE(live.openPage("Transmit", "Transmit"));
        ASSERT_TRUE(live.clickTab("tabWidget", "Message List"));
        for (int row = 0; row < int(std::size(kHandRows)); ++row) {
            const HandRow& r = kHandRows[row];
            SCOPED_TRACE(r.type.toStdString());
            ASSERT_TRUE(live.click(named("addMessageButton")));
            ASSERT_EQ(live.waitForRows("messageTableWidget", [&](const QVector<QJsonObject>& rows) {
                          return rows.size() == row + 1;
                      }).size(),
                      row + 1);
            // F2 opens each editor, Return commits; the identifier is left of the Type cell, the
            // length and the data right of it.
            const QStringList open{"key", "F2", "sleep", "100", "key", "ctrl+a", "type"};
            const QStringList commit{"key", "Return", "sleep", "100"};
            QStringList keys{"key", "F2", "sleep", "100"};
            for (int i = 0; i < r.typeSteps; ++i)
                keys << "key" << "Down";
            keys << commit;
            keys << "key" << "Left" << open << r.id << commit << "key" << "Right" << "key" << "Right";
            if (!r.length.isEmpty())
                keys << open << r.length << commit;
            if (!r.typed.isEmpty())
                keys << "key" << "Right" << open << r.typed << commit;
            ASSERT_TRUE(live.clickCell("messageTableWidget", row, 2) && live.input(keys));
            const QString shownId = r.id.toUpper();
            const QString length = QString::number(r.data.split(' ').size());
            const QVector<QJsonObject> rows = live.waitForRows("messageTableWidget", [&](const QVector<QJsonObject>& rows) {
                return rows.size() > row && rows[row].value("Type") == r.type && rows[row].value("ID") == shownId
                    && rows[row].value("Length") == length && rows[row].value("Data") == r.data;
            });
            ASSERT_GT(rows.size(), row);
            EXPECT_EQ(rows[row].value("Type").toString(), r.type);
            EXPECT_EQ(rows[row].value("ID").toString(), shownId);
            EXPECT_EQ(rows[row].value("Length").toString(), length);
            EXPECT_EQ(rows[row].value("Data").toString(), r.data);
        }
        ASSERT_TRUE(live.screenshot("can_fd_by_hand_list.png"));

        ASSERT_TRUE(startLoggingFromPage(live, "TRC (*.trc)", "hand.trc"));
        ASSERT_TRUE(live.openPage("Transmit", "Transmit") && live.click(named("sendAllButton")));
        ASSERT_TRUE(live.waitForSentCount(int(std::size(kHandRows))));
        ASSERT_TRUE(stopLoggingFromPage(live));

        ASSERT_TRUE(live.clickTab("centerTabs", "Messages"));
        const auto sent = [](const QVector<QJsonObject>& rows) {
            QVector<QJsonObject> tx;
            std::copy_if(rows.begin(), rows.end(), std::back_inserter(tx),
                         [](const QJsonObject& r) { return r.value("Direction") == "Tx"; });
            return tx;
        };
        const QVector<QJsonObject> shown = sent(live.waitForRows(
            "messageTableView", [&](const QVector<QJsonObject>& rows) { return sent(rows).size() >= int(std::size(kHandRows)); }));
        ASSERT_TRUE(live.screenshot("can_fd_by_hand_monitor.png"));
        ASSERT_EQ(shown.size(), int(std::size(kHandRows)));
        for (int i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(kHandRows[i].type.toStdString());
            EXPECT_EQ(shown[i].value("ID").toString(), "0x" + kHandRows[i].id.mid(2).toUpper());
            EXPECT_EQ(shown[i].value("Type").toString(), kHandRows[i].monitorType);
            EXPECT_EQ(shown[i].value("Length").toString().toInt(), kHandRows[i].data.split(' ').size());
            EXPECT_EQ(shown[i].value("Data").toString(), kHandRows[i].data);
        }

        EXPECT_TRUE(live.closeWindow(true)) << live.errorText().toStdString();
    }

    // The log holds each sent frame with its form, length and bytes.
    std::vector<Core::Bus::Message> logged;
    for (const Core::Bus::Message& m : Core::Services::LogRecorder::importFromFile((root + "/hand.trc").toStdString())) {
        if (m.direction == Core::Bus::Message::kDirectionTx)
            logged.push_back(m);
    }
    ASSERT_EQ(logged.size(), std::size(kHandRows));
    for (std::size_t i = 0; i < logged.size(); ++i) {
        const HandRow& r = kHandRows[i];
        SCOPED_TRACE(r.type.toStdString());
        EXPECT_EQ(logged[i].id(), r.id.toUInt(nullptr, 16));
        EXPECT_EQ(logged[i].extended(), r.extended);
        EXPECT_FALSE(logged[i].remote);
        EXPECT_TRUE(logged[i].fd);
        EXPECT_EQ(logged[i].brs, r.brs);
        EXPECT_EQ(int(logged[i].length()), r.data.split(' ').size());
        const std::vector<uint8_t>& bytes = logged[i].data();
        EXPECT_EQ(QString(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex(' ').toUpper()),
                  r.data);
    }
}
