// The message monitor's Save and Load: the kept messages to and from ASC, BLF and TRC files.

#include "core/logfiles/LogFormatLimits.h"
#include "core/logfiles/LogRecorder.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/util/LogFileTexts.h"
#include "gui/widgets/MessagePanel.h"
#include "infrastructure/logging/LogManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace GUI::Widgets {

using Core::Bus::Message;
using Core::Bus::Protocol;
using Core::Services::LogFormat;
using Core::Services::LogRecorder;
using GUI::Dialogs::MessageDialog;

namespace {


// Maps a save-filter index to its translated filter text. The order (0 ASC, 1 BLF, 2 TRC) must
// match saveFileName and the string comparison in onSaveClicked. Any other index gives ASC.
QString saveFilter(int index)
{
    switch (index) {
    case 1: return trMessagePanel("BLF Log Files (*.blf)");
    case 2: return trMessagePanel("PCAN Trace Files (*.trc)");
    default: return trMessagePanel("ASC Log Files (*.asc)");
    }
}

// Converts the Qt path to a UTF-8 std::string for the core log code and the log lines.
std::string localPath(const QString& path)
{
    return path.toUtf8().toStdString();
}

} // namespace

// Makes the name end in the chosen filter's extension. For example, "run.blf" under filter 0 loses
// ".blf" and becomes "run.asc". "run.txt" under filter 1 becomes "run.txt.blf". "run.ASC" under
// filter 0 is returned unchanged because the match ignores case.
QString MessagePanel::saveFileName(const QString& chosen, int filterIndex)
{
    const QString ext = filterIndex == 1 ? QStringLiteral(".blf")
        : filterIndex == 2               ? QStringLiteral(".trc")
                                         : QStringLiteral(".asc");
    if (chosen.endsWith(ext, Qt::CaseInsensitive))
        return chosen;
    QString name = chosen;
    // Only one known extension is stripped. chop(4) fits because all three are four characters
    // long.
    for (const char* known : {".asc", ".blf", ".trc"}) {
        if (name.endsWith(QLatin1String(known), Qt::CaseInsensitive)) {
            name.chop(4);
            break;
        }
    }
    return name + ext;
}

// Leaves out J1939-protocol rows (reassembled transfers). saveToFile counts them as the difference
// between the kept size and this vector's size.
std::vector<Message> MessagePanel::messagesForSave() const
{
    std::vector<Message> messages;
    messages.reserve(m_keptMessages.size());
    for (std::size_t i = 0; i < m_keptMessages.size(); ++i) {
        if (m_keptMessages.protocol(i) != Protocol::J1939)
            messages.push_back(m_keptMessages.message(i));
    }
    return messages;
}

void MessagePanel::onSaveClicked()
{
    // With nothing kept, no dialog is shown at all.
    if (m_keptMessages.empty())
        return;
    const QString filters = QStringList {saveFilter(0), saveFilter(1), saveFilter(2)}.join(QStringLiteral(";;"));
    // The dialog writes the user's filter text back here. Starting with ASC matches the suggested
    // "messages.asc".
    QString selected = saveFilter(0);
    const QString start =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/messages.asc");
    const QString chosen = QFileDialog::getSaveFileName(this, trMessagePanel("Save Messages"), start, filters, &selected);
    if (chosen.isEmpty())
        return;
    // Recovers the index by comparing against the same saveFilter strings. Any unmatched text
    // falls back to ASC.
    const int filterIndex = selected == saveFilter(1) ? 1 : selected == saveFilter(2) ? 2 : 0;
    saveChosen(chosen, filterIndex);
}

