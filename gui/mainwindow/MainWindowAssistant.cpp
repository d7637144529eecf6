// The window's side of the script assistant: its side page in a dock, opened from the menu and
// the Scripts page, the credits and requests that go through the signed-in cloud session, and a
// proposal put into the Scripts editor as a new script. Nothing from the service runs here.

#include "gui/mainwindow/MainWindow.h"

#include "core/assistant/ScriptAssistantSession.h"
#include "core/projects/Project.h"
#include "gui/mainwindow/CurrentProject.h"
#include "gui/mainwindow/PageLookup.h"
#include "gui/util/GuiLog.h"
#include "gui/widgets/CodeEditor.h"
#include "gui/widgets/ScriptAssistantPanel.h"
#include "gui/widgets/ScriptPanel.h"
#include "infrastructure/cloud/CloudSession.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace GUI::MainWindow {

namespace {

// A message's member is named `signals`, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
// What the assistant may read of the loaded DBC files, when the user lets it: each message's
// identifier, name and signal names, enough to write a script against them.
QJsonArray databaseOutline(const Core::Models::Project& project)
{
    QJsonArray files;
    for (const auto& [path, database] : project.dbcDatabases()) {
        QJsonArray messages;
        for (const Core::Services::DbcMessage& message : database.messages) {
            if (message.isPlaceholder)
                continue;
            QJsonArray signalNames;
            for (const Core::Services::DbcSignal& signal : message.signals)
                signalNames.append(QString::fromStdString(signal.name));
            messages.append(QJsonObject{{QStringLiteral("id"), static_cast<qint64>(message.id)},
                                        {QStringLiteral("extended"), message.isExtended},
                                        {QStringLiteral("name"), QString::fromStdString(message.name)},
                                        {QStringLiteral("signals"), signalNames}});
        }
        files.append(QJsonObject{{QStringLiteral("file"), QFileInfo(path).fileName()},
                                 {QStringLiteral("messages"), messages}});
    }
    return files;
}
#pragma pop_macro("signals")

// The floating assistant's least size: its request line and buttons side by side, and a few
// exchanges above them.
constexpr int kAssistantWidth = 480;
constexpr int kAssistantHeight = 360;
} // namespace

using Core::Assistant::ScriptAssistantSession;
using GUI::Widgets::ScriptAssistantPanel;
using Infrastructure::Cloud::CloudError;

void MainWindow::setUpAssistant()
{
    m_assistantSession = new ScriptAssistantSession(this);
    m_assistantSession->setTransport([this](const QString& request, ScriptAssistantSession::Answer answer) {
        sendAssistantRequest(request, answer);
    });
    m_assistantPanel = new ScriptAssistantPanel(this);
    m_assistantPanel->setSession(m_assistantSession);
    m_assistantDock = new QDockWidget(tr("AI Assistant"), this);
    m_assistantDock->setObjectName(QStringLiteral("assistantDock"));
    m_assistantDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_assistantDock->setWidget(m_assistantPanel);
    addDockWidget(Qt::RightDockWidgetArea, m_assistantDock);
    m_assistantDock->hide();

    connect(m_assistantPanel, &ScriptAssistantPanel::loginRequested, this, &MainWindow::onAccountClicked);
    connect(m_assistantPanel, &ScriptAssistantPanel::reviewRequested, this,
            [this](const QString& code, const QString&, const QString& requestId) {
                if (reviewAssistantProposal(code))
                    m_assistantPanel->markApplied(requestId);
            });
    connect(m_assistantPanel, &ScriptAssistantPanel::ratingGiven, this, [](const QString& requestId, bool up) {
        const QString rating = up ? QStringLiteral("helpful") : QStringLiteral("not helpful");
        GUI::Util::logInfo(QStringLiteral("Assistant proposal %1 rated %2").arg(requestId, rating));
    });
    using Infrastructure::Cloud::CloudSession;
    m_assistantPanel->setSignedIn(m_cloudSession->isLoggedIn());
    connect(m_cloudSession, &CloudSession::loggedIn, this, [this] {
        m_assistantPanel->setSignedIn(true);
        if (!m_assistantDock->isHidden())
            refreshAssistantCredits();
    });
    connect(m_cloudSession, &CloudSession::loggedOut, this, [this] {
        m_assistantPanel->setSignedIn(false);
        m_assistantPanel->setCredits(-1);
    });
}

