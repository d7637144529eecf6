/*
 * Measures combo boxes placed in table cells and widens a column to fit them. fitComboColumn
 * takes, for each combo cell, the width that shows the box's longest entry whole plus the cell's
 * inset, and keeps the largest of these and the floor it is given. Both measures lay out a
 * throwaway 1000-pixel probe through the style or the delegate and read back how much of it was
 * taken.
 */
#include "gui/util/CellComboBoxes.h"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

namespace GUI::Util {

int wholeTextComboWidth(QComboBox* box)
{
    box->ensurePolished();
    constexpr int kProbeWidth = 1000;
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.rect = QRect(0, 0, kProbeWidth, box->sizeHint().height());
    option.subControls = QStyle::SC_All;
    // Asking the style for the edit field of a box this wide shows how much the frame, padding and
    // arrow take: the field is what remains of the 1000 pixels.
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    int text = 0;
    for (int i = 0; i < box->count(); ++i)
        text = std::max(text, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    // The label is drawn a pixel in from each side of the field; a little more keeps it off the arrow.
    constexpr int kLabelMargin = 4;
    // For example, a field of 970 leaves 30 pixels for the frame, padding and arrow, so a longest
    // entry of 120 needs 120 + 4 + 30 = 154, unless the size hint is larger.
    return std::max(box->sizeHint().width(), text + kLabelMargin + kProbeWidth - field.width());
}

int cellInset(QTableWidget* table, int row, int column)
{
    constexpr int kProbeWidth = 1000;
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.widget = table;
    option.rect = QRect(0, 0, kProbeWidth, table->rowHeight(row));
    QWidget probe;
    // The delegate places the bare widget as it would an editor in a 1000-wide cell; what it trims
    // off the probe is the cell's padding.
    table->itemDelegate()->updateEditorGeometry(&probe, option, table->model()->index(row, column));
    // The grid line takes the last pixel of the column.
    return kProbeWidth - probe.width() + (table->showGrid() ? 1 : 0);
}

void fitComboColumn(QTableWidget* table, int column, int least)
{
    int width = least;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Cells holding anything but a combo box leave the width alone; with no combo boxes the
        // column gets exactly least.
        if (auto* box = qobject_cast<QComboBox*>(table->cellWidget(row, column)))
            width = std::max(width, wholeTextComboWidth(box) + cellInset(table, row, column));
    }
    table->setColumnWidth(column, width);
}

} // namespace GUI::Util
