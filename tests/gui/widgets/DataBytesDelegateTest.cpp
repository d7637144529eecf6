/*
 * Paints rows through DataBytesDelegate into a 400 by 30 white image and checks the pixels: the
 * highlight band behind each changed byte and how it fades with the age of the change, the ink of
 * masked, selected, error and freshly changed bytes, clipping at the cell edge, and a
 * pixel-for-pixel match with QStyledItemDelegate for rows without a ByteChangeTracker. The fixture
 * pins the delegate's clock to kNow, so a byte's age is kNow minus its lastChangeTime. paint()
 * then lays out the text rectangle the way the item style does and splits the text at spaces into
 * one box per byte, which fillOf and inkOf sample.
 */
#include "gui/widgets/DataBytesDelegate.h"
#include "gui/widgets/MessageTableModel.h"
#include "gui/support/GuiTestApp.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Core::Services::ByteChangeTracker;
using GUI::Widgets::DataBytesDelegate;
using GUI::Widgets::MessageCells;
using GUI::Widgets::MessageRow;
using GUI::Widgets::MessageTableModel;

namespace {

// Value the delegate's clock always returns; ages are counted back from it, so a lastChangeTime of
// kNow - 500 is a change of age 500.
constexpr int64_t kNow = 100000;
const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 160, 0);

// Exposes the option the delegate paints with, so the test knows where each byte lands.
class ProbedDelegate : public DataBytesDelegate {
public:
    using DataBytesDelegate::DataBytesDelegate;
    // initStyleOption is protected in QStyledItemDelegate; this public wrapper lets the test read
    // the text and font the delegate actually paints with.
    QStyleOptionViewItem styled(const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        return opt;
    }
};

struct Painted {
    QImage image;
    std::vector<QRect> tokens;  // where each byte's text lies
};

// Expected fill for the colour (217, 164, 40) drawn at `alpha` over white, rounded to nearest:
// alpha 255 gives the colour itself and alpha 0 gives white, and at alpha 220 the red channel
// becomes (47740 + 8925 + 127) / 255 = 222.
QColor blendOverWhite(int alpha)
{
    auto channel = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
    return QColor(channel(217), channel(164), channel(40));
}

// Channel by channel, allowing small rounding differences of up to `tolerance` in each.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

class DataBytesDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::guiApp();
        // Every paint sees the same time, so each byte's age, and with it its alpha, is exact.
        delegate.setClock([] { return kNow; });
    }

    // A row whose data are `bytes`, with a tracker unless `tracked` is false.
    std::shared_ptr<ByteChangeTracker> addRow(const QString& data, bool tracked = true, bool error = false)
    {
        MessageCells cells;
        cells[GUI::Widgets::kColumnData] = data;
        MessageRow row(cells);
        row.error = error;
        if (tracked) {
            row.tracker = std::make_shared<ByteChangeTracker>();
            // One tracked byte per two hex digits and a space: "11 22 33 44" has 11 characters,
            // giving (11 + 1) / 3 = 4 bytes.
            row.tracker->resize(static_cast<std::size_t>((data.size() + 1) / 3));
        }
        auto tracker = row.tracker;
        model.appendRows({std::move(row)});
        return tracker;
    }

    Painted paint(int row, bool selected = false, int width = 400)
    {
        // The image stays 400 wide whatever `width` is, so anything drawn past a narrow cell
        // remains visible to the checks.
        Painted result {QImage(400, 30, QImage::Format_RGB32), {}};
        result.image.fill(kWhite);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, 30);
        option.font = QApplication::font();
        option.palette.setColor(QPalette::Text, kBlue);
        option.palette.setColor(QPalette::HighlightedText, kGreen);
        option.palette.setColor(QPalette::Highlight, kWhite);  // keeps the fills measurable on selection
        option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
        const QModelIndex index = model.index(row, GUI::Widgets::kColumnData);
        {
            // The painter ends when this block closes, before the image is read.
            QPainter painter(&result.image);
            delegate.paint(&painter, option, index);
        }
        const QStyleOptionViewItem opt = delegate.styled(option, index);
        QStyle* style = QApplication::style();
        // Boxes use the item text rectangle inset on each side by the focus-frame margin plus one,
        // so they line up with where the text is drawn.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt).adjusted(margin, 0, -margin, 0);
        const QFontMetrics metrics(opt.font);
        const QString text = opt.text;
        // Each token's box starts at the width of all text before it; p then skips the space, and
        // the last token runs to the end of the text.
        for (int p = 0; p < text.size();) {
            int e = text.indexOf(' ', p);
            if (e < 0)
                e = text.size();
            const int x = textRect.left() + metrics.horizontalAdvance(text.left(p));
            result.tokens.push_back(
                QRect(x, textRect.top(), metrics.horizontalAdvance(text.mid(p, e - p)), textRect.height()));
            p = e + 1;
        }
        return result;
    }

    // The fill colour just inside the top of a byte's highlight band, away from the glyphs.
    static QColor fillOf(const Painted& painted, int byte)
    {
        const QRect& r = painted.tokens[static_cast<std::size_t>(byte)];
        return painted.image.pixelColor(r.center().x(), r.top() + 3);
    }

    // The pixel of the byte's glyphs that is furthest from the background.
    static QColor inkOf(const Painted& painted, int byte, const QColor& background)
    {
        // Clipping keeps the scan inside the image; an empty intersection returns the background
        // unchanged.
        const QRect r = painted.tokens[static_cast<std::size_t>(byte)].intersected(painted.image.rect());
        QColor best = background;
        // Starting below zero lets the first pixel win even when it equals the background.
        int bestDistance = -1;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = painted.image.pixelColor(x, y);
                const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue());
                if (d > bestDistance) {
                    bestDistance = d;
                    best = c;
                }
            }
        }
        return best;
    }

    MessageTableModel model;
    ProbedDelegate delegate {&model, nullptr};
};