void MainWindow::openAssistant()
{
    if (m_assistantDock == nullptr)
        return;
    // The first time it floats over the lower right of the window, clear of the pages' buttons and
    // of the Scripts editor: docked beside a page it would take that page's room, and the pages'
    // button rows need the window's whole width at its default size. A user may move it or dock it
    // on either side.
    if (!m_assistantPlaced) {
        m_assistantPlaced = true;
        m_assistantDock->setFloating(true);
        const QRect frame = geometry();
        const int margin = frame.height() / 25;
        const int width = std::min(std::max(m_assistantPanel->sizeHint().width(), kAssistantWidth), frame.width());
        const int height = std::min(std::max(frame.height() * 2 / 5, kAssistantHeight), frame.height());
        m_assistantDock->setGeometry(frame.right() - width - margin, frame.bottom() - height - margin, width, height);
    }
    m_assistantDock->show();
    m_assistantDock->raise();
    // Floating, it is a window of its own that takes the keys.
    if (m_assistantDock->isFloating())
        m_assistantDock->activateWindow();
    m_assistantPanel->setFocus(Qt::OtherFocusReason);
    if (QWidget* input = m_assistantPanel->findChild<QWidget*>(QStringLiteral("requestEdit")))
        input->setFocus(Qt::OtherFocusReason);
    refreshAssistantCredits();
}

void MainWindow::refreshAssistantCredits()
{
    if (m_cloudSession == nullptr || !m_cloudSession->isLoggedIn())
        return;
    const auto show = [this](const CloudError& error, const QJsonValue& data) {
        qlonglong remaining = 0;
        if (error.isOk() && ScriptAssistantSession::remainingCredits(data, &remaining))
            m_assistantPanel->setCredits(remaining);
    };
    m_cloudSession->getJson(QStringLiteral("/api/v1/ai/credits"), show);
}

// The request goes with the script open on the Scripts page, through the cloud session only: its
// checks of the server and of the sign-in token apply, and nobody signed in means no request.
void MainWindow::sendAssistantRequest(
    const QString& request, const std::function<void(const QString&, const QString&, const QJsonValue&)>& answer)
{
    if (m_cloudSession == nullptr || !m_cloudSession->isLoggedIn()) {
        answer(Infrastructure::Cloud::CloudCodes::noSession, ScriptAssistantSession::signInText(), {});
        return;
    }
    QJsonObject body{{QStringLiteral("request"), request}};
    auto* page = pageOf<GUI::Widgets::ScriptPanel>(m_tabManager, "Scripts");
    if (page != nullptr && !page->currentPath().isEmpty())
        body.insert(QStringLiteral("code"), page->editor()->toPlainText());
    const Core::Models::Project* project = projects().currentProject();
    if (m_assistantPanel->readsDatabases() && project != nullptr)
        body.insert(QStringLiteral("databases"), databaseOutline(*project));
    const auto reply = [answer](const CloudError& error, const QJsonValue& data) {
        const bool noAnswer = error.code == Infrastructure::Cloud::CloudCodes::requestFailed;
        answer(error.code, noAnswer ? ScriptAssistantSession::connectionEndedText() : error.message, data);
    };
    m_cloudSession->postJson(QStringLiteral("/api/v1/ai/script"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                             reply);
}

// A proposal becomes a new script in the editor, not yet saved and not run: the user names it,
// reads it, and saves or drops it.
bool MainWindow::reviewAssistantProposal(const QString& code)
{
    auto* page = openScriptPage();
    return page != nullptr && page->newScript(code);
}

} // namespace GUI::MainWindow
