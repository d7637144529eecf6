#pragma once

// The layout's records have members named `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include "core/databases/MessageLayout.h"
#pragma pop_macro("signals")

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;

namespace GUI::Widgets {

// Edits the bytes of one transmit-list row signal by signal: physical value, raw value or a value
// description. Holds its own copy of the bytes and emits every complete new set; the page writes
// them back into the row. GUI thread only.
class TxSignalEditor : public QWidget {
    Q_OBJECT

public:
    explicit TxSignalEditor(QWidget* parent = nullptr);

    void setMessage(const Core::Services::MessageLayout& layout, const QString& title, const std::vector<uint8_t>& data);
    void setData(const std::vector<uint8_t>& data);
    void clear(const QString& note);

    bool isBound() const { return m_layout.has_value(); }
    const std::vector<uint8_t>& data() const { return m_data; }

    static QString formatValue(double value);
    static QString formatRaw(int64_t raw);

signals:
    void dataEdited(const std::vector<uint8_t>& data);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildRows();
    void retranslateUi();
    void onItemChanged(QTableWidgetItem* item);
    void onChoiceChanged(int signalIndex, int comboIndex, QWidget* combo);
    void emitEdited();
    void setHint(const QString& text);

    QVBoxLayout* m_mainLayout = nullptr;
    QLabel* m_title = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_hint = nullptr;
    std::optional<Core::Services::MessageLayout> m_layout;
    std::vector<uint8_t> m_data;
    QString m_titleText;
    QString m_note;
    std::vector<int> m_rowSignals;
    bool m_updating = false;
};

} // namespace GUI::Widgets
