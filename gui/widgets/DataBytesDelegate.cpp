/*
 * Draws the monitor's Data cells byte by byte from the row's change tracker, and lays the model's
 * background under cells before the style draws them. The base delegate's paint lays the
 * background and then draws normally. The Data delegate first clears the option's text and lets
 * the style draw the empty cell, then draws each space-separated byte token itself at the x
 * position it has in the full text, with its own pen and highlight. The clock can be injected so
 * ages can be checked at fixed times.
 */
#include "gui/widgets/DataBytesDelegate.h"

#include "core/databases/ByteChangeTracker.h"
#include "gui/widgets/MessageTableModel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace GUI::Widgets {

namespace {

constexpr int kAlphaNewest = 220;
constexpr int kAlphaOldest = 40;
constexpr int kDarkTextFromAlpha = 140;
constexpr int kMaskedTextAlpha = 110;
const QColor kHighlight(217, 164, 40);
const QColor kDarkText(23, 25, 27, 255);

} // namespace

// The clock starts as the tracker's own clock, so the ages agree with the change times the tracker
// records.
DataBytesDelegate::DataBytesDelegate(MessageTableModel* model, QObject* parent)
    : ModelBackgroundDelegate(parent), m_model(model), m_clock(&Core::Services::ByteChangeTracker::nowMs)
{
}

DataBytesDelegate::~DataBytesDelegate() = default;

void ModelBackgroundDelegate::paintModelBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                                   const QModelIndex& index)
{
    // A selected cell returns before painting, so the model's brush never covers the selection
    // colour.
    if (option.state & QStyle::State_Selected)
        return;
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QBrush>())
        painter->fillRect(option.rect, background.value<QBrush>());
}

void ModelBackgroundDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Emptying the brush here keeps a style without an item rule from filling the cell a second
    // time.
    option->backgroundBrush = QBrush();
}

void ModelBackgroundDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    paintModelBackground(painter, option, index);
    QStyledItemDelegate::paint(painter, option, index);
}

void DataBytesDelegate::setClock(std::function<int64_t()> clock)
{
    // An empty function falls back to the tracker's clock, so m_clock is never empty when paint
    // calls it.
    m_clock = clock ? std::move(clock) : std::function<int64_t()>(&Core::Services::ByteChangeTracker::nowMs);
}

int DataBytesDelegate::highlightAlpha(int64_t ageMs)
{
    // Falls linearly from 220 at age 0 to 40 at the window's end, in integer arithmetic: age 1000
    // gives 40 + 1000 * 180 / 2000 = 130, and age 1999 gives 40 + 180 / 2000 = 40.
    return kAlphaOldest
        + static_cast<int>((kHighlightWindowMs - ageMs) * (kAlphaNewest - kAlphaOldest) / kHighlightWindowMs);
}

void DataBytesDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    paintModelBackground(painter, option, index);
    const MessageRow* row = m_model ? m_model->rowAt(index.row()) : nullptr;
    // Rows without a tracker, or a delegate without a model, are drawn as plain text.
    if (!row || !row->tracker) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const Core::Services::ByteChangeTracker& tracker = *row->tracker;

    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Measured while the option still has its text: some styles size the text area by the text
    // and would leave no room for the bytes.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);
    // The style draws background, selection and focus without text; the bytes are drawn over it
    // afterwards.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool selected = opt.state & QStyle::State_Selected;
    QColor textColor = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    if (!selected) {
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.canConvert<QBrush>())
            textColor = foreground.value<QBrush>().color();
    }
    QColor dimColor = textColor;
    dimColor.setAlpha(kMaskedTextAlpha);

    const QFontMetrics metrics(opt.font);
    const int space = metrics.horizontalAdvance(QLatin1Char(' '));
    const int64_t now = m_clock();

    painter->save();
    // Tokens that run past the cell edge are cut here instead of drawing into the next column.
    painter->setClipRect(opt.rect, Qt::IntersectClip);
    painter->setFont(opt.font);
    int p = 0;
    std::size_t i = 0;
    // Token i is byte i of the tracker and the mask, so the text is expected to hold the bytes in
    // order, one space apart.
    while (p < text.size()) {
        int e = text.indexOf(QLatin1Char(' '), p);
        if (e < 0)
            e = text.size();
        const QString token = text.mid(p, e - p);
        // Measuring the whole prefix keeps each token where the standard delegate would have put
        // it.
        const int x = textRect.left() + metrics.horizontalAdvance(text.left(p));
        // Tokens that would start beyond the text area are not drawn at all, and the loop ends.
        if (x > textRect.right())
            break;
        const QRect tokenRect(x, textRect.top(), metrics.horizontalAdvance(token), textRect.height());
        const int64_t age = tracker.changeAge(i, now, kHighlightWindowMs);
        const bool masked = i < tracker.mask.size() && tracker.mask[i] == 0xFF;
        QColor pen = masked ? dimColor : textColor;
        // A negative age means no change within the window, so the byte keeps its normal pen and
        // no fill.
        if (age >= 0) {
            const int alpha = highlightAlpha(age);
            QColor fill = kHighlight;
            fill.setAlpha(alpha);
            // Widening by half a space on each side makes highlights of neighbouring bytes meet in
            // the gap between them.
            painter->fillRect(tokenRect.adjusted(-space / 2, 2, space / 2, -2), fill);
            // Dark text from alpha 140 onward, so during roughly the first 888 ms (age 888 still
            // gives 140, age 889 gives 139).
            if (alpha >= kDarkTextFromAlpha)
                pen = kDarkText;
        }
        painter->setPen(pen);
        painter->drawText(tokenRect, Qt::AlignLeft | Qt::AlignVCenter, token);
        p = e + 1;
        ++i;
    }
    painter->restore();
}

} // namespace GUI::Widgets
