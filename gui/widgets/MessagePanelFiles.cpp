// The message monitor's Save and Load: the kept messages to and from ASC, BLF and TRC files.

#include "core/logfiles/LogFormatLimits.h"
#include "core/logfiles/LogRecorder.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/util/LogFileTexts.h"
#include "gui/widgets/MessagePanel.h"
#include "infrastructure/logging/LogManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>

namespace GUI::Widgets {

using Core::Bus::Message;
using Core::Bus::Protocol;
using Core::Services::LogFormat;
using Core::Services::LogRecorder;
using GUI::Dialogs::MessageDialog;

namespace {


QString saveFilter(int index)
{
    switch (index) {
    case 1: return trMessagePanel("BLF Log Files (*.blf)");
    case 2: return trMessagePanel("PCAN Trace Files (*.trc)");
    default: return trMessagePanel("ASC Log Files (*.asc)");
    }
}

std::string localPath(const QString& path)
{
    return path.toUtf8().toStdString();
}

} // namespace

QString MessagePanel::saveFileName(const QString& chosen, int filterIndex)
{
    const QString ext = filterIndex == 1 ? QStringLiteral(".blf")
        : filterIndex == 2               ? QStringLiteral(".trc")
                                         : QStringLiteral(".asc");
    if (chosen.endsWith(ext, Qt::CaseInsensitive))
        return chosen;
    QString name = chosen;
    for (const char* known : {".asc", ".blf", ".trc"}) {
        if (name.endsWith(QLatin1String(known), Qt::CaseInsensitive)) {
            name.chop(4);
            break;
        }
    }
    return name + ext;
}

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
    if (m_keptMessages.empty())
        return;
    const QString filters = QStringList {saveFilter(0), saveFilter(1), saveFilter(2)}.join(QStringLiteral(";;"));
    QString selected = saveFilter(0);
    const QString start =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/messages.asc");
    const QString chosen = QFileDialog::getSaveFileName(this, trMessagePanel("Save Messages"), start, filters, &selected);
    if (chosen.isEmpty())
        return;
    const int filterIndex = selected == saveFilter(1) ? 1 : selected == saveFilter(2) ? 2 : 0;
    saveToFile(saveFileName(chosen, filterIndex));
}

bool MessagePanel::saveToFile(const QString& path)
{
    if (m_keptMessages.empty())
        return false;
    const LogFormat format = LogRecorder::formatForPath(localPath(path));
    std::vector<Message> messages = messagesForSave();
    const std::size_t transfersLeftOut = m_keptMessages.size() - messages.size();
    // Rows the format has no record for would be dropped by the writer without a word to the user.
    std::size_t unfitLeftOut = 0;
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
    if (!LogRecorder::exportToFile(localPath(path), messages)) {
        MessageDialog::warning(this, trMessagePanel("Error"), trMessagePanel("Cannot open file for writing:\n%1").arg(path));
        return false;
    }
    LogManager::getInstance().info("Exported messages: " + localPath(path));
    const QString saved = trMessagePanel("Saved %1 messages.").arg(static_cast<qulonglong>(messages.size()));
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
    const QString filters = QStringList {trMessagePanel("Log Files (*.asc *.blf *.trc)"), trMessagePanel("ASC Log Files (*.asc)"),
                                         trMessagePanel("BLF Log Files (*.blf)"), trMessagePanel("PCAN Trace Files (*.trc)"),
                                         trMessagePanel("All Files (*)")}
                                .join(QStringLiteral(";;"));
    const QString path = QFileDialog::getOpenFileName(
        this, trMessagePanel("Load Messages"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filters);
    if (path.isEmpty())
        return;
    loadFromFile(path);
}

bool MessagePanel::loadFromFile(const QString& path)
{
    // The list is replaced only by what a file really holds: read first, clear after.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        LogManager::getInstance().warning("MessagePanel: cannot open " + localPath(path) + " ("
                                          + probe.errorString().toStdString() + ")");
        MessageDialog::warning(this, trMessagePanel("Error"), trMessagePanel("Cannot open file for reading:\n%1").arg(path));
        return false;
    }
    probe.close();
    Core::LogFiles::LogImport imported = LogRecorder::importLog(localPath(path));
    std::vector<Message> messages = std::move(imported.messages);
    if (messages.empty()) {
        LogManager::getInstance().warning("MessagePanel: no messages in " + localPath(path));
        QString text = trMessagePanel("No messages found in file:\n%1").arg(path);
        const QString reason = Util::logRefusalText(imported.refusal, imported.version);
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        MessageDialog::warning(this, trMessagePanel("Error"), text);
        return false;
    }
    clear();
    const std::size_t count = messages.size();
    for (Message& message : messages)
        queueMessage(std::move(message), 0);
    LogManager::getInstance().info("Imported " + std::to_string(count) + " messages from " + localPath(path));
    const QString loaded = trMessagePanel("Loaded %1 messages.").arg(static_cast<qulonglong>(count));
    if (imported.damaged())
        MessageDialog::warning(this, Util::logDamageTitle(),
                               loaded + QStringLiteral("\n\n") + Util::logDamageText(imported.damagedAt, count));
    else
        MessageDialog::information(this, trMessagePanel("Success"), loaded);
    return true;
}

} // namespace GUI::Widgets
