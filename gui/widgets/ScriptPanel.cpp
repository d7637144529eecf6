/*
 * Edits one script at a time, m_currentPath, from the list a ScriptController holds, starts and
 * stops runs through it, and shows the scripts' shared output in a console. setModifiedState keeps
 * m_modified and the buttons in step; saves go through QSaveFile, and a QFileSystemWatcher on the
 * current file reloads it when it changes elsewhere, with m_savingOwnFile and m_askingReload
 * keeping the page's own save and an open question from triggering a reload. The controller's
 * signals drive the run status label, the error banner, the buttons and the console, which
 * refreshConsole fills whole and appendConsoleLine then grows and trims line by line. A failure
 * naming a missing module can offer a pip install into the program's own Python.
 */
#include "gui/widgets/ScriptPanel.h"

#include "core/scripting/ScriptHost.h"
#include "gui/dialogs/InputDialog.h"
#include "gui/dialogs/MessageDialog.h"
#include "gui/util/I18nManager.h"
#include "gui/widgets/CodeEditor.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace GUI::Widgets {

using Core::Scripting::ScriptHost;
using GUI::Dialogs::MessageDialog;
using GUI::MainWindow::ScriptController;

namespace {

// How long after the page's own save a change of the file is taken as that save.
constexpr int kOwnSaveWindowMs = 200;

// The four text colours of a theme: dim for time and name, error, warning, and running.
struct StatusColours {
    QString dim;
    QString error;
    QString warning;
    QString running;
};

// One paragraph per console line: a line added is laid out on its own, where lines parted by
// <br> in a single paragraph would have the whole console laid out again for every line.
QString consoleParagraph(const QString& html)
{
    // white-space:pre keeps the spaces and tabs of a script's output as written.
    return QStringLiteral("<div style=\"font-family:Consolas,monospace; white-space:pre\">%1</div>").arg(html);
}

StatusColours coloursFor(bool dark)
{
    // Lighter shades on a dark theme, darker ones on a light theme, so each stays readable on its
    // background.
    if (dark)
        return {QStringLiteral("#9aa7b8"), QStringLiteral("#ff7b84"), QStringLiteral("#e0a800"),
                QStringLiteral("#15C8C8")};
    return {QStringLiteral("#5c6773"), QStringLiteral("#b42330"), QStringLiteral("#8a5a00"),
            QStringLiteral("#0b7a7a")};
}

QPushButton* makeButton(const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    return button;
}

QLabel* makeLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

} // namespace

ScriptPanel::ScriptPanel(ScriptController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller),
      m_chooseNewScript([](QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
          // An existing file is listed as it is, never replaced: nothing to confirm.
          return QFileDialog::getSaveFileName(parent, caption, start, filter, nullptr,
                                              QFileDialog::DontConfirmOverwrite);
      }),
      m_watcher(new QFileSystemWatcher(this))
{
    setObjectName(QStringLiteral("scriptPanel"));
    buildUi();
    // The watcher holds at most the current script; see watchCurrent.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &ScriptPanel::onFileChangedOnDisk);
    // Once a second, refreshes the elapsed time of the current script while it runs; the timer
    // runs for the page's whole life.
    m_elapsedTimer = new QTimer(this);
    m_elapsedTimer->setInterval(1000);
    connect(m_elapsedTimer, &QTimer::timeout, this, [this] {
        if (m_controller && m_controller->isRunning(m_currentPath))
            updateRunStatus(m_currentPath);
    });
    m_elapsedTimer->start();
    if (m_controller) {
        connect(m_controller, &ScriptController::entryChanged, this, &ScriptPanel::onEntryChanged);
        connect(m_controller, &ScriptController::outputAdded, this, &ScriptPanel::onOutputAdded);
        connect(m_controller, &ScriptController::outputCleared, this, &ScriptPanel::refreshConsole);
        connect(m_controller, &ScriptController::pythonChanged, this, [this] {
            updateButtons();
            updateErrorBanner();
        });
        connect(m_controller, &ScriptController::filesChanged, this, [this] {
            rebuildOutputFilter();
            // A current script that left the list empties the page.
            if (!m_currentPath.isEmpty() && !m_controller->filePaths().contains(m_currentPath))
                loadScript(QString());
            updateButtons();
        });
        // Fills the filter and the console with what the controller already holds.
        rebuildOutputFilter();
        refreshConsole();
    }
    // Puts the page in its empty state before retranslateUi sets the texts and buttons.
    loadScript(QString());
    retranslateUi();
}

ScriptPanel::~ScriptPanel()
{
    // A pip install still running is killed and waited for up to two seconds before the page and
    // its process child go.
    if (m_install != nullptr && m_install->state() != QProcess::NotRunning) {
        m_install->kill();
        m_install->waitForFinished(2000);
    }
}

