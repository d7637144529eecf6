#pragma once

#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>

namespace GUI::Widgets {

class MessageTableModel;

// Lays the model's background brush (a find match) under a cell before the cell is drawn. A
// theme's item rule makes the style draw cells from the style sheet, which never looks at the
// model's background; the brush is therefore painted here, and taken out of the option so that a
// style without such a rule does not lay it twice. A selected cell keeps the selection's colour.
class ModelBackgroundDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    static void paintModelBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);
};

// Paints the Data column of the message monitor. Rows with a change tracker (overwrite mode) are
// drawn byte by byte: a byte that changed within the last two seconds gets an amber background
// that fades as it ages, and a byte whose bits are all masked is drawn dimmed. Other rows look as
// the standard delegate draws them. The fading needs no timer here: the monitor repaints the
// column while changes are young, and each paint computes the age anew.
class DataBytesDelegate : public ModelBackgroundDelegate {
    Q_OBJECT

public:
    static constexpr int64_t kHighlightWindowMs = 2000;

    DataBytesDelegate(MessageTableModel* model, QObject* parent);
    ~DataBytesDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The millisecond clock the ages are measured on; the change tracker's clock by default.
    void setClock(std::function<int64_t()> clock);

    // Alpha of the highlight of a change `ageMs` old (valid for 0 <= age < window).
    static int highlightAlpha(int64_t ageMs);

private:
    MessageTableModel* m_model;
    std::function<int64_t()> m_clock;
};

} // namespace GUI::Widgets