TEST_F(DataBytesDelegateTest, HighlightFadesWithAgeAndDarkensTextAboveThreshold)
{
    auto tracker = addRow(QStringLiteral("11 22 33 44"));
    // -1 leaves the fourth byte without a change, as a control that must stay white.
    const int64_t ages[] = {0, 500, 1500, -1};
    for (std::size_t i = 0; i < 4; ++i) {
        if (ages[i] >= 0) {
            tracker->lastChangeTime[i] = kNow - ages[i];
            tracker->recentBits[i] = 0x01;
        }
    }
    // The alpha falls by 45 for every 500 of age, from 220 at age 0 to 40 just inside the window.
    EXPECT_EQ(DataBytesDelegate::highlightAlpha(0), 220);
    EXPECT_EQ(DataBytesDelegate::highlightAlpha(500), 175);
    EXPECT_EQ(DataBytesDelegate::highlightAlpha(1000), 130);
    EXPECT_EQ(DataBytesDelegate::highlightAlpha(1500), 85);
    EXPECT_EQ(DataBytesDelegate::highlightAlpha(1999), 40);

    const Painted painted = paint(0);
    // Four boxes confirm the text split into the four bytes the fills are read from.
    ASSERT_EQ(painted.tokens.size(), 4u);
    EXPECT_TRUE(near(fillOf(painted, 0), blendOverWhite(220))) << fillOf(painted, 0).name().toStdString();
    EXPECT_TRUE(near(fillOf(painted, 1), blendOverWhite(175))) << fillOf(painted, 1).name().toStdString();
    EXPECT_TRUE(near(fillOf(painted, 2), blendOverWhite(85))) << fillOf(painted, 2).name().toStdString();
    EXPECT_EQ(fillOf(painted, 3), kWhite);

    // Alpha 175 draws the byte dark; alpha 85 keeps the palette's text colour (blue).
    const QColor darkInk = inkOf(painted, 1, blendOverWhite(175));
    EXPECT_LT(darkInk.blue(), 120) << darkInk.name().toStdString();
    const QColor normalInk = inkOf(painted, 2, blendOverWhite(85));
    EXPECT_GT(normalInk.blue() - normalInk.red(), 100) << normalInk.name().toStdString();
}