void ScriptPanel::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("mainLayout"));
    layout->setContentsMargins(8, 8, 8, 8);

    auto* toolbar = new QHBoxLayout;
    m_newButton = makeButton(QStringLiteral("newButton"), this);
    m_addButton = makeButton(QStringLiteral("addButton"), this);
    m_removeButton = makeButton(QStringLiteral("removeButton"), this);
    m_runButton = makeButton(QStringLiteral("runButton"), this);
    m_stopButton = makeButton(QStringLiteral("stopButton"), this);
    m_stopAllButton = makeButton(QStringLiteral("stopAllButton"), this);
    m_saveButton = makeButton(QStringLiteral("saveButton"), this);
    m_externalButton = makeButton(QStringLiteral("externalEditorButton"), this);
    // The external editor button is not in this toolbar; it goes to the end of the AI row.
    for (QPushButton* button :
         {m_newButton, m_addButton, m_removeButton, m_runButton, m_stopButton, m_stopAllButton, m_saveButton})
        toolbar->addWidget(button);
    toolbar->addStretch(1);
    m_pythonLabel = makeLabel(QStringLiteral("pythonLabel"), this);
    toolbar->addWidget(m_pythonLabel);
    m_settingsButton = makeButton(QStringLiteral("settingsButton"), this);
    toolbar->addWidget(m_settingsButton);
    layout->addLayout(toolbar);

    auto* aiRow = new QHBoxLayout;
    m_aiWriteButton = makeButton(QStringLiteral("aiWriteButton"), this);
    m_aiModifyButton = makeButton(QStringLiteral("aiModifyButton"), this);
    m_aiFixButton = makeButton(QStringLiteral("aiFixButton"), this);
    aiRow->addWidget(m_aiWriteButton);
    aiRow->addWidget(m_aiModifyButton);
    aiRow->addWidget(m_aiFixButton);
    aiRow->addStretch(1);
    aiRow->addWidget(m_externalButton);
    layout->addLayout(aiRow);

    auto* header = new QHBoxLayout;
    m_nameLabel = makeLabel(QStringLiteral("nameLabel"), this);
    QFont bold = m_nameLabel->font();
    bold.setBold(true);
    m_nameLabel->setFont(bold);
    m_stateLabel = makeLabel(QStringLiteral("stateLabel"), this);
    m_pathLabel = makeLabel(QStringLiteral("pathLabel"), this);
    // The path can be selected and copied.
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_runStatusLabel = makeLabel(QStringLiteral("runStatusLabel"), this);
    header->addWidget(m_nameLabel);
    header->addWidget(m_stateLabel);
    header->addSpacing(12);
    header->addWidget(m_pathLabel, 1);
    header->addWidget(m_runStatusLabel);
    layout->addLayout(header);

    m_errorBanner = new QWidget(this);
    m_errorBanner->setObjectName(QStringLiteral("errorBanner"));
    m_errorBanner->setAttribute(Qt::WA_StyledBackground, true);
    // A red-tinted box, shown only for a failed run by updateErrorBanner.
    m_errorBanner->setStyleSheet(QStringLiteral(
        "#errorBanner { background: rgba(210,63,63,0.12); border: 1px solid rgba(210,63,63,0.5); border-radius: 4px; }"));
    auto* bannerLayout = new QHBoxLayout(m_errorBanner);
    auto* bannerTexts = new QVBoxLayout;
    m_errorTitleLabel = makeLabel(QStringLiteral("errorTitleLabel"), m_errorBanner);
    m_errorTitleLabel->setFont(bold);
    m_errorMessageLabel = makeLabel(QStringLiteral("errorMessageLabel"), m_errorBanner);
    m_errorMessageLabel->setWordWrap(true);
    // Plain text, so an error message from a script is never read as markup.
    m_errorMessageLabel->setTextFormat(Qt::PlainText);
    bannerTexts->addWidget(m_errorTitleLabel);
    bannerTexts->addWidget(m_errorMessageLabel);
    bannerLayout->addLayout(bannerTexts, 1);
    m_installButton = makeButton(QStringLiteral("installButton"), m_errorBanner);
    bannerLayout->addWidget(m_installButton);
    layout->addWidget(m_errorBanner);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("scriptSplitter"));
    m_pages = new QStackedWidget(splitter);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_emptyPage = new QWidget(m_pages);
    m_emptyPage->setObjectName(QStringLiteral("emptyPage"));
    auto* emptyLayout = new QVBoxLayout(m_emptyPage);
    m_emptyHint = makeLabel(QStringLiteral("emptyHint"), m_emptyPage);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setWordWrap(true);
    emptyLayout->addWidget(m_emptyHint);
    m_editorPage = new QWidget(m_pages);
    m_editorPage->setObjectName(QStringLiteral("editorPage"));
    auto* editorLayout = new QVBoxLayout(m_editorPage);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    m_editor = new CodeEditor(m_editorPage);
    editorLayout->addWidget(m_editor);
    // Page order matters only through setCurrentWidget: the empty page when no script is open, the
    // editor page otherwise.
    m_pages->addWidget(m_emptyPage);
    m_pages->addWidget(m_editorPage);

    auto* outputBox = new QWidget(splitter);
    auto* outputLayout = new QVBoxLayout(outputBox);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    auto* outputHeader = new QHBoxLayout;
    m_outputTitle = makeLabel(QStringLiteral("outputTitle"), outputBox);
    m_outputTitle->setFont(bold);
    m_outputFilter = new QComboBox(outputBox);
    m_outputFilter->setObjectName(QStringLiteral("outputFilter"));
    m_outputFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_clearButton = makeButton(QStringLiteral("clearOutputButton"), outputBox);
    m_copyButton = makeButton(QStringLiteral("copyOutputButton"), outputBox);
    outputHeader->addWidget(m_outputTitle);
    outputHeader->addWidget(m_outputFilter);
    outputHeader->addStretch(1);
    outputHeader->addWidget(m_clearButton);
    outputHeader->addWidget(m_copyButton);
    outputLayout->addLayout(outputHeader);
    m_console = new QTextBrowser(outputBox);
    m_console->setObjectName(QStringLiteral("console"));
    m_console->setOpenLinks(false);
    m_console->setOpenExternalLinks(false);
    // Only ever appended to: an undo history would keep every line the console ever showed.
    m_console->document()->setUndoRedoEnabled(false);
    outputLayout->addWidget(m_console);
    splitter->addWidget(m_pages);
    splitter->addWidget(outputBox);
    // The editor takes about three fifths of the height, the output two.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    connect(m_editor->document(), &QTextDocument::contentsChanged, this, [this] {
        // m_loading hides loadScript's own setPlainText; only a change that leaves the document
        // marked modified counts, and the flag is cleared only by a save, a discard or a load.
        if (!m_loading && !m_currentPath.isEmpty() && m_editor->document()->isModified())
            setModifiedState(true);
    });
    connect(m_newButton, &QPushButton::clicked, this, [this] { newScript(); });
    connect(m_addButton, &QPushButton::clicked, this, &ScriptPanel::addScripts);
    connect(m_removeButton, &QPushButton::clicked, this, [this] { removeScript(m_currentPath); });
    connect(m_saveButton, &QPushButton::clicked, this, &ScriptPanel::saveCurrent);
    connect(m_runButton, &QPushButton::clicked, this, [this] {
        // A run uses the file on disk: what the user sees is what runs.
        if (!m_controller || (m_modified && !saveCurrent()))
            return;
        // Buttons are refreshed at once so Run is disabled before the controller's own signals
        // arrive.
        m_controller->start(m_currentPath);
        updateButtons();
    });
    connect(m_stopButton, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->stop(m_currentPath);
    });
    connect(m_stopAllButton, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->stopAll();
    });
    connect(m_externalButton, &QPushButton::clicked, this, &ScriptPanel::openExternally);
    connect(m_aiWriteButton, &QPushButton::clicked, this, &ScriptPanel::aiWriteRequested);
    // Modify and Fix hand the current path to the window; the page does nothing more.
    connect(m_aiModifyButton, &QPushButton::clicked, this, [this] { emit aiModifyRequested(m_currentPath); });
    connect(m_aiFixButton, &QPushButton::clicked, this, [this] { emit aiFixRequested(m_currentPath); });
    connect(m_installButton, &QPushButton::clicked, this, &ScriptPanel::installPackage);
    connect(m_console, &QTextBrowser::anchorClicked, this, &ScriptPanel::onConsoleLink);
    // Choosing a script in the filter rebuilds the console for it.
    connect(m_outputFilter, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ScriptPanel::refreshConsole);
    connect(m_clearButton, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->clearOutput();
    });
    connect(m_copyButton, &QPushButton::clicked, this, [this] {
        // Copies the whole console, then moves the cursor to the end, which drops the selection
        // again.
        m_console->selectAll();
        m_console->copy();
        m_console->moveCursor(QTextCursor::End);
    });
    connect(m_settingsButton, &QPushButton::clicked, this, &ScriptPanel::editSettings);
}

