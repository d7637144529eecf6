#pragma once

#include "gui/dialogs/TarvoDialog.h"

// The database headers name members `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include "core/export/SignalExportDecoder.h"
#include "core/replay/ReplayLog.h"
#pragma pop_macro("signals")

#include <QString>
#include <QTimer>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace GUI::Dialogs {

// Lists the signals the project's databases decode in a loaded log, grouped by channel and
// message, and exports the checked ones to CSV or MF4 on a worker thread with progress and cancel.
//
// Threads: the worker reads the log (owned by the replay page, which the modal dialog blocks) and
// its own copies of the database lists and the chosen signals; it never touches a widget. It
// reports through atomics that the GUI thread polls every 100 ms; success, count and error text
// are written before `done` and read only after it. The worker is joined by the poll that sees
// `done`, by reject and by the destructor, so it never outlives the dialog.
class SignalExportDialog : public TarvoDialog {
    Q_OBJECT

public:
    SignalExportDialog(const Core::Services::ReplayLog* log, const QString& sourceName,
                       std::vector<Core::Services::DbcDatabaseChannels> dbc,
                       std::vector<Core::Services::LdfDatabaseChannels> ldf, QWidget* parent = nullptr);
    ~SignalExportDialog() override;

    QString defaultExportPath(const QString& extension) const;
    bool exporting() const { return m_worker.joinable(); }

public slots:
    void exportTo(const QString& path);
    void exportMf4To(const QString& path);
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void retranslateForm();
    void populateSignalTree();
    void applyFilter(const QString& text);
    void setAllChecked(bool checked);
    void onItemChanged(QTreeWidgetItem* item, int column);
    // Checked when all its signals are, unchecked when none is, else partially checked.
    void updateMessageState(QTreeWidgetItem* message);
    void updateSelectionCount();
    void updateTexts();
    void setBusy(bool busy);
    void startExport(const QString& path, bool mf4);
    void pollExport();
    void stopWorker();
    void askAndExport(bool mf4);
    static void setStatusClass(QWidget* widget, const QString& styleClass);

    const Core::Services::ReplayLog* m_log;
    QString m_sourceName;
    std::vector<Core::Services::DbcDatabaseChannels> m_dbc;
    std::vector<Core::Services::LdfDatabaseChannels> m_ldf;
    std::vector<Core::Services::ExportableSignal> m_signals;
    bool m_updating = false;
    std::thread m_worker;
    std::atomic<int> m_progress {0};
    std::atomic<bool> m_cancel {false};
    std::atomic<bool> m_done {false};
    bool m_success = false;
    int m_written = 0;
    std::string m_error;
    QString m_outputPath;
    bool m_mf4 = false;
    QTimer m_progressTimer;

    QLabel* m_lblSource = nullptr;
    QLineEdit* m_edtFilter = nullptr;
    QPushButton* m_btnSelectAll = nullptr;
    QPushButton* m_btnSelectNone = nullptr;
    QTreeWidget* m_treeSignals = nullptr;
    QLabel* m_lblCount = nullptr;
    QLabel* m_lblNote = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_lblStatus = nullptr;
    QPushButton* m_btnClose = nullptr;
    QPushButton* m_btnExportMf4 = nullptr;
    QPushButton* m_btnExport = nullptr;
};

} // namespace GUI::Dialogs
