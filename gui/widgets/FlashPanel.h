#pragma once

#include "core/diagnostics/DiagBackend.h"
#include "core/diagnostics/FlashEngine.h"
#include "core/diagnostics/FlashImage.h"
#include "core/diagnostics/FlashSequence.h"
#include "core/projects/DiagnosticsConfig.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace Core::Diagnostics {
class SeedKeyDll;
}

namespace GUI::Widgets {

// The ECU programming page: the file to program, the procedure settings kept in the project,
// and a run of Core::Diagnostics::FlashEngine on the engine's own thread. The engine's signals
// arrive queued; the page owns the engine and its destructor cancels and joins it. A key typed
// by the user is asked for on the GUI thread while the engine waits, giving up on cancel.
class FlashPanel : public QWidget {
    Q_OBJECT

public:
    using SettingsSource = std::function<Core::Models::DiagnosticsConfig()>;
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& start,
                                              const QString& filter)>;
    using Confirm = std::function<bool(const QString& text)>;
    // Asks for the key of a seed; empty when none was entered.
    using KeyPrompt = std::function<QString(const QString& text)>;

    explicit FlashPanel(QWidget* parent = nullptr);
    ~FlashPanel() override;

    void setBackend(std::shared_ptr<Drivers::DiagBackend> backend, const QString& hint);
    void applyConfig(const QJsonObject& config);
    void setSettingsSource(SettingsSource source);

    // Test seams; the defaults are the file choosers and message boxes of the program.
    void setOpenFileChooser(FileChooser chooser) { m_openFile = std::move(chooser); }
    void setSaveFileChooser(FileChooser chooser) { m_saveFile = std::move(chooser); }
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    void setKeyPrompt(KeyPrompt prompt) { m_keyPrompt = std::move(prompt); }

    Core::Diagnostics::FlashSequence readForm(bool* ok = nullptr, QString* error = nullptr) const;
    QJsonObject configObject() const;
    bool loadFile(const QString& path, QString* error = nullptr);
    bool isRunning() const { return m_running; }
    bool isResumable() const { return m_resumable && m_keptRun.has_value(); }

    void startFlashing();
    void resumeFlashing();
    void cancelFlashing();
    bool exportSequence(const QString& path, QString* error = nullptr) const;
    bool importSequence(const QString& path, QString* error = nullptr);

signals:
    void configChanged(const QJsonObject& config);

protected:
    // The diagnostics settings may have changed while the page was hidden.
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void fillForm(const Core::Diagnostics::FlashSequence& sequence);
    void addStepRow(const Core::Diagnostics::FlashCustomStep& step);
    void refreshFileDisplay();
    void refreshAddressing();
    void refreshButtons();
    void emitConfig();
    void browseFile();
    void exportClicked();
    void importClicked();
    void run(std::optional<Core::Diagnostics::FlashResumePoint> from);
    void onProgress(qint64 written, qint64 total);
    void onFinished(const Core::Diagnostics::FlashRunResult& result);
    void appendLog(const QString& line);
    QCheckBox* newCheck(const char* text);
    QLineEdit* newHexField();
    // Runs `apply`, which sets form texts, now and again whenever the language changes.
    void bindText(std::function<void()> apply);
    template <typename Widget>
    Widget* texted(Widget* widget, const char* text)
    {
        bindText([widget, text] { widget->setText(formText(text)); });
        return widget;
    }
    template <typename Widget>
    Widget* titled(Widget* widget, const char* text)
    {
        bindText([widget, text] { widget->setTitle(formText(text)); });
        return widget;
    }
    static QString formText(const char* text);
    void retranslateUi();

    std::shared_ptr<Drivers::DiagBackend> m_backend;
    QString m_hint;
    SettingsSource m_settings;
    Core::Diagnostics::FlashSegments m_image;
    QString m_filePath;
    std::optional<Core::Diagnostics::FlashResumePoint> m_keptRun;
    bool m_resumable = false;
    bool m_running = false;
    bool m_updating = false;
    bool m_cancelling = false;
    std::unique_ptr<Core::Diagnostics::FlashEngine> m_engine;
    std::shared_ptr<Core::Diagnostics::SeedKeyDll> m_seedKeyDll;
    QString m_seedKeyOptions;
    QElapsedTimer m_runTime;
    QElapsedTimer m_rateTime;
    qint64 m_runStartWritten = 0;

    std::vector<std::function<void()>> m_formTexts;
    FileChooser m_openFile;
    FileChooser m_saveFile;
    Confirm m_confirm;
    KeyPrompt m_keyPrompt;

    QWidget* m_settingsArea = nullptr;
    QCheckBox* chkExtended = nullptr;
    QCheckBox* chkPreCheck = nullptr;
    QLineEdit* editPreCheckRid = nullptr;
    QCheckBox* chkDisableDtc = nullptr;
    QCheckBox* chkDisableComm = nullptr;
    QCheckBox* chkSecurity = nullptr;
    QLineEdit* editSecurityLevel = nullptr;
    QCheckBox* chkErase = nullptr;
    QLineEdit* editEraseRid = nullptr;
    QSpinBox* spinAddressBytes = nullptr;
    QSpinBox* spinLengthBytes = nullptr;
    QLineEdit* editDataFormat = nullptr;
    QSpinBox* spinMaxBlock = nullptr;
    QSpinBox* spinRetries = nullptr;
    QCheckBox* chkCheck = nullptr;
    QLineEdit* editCheckRid = nullptr;
    QCheckBox* chkCheckCrc = nullptr;
    QCheckBox* chkReset = nullptr;
    QCheckBox* chkRestoreComm = nullptr;
    QTableWidget* tableSteps = nullptr;
    QLineEdit* editFile = nullptr;
    QLabel* labelBinStart = nullptr;
    QLineEdit* editBinStart = nullptr;
    QTableWidget* tableSegments = nullptr;
    QLabel* labelSummary = nullptr;
    QLabel* labelAddressing = nullptr;
    QLabel* labelKey = nullptr;
    QLabel* labelHint = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnResume = nullptr;
    QPushButton* btnCancel = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* labelProgress = nullptr;
    QLabel* labelStatus = nullptr;
    QPlainTextEdit* logView = nullptr;
};

} // namespace GUI::Widgets
