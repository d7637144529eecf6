/*
 * Exercises the message table model from outside: rows built from cell arrays enter through
 * appendRows, change through updateRow and leave through dropFirstRows and clear. Meanwhile the
 * find text and scope given to setFind keep the match count, nextMatch and matchOrdinal in step
 * with those changes. One test runs such a sequence under QAbstractItemModelTester, with
 * ModelWarnings collecting what the tester reports through the Qt message handler. Other tests
 * check data and header roles, tool tips shown as written, the changed-bit tool tip and masks, and
 * how a row packs its cells under a size cap.
 */
#include "gui/widgets/MessageTableModel.h"
#include "gui/support/GuiTestApp.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using Core::Services::ByteChangeTracker;
using GUI::Widgets::MessageCells;
using GUI::Widgets::MessageRow;
using GUI::Widgets::MessageTableModel;

namespace {

// Collects what QAbstractItemModelTester reports (it warns through the Qt message handler).
class ModelWarnings {
public:
    // A message handler is a plain function with no object to reach, so s_lines is pointed at this
    // instance's vector before the handler is installed. The destructor restores the earlier
    // handler before clearing the pointer, and only one instance can collect at a time.
    ModelWarnings() { s_lines = &m_lines; m_previous = qInstallMessageHandler(&ModelWarnings::handler); }
    ~ModelWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Debug output is dropped; the tester's reports and any other warnings are kept.
        if (type != QtDebugMsg && s_lines)
            s_lines->push_back(text.toStdString());
    }
    static inline std::vector<std::string>* s_lines = nullptr;
    std::vector<std::string> m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Fills only the number, id, data, name, signals and channel cells. The channel is always CAN1, so
// a search for it shows whether that cell is searched.
MessageRow row(const QString& id, const QString& name = QString(), const QString& data = QStringLiteral("01 02"),
               const QString& signalText = QString())
{
    MessageCells cells;
    cells[GUI::Widgets::kColumnNo] = QStringLiteral("1");
    cells[GUI::Widgets::kColumnId] = id;
    cells[GUI::Widgets::kColumnData] = data;
    cells[GUI::Widgets::kColumnName] = name;
    cells[GUI::Widgets::kColumnSignals] = signalText;
    cells[GUI::Widgets::kColumnChannel] = QStringLiteral("CAN1");
    return MessageRow(cells);
}

std::vector<MessageRow> rows(std::initializer_list<const char*> ids)
{
    std::vector<MessageRow> result;
    for (const char* id : ids)
        result.push_back(row(QString::fromLatin1(id)));
    return result;
}

class MessageTableModelTest : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::guiApp(); }
    MessageTableModel model;
};

TEST_F(MessageTableModelTest, TesterStaysCleanWhileRowsAreAppendedUpdatedCappedAndCleared)
{
    ModelWarnings warnings;
    {
        // The tester lives in its own scope so that it is gone before the collected lines are
        // checked.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.setFind(QStringLiteral("0x1"), GUI::Widgets::kFindId);
        model.appendRows(rows({"0x100", "0x200", "0x101"}));
        model.appendRows({});
        model.updateRow(1, row(QStringLiteral("0x102")));
        model.updateRow(7, row(QStringLiteral("0x103")));
        EXPECT_EQ(model.matchCount(), 3);
        // dropFirstRows returns how many matching rows it removed. Here 0x100 and the updated
        // 0x102 both match "0x1", giving 2; updating row 7 of three changed nothing. The later
        // drop asks for 10 of three rows, removes all of them, and 0x101 and 0x1FF match, so it
        // again gives 2.
        EXPECT_EQ(model.dropFirstRows(2), 2);
        EXPECT_EQ(model.matchCount(), 1);
        model.appendRows(rows({"0x300", "0x1FF"}));
        EXPECT_EQ(model.dropFirstRows(10), 2);
        EXPECT_EQ(model.rowCount(), 0);
        model.appendRows(rows({"0x1"}));
        model.repaintDataColumn();
        model.refreshHeaders();
        model.clear();
        model.setFind(QString(), 0);
    }
    // The streamed message, and with it front(), is evaluated only when the expectation fails,
    // which means the list has a line.
    EXPECT_TRUE(warnings.lines().empty()) << warnings.lines().front();
}

