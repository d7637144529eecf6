#pragma once

#include "gui/mainwindow/ScriptController.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QProcess;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QTimer;
class QUrl;

namespace GUI::Widgets {

class CodeEditor;

// The page of the project's Python scripts: the current script in the editor, its run state,
// the error of a failed run (with an offer to install a missing module), and the console of all
// runs. The list and the runs are the controller's; the page only shows and drives them.
class ScriptPanel : public QWidget {
    Q_OBJECT
public:
    explicit ScriptPanel(GUI::MainWindow::ScriptController* controller, QWidget* parent = nullptr);
    ~ScriptPanel() override;

    void selectScript(const QString& path);
    void setDarkTheme(bool dark);
    void setProjectFilePath(std::function<QString()> projectFilePath);
    // The chooser New… asks where a script goes while the project has no file, and so no folder,
    // yet; tests put answers of their own in its place. Returns the chosen path, empty when
    // cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& start,
                                              const QString& filter)>;
    void setNewScriptChooser(FileChooser choose) { m_chooseNewScript = std::move(choose); }
    QString currentPath() const { return m_currentPath; }
    bool isModified() const { return m_modified; }
    CodeEditor* editor() const { return m_editor; }

    void loadScript(const QString& path);
    bool maybeSave();
    bool saveCurrent();
    void setModifiedState(bool modified);
    void updateButtons();
    void updateErrorBanner();
    void updateRunStatus(const QString& path);
    void refreshConsole();
    QString consoleLineHtml(const GUI::MainWindow::ScriptController::OutputLine& line) const;
    static QString elapsedText(const QDateTime& start, const QDateTime& now = QDateTime::currentDateTime());

    // The list commands, also reached from the project explorer.
    // A new script from the blank template; with a text, the editor then holds that text
    // unsaved in its place, for the user to save or drop.
    // True when the new script is the one shown, holding the text (unsaved) if one was given.
    bool newScript(const QString& text = QString());
    void addScripts();
    void removeScript(const QString& path);

    // What "Install %1" runs: pip from the wheel next to the application's own interpreter, on
    // the package name only when it is a plain distribution name. Empty when it is not.
    static QStringList installArguments(const QString& pipWheel, const QString& package);
    static bool isValidPackageName(const QString& package);

signals:
    void aiWriteRequested();
    void aiModifyRequested(const QString& path);
    void aiFixRequested(const QString& path);

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    // Where New… makes its script: a name in the project folder, or a file the user chooses
    // while the project has none. Empty when cancelled or refused.
    QString newScriptPath();
    void retranslateUi();
    void editSettings();
    void onFileChangedOnDisk(const QString& path);
    void onConsoleLink(const QUrl& url);
    void onOutputAdded(const GUI::MainWindow::ScriptController::OutputLine& line);
    // A line of the console's own markup after the last, on a paragraph of its own.
    void appendConsoleLine(const QString& html);
    void onEntryChanged(const QString& path);
    void rebuildOutputFilter();
    void watchCurrent();
    void installPackage();
    void showPipOutput(bool finished);
    void openExternally();
    QString displayPath(const QString& path) const;

    QPointer<GUI::MainWindow::ScriptController> m_controller;
    CodeEditor* m_editor = nullptr;
    std::function<QString()> m_projectFilePath;
    FileChooser m_chooseNewScript;
    QFileSystemWatcher* m_watcher = nullptr;
    QString m_currentPath;
    bool m_modified = false;
    bool m_darkTheme = false;
    bool m_loading = false;
    bool m_savingOwnFile = false;
    bool m_askingReload = false;

    QLabel* m_nameLabel = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLabel* m_stateLabel = nullptr;
    QLabel* m_runStatusLabel = nullptr;
    QLabel* m_pythonLabel = nullptr;
    QLabel* m_emptyHint = nullptr;
    QLabel* m_outputTitle = nullptr;
    QWidget* m_errorBanner = nullptr;
    QLabel* m_errorTitleLabel = nullptr;
    QLabel* m_errorMessageLabel = nullptr;
    QPushButton* m_installButton = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_editorPage = nullptr;
    QComboBox* m_outputFilter = nullptr;
    QTextBrowser* m_console = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_stopAllButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_externalButton = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_aiWriteButton = nullptr;
    QPushButton* m_aiModifyButton = nullptr;
    QPushButton* m_aiFixButton = nullptr;
    QTimer* m_elapsedTimer = nullptr;
    QProcess* m_install = nullptr;
    QByteArray m_installOutput;
    bool m_consoleEmpty = true;
};

} // namespace GUI::Widgets