// Returns false when the user declines to replace the file. Otherwise it returns whatever
// saveToFile returns.
bool MessagePanel::saveChosen(const QString& chosen, int filterIndex)
{
    const QString path = saveFileName(chosen, filterIndex);
    // The file dialog asked before replacing the name typed, not the one the filter made of it.
    if (path != chosen && QFileInfo::exists(path)) {
        const int answer = MessageDialog::question(
            this, trMessagePanel("Save Messages"),
            trMessagePanel("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path)));
        if (answer != MessageDialog::Yes)
            return false;
    }
    return saveToFile(path);
}

bool MessagePanel::saveToFile(const QString& path)
{
    // saveChosen does no emptiness check of its own, so this guards callers that reach it
    // directly.
    if (m_keptMessages.empty())
        return false;
    // The format is picked from the path by LogRecorder::formatForPath, which is why saveFileName
    // first makes the extension match the filter.
    const LogFormat format = LogRecorder::formatForPath(localPath(path));
    std::vector<Message> messages = messagesForSave();
    // Taken before the format filter below, so it counts only the J1939 rows and not the unfit
    // ones.
    const std::size_t transfersLeftOut = m_keptMessages.size() - messages.size();
    // Rows the format has no record for would be dropped by the writer without a word to the user.
    std::size_t unfitLeftOut = 0;
    // std::remove_if applies the predicate exactly once per element, so unfitLeftOut is an exact
    // count. Example: 10 kept rows, 2 J1939 and 1 unfit, saves 7 and reports both omissions.
    messages.erase(std::remove_if(messages.begin(), messages.end(),
                                  [&](const Message& message) {
                                      const bool fits = Core::Services::logFormatHolds(format, message);
                                      unfitLeftOut += fits ? 0 : 1;
                                      return !fits;
                                  }),
                   messages.end());
    if (messages.empty()) {
        // Writing an empty log would only replace whatever the chosen file held.
        LogManager::getInstance().warning("MessagePanel: nothing to save in " + localPath(path)
                                          + ": the format holds none of the rows");
        MessageDialog::warning(this, trMessagePanel("Error"),
                               trMessagePanel("None of the %n row(s) can be saved in this file format.",
                                       static_cast<int>(m_keptMessages.size())));
        return false;
    }
    std::string writeError;
    if (!LogRecorder::exportToFile(localPath(path), messages, &writeError)) {
        // An empty writeError means the writer gave no reason, so the generic open failure is
        // shown.
        if (!writeError.empty())
            MessageDialog::warning(this, trMessagePanel("Error"),
                                   trMessagePanel("Could not write %1:\n%2").arg(path, QString::fromStdString(writeError)));
        else
            MessageDialog::warning(this, trMessagePanel("Error"), trMessagePanel("Cannot open file for writing:\n%1").arg(path));
        return false;
    }
    LogManager::getInstance().info("Exported messages: " + localPath(path));
    const QString saved = trMessagePanel("Saved %1 messages.").arg(static_cast<qulonglong>(messages.size()));
    // Plain success only when nothing was dropped. A save with omissions still returns true but
    // shows a warning listing what was left out.
    if (transfersLeftOut == 0 && unfitLeftOut == 0) {
        MessageDialog::information(this, trMessagePanel("Success"), saved);
        return true;
    }
    QStringList lines {saved};
    if (unfitLeftOut > 0)
        lines << trMessagePanel("%n row(s) left out: this file format cannot hold them.", static_cast<int>(unfitLeftOut));
    if (transfersLeftOut > 0)
        lines << trMessagePanel("%n reassembled J1939 transfer row(s) left out; their transport frames are saved.",
                         static_cast<int>(transfersLeftOut));
    LogManager::getInstance().warning("MessagePanel: saved " + std::to_string(messages.size()) + " messages to "
                                      + localPath(path) + ", left out " + std::to_string(unfitLeftOut)
                                      + " rows the format cannot hold and " + std::to_string(transfersLeftOut)
                                      + " reassembled J1939 rows");
    MessageDialog::warning(this, trMessagePanel("Saved with omissions"), lines.join(QLatin1Char('\n')));
    return true;
}

void MessagePanel::onLoadClicked()
{
    // The "All Files" entry lets any extension through to the reader.
    const QString filters = QStringList {trMessagePanel("Log Files (*.asc *.blf *.trc)"), trMessagePanel("ASC Log Files (*.asc)"),
                                         trMessagePanel("BLF Log Files (*.blf)"), trMessagePanel("PCAN Trace Files (*.trc)"),
                                         trMessagePanel("All Files (*)")}
                                .join(QStringLiteral(";;"));
    const QString path = QFileDialog::getOpenFileName(
        this, trMessagePanel("Load Messages"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filters);
    if (path.isEmpty())
        return;
    // Loading always goes through the background reader from this button.
    loadFromFileInBackground(path);
}

// A log file read for Load. A file of millions of frames takes seconds to read and as long again
// to make into queue entries (most of it spent filling fresh memory), so the reading thread does
// both and the page only takes the queue over.
struct MessagePanel::LoadedLog {
    // Set from the QFile probe in readLog. When false, only openError is filled.
    bool opened = false;
    QString openError; // why not
    Core::LogFiles::LogImport imported; // its messages moved on into `queue`
    // The number of frames the file held, before reassembled transfers are added. queue can be
    // longer than this.
    std::size_t frames = 0;
    // The frames numbered from 1, each J1939 transfer behind the frame that completed it, as if
    // each had come through queueMessage into an empty list.
    std::vector<PendingMessage> queue;
    // The reassembly state after the file's last frame, handed on so live traffic can complete
    // transfers the file began.
    Core::Services::J1939Reassembler reassembler;
};

// Builds the whole LoadedLog without touching the panel. loadFromFileInBackground calls it with
// only a path and a channel set.
MessagePanel::LoadedLog MessagePanel::readLog(const QString& path, const std::bitset<256>& j1939Channels)
{
    LoadedLog loaded;
    // A plain QFile open first, so an unreadable file yields a readable errorString before
    // importLog is tried.
    QFile probe(path);
    loaded.opened = probe.open(QIODevice::ReadOnly);
    if (!loaded.opened) {
        loaded.openError = probe.errorString();
        return loaded;
    }
    probe.close();
    loaded.imported = LogRecorder::importLog(localPath(path));
    std::vector<Message>& messages = loaded.imported.messages;
    loaded.frames = messages.size();
    loaded.queue.reserve(messages.size());
    // Numbering starts at 1 for the first frame. A transfer takes the number of the frame that
    // completed it. Example: if frame 5 of 5 completes a transfer, the queue holds 6 entries and
    // the last two are both numbered 5.
    uint64_t sequence = 0;
    for (Message& message : messages) {
        ++sequence;
        std::optional<Message> transfer;
        // Reassembly runs only for frames that may carry J1939 and only on channels set in
        // j1939Channels.
        if (mayCarryJ1939(message) && j1939Channels[message.channel])
            transfer = completedTransfer(loaded.reassembler, message);
        // Moves each frame out, leaving the import's vector full of emptied messages.
        loaded.queue.emplace_back(std::move(message), sequence);
        if (transfer)
            loaded.queue.emplace_back(std::move(*transfer), sequence);
    }
    // The emptied messages go here, not on the GUI thread.
    std::vector<Message>().swap(messages);
    return loaded;
}

// The same read as the background path, but run on the calling thread.
bool MessagePanel::loadFromFile(const QString& path)
{
    return applyLoad(path, readLog(path, j1939Channels()));
}

bool MessagePanel::loadFromFileInBackground(const QString& path)
{
    // The reader lambda copies path and channels, so nothing of the panel is read off the GUI
    // thread. The second lambda takes the result, ends the busy state and then applies it.
    const bool started = m_loader.start<LoadedLog>(
        [path, channels = j1939Channels()] { return readLog(path, channels); },
        [this, path](LoadedLog loaded) {
            m_loadingName.clear();
            ui->loadButton->setEnabled(true);
            refreshCountLabel();
            applyLoad(path, std::move(loaded));
        });
    // When the loader does not start, the panel is left as it was.
    if (!started)
        return false;
    // Set only after a successful start. The load button stays disabled until the finish lambda
    // re-enables it, so a second load cannot begin meanwhile.
    m_loadingName = QFileInfo(path).fileName();
    ui->loadButton->setEnabled(false);
    refreshCountLabel();
    return true;
}

bool MessagePanel::applyLoad(const QString& path, LoadedLog loaded)
{
    // The list is replaced only by what a file really holds: read first, clear after.
    if (!loaded.opened) {
        LogManager::getInstance().warning("MessagePanel: cannot open " + localPath(path) + " ("
                                          + loaded.openError.toStdString() + ")");
        MessageDialog::warning(this, trMessagePanel("Error"), trMessagePanel("Cannot open file for reading:\n%1").arg(path));
        return false;
    }
    const Core::LogFiles::LogImport& imported = loaded.imported;
    // A file that opens but yields no frames also leaves the list untouched. The import's refusal
    // reason is appended when it has one.
    if (loaded.frames == 0) {
        LogManager::getInstance().warning("MessagePanel: no messages in " + localPath(path));
        QString text = trMessagePanel("No messages found in file:\n%1").arg(path);
        const QString reason = Util::logRefusalText(imported.refusal, imported.version);
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        MessageDialog::warning(this, trMessagePanel("Error"), text);
        return false;
    }
    // Clearing only here means a failed open or an empty file never costs the user the current
    // list.
    clear();
    // The list is empty now: the queue is taken over whole, and numbering and reassembly go on
    // from where the file left them.
    m_pending.append(loaded.queue);
    // A file of 1,000 frames leaves the counter at 1,000, the value readLog's loop ended on.
    m_sequenceCounter = loaded.frames;
    m_reassembler = std::move(loaded.reassembler);
    // The reported count is frames, not queue entries, so reassembled transfer rows are not
    // included.
    const std::size_t count = loaded.frames;
    LogManager::getInstance().info("Imported " + std::to_string(count) + " messages from " + localPath(path));
    const QString text = trMessagePanel("Loaded %1 messages.").arg(static_cast<qulonglong>(count));
    // A damaged file is still loaded. The warning says where the damage was found, alongside the
    // count.
    if (imported.damaged())
        MessageDialog::warning(this, Util::logDamageTitle(),
                               text + QStringLiteral("\n\n") + Util::logDamageText(imported.damagedAt, count));
    else
        MessageDialog::information(this, trMessagePanel("Success"), text);
    return true;
}

} // namespace GUI::Widgets
