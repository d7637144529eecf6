#pragma once

// Updates or rolls back the firmware of the one maker's interface (MZR-NVB) attached to the PC:
// shows the interface and its firmware, the newest package shipped with the program or one the
// user picks, and runs the update on a worker thread of its own. The worker never touches a
// widget: progress, the restart and the outcome come back as queued calls, and the destructor
// joins the worker. While an update runs the dialog cannot be closed.

#include "core/diagnostics/FirmwarePackage.h"
#include "core/diagnostics/NvbFirmwareUpdate.h"
#include "gui/dialogs/TarvoDialog.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <thread>

class QFormLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace GUI::Dialogs {

class FirmwareUpdateDialog : public TarvoDialog {
    Q_OBJECT

public:
    // Where the dialog finds its packages and the device library, and how the worker waits. The
    // program uses the defaults; tests point them at a temporary folder, the stand-in library and
    // a clock of their own.
    struct Environment {
        QString firmwareFolder;                             // empty: "firmware" beside the program
        std::string libraryPath;                            // empty: the maker's library as the drivers find it
        Core::Diagnostics::NvbFirmwareUpdater::Sleep sleep; // empty: the steady clock
        int waitSeconds = 120;                              // for the interface to come back
    };
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& start,
                                              const QString& filter)>;

    explicit FirmwareUpdateDialog(QWidget* parent = nullptr);
    FirmwareUpdateDialog(QWidget* parent, Environment environment);
    ~FirmwareUpdateDialog() override;

    // The valid package with the highest version in the "firmware" folder beside the program.
    static bool findBundledFirmware(QString* path = nullptr, Core::Diagnostics::FirmwareVersion* version = nullptr);

    // Reads the file and makes it the package to install when it is a valid package; otherwise
    // nothing changes.
    bool loadPackage(const QString& path);
    bool isBusy() const { return m_busy; }

    // Test seam; the default is the program's file chooser.
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

public Q_SLOTS:
    void onRefreshClicked();
    void onChooseFileClicked();
    void onStartClicked();
    // Does nothing while an update runs: the close button, the window's close and Escape.
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    void retranslateUi();
    void readDeviceVersion();
    void refreshDisplay();
    void onProgress(int percent);
    void onRestarting();
    void onOutcome(const Core::Diagnostics::FirmwareUpdateOutcome& outcome);
    void joinWorker();

    Environment m_environment;
    std::shared_ptr<Core::Diagnostics::NvbFirmwareUpdater> m_updater;
    FileChooser m_chooseFile;

    int m_deviceStatus = Core::Diagnostics::FirmwareResult::NoDevice;
    Core::Diagnostics::FirmwareVersion m_deviceVersion;
    QByteArray m_packageBytes;
    QString m_packagePath;
    Core::Diagnostics::FirmwareVersion m_packageVersion;
    bool m_packageLoaded = false;
    bool m_busy = false;
    bool m_rollBack = false;
    std::thread m_worker;

    QLabel* lblDeviceCaption = nullptr;
    QLabel* lblDevice = nullptr;
    QPushButton* btnRefresh = nullptr;
    QLabel* lblCurrentCaption = nullptr;
    QLabel* lblCurrentVersion = nullptr;
    QLabel* lblPackageCaption = nullptr;
    QLabel* lblPackageVersion = nullptr;
    QPushButton* btnChooseFile = nullptr;
    QLabel* lblNotice = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnClose = nullptr;
};

} // namespace GUI::Dialogs
