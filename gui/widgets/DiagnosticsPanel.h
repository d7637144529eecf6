#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/diagnostics/DiagBackend.h"
#include "core/projects/DiagnosticsConfig.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace Core::Diagnostics {
class SeedKeyDll;
}

namespace GUI::Widgets {

// The Diagnostics page: talks UDS to one ECU through the back-end the main window hands it.
// Every action sends exactly one request through runRequest, which runs configure (when the
// addressing changed) and the request on a worker thread, one request at a time, and brings the
// result back to the GUI thread through a queued call that is dropped once the page is gone.
// The worker touches no widget and no member: it owns copies of all it needs, including the
// back-end, which therefore outlives a replacement by the main window until the request ends.
// The destructor joins the worker, so it may wait for one request.
class DiagnosticsPanel : public QWidget {
    Q_OBJECT

public:
    using Bytes = std::vector<uint8_t>;
    using ResultCallback = std::function<void(const Bytes&, const Drivers::DiagResult&)>;
    // Asks for a file to write or to open; empty when cancelled. Tests put their own in place.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& start,
                                              const QString& filter)>;

    struct HistoryEntry {
        QDateTime time;
        bool functional = false;
        Bytes request;
        Drivers::DiagResult result;
        int64_t elapsedMs = 0;
    };

    struct DtcRecord {
        uint32_t code = 0;
        uint8_t status = 0;
    };

    static constexpr const char* kColourOk = "#11a3a3";
    static constexpr const char* kColourWarning = "#d08700";
    static constexpr const char* kColourError = "#e5484d";
    static constexpr int kMaxRawRequests = 20;

    explicit DiagnosticsPanel(QWidget* parent = nullptr);
    ~DiagnosticsPanel() override;

    void setBackend(std::shared_ptr<Drivers::DiagBackend> backend, const QVector<int>& canChannels,
                    const QString& unavailableText);
    // The project's diagnostics section; emits nothing.
    void applyConfig(const Core::Models::DiagnosticsConfig& config);
    Core::Models::DiagnosticsConfig currentConfig() const;
    const Core::Models::DiagnosticsConfig& config() const { return m_config; }

    // What the main window handed over last, and how often it did.
    const std::shared_ptr<Drivers::DiagBackend>& backend() const { return m_backend; }
    const QVector<int>& canChannels() const { return m_canChannels; }
    const QString& unavailableText() const { return m_unavailableHint; }
    int setBackendCount() const { return m_setBackendCount; }

    void runRequest(const Bytes& request, bool functional, ResultCallback callback);
    bool isBusy() const { return m_busy; }
    const QVector<HistoryEntry>& history() const { return m_history; }
    const QVector<DtcRecord>& dtcRecords() const { return m_dtcs; }
    uint8_t currentSession() const { return m_session; }
    const Core::Diagnostics::SeedKeyDll& seedKeyDll() const { return *m_seedKeyDll; }

    void setSaveFileChooser(FileChooser chooser) { m_chooseSaveFile = std::move(chooser); }
    void setOpenFileChooser(FileChooser chooser) { m_chooseOpenFile = std::move(chooser); }

    // Pure texts and parsers the page shows and reads with.
    static QString htmlBlock(const QString& title, const QString& colour, const QString& body);
    static QString resultSummaryHtml(const Drivers::DiagResult& result, int64_t elapsedMs);
    static QString statusName(const Drivers::DiagResult& result);
    static QString resultDetail(const Bytes& request, const Drivers::DiagResult& result);
    static bool parseHexValue(const QString& text, uint32_t& value);
    static QString csvField(const QString& text);
    static QString historyCsv(const QVector<HistoryEntry>& history);
    static QString historyClipboardText(const QVector<HistoryEntry>& history);
    static QVector<DtcRecord> parseDtcRecords(const Bytes& response);
    static QString dtcCsv(const QVector<DtcRecord>& records);
    // Sets the suppress-positive-response bit where the service has a sub-function byte.
    static Bytes withSuppressBit(Bytes request);
    // `list` with `text` moved or added to the front, at most kMaxRawRequests long.
    static QStringList rememberRequest(QStringList list, const QString& text);

signals:
    void configChanged(Core::Models::DiagnosticsConfig config);

protected:
    void changeEvent(QEvent* event) override;

private:
    // Layout and texts.
    void buildForm();
    QWidget* buildReadPage();
    QWidget* buildWritePage();
    QWidget* buildDtcPage();
    QWidget* buildSecurityPage();
    QWidget* buildRoutinePage();
    QWidget* buildResetPage();
    QWidget* buildRawPage();
    void retranslateForm();
    void connectWidgets();
    void fillServiceList();