// Every text the page shows, again in the language now in use: the fixed ones and those that
// follow the current script and its run.
void ScriptPanel::retranslateUi()
{
    m_newButton->setText(tr("New…"));
    m_addButton->setText(tr("Add…"));
    m_removeButton->setText(tr("Remove"));
    m_stopButton->setText(tr("Stop"));
    m_stopAllButton->setText(tr("Stop All"));
    m_saveButton->setText(tr("Save"));
    m_settingsButton->setText(tr("Settings…"));
    m_externalButton->setText(tr("Open in External Editor"));
    m_aiWriteButton->setText(tr("Write with AI…"));
    m_aiWriteButton->setToolTip(tr("Describe what the script should do and let the AI write it"));
    m_aiModifyButton->setText(tr("Modify with AI…"));
    m_aiModifyButton->setToolTip(tr("Tell the AI how to change this script"));
    m_aiFixButton->setText(tr("Fix with AI"));
    m_aiFixButton->setToolTip(tr("Let the AI find the cause and propose a fix"));
    m_emptyHint->setText(tr("Select a script under Scripts in the Project Explorer, or create one with \"New…\"."));
    m_outputTitle->setText(tr("Output"));
    m_clearButton->setText(tr("Clear"));
    m_copyButton->setText(tr("Copy"));
    // The "All scripts" entry is translated, so the filter is rebuilt; the chosen script is found
    // again by its path.
    rebuildOutputFilter();
    if (!m_currentPath.isEmpty()) {
        // Sets the state label in the new language; a missing file shows "file not found" over it.
        setModifiedState(m_modified);
        if (!QFileInfo::exists(m_currentPath))
            m_stateLabel->setText(tr("· file not found"));
    }
    updateRunStatus(m_currentPath);
    updateErrorBanner();
    updateButtons();
}

void ScriptPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

// The interpreter the scripts run on: one the user names, or the automatic choice (the
// program's own Python, else one from the search path) when the field is left empty.
void ScriptPanel::editSettings()
{
    if (!m_controller)
        return;
    // Nothing changes without a controller, since it holds the setting.
    GUI::Dialogs::InputDialog dialog(this, tr("Script Settings"), tr("Python interpreter (empty: automatic):"));
    auto* field = new QWidget(&dialog);
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    // Starts from the configured path, shown with the platform's separators.
    auto* edit = new QLineEdit(QDir::toNativeSeparators(m_controller->configuredPython()), field);
    edit->setObjectName(QStringLiteral("inputText"));
    edit->setPlaceholderText(tr("Python: automatic"));
    edit->setMinimumWidth(320);
    auto* browse = makeButton(QStringLiteral("browsePythonButton"), field);
    browse->setText(tr("Browse…"));
    row->addWidget(edit, 1);
    row->addWidget(browse);
    // The lambda holds the dialog by reference, which is fine since it only runs while exec is
    // showing it.
    connect(browse, &QPushButton::clicked, &dialog, [&dialog, edit] {
        const QString chosen = QFileDialog::getOpenFileName(&dialog, tr("Python Interpreter"), edit->text());
        if (!chosen.isEmpty())
            edit->setText(QDir::toNativeSeparators(chosen));
    });
    dialog.buildLayout(field);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Back to forward slashes before checking.
    QString path = QDir::fromNativeSeparators(edit->text().trimmed());
    if (!path.isEmpty()) {
        // Started by its path and never through a shell: it has to be a program file, named in
        // full (a bare name would be looked up wherever the program happens to run).
        const QFileInfo file(path);
        // A relative path, a folder, or a file without execute permission is refused, and the old
        // setting kept.
        if (!file.isAbsolute() || !file.isFile() || !file.isExecutable()) {
            MessageDialog::warning(this, tr("Script Settings"),
                                   tr("%1 is not a program that can be started.").arg(QDir::toNativeSeparators(path)));
            return;
        }
        // Stored as a clean absolute path.
        path = QDir::cleanPath(file.absoluteFilePath());
    }
    // An empty path stores the automatic choice.
    m_controller->setConfiguredPython(path);
}

void ScriptPanel::setProjectFilePath(std::function<QString()> projectFilePath)
{
    m_projectFilePath = std::move(projectFilePath);
    // The path label is worked out again against the new project folder.
    if (!m_currentPath.isEmpty())
        m_pathLabel->setText(displayPath(m_currentPath));
}

