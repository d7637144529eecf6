#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTreeWidget;

namespace Core::Models {
class Project;
}

namespace GUI::Widgets {

// The "Databases" page: one DBC or LDF database of the project in detail (messages or frames
// with their signals), the channels it applies to, and the requests to add or remove
// databases. It owns no database and changes no project: the main window acts on its signals
// and then binds the project again or selects a path. GUI thread only.
class DatabasesPanel : public QWidget {
    Q_OBJECT

public:
    explicit DatabasesPanel(QWidget* parent = nullptr);
    ~DatabasesPanel() override;

    void setProject(Core::Models::Project* project);
    // `loadError`: why the database did not load, for one the project lists but could not read.
    void setCurrentDatabase(const QString& path, const QString& loadError = QString());

    QTreeWidget* detailTree() const { return m_detailTree; }

signals:
    void addRequested();
    void removeRequested(const QString& filePath);
    void channelsChanged(const QString& filePath, const QStringList& channels);

public slots:
    void applyDetailFilter(const QString& text);
    void onChannelToggled();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void retranslateUi();
    void showPlaceholder();
    void refreshDetails();
    void setChannelBoxes(bool enabled, const QStringList& checked);
    void showDbc(const QString& path);
    void showLdf(const QString& path);
    void showSkippedLines(const QString& report);

    Core::Models::Project* m_project = nullptr;
    QString m_currentPath;
    QString m_loadError;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QLabel* m_infoLabel = nullptr;
    QLabel* m_skippedLabel = nullptr;  // what the parser passed over; hidden for a clean file
    QScrollArea* m_skippedArea = nullptr;  // holds m_skippedLabel
    QLabel* m_channelsLabel = nullptr;
    QVector<QCheckBox*> m_channelBoxes;
    QLineEdit* m_filterEdit = nullptr;
    QTreeWidget* m_detailTree = nullptr;
    bool m_updating = false;
};

} // namespace GUI::Widgets
