#pragma once

#include "core/bus/Message.h"
#include "core/databases/J1939Reassembler.h"
#include "gui/util/BackgroundRead.h"
#include "gui/widgets/KeptFrames.h"
#include "gui/widgets/MessageRowTexts.h"
#include "infrastructure/events/Backlog.h"

#include <QWidget>

#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTimer;
class QVBoxLayout;

namespace Core::Models {
class Project;
}

namespace GUI::Widgets {

class DataBytesDelegate;
class MessageTableModel;

// Which of the Data and Signals columns the monitor shows.
enum class MessageDisplayMode : int { Hex = 0, Physical = 1, Both = 2 };

// The row of a frame in overwrite mode: the identifier and a channel word (channel index, 0x100
// for LIN, 0x200 for a reassembled J1939 transfer, 0x400 for an extended identifier), so that one
// identifier on two channels, on LIN and CAN, as transfer and frame, or in both widths keeps rows
// of its own.
struct OverwriteKey {
    uint32_t id = 0;
    uint32_t channelWord = 0;

    static OverwriteKey of(const Core::Bus::Message& message);
    bool operator==(const OverwriteKey& other) const { return id == other.id && channelWord == other.channelWord; }
};

struct OverwriteKeyHash {
    std::size_t operator()(const OverwriteKey& key) const noexcept
    {
        return std::hash<uint64_t>()((static_cast<uint64_t>(key.channelWord) << 32) | key.id);
    }
};

// The widgets of the message monitor page, built by MessagePanel::setupUi.
struct MessagePanelUi {
    QVBoxLayout* mainLayout = nullptr;
    QGroupBox* messageGroup = nullptr;
    QVBoxLayout* messageLayout = nullptr;
    QWidget* findBar = nullptr;
    QHBoxLayout* findBarLayout = nullptr;
    QLineEdit* findEdit = nullptr;
    QComboBox* findScopeCombo = nullptr;
    QPushButton* findPrevButton = nullptr;
    QPushButton* findNextButton = nullptr;
    QLabel* findStatusLabel = nullptr;
    QPushButton* findCloseButton = nullptr;
    QTableView* messageTableView = nullptr;
    QHBoxLayout* displayModeLayout = nullptr;
    QLabel* displayModeLabel = nullptr;
    QRadioButton* rbDisplayHex = nullptr;
    QRadioButton* rbDisplayPhysical = nullptr;
    QRadioButton* rbDisplayBoth = nullptr;
    QPushButton* overwriteButton = nullptr;
    QPushButton* maskChangesButton = nullptr;
    QPushButton* clearMaskButton = nullptr;
    QLabel* maskStatusLabel = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* loadButton = nullptr;
    QPushButton* findButton = nullptr;
    QLabel* messageCountLabel = nullptr;
};

// The message monitor: the page of the fixed "Messages" tab. The main window hands it every frame
// that passed the filters; the page queues them (reassembling J1939 transfers where the project
// has J1939 messages) and every 100 ms turns the queue into rows, a few milliseconds' worth per
// turn of the event loop: appended one per frame (scrolling mode, at most 200,000 rows) or
// updated in place one per frame key (overwrite mode, with fading change highlights and bit
// masks). Rows can be searched, copied, saved to and loaded from log files; Load reads the file
// on a thread of its own, which also makes its frames into queue entries, and the page takes the
// whole queue over at once.
//
// GUI thread only: frames arrive through the main window's queued calls; no locks. The reading
// thread touches nothing of the page's until its result is handed back on the GUI thread.
class MessagePanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDefaultRowCap = 200000;
    static constexpr int kFlushIntervalMs = 100;
    static constexpr int kFindDebounceMs = 150;
    static constexpr int64_t kFadeRepaintMs = 2100;
    static constexpr std::chrono::milliseconds kFlushSlice{6};
    static constexpr std::size_t kRowsPerClockRead = 128;

    explicit MessagePanel(QWidget* parent = nullptr);
    ~MessagePanel() override;

    void addMessage(const Core::Bus::Message& message, uint64_t sequence = 0);
    // With the values the signal decoder made of the frame, which the row shows as they are.
    // The message is taken over: the window hands each frame's own message on.
    void addMessage(Core::Bus::Message message, uint64_t sequence,
                    std::shared_ptr<const Core::Services::DecodedFrame> decoded);
    uint64_t nextSequenceNumber() { return ++m_sequenceCounter; }
    void clear();
    void setProject(Core::Models::Project* project);
    void setTimeZero(int64_t timestamp);
    void selectAll();
    void copySelectedRows();
    void setDisplayMode(MessageDisplayMode mode);
    MessageDisplayMode displayMode() const { return m_displayMode; }
    bool overwriteMode() const { return m_overwrite; }

    void openFind();
    void findStep(bool forward);

    // The row builder's work, exposed for the page's own flush and for tests.
    MessageRow buildRow(const PendingMessage& pending) { return m_rowTexts.buildRow(pending); }
    static QString errorFrameText(const std::vector<uint8_t>& data) { return MessageRowTexts::errorFrameText(data); }