void ScriptPanel::selectScript(const QString& path)
{
    // Reselecting the current script, an unlisted path or a missing controller does nothing, so a
    // click never reloads the script shown.
    if (path == m_currentPath || !m_controller || !m_controller->filePaths().contains(path))
        return;
    // Unsaved edits are asked about first; Cancel or a failed save keeps the current script.
    if (!maybeSave())
        return;
    loadScript(path);
    updateRunStatus(path);
    updateButtons();
}

bool ScriptPanel::maybeSave()
{
    if (m_currentPath.isEmpty() || !m_modified)
        return true;
    // Save is the default answer.
    const int answer = MessageDialog::question(
        this, tr("Save Script"), tr("%1 has unsaved changes. Save them?").arg(QFileInfo(m_currentPath).fileName()),
        MessageDialog::Save | MessageDialog::Discard | MessageDialog::Cancel, MessageDialog::Save,
        MessageDialog::Question);
    if (answer == MessageDialog::Save)
        return saveCurrent();
    if (answer == MessageDialog::Discard) {
        // Discard only marks the document unmodified; the caller then loads another script or
        // clears the page.
        m_editor->document()->setModified(false);
        setModifiedState(false);
        return true;
    }
    // Cancel, or closing the question, keeps everything as it is.
    return false;
}

// Written through a temporary file that replaces the script only once it is complete: a full
// disk or a lost drive leaves the old script whole instead of an empty or cut file.
bool ScriptPanel::saveCurrent()
{
    // Nothing to save counts as success, so Run and maybeSave go on.
    if (m_currentPath.isEmpty() || !m_modified)
        return true;
    // Set before writing so the watcher's signal for this write is taken as the page's own; it is
    // cleared kOwnSaveWindowMs later.
    m_savingOwnFile = true;
    QSaveFile file(m_currentPath);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        const QByteArray bytes = m_editor->toPlainText().toUtf8();
        // A short write or a failed commit counts as failure.
        ok = file.write(bytes) == bytes.size() && file.commit();
    }
    // Drops the temporary file; the script on disk stays as it was.
    if (!ok)
        file.cancelWriting();
    // The rename replaced the watched file: watch the new one.
    watchCurrent();
    // Cleared after the window even on failure, so later outside changes are seen again.
    QTimer::singleShot(kOwnSaveWindowMs, this, [this] { m_savingOwnFile = false; });
    if (!ok) {
        MessageDialog::warning(this, tr("Save Script"),
                               tr("Cannot save %1").arg(QDir::toNativeSeparators(m_currentPath)));
        return false;
    }
    m_editor->document()->setModified(false);
    setModifiedState(false);
    return true;
}

void ScriptPanel::watchCurrent()
{
    // Removes whatever is watched, so at most one path is ever watched.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    // A missing file cannot be watched.
    if (!m_currentPath.isEmpty() && QFileInfo::exists(m_currentPath))
        m_watcher->addPath(m_currentPath);
}

