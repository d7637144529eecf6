#pragma once

class QComboBox;
class QTableWidget;

namespace GUI::Util {

// The width at which a combo box shows the whole of its longest entry. The style draws the entry
// in its edit field, what is left of the box after frame, padding and arrow; a theme's style sheet
// can take more there than the box's size hint allows for.
int wholeTextComboWidth(QComboBox* box);

// How much narrower than its column the widget in a cell is: the table's delegate places it as it
// would place an editor there, inside the theme's item padding.
int cellInset(QTableWidget* table, int row, int column);

// Sets the column at least `least` wide and wide enough that every combo box in its cells shows its
// longest entry whole.
void fitComboColumn(QTableWidget* table, int column, int least);

} // namespace GUI::Util