    // Request runner, results and history.
    void finishRequest(const Bytes& request, bool functional, const Drivers::DiagResult& result, int64_t elapsedMs,
                       bool configureFailed, const ResultCallback& callback);
    void refreshWaitLine();
    void showStatus(const QString& text, const QString& colour);
    void showError(const QString& text) { showStatus(text, QString::fromLatin1(kColourError)); }
    Core::Models::EcuPreset formAddressing() const;
    bool validateAddressing(Core::Models::EcuPreset& preset, QString& error) const;
    void updateActionState();
    void addHistoryEntry(const HistoryEntry& entry);
    void showHistoryDetail(int row);
    void copyHistory();
    void exportHistory();
    void clearHistory();
    // Asks for a file (suggesting `fileName` in Documents) and writes the text with a byte-order
    // mark through a temporary file; a failed write warns under `title` and keeps the old file.
    void exportCsv(const QString& title, const QString& fileName, const QString& text);

    // Sessions, keep-alive and data identifiers.
    void requestSession(uint8_t session);
    void onKeepAliveToggled(bool ticked);
    void refreshSessionState();
    void onReadClicked();
    void readDid(uint16_t did);
    void showReadResult(const Bytes& request, const Drivers::DiagResult& result);
    void rebuildDidPresetButtons();
    void writeDid();

    // Trouble codes.
    void readDtcs();
    void showDtcs(const Bytes& request, const Drivers::DiagResult& result);
    void clearDtcs();
    void exportDtcs();

    // Security access.
    void requestSeed();
    void onSeedReceived(const Bytes& request, const Drivers::DiagResult& result);
    void sendKey();
    void onSeedKeyDllToggled(bool ticked);
    void browseSeedKeyDll();
    bool loadSeedKeyDll(const QString& path, QString* error, bool chosenByUser);
    bool confirmSeedKeyLibrary(const QString& path);
    void updateSeedKeyUi();

    // Routines, reset and custom requests.
    void runRoutine();
    void resetEcu();
    void sendRawRequest();

    // Addressing, presets and settings exchange.
    void applyAddressingToForm(const Core::Models::EcuPreset& preset);
    void onAddressingEdited();
    void restoreTransportDefaults();
    void rebuildEcuPresets();
    void onPresetActivated(int index);
    void savePreset();
    void emitConfig();

    // State.
    std::shared_ptr<Drivers::DiagBackend> m_backend;
    QString m_unavailableHint;
    QVector<int> m_canChannels;
    int m_setBackendCount = 0;
    Core::Models::DiagnosticsConfig m_config;
    bool m_needsConfigure = true;
    bool m_loading = false;
    bool m_busy = false;
    std::thread m_worker;
    QElapsedTimer m_elapsed;
    QTimer m_waitTicker;
    QString m_waitText;
    QVector<HistoryEntry> m_history;
    uint8_t m_session = 1;
    uint8_t m_securityLevel = 1;
    std::unique_ptr<Core::Diagnostics::SeedKeyDll> m_seedKeyDll;
    QVector<DtcRecord> m_dtcs;
    FileChooser m_chooseSaveFile;
    FileChooser m_chooseOpenFile;

    // Form.
    QFrame* addressFrame = nullptr;
    QLabel* lblChannel = nullptr;
    QComboBox* cmbChannel = nullptr;
    QLabel* lblPreset = nullptr;
    QComboBox* cmbPreset = nullptr;
    QToolButton* btnSavePreset = nullptr;
    QLabel* lblRequestId = nullptr;
    QLineEdit* edtRequestId = nullptr;
    QLabel* lblResponseId = nullptr;
    QLineEdit* edtResponseId = nullptr;
    QLabel* lblFunctionalId = nullptr;
    QLineEdit* edtFunctionalId = nullptr;
    QLabel* lblIdType = nullptr;
    QComboBox* cmbIdType = nullptr;
    QLabel* lblP2 = nullptr;
    QSpinBox* spnP2 = nullptr;
    QToolButton* btnTransport = nullptr;
    QLabel* lblSession = nullptr;
    QPushButton* btnSessionDefault = nullptr;
    QPushButton* btnSessionProgramming = nullptr;
    QPushButton* btnSessionExtended = nullptr;
    QLabel* lblTesterPresentTitle = nullptr;
    QCheckBox* chkTesterPresent = nullptr;
    QLabel* lblSessionState = nullptr;