void ScriptPanel::loadScript(const QString& path)
{
    // The old file stops being watched before the switch, so its changes no longer reach the page.
    if (!m_currentPath.isEmpty() && !m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    m_currentPath = path;
    // An empty path shows the empty page, clears every label and the error line, and marks nothing
    // modified.
    if (path.isEmpty()) {
        m_pages->setCurrentWidget(m_emptyPage);
        m_nameLabel->clear();
        m_pathLabel->clear();
        m_stateLabel->clear();
        m_runStatusLabel->clear();
        m_errorBanner->hide();
        m_editor->setErrorLine(0);
        setModifiedState(false);
        return;
    }
    QString text;
    QFile file(path);
    // A file that cannot be opened loads as empty text.
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    // The name label's "path" property holds the script loaded last; loading the same one again
    // keeps the cursor's line: block 41 becomes goToLine(42), as lines count from 1. Another
    // script starts at the top.
    const int block =
        m_nameLabel->property("path").toString() == path ? m_editor->textCursor().blockNumber() : 0;
    // m_loading stops the contentsChanged handler from taking the load as an edit.
    m_loading = true;
    m_editor->setPlainText(text);
    m_editor->document()->setModified(false);
    m_loading = false;
    if (block > 0)
        m_editor->goToLine(block + 1);
    m_nameLabel->setProperty("path", path);
    m_pages->setCurrentWidget(m_editorPage);
    m_nameLabel->setText(QFileInfo(path).fileName());
    m_pathLabel->setText(displayPath(path));
    const bool exists = QFileInfo::exists(path);
    if (exists)
        m_watcher->addPath(path);
    // Shows "saved", replaced by "file not found" when the file is missing.
    setModifiedState(false);
    if (!exists)
        m_stateLabel->setText(tr("· file not found"));
    // Shows this script's last failure, if any, in the banner and the editor.
    updateErrorBanner();
}

QString ScriptPanel::displayPath(const QString& path) const
{
    QString shown = path;
    // The project path is asked for each time, so the label follows a project saved to a new
    // place.
    const QString project = m_projectFilePath ? m_projectFilePath() : QString();
    if (!project.isEmpty()) {
        const QString relative = QFileInfo(project).absoluteDir().relativeFilePath(path);
        if (!relative.startsWith(QLatin1String("..")))
            shown = relative;
    }
    return QDir::toNativeSeparators(shown);
}

void ScriptPanel::setModifiedState(bool modified)
{
    m_modified = modified;
    // The state label is only written while a script is open.
    if (!m_currentPath.isEmpty())
        m_stateLabel->setText(modified ? tr("· modified") : tr("· saved"));
    updateButtons();
}

void ScriptPanel::updateButtons()
{
    const bool current = !m_currentPath.isEmpty();
    const bool controller = !m_controller.isNull();
    const bool active = controller && current && m_controller->isRunning(m_currentPath);
    std::optional<GUI::MainWindow::ScriptEntry> entry;
    if (controller && current)
        entry = m_controller->entryFor(m_currentPath);
    m_runButton->setEnabled(current && controller && !active);
    // The label changes to "Run Again" once the script has run.
    m_runButton->setText(entry && entry->hasRun ? tr("Run Again") : tr("Run"));
    m_stopButton->setEnabled(active);
    m_stopAllButton->setEnabled(controller && m_controller->runningCount() > 0);
    m_saveButton->setEnabled(current && m_modified);
    m_removeButton->setEnabled(current && controller);
    m_externalButton->setEnabled(current);
    m_aiModifyButton->setEnabled(current);
    // Fix is offered only for an open script whose last run failed.
    m_aiFixButton->setEnabled(current && entry && entry->state == ScriptHost::Failed);
    // New is always enabled; without a controller newScript returns at once.
    m_newButton->setEnabled(true);
    m_addButton->setEnabled(controller);
    const QString chosen = controller ? m_controller->configuredPython() : QString();
    // The label shows the configured interpreter; the tooltip the one that is actually used.
    m_pythonLabel->setText(chosen.isEmpty() ? tr("Python: automatic")
                                            : tr("Python: %1").arg(QDir::toNativeSeparators(chosen)));
    m_pythonLabel->setToolTip(controller ? QDir::toNativeSeparators(m_controller->pythonExecutable()) : QString());
}

void ScriptPanel::updateRunStatus(const QString& path)
{
    // Only the current script's label is written; setDarkTheme and onEntryChanged call this with
    // other paths too.
    if (path != m_currentPath)
        return;
    std::optional<GUI::MainWindow::ScriptEntry> entry;
    if (m_controller)
        entry = m_controller->entryFor(path);
    if (!entry) {
        m_runStatusLabel->clear();
        m_runStatusLabel->setStyleSheet(QString());
        m_runStatusLabel->setToolTip(QString());
        return;
    }
    const StatusColours colours = coloursFor(m_darkTheme);
    // Stopping and stopped states use the palette's disabled text colour.
    const QString other = palette().color(QPalette::Disabled, QPalette::Text).name();
    QString text;
    QString colour = other;
    switch (entry->state) {
    case ScriptHost::Starting:
        text = tr("Starting…");
        colour = colours.running;
        break;
    case ScriptHost::Running:
        // Edits made while running show a warning instead of the elapsed time.
        text = entry->modified ? tr("Running · modified") : tr("Running · %1").arg(elapsedText(entry->startTime));
        colour = entry->modified ? colours.warning : colours.running;
        break;
    case ScriptHost::Stopping:
        text = tr("Stopping…");
        break;
    case ScriptHost::Failed:
        // An error line counts from 1; 0 or less shows plain "Failed".
        text = entry->errorLine >= 1 ? tr("Error at line %1").arg(entry->errorLine) : tr("Failed");
        colour = colours.error;
        break;
    default:
        // An entry that never ran shows nothing.
        if (entry->hasRun)
            text = entry->endedByItself ? tr("Stopped (script ended)") : tr("Stopped");
        break;
    }
    m_runStatusLabel->setText(text);
    m_runStatusLabel->setStyleSheet(text.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(colour));
    m_runStatusLabel->setToolTip(entry->errorText);
}

QString ScriptPanel::elapsedText(const QDateTime& start, const QDateTime& now)
{
    // A start in the future clamps to 0; 75 seconds give "1:15" and 3725 give "1:02:05".
    const qint64 seconds = std::max<qint64>(0, start.secsTo(now));
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void ScriptPanel::updateErrorBanner()
{
    std::optional<GUI::MainWindow::ScriptEntry> entry;
    if (m_controller && !m_currentPath.isEmpty())
        entry = m_controller->entryFor(m_currentPath);
    const bool failed = entry && entry->state == ScriptHost::Failed;
    m_errorBanner->setVisible(failed);
    if (!failed) {
        m_editor->setErrorLine(0);
        return;
    }
    // The editor marks the error line; 0 clears the mark.
    m_editor->setErrorLine(entry->errorLine);
    m_errorTitleLabel->setText(entry->errorLine >= 1 ? tr("Error at line %1").arg(entry->errorLine) : tr("Failed"));
    QString message = entry->errorText;
    if (entry->errorLine >= 1) {
        // The error may have been worded before a language switch.
        for (const QString& prefix :
             {ScriptHost::tr("Line %1: ").arg(entry->errorLine), QStringLiteral("Line %1: ").arg(entry->errorLine)}) {
            if (message.startsWith(prefix)) {
                message = message.mid(prefix.size());
                break;
            }
        }
    }
    m_errorMessageLabel->setText(message);
    // The install is offered only for a missing module that is not protected, when the interpreter
    // is the program's own Python and its pip wheel is there.
    const QString module = ScriptHost::missingModule(entry->errorText);
    const bool offer = !module.isEmpty() && !ScriptHost::isProtectedModule(module) &&
                       ScriptHost::isAppPython(m_controller->pythonExecutable()) &&
                       !ScriptHost::appPipWheel().isEmpty();
    m_installButton->setVisible(offer);
    if (offer) {
        const QString package = ScriptHost::packageForModule(module);
        m_installButton->setText(tr("Install %1").arg(package));
        // installPackage reads the name from the button; clearing it otherwise leaves no name from
        // an earlier failure to install.
        m_installButton->setProperty("package", package);
    } else {
        m_installButton->setProperty("package", QVariant());
    }
}

bool ScriptPanel::isValidPackageName(const QString& package)
{
    // One letter or digit, or letters and digits at both ends with dots, underscores and hyphens
    // inside: "requests" and "a.b-c" match, "-e", "a b" and "x;y" do not.
    static const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]|[A-Za-z0-9][A-Za-z0-9._-]*[A-Za-z0-9]")));
    return name.match(package).hasMatch();
}

QStringList ScriptPanel::installArguments(const QString& pipWheel, const QString& package)
{
    // An empty list means no install; installPackage checks for it.
    if (pipWheel.isEmpty() || !isValidPackageName(package))
        return {};
    // pip runs straight from its wheel; the package is one argument, never shell text.
    return {QDir(pipWheel).filePath(QStringLiteral("pip")), QStringLiteral("install"),
            QStringLiteral("--disable-pip-version-check"), package};
}

void ScriptPanel::installPackage()
{
    // No second install while one is under way.
    if (!m_controller || (m_install != nullptr && m_install->state() != QProcess::NotRunning))
        return;
    const QString package = m_installButton->property("package").toString();
    const QString python = m_controller->pythonExecutable();
    const QStringList arguments = installArguments(ScriptHost::appPipWheel(), package);
    // Checked again at the click: the package name and the interpreter may have changed since the
    // banner was built.
    if (arguments.isEmpty() || !ScriptHost::isAppPython(python))
        return;
    // Cancel is the default, as pip runs the package's own installation code.
    const int answer = MessageDialog::question(
        this, tr("Install %1").arg(package),
        tr("Install the Python package \"%1\" for %2? pip downloads the package and runs its installation code.")
            .arg(package, QDir::toNativeSeparators(python)),
        MessageDialog::Yes | MessageDialog::Cancel, MessageDialog::Cancel, MessageDialog::Question);
    if (answer != MessageDialog::Yes)
        return;
    // The process is made once and reused, so its connections are made once too.
    if (m_install == nullptr) {
        m_install = new QProcess(this);
        // pip's error output is merged in, so all of it goes through showPipOutput.
        m_install->setProcessChannelMode(QProcess::MergedChannels);
        connect(m_install, &QProcess::readyRead, this, [this] { showPipOutput(false); });
        connect(m_install, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                [this](int code, QProcess::ExitStatus status) {
                    showPipOutput(true);
                    const bool ok = status == QProcess::NormalExit && code == 0;
                    appendConsoleLine(
                        (ok ? tr("pip finished.") : tr("pip failed (exit code %1).").arg(code)).toHtmlEscaped());
                    m_console->moveCursor(QTextCursor::End);
                    m_installButton->setEnabled(true);
                });
    }
    // The button stays disabled until the finished handler enables it again.
    m_installButton->setEnabled(false);
    // A partial line from an earlier install is dropped.
    m_installOutput.clear();
    // Runs the interpreter with "<wheel>/pip install --disable-pip-version-check <package>" as
    // separate arguments.
    m_install->start(python, arguments);
}

// pip's output in whole lines: a line that arrives in two pieces is shown once it is complete.
void ScriptPanel::showPipOutput(bool finished)
{
    m_installOutput += m_install->readAll();
    // Only complete lines are shown: with "a\nb\nc" buffered, end is 3, "a\nb" is shown and "c"
    // waits; once finished, the whole rest is shown.
    int end = m_installOutput.lastIndexOf('\n');
    if (finished)
        end = m_installOutput.size();
    if (end < 0)
        return;
    const QString text = QString::fromUtf8(m_installOutput.left(end));
    // Removes the shown text and its newline; when finished, end equals the size, and min keeps
    // the removal inside the buffer.
    m_installOutput.remove(0, std::min(end + 1, static_cast<int>(m_installOutput.size())));
    // Empty lines are skipped; each line is trimmed, escaped and marked "pip".
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        appendConsoleLine(QStringLiteral("pip&nbsp;&nbsp;") + line.trimmed().toHtmlEscaped());
        m_console->moveCursor(QTextCursor::End);
    }
}

