/*
 * Runs a line-based JSON command server on the loopback interface for UI tests. A connection must
 * first send an object whose "token" field matches a token taken from the environment or generated
 * at random and written to a user-only file. After that, each line is dispatched by its "cmd"
 * field to a handler and answered with one compact JSON line. Handlers find widgets by object name
 * among all application widgets, then inspect or drive them. The server listens only when a token
 * could be prepared, and the token file is removed when the server is destroyed.
 */
#include "gui/testing/UiTestServer.h"

#include "gui/testing/UiTestServerSupport.h"
#include "infrastructure/logging/LogManager.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QWindow>

#include <array>

namespace GUI::Testing {

using namespace Detail;

namespace {

constexpr quint16 kDefaultPort = 45654;
const char kAuthorizedProperty[] = "tarvoUiTestAuthorized";

quint16 portFromEnvironment()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("TARVO_UI_TEST_PORT", &ok);
    // Unparsable values and values outside 1..65535 (0 or 70000, say) fall back to the default
    // port.
    return ok && value >= 1 && value <= 65535 ? static_cast<quint16>(value) : kDefaultPort;
}

// Takes as long for a near miss as for a wrong first byte, so the reply time tells nothing
// about how much of a guessed token was right.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    // The shorter input is padded with zeros and the length difference is folded in. Example: "ab"
    // against "ab" plus a zero byte matches byte for byte, but 2 ^ 3 = 1 keeps the difference
    // non-zero.
    const int length = qMax(a.size(), b.size());
    unsigned difference = static_cast<unsigned>(a.size() ^ b.size());
    for (int i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a.at(i)) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b.at(i)) : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

QByteArray reply(const QJsonObject& object)
{
    // Each reply is one line, so a client reads answers with the same newline framing as its
    // requests.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

UiTestServer::UiTestServer(QWidget* mainWindow, QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_targetWindow(mainWindow)
{
    LogManager& log = LogManager::getInstance();
    // Without a token the server never listens, so no port is opened.
    if (!prepareToken())
        return;
    const quint16 port = portFromEnvironment();
    // Bound to loopback only. If the port is taken, the server stays without a listener and no
    // connection is accepted.
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        log.error("UiTestServer failed to listen: " + m_server->errorString().toStdString());
        return;
    }
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, &UiTestServer::onNewConnection);
    log.info("UiTestServer listening on 127.0.0.1:" + std::to_string(m_port));
}

UiTestServer::~UiTestServer()
{
    // The token is worth nothing once the server is gone; leave no copy behind.
    if (!m_tokenFile.isEmpty())
        QFile::remove(m_tokenFile);
}

bool UiTestServer::prepareToken()
{
    LogManager& log = LogManager::getInstance();
    if (qEnvironmentVariableIsSet("TARVO_UI_TEST_TOKEN")) {
        const QByteArray given = qgetenv("TARVO_UI_TEST_TOKEN");
        // A given token shorter than kMinTokenLength stops the server rather than being used.
        if (given.size() < kMinTokenLength) {
            log.error("UiTestServer not started: TARVO_UI_TEST_TOKEN must hold at least "
                      + std::to_string(kMinTokenLength) + " characters");
            return false;
        }
        m_token = given;
        return true;
    }

    // Eight 32-bit words from the system generator give 32 random bytes, which hex-encode to 64
    // characters.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray token =
        QByteArray(reinterpret_cast<const char*>(words.data()), static_cast<int>(sizeof(words))).toHex();

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        log.error("UiTestServer not started: no runtime folder for the token file");
        return false;
    }
    // One file per process id, so several running instances do not clash.
    const QString path =
        QDir(folder).filePath(QStringLiteral("tarvo-ui-test-%1.token").arg(QCoreApplication::applicationPid()));
    // A leftover file of the same name is removed first, because NewOnly refuses to open an
    // existing file.
    QFile::remove(path);
    QFile file(path);
    // Created new and narrowed to the user before the token goes in.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                         && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                         && file.write(token) == token.size() && file.flush();
    file.close();
    // Any failing step, including a short write, removes the file so no partial token stays on
    // disk.
    if (!written) {
        QFile::remove(path);
        log.error("UiTestServer not started: cannot write the token file " + path.toStdString());
        return false;
    }
    m_token = token;
    m_tokenFile = path;
    log.info("UiTestServer token written to " + path.toStdString());
    return true;
}