TEST_F(MessageTableModelTest, MatchCountFollowsAppendsUpdatesAndDrops)
{
    // The text is trimmed and compared without regard to case, so "  abc " matches ABC_Msg.
    model.setFind(QStringLiteral("  abc "), GUI::Widgets::kFindAll);
    EXPECT_EQ(model.findText(), QStringLiteral("abc"));
    model.appendRows({row("0x1", "ABC_Msg"), row("0x2", "Other"), row("0x3", "", "01", "Sig=abc")});
    EXPECT_EQ(model.matchCount(), 2);
    model.updateRow(1, row("0x2", "xAbCx"));  // starts matching
    EXPECT_EQ(model.matchCount(), 3);
    model.updateRow(0, row("0x1", "none"));  // stops matching
    EXPECT_EQ(model.matchCount(), 2);
    model.updateRow(2, row("0x3", "", "01", "Sig=ABC"));  // keeps matching
    EXPECT_EQ(model.matchCount(), 2);
    // Of the first two rows, only 0x2, now named xAbCx, matches, so dropping them returns 1.
    EXPECT_EQ(model.dropFirstRows(2), 1);
    EXPECT_EQ(model.matchCount(), 1);
    model.clear();
    EXPECT_EQ(model.matchCount(), 0);
    EXPECT_EQ(model.findText(), QStringLiteral("abc"));  // the find survives a clear
    model.appendRows({row("0x4", "abc")});
    EXPECT_EQ(model.matchCount(), 1);
}

TEST_F(MessageTableModelTest, ScopesSearchOnlyTheirCells)
{
    model.appendRows({row("0x1A3", "Engine", "1A 00", "Speed=1a"), row("0x200", "Brake", "00 00", "")});
    const struct {
        const char* text;
        int scope;
        int matches;
    } cases[] = {
        {"0x1a", GUI::Widgets::kFindId, 1},      {"1a", GUI::Widgets::kFindData, 1},
        {"engine", GUI::Widgets::kFindName, 1},   {"speed", GUI::Widgets::kFindSignals, 1},
        {"speed", GUI::Widgets::kFindId, 0},      {"CAN1", GUI::Widgets::kFindAll, 0},  // channel never searched
        {"0x", GUI::Widgets::kFindAll, 2},        {"brake", 17, 1},  // unknown scope searches all four cells
    };
    for (const auto& c : cases) {
        model.setFind(QString::fromLatin1(c.text), c.scope);
        EXPECT_EQ(model.matchCount(), c.matches) << c.text << " scope " << c.scope;
    }
}