void ScriptPanel::openExternally()
{
    if (m_currentPath.isEmpty())
        return;
    // Opens the file with the system's handler for it.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_currentPath)))
        MessageDialog::warning(this, tr("Open in External Editor"), tr("No external editor could be started."));
}

void ScriptPanel::rebuildOutputFilter()
{
    // Remembers the chosen script's path before the list is cleared.
    const QString selected = m_outputFilter->currentData(Qt::UserRole).toString();
    // Blocks currentIndexChanged while the list is rebuilt, so the console is not refreshed once
    // per item.
    QSignalBlocker block(m_outputFilter);
    m_outputFilter->clear();
    m_outputFilter->addItem(tr("All scripts"), QString());
    if (m_controller) {
        for (const QString& path : m_controller->filePaths())
            m_outputFilter->addItem(QFileInfo(path).fileName(), path);
    }
    const int index = m_outputFilter->findData(selected, Qt::UserRole);
    // A script no longer listed falls back to "All scripts", index 0.
    m_outputFilter->setCurrentIndex(std::max(index, 0));
}

void ScriptPanel::refreshConsole()
{
    m_console->clear();
    // m_consoleEmpty lets appendConsoleLine write the first line into the document's empty block
    // instead of after it.
    m_consoleEmpty = true;
    if (!m_controller)
        return;
    const QString only = m_outputFilter->currentData(Qt::UserRole).toString();
    QString html;
    for (const ScriptController::OutputLine& line : m_controller->outputLines()) {
        // An empty filter shows every script's lines.
        if (!only.isEmpty() && only != line.path)
            continue;
        html += consoleParagraph(consoleLineHtml(line));
    }
    m_consoleEmpty = html.isEmpty();
    // The whole console is set at once, not line by line.
    m_console->setHtml(html);
    m_console->moveCursor(QTextCursor::End);
}

void ScriptPanel::onOutputAdded(const ScriptController::OutputLine& line)
{
    const QString only = m_outputFilter->currentData(Qt::UserRole).toString();
    // Same filter as refreshConsole, so appended lines match what a rebuild would show.
    if (!only.isEmpty() && only != line.path)
        return;
    // Appended, not rebuilt: a chatty script must not cost a full redraw per line.
    appendConsoleLine(consoleLineHtml(line));
}

