#pragma once

// Whether the texts a page shows have the room they need: every visible button, check box, combo
// box and one-line label at least as wide as the style sizes it for its text, and every visible
// titled column of an item view as wide as its title and, unless it elides them by design, its
// cells' texts.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace TestSupport {

namespace TextRoomDetail {

inline QString describe(const QWidget* w, const QString& text)
{
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text.left(60));
}

inline void check(QStringList& faults, const QString& where, const QString& what, int width, int needed)
{
    if (width < needed)
        faults << QStringLiteral("%1: %2 is %3 px wide, needs %4").arg(where, what).arg(width).arg(needed);
}

// The width of the widest text the box can show (its items and what is typed into it).
inline int widestComboText(const QComboBox& combo)
{
    const QFontMetrics metrics(combo.isEditable() && combo.lineEdit() ? combo.lineEdit()->font() : combo.font());
    int widest = metrics.horizontalAdvance(combo.currentText());
    for (int i = 0; i < combo.count(); ++i) {
        int item = metrics.horizontalAdvance(combo.itemText(i));
        if (!combo.itemIcon(i).isNull())
            item += combo.iconSize().width() + 4;
        widest = std::max(widest, item);
    }
    return widest;
}

// The room the box gives its text: the line edit's text area when editable, else the style's
// field the label is drawn in (and cut to).
inline int comboTextRoom(QComboBox& combo)
{
    if (QLineEdit* edit = combo.isEditable() ? combo.lineEdit() : nullptr) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        return contents.width() - margins.left() - margins.right() - 2 * 2 - 1; // 2 px a side, and the cursor
    }
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = false;
    option.frame = combo.hasFrame();
    option.currentText = combo.currentText();
    option.subControls = QStyle::SC_All;
    return combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo).width();
}

inline void checkView(QStringList& faults, const QString& where, QAbstractItemView& view)
{
    if (view.model() == nullptr)
        return;
    const QAbstractItemModel& model = *view.model();
    QHeaderView* header = nullptr;
    auto* tree = qobject_cast<QTreeView*>(&view);
    if (auto* table = qobject_cast<QTableView*>(&view))
        header = table->horizontalHeader();
    else if (tree != nullptr)
        header = tree->header();
    // A list without titles (names of devices, files, services) elides what its pane cannot show.
    if (header == nullptr || header->isHidden())
        return;
    const int columns = model.columnCount(view.rootIndex());
    const auto shown = [&](int column) { return !header->isSectionHidden(column); };
    const auto title = [&](int column) { return model.headerData(column, Qt::Horizontal).toString(); };
    // A column whose width the user drags or that takes what the pane leaves shows long cell texts
    // elided where the view elides at all; its title still has to fit.
    const auto elidesByDesign = [&](int column) {
        const QHeaderView::ResizeMode mode = header->sectionResizeMode(column);
        const bool stretches = mode == QHeaderView::Stretch ||
                               (header->stretchLastSection() && header->logicalIndex(header->count() - 1) == column);
        return view.textElideMode() != Qt::ElideNone && (mode == QHeaderView::Interactive || stretches);
    };
    for (int column = 0; column < columns; ++column) {
        if (shown(column))
            check(faults, where, describe(&view, QStringLiteral("column ") + title(column)) + QStringLiteral(" header"),
                  header->sectionSize(column), header->sectionSizeHint(column));
    }
    // The rows a user sees or scrolls to (the first hundred), a tree's expanded branches among them.
    int rows = 0;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model.rowCount(parent) && rows < 100; ++row, ++rows) {
            for (int column = 0; column < columns; ++column) {
                const QModelIndex index = model.index(row, column, parent);
                const QString text = index.data(Qt::DisplayRole).toString();
                if (!shown(column) || text.isEmpty() || elidesByDesign(column))
                    continue;
                check(faults, where,
                      describe(&view, QStringLiteral("column ") + title(column)) +
                          QStringLiteral(" cell \"%1\"").arg(text.left(40)),
                      view.visualRect(index).width(), view.sizeHintForIndex(index).width());
            }
            const QModelIndex first = model.index(row, 0, parent);
            if (tree != nullptr && tree->isExpanded(first))
                walk(first);
        }
    };
    walk(view.rootIndex());
}

} // namespace TextRoomDetail

// Each text inside `root` that is cut, as "<where>: <widget> is <w> px wide, needs <n>".
inline QStringList textsWithoutRoom(QWidget& root, const QString& where)
{
    using namespace TextRoomDetail;
    QStringList faults;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&root) || w->width() <= 0)
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            auto* tool = qobject_cast<QToolButton*>(w);
            if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
                continue;
            check(faults, where, describe(w, button->text()), w->width(), w->sizeHint().width());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const int missing = widestComboText(*combo) - comboTextRoom(*combo);
            check(faults, where, describe(w, combo->currentText()), w->width(), w->width() + missing);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->text().isEmpty())
                continue;
            check(faults, where, describe(w, label->text()), w->width(), w->minimumSizeHint().width());
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            checkView(faults, where, *view);
        }
    }
    return faults;
}

} // namespace TestSupport
