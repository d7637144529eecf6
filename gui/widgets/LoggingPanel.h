#pragma once

// The database headers name members `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include "core/logfiles/LogTrigger.h"
#pragma pop_macro("signals")

#include "core/projects/ProjectSectionRecords.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace Core::Services {
class LogRecorder;
class MessageLayout;
}
namespace Core::Models {
class Project;
}

namespace GUI::Widgets {

// The combo index of a log path: 1 for ".blf", 2 for ".trc" (any case), else 0 (ASC).
int formatIndexForPath(const QString& path);
// The path ends in ".asc", ".blf" or ".trc", in any case.
bool hasLogExtension(const QString& path);
// Hours (not wrapped), minutes and seconds of a running log: "100:00:00".
QString loggingDurationText(qint64 seconds);
// A trigger identifier typed in hex ("0x7df", "7DF"); false for anything else or above 0x1FFFFFFF.
bool parseTriggerId(const QString& text, uint32_t& id);
// The error text when the item at `index` of the signal list no longer names a signal of the
// project's databases; empty when found, with the message's layout and the signal's position.
QString lookupTriggerSignal(const Core::Models::Project* project, const QComboBox* signalCombo, int index,
                            Core::Services::MessageLayout& layout, uint32_t& signalIndex);

// The Logging page: plain or triggered logging to an ASC, BLF or TRC file through the window's
// shared log recorder, whose state, frame count, file and running time it shows every 500 ms.
// The page writes no file itself and keeps no lock: it polls the recorder, whose operations take
// the recorder's own lock. GUI thread only.
class LoggingPanel : public QWidget {
    Q_OBJECT

public:
    explicit LoggingPanel(QWidget* parent = nullptr);

    void setLogRecorder(std::shared_ptr<Core::Services::LogRecorder> recorder);
    void setProject(Core::Models::Project* project);
    // The project's log format and folder: the page's format, and its file path in that folder (a
    // new file name; the default folder when none is kept). The other fields are kept as given.
    void applyConfig(const Core::Models::LoggingConfig& config);
    const Core::Models::LoggingConfig& config() const { return m_config; }
    const std::shared_ptr<Core::Services::LogRecorder>& logRecorder() const { return m_recorder; }
    Core::Models::Project* project() const { return m_project; }

    QString defaultLogPath() const;
    QString currentExtension() const;
    // Fills the trigger from the form; false with the text the user is shown.
    bool readTriggerConfig(Core::Services::LogTriggerConfig& config, QString& error) const;
    QString triggerStateText() const;

signals:
    void loggingStateChanged(bool active);
    // The user chose another format or folder for the log.
    void configChanged(const Core::Models::LoggingConfig& config);

private slots:
    void onBrowseClicked();
    void onFormatChanged(int index);
    void onStartClicked();
    void onStopClicked();
    void onStatusTimer();
    void onTriggerKindChanged();
    void onTriggerSignalChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void retranslateUi();
    void refreshTriggerSignals();
    void updateTriggerFields();
    void updateFormatHint();
    // A log that stopped because its file could not be written (a full disk): the user is told
    // why, and that what was logged before is kept.
    void reportWriteFailure();
    void loadTriggerSettings();
    void saveTriggerSettings();
    // The format and folder now shown, reported when they differ from the config.
    void reportConfig();
    QString defaultFolder() const;

    std::shared_ptr<Core::Services::LogRecorder> m_recorder;
    QTimer m_statusTimer;
    qint64 m_startTimeMs = 0;
    Core::Models::Project* m_project = nullptr;
    bool m_wasLogging = false;
    Core::Models::LoggingConfig m_config;

    QGroupBox* m_logConfigGroup = nullptr;
    QLabel* m_filePathLabel = nullptr;
    QLineEdit* m_filePathEdit = nullptr;
    QPushButton* m_browseButton = nullptr;
    QLabel* m_formatLabel = nullptr;
    QComboBox* m_formatCombo = nullptr;
    QLabel* m_formatHintLabel = nullptr;
    QGroupBox* m_triggerGroup = nullptr;
    QLabel* m_triggerKindLabel = nullptr;
    QComboBox* m_triggerKindCombo = nullptr;
    QLabel* m_triggerChannelLabel = nullptr;
    QComboBox* m_triggerChannelCombo = nullptr;
    QLabel* m_triggerIdLabel = nullptr;
    QLineEdit* m_triggerIdEdit = nullptr;
    QLabel* m_triggerSignalLabel = nullptr;
    QComboBox* m_triggerSignalCombo = nullptr;
    QComboBox* m_triggerOpCombo = nullptr;
    QLineEdit* m_triggerValueEdit = nullptr;
    QLabel* m_triggerUnitLabel = nullptr;
    QLabel* m_triggerPreLabel = nullptr;
    QDoubleSpinBox* m_triggerPreSpin = nullptr;
    QLabel* m_triggerPostLabel = nullptr;
    QDoubleSpinBox* m_triggerPostSpin = nullptr;
    QLabel* m_triggerCountLabel = nullptr;
    QSpinBox* m_triggerCountSpin = nullptr;
    QLabel* m_triggerHintLabel = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QGroupBox* m_statusGroup = nullptr;
    QLabel* m_stateTitleLabel = nullptr;
    QLabel* m_stateValueLabel = nullptr;
    QLabel* m_framesTitleLabel = nullptr;
    QLabel* m_framesValueLabel = nullptr;
    QLabel* m_durationTitleLabel = nullptr;
    QLabel* m_durationValueLabel = nullptr;
    QLabel* m_fileTitleLabel = nullptr;
    QLabel* m_fileValueLabel = nullptr;
};

} // namespace GUI::Widgets
