#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QWidget;

namespace GUI::Testing {

// A local TCP server through which automated tests drive the user interface: one JSON request
// per line in, one JSON reply per line out. It serves only clients whose first line carries the
// run's token, and listens on 127.0.0.1 only.
class UiTestServer : public QObject {
    Q_OBJECT

public:
    UiTestServer(QWidget* mainWindow, QObject* parent);
    ~UiTestServer() override;

    QJsonObject dispatch(const QJsonObject& request);
    static QWidget* findWidget(const QString& name);

    // 0 while not listening.
    quint16 listeningPort() const { return m_port; }
    // Where the generated token was written; empty when the harness gave the token.
    QString tokenFile() const { return m_tokenFile; }

    // Longest request line served; a longer one ends the connection.
    static constexpr int kMaxLineBytes = 1024 * 1024;
    static constexpr int kMinTokenLength = 32;

private slots:
    void onNewConnection();
    void onReadyRead();

private:
    bool prepareToken();
    bool tokenMatches(const QJsonObject& request) const;
    static void refuse(QTcpSocket* socket);

    QJsonObject handleDump(const QJsonObject& request);
    QJsonObject handleGrab(const QJsonObject& request);
    QJsonObject handleCells(const QJsonObject& request);
    QJsonObject handleClick(const QJsonObject& request);
    QJsonObject handleClickAt(const QJsonObject& request);
    QJsonObject handleDoubleClickAt(const QJsonObject& request);
    QJsonObject handleWheel(const QJsonObject& request);
    QJsonObject handleDrag(const QJsonObject& request);
    QJsonObject handleKey(const QJsonObject& request);
    QJsonObject handleMenu(const QJsonObject& request);
    QJsonObject handleTheme(const QJsonObject& request);
    QJsonObject handleTab(const QJsonObject& request);
    QJsonObject handleClose(const QJsonObject& request);
    QJsonObject handleResize(const QJsonObject& request);
    QJsonObject handleInvoke(const QJsonObject& request);
    QJsonObject handleSetCell(const QJsonObject& request);
    QJsonObject handleTreeSelect(const QJsonObject& request);
    QJsonObject handleTreeExpand(const QJsonObject& request);
    // Where on the screen a part of a widget lies that has no widget of its own, for a test that
    // clicks it with real input: a tree item, a view's cell, a tab, an entry of the open menu.
    QJsonObject handleItemRect(const QJsonObject& request);
    QJsonObject handleContextMenu(const QJsonObject& request);
    QJsonObject handlePopupAction(const QJsonObject& request);
    QJsonObject handleDialogSample(const QJsonObject& request);

    QJsonObject callWindowSlot(const char* slot, const QString& argument);
    bool grabPathAllowed(const QString& path) const;

    QTcpServer* m_server = nullptr;
    // Guarded: sockets may still deliver requests while the window is being torn down.
    QPointer<QWidget> m_targetWindow;
    quint16 m_port = 0;
    QByteArray m_token;
    QString m_tokenFile;
};

// Shows one of the sample dialogs modally and returns when it has been closed.
void showSampleDialog(QWidget* parent, const QString& kind);

} // namespace GUI::Testing