bool UiTestServer::tokenMatches(const QJsonObject& request) const
{
    const QJsonValue token = request.value(QLatin1String("token"));
    // A missing or non-string field fails. The string is compared as UTF-8 bytes against m_token.
    return token.isString() && constantTimeEquals(token.toString().toUtf8(), m_token);
}

void UiTestServer::refuse(QTcpSocket* socket)
{
    // abort drops the connection at once, discarding unsent data. The socket is deleted later
    // because it may be the sender of the slot that is running.
    socket->abort();
    socket->deleteLater();
}

void UiTestServer::onNewConnection()
{
    // Takes every pending connection; each socket deletes itself once disconnected.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, &UiTestServer::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void UiTestServer::onReadyRead()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    QPointer<QTcpSocket> alive(socket);
    // Handles each complete line in turn and stops when the socket is no longer connected. The
    // guard covers the socket being deleted while a handler runs.
    while (alive && socket->state() == QAbstractSocket::ConnectedState) {
        if (!socket->canReadLine()) {
            // With no newline yet, more than kMaxLineBytes + 2 buffered bytes can never become an
            // allowed line (at most kMaxLineBytes plus CR LF), so the peer is dropped. Otherwise
            // it waits for more data.
            if (socket->bytesAvailable() > kMaxLineBytes + 2)
                refuse(socket);
            return;
        }
        // readLine stores at most maxSize - 1 bytes, so this returns up to kMaxLineBytes + 2: a
        // full line with CR LF. A longer line comes back without its newline and is refused.
        const QByteArray raw = socket->readLine(kMaxLineBytes + 3);
        const QByteArray line = raw.trimmed();
        if (!raw.endsWith('\n') || line.size() > kMaxLineBytes) {
            refuse(socket);
            return;
        }
        // Authorization is kept on the socket, so only the first non-empty line of a connection
        // must carry the token.
        const bool authorized = socket->property(kAuthorizedProperty).toBool();
        // Blank lines are skipped, even before the token has been shown.
        if (line.isEmpty())
            continue;

        QJsonParseError error{};
        error.error = QJsonParseError::NoError;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        const bool isObject = error.error == QJsonParseError::NoError && document.isObject();
        if (!authorized) {
            // Nothing runs for a peer that has not shown the token, and it learns nothing.
            if (!isObject || !tokenMatches(document.object())) {
                refuse(socket);
                return;
            }
            socket->setProperty(kAuthorizedProperty, true);
        }
        // Once authorized, a parse error gets a failure reply instead of a disconnect.
        const QJsonObject answer =
            isObject ? dispatch(document.object()) : failure(QStringLiteral("bad json: ") + error.errorString());
        if (!alive)
            return;
        socket->write(reply(answer));
        socket->flush();
    }
}

QJsonObject UiTestServer::dispatch(const QJsonObject& request)
{
    using Handler = QJsonObject (UiTestServer::*)(const QJsonObject&);
    struct Command {
        const char* name;
        Handler handler;
    };
    // Looked up by exact, case-sensitive name, while "ping" is answered without a handler. A new
    // command needs a row here and a matching handler.
    static const Command commands[] = {
        {"dump", &UiTestServer::handleDump},
        {"grab", &UiTestServer::handleGrab},
        {"click", &UiTestServer::handleClick},
        {"clickat", &UiTestServer::handleClickAt},
        {"doubleclickat", &UiTestServer::handleDoubleClickAt},
        {"wheel", &UiTestServer::handleWheel},
        {"drag", &UiTestServer::handleDrag},
        {"menu", &UiTestServer::handleMenu},
        {"theme", &UiTestServer::handleTheme},
        {"tab", &UiTestServer::handleTab},
        {"close", &UiTestServer::handleClose},
        {"resize", &UiTestServer::handleResize},
        {"invoke", &UiTestServer::handleInvoke},
        {"cells", &UiTestServer::handleCells},
        {"setcell", &UiTestServer::handleSetCell},
        {"treeselect", &UiTestServer::handleTreeSelect},
        {"treeexpand", &UiTestServer::handleTreeExpand},
        {"itemrect", &UiTestServer::handleItemRect},
        {"contextmenu", &UiTestServer::handleContextMenu},
        {"popupaction", &UiTestServer::handlePopupAction},
        {"dialogsample", &UiTestServer::handleDialogSample},
        {"key", &UiTestServer::handleKey},
    };
    const QString cmd = argString(request, "cmd");
    if (cmd == QLatin1String("ping"))
        return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("pong"), true}};
    for (const Command& command : commands) {
        if (cmd == QLatin1String(command.name))
            return (this->*command.handler)(request);
    }
    return failure(QStringLiteral("unknown cmd: ") + cmd);
}