TEST_F(DataBytesDelegateTest, ChangesOlderThanTheWindowAreNotHighlighted)
{
    auto tracker = addRow(QStringLiteral("11 22"));
    // An age of exactly 2000 already lies outside the window, although 1999 still gives alpha 40.
    tracker->lastChangeTime[0] = kNow - 2000;
    tracker->lastChangeTime[1] = kNow + 5;  // a clock that went back never paints
    const Painted painted = paint(0);
    EXPECT_EQ(fillOf(painted, 0), kWhite);
    EXPECT_EQ(fillOf(painted, 1), kWhite);
}

TEST_F(DataBytesDelegateTest, FullyMaskedBytesAreDimmedPartlyMaskedAreNot)
{
    auto tracker = addRow(QStringLiteral("11 22 33"));
    tracker->mask[0] = 0xFF;
    tracker->mask[1] = 0x0F;
    tracker->lastChangeTime[1] = kNow - 100;  // a change in its unmasked bits still shows
    tracker->recentBits[1] = 0x10;
    const Painted painted = paint(0);
    const QColor dim = inkOf(painted, 0, kWhite);
    EXPECT_GT(dim.red(), 120) << dim.name().toStdString();  // blue at alpha 110 over white
    EXPECT_GT(dim.blue(), 230);
    // Byte 1 is only partly masked, so its change of age 100 gets the ordinary alpha for that age.
    EXPECT_TRUE(near(fillOf(painted, 1), blendOverWhite(DataBytesDelegate::highlightAlpha(100))));
    const QColor plain = inkOf(painted, 2, kWhite);
    EXPECT_LT(plain.red(), 80) << plain.name().toStdString();
}

TEST_F(DataBytesDelegateTest, SelectionAndErrorRowsChooseTheTextColour)
{
    auto tracker = addRow(QStringLiteral("11 22"), true, true);
    // Only the change time is set, yet byte 1 is expected to show the fill and dark ink of a fresh
    // change.
    tracker->lastChangeTime[1] = kNow;
    const Painted unselected = paint(0);
    const QColor red = inkOf(unselected, 0, kWhite);
    // An error row draws its bytes red instead of the palette's blue text colour.
    EXPECT_GT(red.red() - red.blue(), 100) << red.name().toStdString();

    const Painted selected = paint(0, true);
    // Selected, the HighlightedText colour (green) replaces the error red.
    const QColor green = inkOf(selected, 0, kWhite);
    EXPECT_GT(green.green() - green.red(), 80) << green.name().toStdString();
    const QColor dark = inkOf(selected, 1, blendOverWhite(220));
    EXPECT_LT(dark.green(), 100) << dark.name().toStdString();
}

TEST_F(DataBytesDelegateTest, NarrowCellStopsAtTheRightEdge)
{
    auto tracker = addRow(QStringLiteral("11 22 33 44 55 66 77 88"));
    for (std::size_t i = 0; i < 8; ++i)
        tracker->lastChangeTime[i] = kNow;
    // Eight bytes cannot fit in a 60-wide cell; the first still gets its full fill.
    const Painted painted = paint(0, false, 60);
    EXPECT_TRUE(near(fillOf(painted, 0), blendOverWhite(220)));
    // Nothing is drawn beyond the cell, neither the highlights nor the bytes.
    for (int x = 60; x < 400; ++x) {
        for (int y = 0; y < 30; ++y)
            ASSERT_EQ(painted.image.pixelColor(x, y), kWhite) << x << "," << y;
    }
}

TEST_F(DataBytesDelegateTest, RowsWithoutTrackerLookLikeThePlainDelegate)
{
    addRow(QStringLiteral("11 22 33"), false);
    const Painted ours = paint(0);
    // Same option as paint() builds for an unselected cell, drawn by the stock delegate so the two
    // images can be compared whole.
    QImage plain(400, 30, QImage::Format_RGB32);
    plain.fill(kWhite);
    {
        QStyledItemDelegate standard;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 400, 30);
        option.font = QApplication::font();
        option.palette.setColor(QPalette::Text, kBlue);
        option.palette.setColor(QPalette::HighlightedText, kGreen);
        option.palette.setColor(QPalette::Highlight, kWhite);
        option.state = QStyle::State_Enabled;
        QPainter painter(&plain);
        standard.paint(&painter, option, model.index(0, GUI::Widgets::kColumnData));
    }
    EXPECT_EQ(ours.image, plain);
}

} // namespace