    // Copies of the kept messages that Save writes: reassembled J1939 transfers are left out
    // (their transport frames are saved as received).
    std::vector<Core::Bus::Message> messagesForSave() const;
    // The file name Save writes for the name typed and the chosen filter (0 ASC, 1 BLF, 2 TRC):
    // the filter decides the format, whatever extension was typed.
    static QString saveFileName(const QString& chosen, int filterIndex);
    // Saves to that file name, asking first when it is not the name chosen and a file of that name
    // exists; false when nothing was written.
    bool saveChosen(const QString& chosen, int filterIndex);

    // Saves the kept messages to `path` in the format its extension names and tells the user the
    // outcome; false when nothing was written.
    bool saveToFile(const QString& path);
    // Reads `path` and, when it holds messages, replaces the list with them; a file that cannot be
    // read or holds nothing is reported and the list is kept. True when the list was replaced.
    bool loadFromFile(const QString& path);
    // The same, with the file read on a thread of its own (the Load button does this): the page
    // says it loads and Load waits until the file is in. False, with nothing started, while a
    // file loads.
    bool loadFromFileInBackground(const QString& path);
    bool loading() const { return m_loader.running(); }

    MessageTableModel* model() const { return m_model; }
    const MessagePanelUi& widgets() const { return *ui; }
    uint64_t receivedCount() const { return m_receivedCount; }
    std::size_t keptMessageCount() const { return m_keptMessages.size(); }
    int findRow() const { return m_findRow; }
    int findOrdinal() const { return m_findOrdinal; }

    // Test hooks: the millisecond clock of change highlights (the tracker's clock by default; the
    // Data column's painter uses the same one) and the row cap of scrolling mode.
    void setClock(std::function<int64_t()> clock);
    void setRowCap(int cap) { m_rowCap = cap > 0 ? cap : kDefaultRowCap; }
    // Shows every frame still waiting now.
    void flushNow();

signals:
    void messageSelected(uint32_t messageId);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onClearClicked();
    void onSaveClicked();
    void onLoadClicked();
    void onMessageSelectionChanged();
    void onUpdateTimer();
    void onDisplayModeRadioToggled();
    void onOverwriteToggled(bool on);
    void onMaskChangesClicked();
    void onClearMaskClicked();
    void closeFind();
    void applyFind();
    void onFindReturnPressed();

private:
    void setupUi();
    void retranslateUi();
    void setupModel();
    void loadSettings();
    void setupConnections();
    void setupShortcuts();

    void queueMessage(Core::Bus::Message&& message, uint64_t sequence,
                      std::shared_ptr<const Core::Services::DecodedFrame> decoded = nullptr);
    void feedJ1939(const Core::Bus::Message& message, uint64_t sequence);
    bool reassemblesJ1939(const Core::Bus::Message& message) const;
    // An extended CAN frame: one the reassembler takes on a channel whose database has J1939.
    static bool mayCarryJ1939(const Core::Bus::Message& message);
    // The transfer row the frame completes, if it completes one.
    static std::optional<Core::Bus::Message> completedTransfer(Core::Services::J1939Reassembler& reassembler,
                                                               const Core::Bus::Message& message);
    // The channels whose extended frames go through the J1939 reassembler, for a reading thread
    // that cannot ask the project.
    std::bitset<256> j1939Channels() const;

    // A log file read for Load, its frames already queue entries: defined with Load.
    struct LoadedLog;
    static LoadedLog readLog(const QString& path, const std::bitset<256>& j1939Channels);
    bool applyLoad(const QString& path, LoadedLog loaded);

    // Turn the waiting frames into rows (updated in place, or appended): all of them, or one
    // slice of a few milliseconds with the rest following in the next turns of the event loop.
    void flushOverwrite(bool all);
    void flushScrolling(bool all);
    void refreshCountLabel();
    void revalidateFindRow();
    void goToRow(int row);
    void updateFindLabel();
    void updateMaskLabel();

    std::unique_ptr<MessagePanelUi> ui;
    KeptFrames m_keptMessages;
    Infrastructure::Events::Backlog<PendingMessage> m_pending;
    uint64_t m_receivedCount = 0;
    uint64_t m_sequenceCounter = 0;
    MessageRowTexts m_rowTexts;  // holds the time origin and the bound project
    int m_rowCap = kDefaultRowCap;
    Core::Models::Project* m_project = nullptr;
    MessageDisplayMode m_displayMode = MessageDisplayMode::Both;
    bool m_overwrite = false;
    std::unordered_map<OverwriteKey, int, OverwriteKeyHash> m_overwriteMap;
    int64_t m_lastChangeTime = 0;
    Core::Services::J1939Reassembler m_reassembler;
    int m_findRow = -1;
    int m_findOrdinal = 0;
    QTimer* m_findTimer = nullptr;
    MessageTableModel* m_model = nullptr;
    QTimer* m_updateTimer = nullptr;
    QTimer* m_continueTimer = nullptr; // the next slice of a flush
    DataBytesDelegate* m_delegate = nullptr;
    std::function<int64_t()> m_clock;
    QString m_loadingName; // the file Load reads
    // Reads the file Load chose; declared last, so it is waited for before anything else goes.
    Util::BackgroundRead m_loader {this};
};

} // namespace GUI::Widgets