QWidget* UiTestServer::findWidget(const QString& name)
{
    // Object names need not be unique. A visible widget wins; otherwise the first hidden match in
    // allWidgets' order is returned, or null when there is none.
    QWidget* firstMatch = nullptr;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->objectName() != name)
            continue;
        if (widget->isVisible())
            return widget;
        if (!firstMatch)
            firstMatch = widget;
    }
    return firstMatch;
}

// ---- inspection ----

namespace {

// Covers the common text-bearing widgets. Others give an empty string, and widgetRecord then
// leaves out the text fields.
QString widgetText(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        return spin->text();
    return QString();
}

// The width a widget gives its text. Push buttons, check boxes and radio buttons ask their style,
// which under a style sheet takes off padding and border and, for the last two, the indicator.
int textRoom(QWidget* widget)
{
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button)
        return widget->contentsRect().width();
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (push->menu())
            option.features |= QStyleOptionButton::HasMenu;
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    } else if (qobject_cast<QCheckBox*>(button)) {
        contents = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<QRadioButton*>(button)) {
        contents = QStyle::SE_RadioButtonContents;
    } else {
        // Tool buttons have no contents rectangle of their own in the style; keep room for the frame.
        return button->contentsRect().width() - 8;
    }
    // Example: a check box whose contents rectangle is 120 px wide, with a 16 px icon, leaves 120
    // - 16 - 4 = 100 px for the text.
    int room = button->style()->subElementRect(contents, &option, button).width();
    // The icon and the 4 px the common style puts between it and the text.
    if (!option.icon.isNull())
        room -= option.iconSize.width() + 4;
    return room;
}

void addTextFit(QWidget* widget, const QString& text, QJsonObject& record)
{
    // Rich text (any '<') is not measured, since the raw string's width is not what is drawn.
    if (text.contains(QLatin1Char('<')))
        return;
    QString plain = text;
    // Every '&' is dropped before measuring, because mnemonic markers are not drawn.
    plain.remove(QLatin1Char('&'));
    const QFontMetrics metrics(widget->font());
    const int textWidth = metrics.horizontalAdvance(plain);
    const int room = textRoom(widget);
    // A single-line widget is truncated when its text is wider than its room: 130 px of text in
    // 100 px of room, for example.
    bool truncated = room < textWidth;
    auto* label = qobject_cast<QLabel*>(widget);
    if (label && label->wordWrap()) {
        // A word-wrapped label is laid out at the room's width (at least 1 px) in a tall box, and
        // counts as truncated when the wrapped height exceeds its contents height.
        const QRect laidOut = metrics.boundingRect(QRect(0, 0, qMax(1, room), 100000), Qt::TextWordWrap, plain);
        truncated = widget->contentsRect().height() < laidOut.height();
    }
    record.insert(QStringLiteral("text_w"), textWidth);
    record.insert(QStringLiteral("truncated"), truncated);
}