TEST_F(MessageTableModelTest, NextMatchWrapsAndOrdinalsCount)
{
    model.appendRows({row("0x1"), row("0x7DF"), row("0x2"), row("0x7DF"), row("0x3")});
    EXPECT_EQ(model.nextMatch(0, true), -1);  // no find text
    model.setFind(QStringLiteral("7df"), GUI::Widgets::kFindId);
    const struct {
        int from;
        bool forward;
        int expected;
    } cases[] = {{-1, true, 1}, {1, true, 3}, {3, true, 1}, {4, true, 1}, {-1, false, 3}, {1, false, 3}, {99, true, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(model.nextMatch(c.from, c.forward), c.expected) << c.from << (c.forward ? " fwd" : " back");
    // The one-based position among matches; row 100 gives 2, the number of matches at or before
    // it.
    EXPECT_EQ(model.matchOrdinal(1), 1);
    EXPECT_EQ(model.matchOrdinal(3), 2);
    EXPECT_EQ(model.matchOrdinal(100), 2);

    model.setFind(QStringLiteral("0x2"), GUI::Widgets::kFindId);
    // With the only match at row 2, every start, including 2 itself, comes round to it.
    for (int from : {-1, 0, 2, 4})
        EXPECT_EQ(model.nextMatch(from, true), 2) << from;
    EXPECT_TRUE(model.isMatchRow(2));
    EXPECT_FALSE(model.isMatchRow(5));
}

TEST_F(MessageTableModelTest, RolesAndHeaders)
{
    MessageRow error = row("0x1", "Name");
    error.error = true;
    error.j1939Text = QStringLiteral("PGN 60416 (0xEC00)");
    model.appendRows({row("0x2"), std::move(error)});
    model.setFind(QStringLiteral("0x1"), GUI::Widgets::kFindId);

    EXPECT_FALSE(model.data(model.index(0, 10)).isValid());
    EXPECT_FALSE(model.data(model.index(5, 0)).isValid());
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("0x1"));
    // 129 is Qt::AlignLeft (0x01) combined with Qt::AlignVCenter (0x80).
    EXPECT_EQ(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), 129);
    // Column 8 shows the row's J1939 text as its tool tip; row 0 has none.
    EXPECT_EQ(model.data(model.index(1, 8), Qt::ToolTipRole).toString(), QStringLiteral("PGN 60416 (0xEC00)"));
    EXPECT_FALSE(model.data(model.index(0, 8), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 5), Qt::ToolTipRole).isValid());  // no tracker
    // An error row that matches keeps its red text under the find background.
    EXPECT_EQ(model.data(model.index(1, 3), Qt::ForegroundRole).value<QBrush>().color(), QColor(232, 74, 74, 255));
    EXPECT_EQ(model.data(model.index(1, 3), Qt::BackgroundRole).value<QBrush>().color(), QColor(217, 164, 40, 64));
    EXPECT_FALSE(model.data(model.index(0, 3), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 3), Qt::ForegroundRole).isValid());

    // Vertical headers number rows from 1.
    EXPECT_EQ(model.headerData(41, Qt::Vertical).toInt(), 42);
    EXPECT_EQ(model.headerData(8, Qt::Horizontal).toString(), QStringLiteral("Msg Name"));
    EXPECT_FALSE(model.headerData(10, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST_F(MessageTableModelTest, ToolTipsThatLookLikeMarkupAreShownAsWritten)
{
    MessageRow crafted = row("0x1", "<img src=x>");
    crafted.j1939Text = QStringLiteral("<b>PGN</b> & more\nline 2");
    model.appendRows({std::move(crafted)});
    const QString tip = model.data(model.index(0, 8), Qt::ToolTipRole).toString();
    // Rendered as the tool tip renders it, the text reads exactly as written.
    QTextDocument rendered;
    rendered.setHtml(tip);
    // Non-breaking spaces are turned back into plain ones, so the comparison does not depend on
    // how spaces come out of the tool tip.
    EXPECT_EQ(rendered.toPlainText().replace(QChar(0xA0), QLatin1Char(' ')),
              QStringLiteral("<b>PGN</b> & more\nline 2"));
    // Cells are display texts, never markup.
    EXPECT_EQ(model.data(model.index(0, 8)).toString(), QStringLiteral("<img src=x>"));
}

TEST_F(MessageTableModelTest, ChangedBitsToolTipAndMasks)
{
    auto tracker = std::make_shared<ByteChangeTracker>();
    // The first update has no earlier data to compare with, so no bit counts as changed.
    tracker->update({}, {0x00, 0x00}, 1);
    EXPECT_EQ(MessageTableModel::changedBitsToolTip(*tracker), QStringLiteral("No changes yet"));
    // Byte 1 goes from 0x00 to 0x81, changing bits 0 and 7. DBC numbering counts eight bits per
    // byte, giving 1 × 8 + 0 = 8 and 1 × 8 + 7 = 15.
    tracker->update({0x00, 0x00}, {0x00, 0x81}, 2);
    EXPECT_EQ(MessageTableModel::changedBitsToolTip(*tracker),
              QStringLiteral("Changed bits:\nByte 1: bit 0 (DBC bit 8), bit 7 (DBC bit 15)"));

    MessageRow tracked = row("0x1");
    tracked.tracker = tracker;
    model.appendRows({row("0x2"), std::move(tracked)});
    EXPECT_EQ(model.maskedBitCount(), 0);
    // Only the tracked row has changed bits, and it has two, so the count becomes 2. That row's
    // tool tip then stops listing them and adds the masked note.
    model.maskChangedBits();
    EXPECT_EQ(model.maskedBitCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 5), Qt::ToolTipRole).toString(),
              QStringLiteral("No changes yet\nMasked bits are not shown."));
    model.clearMasks();
    EXPECT_EQ(model.maskedBitCount(), 0);
}

TEST_F(MessageTableModelTest, RowTextsSurviveThePackedForm)
{
    MessageCells cells;
    // Every cell mixes ASCII, a two-byte and a three-byte UTF-8 character, and its index, and cell
    // 3 is left empty, so the test checks that each cell comes back apart from its neighbours.
    for (int i = 0; i < GUI::Widgets::kMessageColumnCount; ++i)
        cells[i] = QStringLiteral("c%1 °C 中").arg(i);
    cells[3].clear();
    MessageRow packed(cells);
    for (int i = 0; i < GUI::Widgets::kMessageColumnCount; ++i)
        EXPECT_EQ(packed.cell(i), cells[i]) << i;
    // A row holds at most 65,535 bytes; the cell that passes it is cut between characters.
    MessageCells huge;
    huge[0] = QString(65534, QLatin1Char('a'));
    huge[1] = QStringLiteral("\u00B0\u00B0");
    huge[2] = QStringLiteral("after");
    const MessageRow cut(huge);
    // 65,534 ASCII bytes fit whole, leaving one byte of the 65,535.
    EXPECT_EQ(cut.cell(0).size(), 65534);
    EXPECT_TRUE(cut.cell(1).isEmpty());  // two bytes each: neither fits in the one byte left
    EXPECT_EQ(cut.cell(2), QStringLiteral("a"));
    EXPECT_TRUE(packed.cell(10).isNull());
    EXPECT_TRUE(MessageRow().cell(0).isEmpty());
}

} // namespace