    QFrame* transportFrame = nullptr;
    QCheckBox* chkPadding = nullptr;
    QLineEdit* edtPadByte = nullptr;
    QLabel* lblBlockSize = nullptr;
    QSpinBox* spnBlockSize = nullptr;
    QLabel* lblStMin = nullptr;
    QSpinBox* spnStMin = nullptr;
    QLabel* lblNBs = nullptr;
    QSpinBox* spnNBs = nullptr;
    QLabel* lblNCr = nullptr;
    QSpinBox* spnNCr = nullptr;
    QPushButton* btnTransportDefaults = nullptr;

    QSplitter* splitter = nullptr;
    QListWidget* lstServices = nullptr;
    QStackedWidget* stkServices = nullptr;

    QLabel* lblReadTitle = nullptr;
    QWidget* didPresetBox = nullptr;
    QGridLayout* didPresetLayout = nullptr;
    QLabel* lblDid = nullptr;
    QLineEdit* edtDid = nullptr;
    QPushButton* btnRead = nullptr;
    QLabel* lblReadResult = nullptr;
    QPlainTextEdit* txtReadData = nullptr;

    QLabel* lblWriteTitle = nullptr;
    QLabel* lblWriteDid = nullptr;
    QLineEdit* edtWriteDid = nullptr;
    QLabel* lblWriteFormat = nullptr;
    QComboBox* cmbWriteFormat = nullptr;
    QLabel* lblWriteData = nullptr;
    QLineEdit* edtWriteData = nullptr;
    QPushButton* btnWrite = nullptr;
    QLabel* lblWriteHint = nullptr;
    QLabel* lblWriteResult = nullptr;

    QLabel* lblDtcTitle = nullptr;
    QLabel* lblDtcMask = nullptr;
    QComboBox* cmbDtcMask = nullptr;
    QPushButton* btnReadDtc = nullptr;
    QPushButton* btnClearDtc = nullptr;
    QPushButton* btnExportDtc = nullptr;
    QLabel* lblDtcSummary = nullptr;
    QTableWidget* tblDtc = nullptr;

    QLabel* lblSecTitle = nullptr;
    QLabel* lblSecLevel = nullptr;
    QComboBox* cmbSecLevel = nullptr;
    QPushButton* btnRequestSeed = nullptr;
    QLabel* lblSeed = nullptr;
    QLineEdit* edtSeed = nullptr;
    QPushButton* btnCopySeed = nullptr;
    QLabel* lblKey = nullptr;
    QLineEdit* edtKey = nullptr;
    QPushButton* btnSendKey = nullptr;
    QCheckBox* chkSeedKeyDll = nullptr;
    QLineEdit* edtSeedKeyDll = nullptr;
    QPushButton* btnBrowseSeedKeyDll = nullptr;
    QLabel* lblSeedKeyOptions = nullptr;
    QLineEdit* edtSeedKeyOptions = nullptr;
    QLabel* lblSecResult = nullptr;
    QLabel* lblSecHint = nullptr;

    QLabel* lblRoutineTitle = nullptr;
    QLabel* lblRoutineId = nullptr;
    QLineEdit* edtRoutineId = nullptr;
    QLabel* lblRoutineType = nullptr;
    QComboBox* cmbRoutineType = nullptr;
    QLabel* lblRoutineParams = nullptr;
    QLineEdit* edtRoutineParams = nullptr;
    QPushButton* btnRoutine = nullptr;
    QLabel* lblRoutineResult = nullptr;

    QLabel* lblResetTitle = nullptr;
    QRadioButton* rbHardReset = nullptr;
    QRadioButton* rbKeyReset = nullptr;
    QRadioButton* rbSoftReset = nullptr;
    QPushButton* btnReset = nullptr;
    QLabel* lblResetHint = nullptr;
    QLabel* lblResetResult = nullptr;

    QLabel* lblRawTitle = nullptr;
    QLabel* lblRawRequest = nullptr;
    QComboBox* cmbRaw = nullptr;
    QCheckBox* chkFunctional = nullptr;
    QCheckBox* chkSuppress = nullptr;
    QPushButton* btnSendRaw = nullptr;
    QLabel* lblRawResult = nullptr;

    QLabel* lblHistoryTitle = nullptr;
    QLabel* lblHistoryCount = nullptr;
    QPushButton* btnCopyHistory = nullptr;
    QPushButton* btnExportHistory = nullptr;
    QPushButton* btnClearHistory = nullptr;
    QTableWidget* tblHistory = nullptr;
    QLabel* lblDetailTitle = nullptr;
    QPlainTextEdit* txtDetail = nullptr;
    QLabel* lblDetailExplain = nullptr;

    QLabel* lblStatus = nullptr;
};

} // namespace GUI::Widgets

Q_DECLARE_METATYPE(Core::Models::DiagnosticsConfig)