QJsonArray horizontalHeaders(const QAbstractItemModel* model)
{
    QJsonArray headers;
    for (int column = 0; column < model->columnCount(); ++column)
        headers.append(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    return headers;
}

QJsonObject widgetRecord(QWidget* widget)
{
    // Positions are global, so records from different windows compare in screen coordinates.
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    QJsonObject record{
        {QStringLiteral("name"), widget->objectName()},
        {QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
        {QStringLiteral("x"), topLeft.x()},
        {QStringLiteral("y"), topLeft.y()},
        {QStringLiteral("w"), widget->width()},
        {QStringLiteral("h"), widget->height()},
        {QStringLiteral("visible"), widget->isVisible()},
        {QStringLiteral("enabled"), widget->isEnabled()},
        {QStringLiteral("toplevel"), widget->isWindow()},
    };
    const QString text = widgetText(widget);
    if (!text.isEmpty()) {
        record.insert(QStringLiteral("text"), text);
        addTextFit(widget, text, record);
    }
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        record.insert(QStringLiteral("plainText"), edit->toPlainText());
    else if (auto* plainEdit = qobject_cast<QPlainTextEdit*>(widget))
        record.insert(QStringLiteral("plainText"), plainEdit->toPlainText());
    if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        QJsonArray tabs;
        for (int i = 0; i < bar->count(); ++i)
            tabs.append(bar->tabText(i));
        record.insert(QStringLiteral("tabs"), tabs);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->isCheckable())
            record.insert(QStringLiteral("checked"), button->isChecked());
        auto* push = qobject_cast<QPushButton*>(widget);
        if (push && push->isDefault())
            record.insert(QStringLiteral("default"), true);
    }
    if (!widget->toolTip().isEmpty())
        record.insert(QStringLiteral("tooltip"), widget->toolTip());
    QString placeholder;
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        placeholder = edit->placeholderText();
    else if (auto* plainEdit = qobject_cast<QPlainTextEdit*>(widget))
        placeholder = plainEdit->placeholderText();
    if (!placeholder.isEmpty())
        record.insert(QStringLiteral("placeholder"), placeholder);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QJsonArray items;
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        record.insert(QStringLiteral("items"), items);
        record.insert(QStringLiteral("current"), combo->currentText());
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget); group && !group->title().isEmpty())
        record.insert(QStringLiteral("title"), group->title());
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model())
        record.insert(QStringLiteral("headers"), horizontalHeaders(view->model()));
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        QJsonArray actions;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && !action->text().isEmpty())
                actions.append(action->text());
        }
        record.insert(QStringLiteral("actions"), actions);
    }
    if (widget->isWindow() && !widget->windowTitle().isEmpty())
        record.insert(QStringLiteral("window_title"), widget->windowTitle());
    // The window that has the keyboard: shown on the screen, not only asked to show.
    if (widget->isWindow() && widget->isActiveWindow())
        record.insert(QStringLiteral("active"), true);
    // The widget that has the keyboard, for checks of where Tab and closed dialogs leave it.
    if (widget == QApplication::focusWidget())
        record.insert(QStringLiteral("focus"), true);
    // A window the screen has mapped and drawn: until then a picture of the screen misses it.
    if (widget->isWindow() && widget->windowHandle() != nullptr && widget->windowHandle()->isExposed())
        record.insert(QStringLiteral("exposed"), true);
    return record;
}

QString cellMark(const QVariant& checkState)
{
    // Any state other than fully checked, partly checked included, shows as unchecked.
    return checkState.toInt() == Qt::Checked ? QStringLiteral("[x]") : QStringLiteral("[ ]");
}

} // namespace

QJsonObject UiTestServer::handleDump(const QJsonObject& request)
{
    // Lists only visible widgets by default. With "menus" set, hidden menus are included too, so
    // their actions can be read before they open.
    const bool visibleOnly = argBool(request, "visible_only", true);
    const bool menus = argBool(request, "menus", false);
    const QString windowName = argString(request, "window");
    QWidget* window = nullptr;
    if (!windowName.isEmpty()) {
        window = findWidget(windowName);
        if (!window)
            return failure(QStringLiteral("window not found: ") + windowName);
    }
    QJsonArray records;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (visibleOnly && !widget->isVisible() && !(menus && qobject_cast<QMenu*>(widget)))
            continue;
        // A named window limits the dump to itself and its descendants; an unknown name fails the
        // whole request.
        if (window && widget != window && !window->isAncestorOf(widget))
            continue;
        records.append(widgetRecord(widget));
    }
    QJsonObject answer = success();
    answer.insert(QStringLiteral("widgets"), records);
    return answer;
}