void ScriptPanel::appendConsoleLine(const QString& html)
{
    QScrollBar* bar = m_console->verticalScrollBar();
    // Within four pixels of the bottom counts as following the output; otherwise the view keeps
    // its place.
    const bool atEnd = bar->value() >= bar->maximum() - 4;
    QTextCursor cursor(m_console->document());
    cursor.movePosition(QTextCursor::End);
    // The first line goes into the empty block, later ones into a new block each.
    if (!m_consoleEmpty)
        cursor.insertBlock();
    cursor.insertHtml(consoleParagraph(html));
    m_consoleEmpty = false;
    // A script printing without pause must not make the console grow for as long as it runs: as
    // the controller does, the oldest lines go a tenth at a time, since taking lines off the top
    // has the whole console laid out again.
    QTextDocument* document = m_console->document();
    constexpr int kLines = ScriptController::kMaxOutputLines;
    constexpr int kCharacters = ScriptController::kMaxOutputCharacters;
    // Trims only past the limit plus a tenth, then down to the limit: with a limit of 1000 lines,
    // reaching 1101 removes the oldest 101 in one edit.
    if (document->blockCount() > kLines + kLines / 10 || document->characterCount() > kCharacters + kCharacters / 10) {
        int lines = document->blockCount();
        int characters = document->characterCount();
        QTextBlock first = document->begin();
        // The last block always stays, whatever its size.
        while (first.next().isValid() && (lines > kLines || characters > kCharacters)) {
            --lines;
            characters -= first.length();
            first = first.next();
        }
        QTextCursor oldest(document);
        // Selects from the start to the first block kept and removes it all at once.
        oldest.setPosition(first.position(), QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
    }
    // Follows the output only if the view was at the end before the line came.
    if (atEnd)
        bar->setValue(bar->maximum());
}

QString ScriptPanel::consoleLineHtml(const ScriptController::OutputLine& line) const
{
    const StatusColours colours = coloursFor(m_darkTheme);
    // The name without its last suffix: "a.b.py" shows as "a.b".
    const QString name = QFileInfo(line.path).completeBaseName();
    QString body = line.text.toHtmlEscaped();
    if (line.line >= 1) {
        // A line written before a language switch still begins with the words of its time.
        QString label = tr("Line %1").arg(line.line).toHtmlEscaped();
        if (!body.startsWith(label))
            label = QStringLiteral("Line %1").arg(line.line);
        QUrl target;
        target.setScheme(QStringLiteral("script-line"));
        QUrlQuery query;
        // The path is percent-encoded into the query so characters such as & = # survive;
        // onConsoleLink decodes it again.
        query.addQueryItem(QStringLiteral("path"), QString::fromLatin1(QUrl::toPercentEncoding(line.path)));
        query.addQueryItem(QStringLiteral("line"), QString::number(line.line));
        target.setQuery(query);
        // Escaped for use inside the href attribute.
        const QString href = target.toString(QUrl::FullyEncoded).toHtmlEscaped();
        if (body.startsWith(label)) {
            body = QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>%4")
                       .arg(href, colours.error, label, body.mid(label.size()));
        }
    }
    // Level 2 is coloured as an error, 1 as a warning, anything else keeps the default colour.
    if (line.level == 2)
        body = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colours.error, body);
    else if (line.level == 1)
        body = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colours.warning, body);
    // Each line starts with its time to the millisecond and the script's name, dimmed.
    return QStringLiteral("<span style=\"color:%1\">%2&nbsp;&nbsp;[%3]</span>&nbsp;&nbsp;%4")
        .arg(colours.dim, line.time.toString(QStringLiteral("HH:mm:ss.zzz")), name.toHtmlEscaped(), body);
}

void ScriptPanel::onConsoleLink(const QUrl& url)
{
    // Only the links consoleLineHtml makes are handled.
    if (url.scheme() != QLatin1String("script-line"))
        return;
    const QUrlQuery query(url);
    // Undoes the percent-encoding consoleLineHtml applied to the path.
    const QString path = QUrl::fromPercentEncoding(query.queryItemValue(QStringLiteral("path")).toLatin1());
    bool ok = false;
    const int line = query.queryItemValue(QStringLiteral("line")).toInt(&ok);
    if (!ok || line < 1)
        return;
    // Switching goes through selectScript, which may ask to save; if it does not switch, the link
    // does nothing.
    if (path != m_currentPath) {
        selectScript(path);
        if (path != m_currentPath)
            return;
    }
    m_editor->goToLine(line);
}

void ScriptPanel::onEntryChanged(const QString& path)
{
    // updateRunStatus ignores any path but the current one.
    updateRunStatus(path);
    if (path == m_currentPath)
        updateErrorBanner();
    updateButtons();
}

void ScriptPanel::setDarkTheme(bool dark)
{
    m_darkTheme = dark;
    m_editor->setDarkTheme(dark);
    // Colours are written into the status label and the console's HTML, so both are rebuilt for
    // the new theme.
    if (m_controller) {
        for (const QString& path : m_controller->filePaths())
            updateRunStatus(path);
    }
    refreshConsole();
}

// A change on disk is taken over, except that unsaved edits are never dropped without asking.
void ScriptPanel::onFileChangedOnDisk(const QString& path)
{
    // Ignores other files, the page's own save window, and changes while the reload question is
    // open.
    if (path != m_currentPath || m_savingOwnFile || m_askingReload)
        return;
    // A file that went away is not taken as empty: the editor keeps what it shows. Editors that
    // save by replacing the file put the new one in place a moment later.
    if (!QFileInfo::exists(path)) {
        // Checks again after kOwnSaveWindowMs; a file back by then is handled as changed, one
        // still missing is left alone.
        QTimer::singleShot(kOwnSaveWindowMs, this, [this, path] {
            if (path == m_currentPath && QFileInfo::exists(path))
                onFileChangedOnDisk(path);
        });
        return;
    }
    // Without unsaved edits the new content is loaded without asking.
    if (m_modified) {
        m_askingReload = true;
        MessageDialog dialog(this);
        dialog.setWindowTitle(tr("Script Changed on Disk"));
        dialog.setIcon(MessageDialog::Question);
        dialog.setText(tr("%1 was changed outside the program, and you have unsaved changes.")
                           .arg(QFileInfo(path).fileName()));
        QPushButton* reload = dialog.addButton(tr("Reload from disk (lose your changes)"), MessageDialog::DangerRole);
        reload->setObjectName(QStringLiteral("reloadFromDiskButton"));
        QPushButton* keep = dialog.addButton(tr("Keep my version"), MessageDialog::PrimaryRole);
        keep->setObjectName(QStringLiteral("keepMyVersionButton"));
        // "Keep my version" is the default, so Enter never loses edits.
        dialog.setDefaultButton(keep);
        dialog.exec();
        m_askingReload = false;
        // Closing the dialog counts as keeping the edits.
        if (dialog.clickedButton() != reload) {
            // Watches again, as the file may have been replaced; the edits stay marked modified.
            watchCurrent();
            return;
        }
    }
    // Same path, so loadScript keeps the cursor's line.
    loadScript(m_currentPath);
}

