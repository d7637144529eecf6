// The transmit list's own file: saved and loaded as JSON beside projects, so lists can be shared.

#include "gui/widgets/MessageSenderWidget.h"

#include "gui/dialogs/MessageDialog.h"
#include "gui/widgets/TransmitRows.h"
#include "infrastructure/logging/LogManager.h"

#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace GUI::Widgets {

namespace {

// Lists the JSON pattern first, so both file dialogs start filtered to message lists; the text
// goes through the widget's translation context, so it follows the interface language.
QString listFileFilter()
{
    return MessageSenderWidget::tr("Message List (*.json);;All Files (*)");
}

} // namespace

void MessageSenderWidget::onSaveMessagesClicked()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // m_saveFile is the chooser the constructor sets to QFileDialog, and setFileChoosers can
    // replace it; the suggested target is messages.json in the user's Documents folder.
    const QString path =
        m_saveFile(this, tr("Save Message List"), documents + QStringLiteral("/messages.json"), listFileFilter());
    // An empty path means the chooser was cancelled, so nothing is written and nothing is
    // reported.
    if (path.isEmpty())
        return;
    // Written beside the old file and renamed over it: a failed save leaves the old list intact.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (ok) {
        const QByteArray bytes = TransmitRows::listFileBytes(messages());
        // A short write counts as a failure, and commit() is reached only after every byte was
        // written, so a partly written list never replaces the old file.
        ok = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!ok) {
        // The error text is read before cancelWriting discards the temporary file, so the warning
        // names the step that failed.
        const QString error = file.errorString();
        file.cancelWriting();
        GUI::Dialogs::MessageDialog::warning(this, tr("Save Message List"), tr("Cannot save the file:\n%1").arg(error));
        return;
    }
    LogManager::getInstance().info("Saved " + std::to_string(rows.size()) + " transmit messages to "
                                   + path.toStdString());
}

void MessageSenderWidget::onLoadMessagesClicked()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The load chooser starts in the Documents folder with no file name suggested.
    const QString path = m_openFile(this, tr("Load Message List"), documents, listFileFilter());
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        GUI::Dialogs::MessageDialog::warning(this, tr("Load Message List"),
                                             tr("Cannot open the file:\n%1").arg(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    bool ok = false;
    // listFileEntries reports through ok whether the bytes are a list in this format; on false
    // nothing in the current list is touched.
    const QVector<Core::Models::TransmitMessageConfig> entries = TransmitRows::listFileEntries(bytes, &ok);
    if (!ok) {
        GUI::Dialogs::MessageDialog::warning(this, tr("Load Message List"),
                                             tr("The file is not a message list saved by this software."));
        return;
    }
    // The replace question is asked only when the list already holds rows; loading into an empty
    // list replaces it without asking.
    if (!rows.empty()) {
        const int answer = GUI::Dialogs::MessageDialog::question(
            this, tr("Load Message List"),
            tr("Replace the %1 messages in the list with the %2 messages in the file?")
                .arg(rows.size())
                .arg(entries.size()),
            GUI::Dialogs::MessageDialog::Yes | GUI::Dialogs::MessageDialog::No, 0, 2);
        if (answer != GUI::Dialogs::MessageDialog::Yes)
            return;
    }
    // The loaded entries replace the whole list rather than being appended to it.
    setMessages(entries);
    // While connected, the current channels are applied again, so each loaded row is fitted to a
    // bus the hardware offers and the table is rebuilt.
    if (hardwareConnectedFlag)
        setAvailableChannels(channels);
    emit messagesChanged();
    LogManager::getInstance().info("Loaded " + std::to_string(rows.size()) + " transmit messages from "
                                   + path.toStdString());
}

} // namespace GUI::Widgets