QJsonObject UiTestServer::handleCells(const QJsonObject& request)
{
    const QString name = argString(request, "object");
    QWidget* widget = findWidget(name);
    QJsonArray rows;
    QJsonArray editableRow0;
    QJsonArray headers;
    // A QTableWidget is read item by item. A missing item gives an empty, non-editable cell, and
    // checkable items show "[x]" or "[ ]" instead of their text.
    if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        for (int row = 0; row < table->rowCount(); ++row) {
            QJsonArray cells;
            for (int column = 0; column < table->columnCount(); ++column) {
                const QTableWidgetItem* item = table->item(row, column);
                const QVariant check = item ? item->data(Qt::CheckStateRole) : QVariant();
                cells.append(!item ? QString() : check.isValid() ? cellMark(check) : item->text());
                if (row == 0)
                    editableRow0.append(item != nullptr && (item->flags() & Qt::ItemIsEditable));
            }
            rows.append(cells);
        }
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* header = table->horizontalHeaderItem(column);
            // Falls back to the model's header data when the column has no header item.
            headers.append(header ? header->text()
                                  : table->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        }
        QJsonObject answer = success();
        answer.insert(QStringLiteral("rows"), rows);
        answer.insert(QStringLiteral("editable_row0"), editableRow0);
        answer.insert(QStringLiteral("headers"), headers);
        answer.insert(QStringLiteral("row_count"), table->rowCount());
        answer.insert(QStringLiteral("col_count"), table->columnCount());
        return answer;
    }
    // Any other item view is read through its model, top-level rows only, because no parent index
    // is passed.
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (!view || !view->model())
        return failure(QStringLiteral("QTableWidget/itemView not found: ") + name);

    const QAbstractItemModel* model = view->model();
    const bool withTooltips = argBool(request, "tooltips", false);
    QJsonArray tooltips;
    QJsonArray backgroundRows;
    const int rowCount = model->rowCount();
    const int columnCount = model->columnCount();
    for (int row = 0; row < rowCount; ++row) {
        QJsonArray cells;
        QJsonArray tips;
        for (int column = 0; column < columnCount; ++column) {
            const QModelIndex index = model->index(row, column);
            const QVariant check = index.data(Qt::CheckStateRole);
            cells.append(check.isValid() ? cellMark(check) : index.data(Qt::DisplayRole).toString());
            if (row == 0)
                editableRow0.append(bool(model->flags(index) & Qt::ItemIsEditable));
            if (withTooltips)
                tips.append(index.data(Qt::ToolTipRole).toString());
        }
        rows.append(cells);
        if (withTooltips)
            tooltips.append(tips);
        // A row counts as highlighted when its first column has any BackgroundRole data.
        if (model->index(row, 0).data(Qt::BackgroundRole).isValid())
            backgroundRows.append(row);
    }
    const QModelIndex current = view->currentIndex();
    QJsonObject answer = success();
    answer.insert(QStringLiteral("rows"), rows);
    answer.insert(QStringLiteral("editable_row0"), editableRow0);
    answer.insert(QStringLiteral("headers"), horizontalHeaders(model));
    answer.insert(QStringLiteral("row_count"), rowCount);
    answer.insert(QStringLiteral("col_count"), columnCount);
    // -1 when the view has no current index.
    answer.insert(QStringLiteral("current_row"), current.isValid() ? current.row() : -1);
    if (withTooltips)
        answer.insert(QStringLiteral("tooltips"), tooltips);
    answer.insert(QStringLiteral("background_rows"), backgroundRows);
    return answer;
}

// Pictures go only to image files under the temporary folder or the harness's grab folder, so
// a request cannot overwrite the user's files.
bool UiTestServer::grabPathAllowed(const QString& path) const
{
    // Only png, jpg and bmp suffixes pass, in any letter case.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("jpg") && suffix != QLatin1String("bmp"))
        return false;
    // Backslashes count as separators, so '..' is caught in either form; any '..' component
    // refuses the path outright.
    const QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")))
        return false;
    // The parent folder must already exist, because canonicalFilePath is empty for a missing one.
    // Symbolic links are resolved before the containment test.
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    QStringList roots{QDir::tempPath()};
    const QString grabDir = qEnvironmentVariable("TARVO_UI_TEST_GRAB_DIR");
    if (!grabDir.isEmpty())
        roots.append(grabDir);
    for (const QString& root : roots) {
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        if (canonicalRoot.isEmpty())
            continue;
        // The trailing '/' stops a sibling such as "/tmp2" from passing as inside "/tmp".
        if (folder == canonicalRoot || folder.startsWith(canonicalRoot + QLatin1Char('/')))
            return true;
    }
    return false;
}

QJsonObject UiTestServer::handleGrab(const QJsonObject& request)
{
    const QString path = argString(request, "path");
    if (path.isEmpty())
        return failure(QStringLiteral("path required"));
    const QString name = argString(request, "object");
    QWidget* widget = nullptr;
    // Without a name, the active modal widget is grabbed, else the active window, else the main
    // window given at construction.
    if (!name.isEmpty())
        widget = findWidget(name);
    else if (!(widget = QApplication::activeModalWidget()) && !(widget = QApplication::activeWindow()))
        widget = m_targetWindow;
    if (!widget)
        return failure(QStringLiteral("widget not found: ") + name);
    const QPixmap picture = widget->grab();
    // A refused path and a failed save give the same failure reply.
    if (!grabPathAllowed(path) || !picture.save(path))
        return failure(QStringLiteral("save failed: ") + path);
    QJsonObject answer = success();
    answer.insert(QStringLiteral("object"), widget->objectName());
    answer.insert(QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className()));
    answer.insert(QStringLiteral("w"), picture.width());
    answer.insert(QStringLiteral("h"), picture.height());
    answer.insert(QStringLiteral("path"), path);
    return answer;
}

} // namespace GUI::Testing