QString ScriptPanel::newScriptPath()
{
    const QString projectFile = m_projectFilePath ? m_projectFilePath() : QString();
    QString name;
    QString folder;
    if (projectFile.isEmpty()) {
        // Without a project folder the user says where the script goes, as for the project itself
        // later; a script put in the home folder unasked would end up far from the saved project.
        QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Falls back to the home folder when there is no documents folder.
        if (start.isEmpty() || !QFileInfo(start).isDir())
            start = QDir::homePath();
        // The chooser does not confirm overwriting: an existing file is added as it is, since
        // newScript writes only missing files.
        const QString chosen = m_chooseNewScript(this, tr("New Script"), QDir(start).filePath(QStringLiteral("script.py")),
                                                 tr("Python scripts (*.py)"));
        if (chosen.isEmpty())
            return QString();
        const QFileInfo file(chosen);
        folder = file.absolutePath();
        name = file.fileName();
    } else {
        folder = QFileInfo(projectFile).absolutePath();
        bool ok = false;
        name = GUI::Dialogs::InputDialog::getText(this, tr("New Script"), tr("File name:"), QStringLiteral("script.py"),
                                                  &ok)
                   .trimmed();
        // Cancel or an empty name creates nothing.
        if (!ok || name.isEmpty())
            return QString();
        // A plain file name in the project folder: no folders, no way out of it.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('.'))) {
            // Refuses names with folder parts or a leading dot, which covers "..".
            MessageDialog::warning(this, tr("New Script"), tr("Could not create %1.").arg(name));
            return QString();
        }
    }
    // ".py" is added unless the name ends in it in any case: "tool" becomes "tool.py", "Tool.PY"
    // stays.
    if (!name.endsWith(QLatin1String(".py"), Qt::CaseInsensitive))
        name += QStringLiteral(".py");
    return QDir::cleanPath(QDir(folder).filePath(name));
}

bool ScriptPanel::newScript(const QString& text)
{
    if (!m_controller)
        return false;
    const QString path = newScriptPath();
    if (path.isEmpty())
        return false;
    // An existing file is not touched, only listed and opened.
    if (!QFileInfo::exists(path)) {
        // The blank template in the current language, else in en_US; without one the script starts
        // empty.
        QString language = I18nManager::instance().currentLanguage();
        QFile source(QStringLiteral(":/script_templates/%1/blank.py").arg(language));
        if (!source.exists())
            source.setFileName(QStringLiteral(":/script_templates/en_US/blank.py"));
        QByteArray blank;
        if (source.open(QIODevice::ReadOnly))
            blank = source.readAll();
        QSaveFile file(path);
        // Written through QSaveFile like every save; any failed step leaves no file and shows a
        // warning.
        if (!file.open(QIODevice::WriteOnly) || file.write(blank) != blank.size() || !file.commit()) {
            MessageDialog::warning(this, tr("New Script"), tr("Could not create %1.").arg(QDir::toNativeSeparators(path)));
            return false;
        }
    }
    QStringList paths = m_controller->filePaths();
    // A path already listed is only opened; a new one is stored through the controller and
    // listEdited is emitted.
    if (!paths.contains(path)) {
        paths << path;
        m_controller->setFiles(paths, true);
        emit m_controller->listEdited();
    }
    selectScript(path);
    // selectScript may stop at the unsaved-changes question; the script is then created and listed
    // but not shown, and the call returns false.
    if (m_currentPath != path)
        return false;
    // Text from the caller replaces the template in the editor and is marked modified, not saved.
    if (!text.isEmpty()) {
        m_editor->setPlainText(text);
        setModifiedState(true);
    }
    return true;
}

void ScriptPanel::addScripts()
{
    if (!m_controller)
        return;
    const QString projectFile = m_projectFilePath ? m_projectFilePath() : QString();
    // The chooser starts in the project folder when there is one.
    const QStringList chosen = QFileDialog::getOpenFileNames(
        this, tr("Add Scripts"), projectFile.isEmpty() ? QString() : QFileInfo(projectFile).absolutePath(),
        tr("Python scripts (*.py)"));
    QStringList paths = m_controller->filePaths();
    bool added = false;
    for (const QString& file : chosen) {
        // Paths are normalised, so one file chosen under two spellings is listed once.
        const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
        if (!paths.contains(path)) {
            paths << path;
            added = true;
        }
    }
    // Nothing new chosen: the list and the selection stay as they are.
    if (!added)
        return;
    m_controller->setFiles(paths, true);
    emit m_controller->listEdited();
    // Opens the last file added.
    selectScript(paths.last());
}

void ScriptPanel::removeScript(const QString& path)
{
    if (!m_controller || path.isEmpty() || !m_controller->filePaths().contains(path))
        return;
    QString text = tr("Remove %1 from the project? The file stays on disk and can be added back.")
                       .arg(QFileInfo(path).fileName());
    // The question warns that a running script will be stopped.
    if (m_controller->isRunning(path))
        text += QLatin1Char('\n') + tr("The script is running and will be stopped.");
    if (MessageDialog::question(this, tr("Remove Script"), text, MessageDialog::Yes | MessageDialog::Cancel,
                                MessageDialog::Cancel, MessageDialog::Question) != MessageDialog::Yes)
        return;
    if (m_controller->isRunning(path))
        m_controller->stop(path);
    if (path == m_currentPath) {
        // The open script's unsaved edits are discarded without a separate question; the removal
        // question covers them.
        m_editor->document()->setModified(false);
        loadScript(QString());
    }
    QStringList paths = m_controller->filePaths();
    paths.removeAll(path);
    // The file stays on disk; only the controller's list changes.
    m_controller->setFiles(paths, true);
    emit m_controller->listEdited();
}

} // namespace GUI::Widgets
