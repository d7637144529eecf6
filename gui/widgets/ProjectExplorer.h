#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace Core::Services {
struct ParseWarnings;
}

namespace GUI::Widgets {

// The panel of the main window's "Project Explorer" dock: an empty-state page without a project,
// else the project tree with one category per workspace page, the connected device under
// Hardware and the project's DBC and LDF files, with their content, under Databases. It never
// opens pages, files or projects itself; it only emits signals. GUI thread only.
class ProjectExplorer : public QWidget {
    Q_OBJECT

public:
    // Item kinds, kept under Qt::UserRole; paths and identifiers go under Qt::UserRole + 1.
    enum ItemKind {
        ProjectRoot = 0,
        HardwareCategory = 1,
        ConnectedDevice = 2,
        DatabasesCategory = 3,
        DatabaseFile = 4,
        DatabaseEntry = 5,  // DBC message, LDF node or LDF frame
        DatabaseSignal = 6,
        FiltersCategory = 7,
        FilterItem = 8,
        TransmitCategory = 9,
        TransmitItem = 10,
        LoggingCategory = 11,
        DiagnosticsCategory = 12,
        OrchestrationCategory = 13,
        ScriptsCategory = 14,
        FlashCategory = 15,
        ScriptFile = 16,
        SignalsCategory = 17,
        ReplayCategory = 18,
        NetworkStatsCategory = 19,
    };

    explicit ProjectExplorer(QWidget* parent = nullptr);
    ~ProjectExplorer() override;

    void setProjectName(const QString& name);
    void setEmptyStateVisible(bool empty);
    void setHardwareStatus(const QString& deviceName, bool connected, const QString& detail);
    void clearHardware();
    void clearFilters();
    // The project's scripts as items under Scripts, with how many of them run.
    void setScripts(const QStringList& paths, int running);

    // Database files: adding one also loads it into the current project.
    void addDatabaseFile(const QString& path);
    void removeDatabaseFile(const QString& path);
    // Whether the tree lists the file (also one that did not load).
    bool hasDatabaseFile(const QString& path) const;
    // Why a listed file did not load; empty for one that did or that the tree does not list.
    QString databaseError(const QString& path) const;
    // The files the tree lists, in its order, also those that did not load.
    QStringList databaseFiles() const;
    void resetDatabases();
    void updateCategoryCounts();

    QTreeWidget* tree() const { return m_tree; }

    // The tab key a kind opens; empty for kinds that open none.
    static QString tabKeyForKind(int kind);

signals:
    void openTabRequested(const QString& tabType);
    void scriptActivated(const QString& filePath);
    void addDatabaseRequested();
    void databaseFileDropped(const QString& filePath);
    void removeDatabaseRequested(const QString& filePath);
    void openDatabaseRequested(const QString& filePath);
    void disconnectHardwareRequested();
    void createProjectRequested();
    void openProjectRequested();
    void newScriptRequested();
    void addScriptsRequested();
    void removeScriptRequested(const QString& filePath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onItemClicked(QTreeWidgetItem* item, int column);
    void onItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onItemContextMenu(const QPoint& pos);

private:
    void setupUi();
    QWidget* buildEmptyState();
    void buildTree();
    void connectSignals();
    QTreeWidgetItem* createCategoryItem(const QString& text, int kind, const QString& iconPath);
    void retranslateCategories();
    void addDatabasePlaceholder();
    void markParseFailure(QTreeWidgetItem* fileItem, const QString& path, const QString& error);
    // A database that loaded with lines skipped says so in its entry's colour and tool tip.
    void markSkippedLines(QTreeWidgetItem* fileItem, const QString& path,
                          const Core::Services::ParseWarnings& warnings);
    void fillDbcSubtree(QTreeWidgetItem* fileItem, const QString& path);
    void fillLdfSubtree(QTreeWidgetItem* fileItem, const QString& path);
    int databaseFileCount() const;

    QVBoxLayout* m_layout = nullptr;
    QStackedWidget* m_stack = nullptr;
    QTreeWidget* m_tree = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QPushButton* m_createProjectButton = nullptr;
    QPushButton* m_openProjectButton = nullptr;
    QTreeWidgetItem* m_rootItem = nullptr;
    QTreeWidgetItem* m_hardwareItem = nullptr;
    QTreeWidgetItem* m_databasesItem = nullptr;
    QTreeWidgetItem* m_filtersItem = nullptr;
    QTreeWidgetItem* m_transmitItem = nullptr;
    QTreeWidgetItem* m_loggingItem = nullptr;
    QTreeWidgetItem* m_diagnosticsItem = nullptr;
    QTreeWidgetItem* m_signalsItem = nullptr;
    QTreeWidgetItem* m_replayItem = nullptr;
    QTreeWidgetItem* m_networkStatsItem = nullptr;
    QTreeWidgetItem* m_scriptsItem = nullptr;
    int m_runningScripts = 0;
    QTreeWidgetItem* m_deviceItem = nullptr;
    QString m_projectName = QStringLiteral("Untitled");
    QMenu* m_contextMenu = nullptr;
};

} // namespace GUI::Widgets
