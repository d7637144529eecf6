#pragma once

#include "core/scripting/OrchestrationRule.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace Core::Scripting {
class OrchestrationEngine;
}

namespace GUI::Widgets {

// Orchestration rules of the window's engine: written in a small editor, listed as a table and
// drawn as a flow (triggers to actions) or as lanes (one per bus and channel); the engine is
// started and stopped here. The page keeps no rules of its own: every refresh reads the engine.
class OrchestrationPanel : public QWidget {
    Q_OBJECT
public:
    explicit OrchestrationPanel(std::shared_ptr<Core::Scripting::OrchestrationEngine> engine,
                                QWidget* parent = nullptr);
    ~OrchestrationPanel() override;

    // 1: lanes; anything else: flow.
    void setDiagramStyle(int style);
    int diagramStyle() const { return m_diagramStyle; }
    QGraphicsScene* scene() const { return m_scene; }

    static QString triggerText(const Core::Scripting::OrchestrationRule& rule);
    // Hexadecimal with an optional "0x"; nothing when it does not read.
    static std::optional<quint32> parseHex(const QString& text);
    // The rule the editor describes; nothing (and the reason) when it is refused.
    std::optional<Core::Scripting::OrchestrationRule> ruleFromEditor(QString* reason = nullptr) const;

    // Shows the engine's rules again, after someone other than this page replaced them.
    void refresh();

signals:
    // The user added or removed a rule here.
    void rulesEdited();

public slots:
    void onAddRule();
    void onRemoveSelected();
    void onToggleEngine();
    void onPollStatus();
    void onModeChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void retranslateUi();
    void refreshTable();
    void rebuildDiagram();
    void drawFlow();
    void drawLanes();
    void addFlowNode(const QString& label, int index, bool triggerSide, const QList<int>& rules);
    void updateStatus();
    QList<int> selectedRows() const;

    std::shared_ptr<Core::Scripting::OrchestrationEngine> m_engine;
    bool m_engineRunning = false;
    QString m_refusal; // why the last rule the user asked for was not added; empty once one was
    QStringList m_neverSent; // names of the listed rules whose action does not fit one frame
    int m_diagramStyle = 0;
    QLabel* m_hintLabel = nullptr;
    QLabel* m_whenLabel = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QComboBox* m_modeChoice = nullptr;
    QWidget* m_frameGroup = nullptr;
    QComboBox* m_triggerBus = nullptr;
    QLineEdit* m_triggerId = nullptr;
    QSpinBox* m_byteIndex = nullptr;
    QLineEdit* m_mask = nullptr;
    QLineEdit* m_value = nullptr;
    QWidget* m_signalGroup = nullptr;
    QLineEdit* m_signalName = nullptr;
    QComboBox* m_operator = nullptr;
    QLineEdit* m_threshold = nullptr;
    QComboBox* m_actionChannel = nullptr;
    QLineEdit* m_actionId = nullptr;
    QLineEdit* m_actionData = nullptr;
    QComboBox* m_viewChoice = nullptr;
    QTableWidget* m_table = nullptr;
    QGraphicsView* m_view = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QPushButton* m_toggleButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QTimer* m_pollTimer = nullptr;
};

} // namespace GUI::Widgets
