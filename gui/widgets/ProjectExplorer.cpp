/*
 * Shows the current project as a tree: a root named after the project, a fixed list of category
 * rows taken from kCategories, one row for a connected device under Hardware, loaded database
 * files with their messages, frames and signals under Databases, and script files under Scripts. A
 * stacked widget shows either an empty-state page with create and open buttons or the tree. Each
 * item keeps its kind in KindRole and, for file rows, its path in ValueRole, and most methods find
 * rows by these. Clicks, Return, double clicks, context menu actions and drops are only turned
 * into signals, except database files, which addDatabaseFile loads itself through the current
 * project.
 */
#include "gui/widgets/ProjectExplorer.h"

#include "core/projects/Project.h"
#include "core/projects/ProjectManager.h"
#include "gui/util/GuiLog.h"
#include "gui/util/PlainToolTip.h"
#include "gui/util/UiScale.h"
#include "gui/widgets/DatabaseTexts.h"
#include "infrastructure/logging/LogManager.h"

#include <QDragEnterEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

// Below this point `signals` is the member of the database records, not Qt's keyword.
#undef signals

namespace GUI::Widgets {

using GUI::Util::plainToolTip;
using GUI::Util::scaled;

namespace {

// KindRole holds one of the ProjectExplorer kind values. ValueRole holds a file path on file rows,
// or the numeric id on message and frame rows.
constexpr int KindRole = Qt::UserRole;
constexpr int ValueRole = Qt::UserRole + 1;
// Why a database file did not load.
constexpr int ErrorRole = Qt::UserRole + 2;
// Red marks a file whose load failed, on both its row and its marker child. Green marks the
// connected device row.
const QColor kParseFailedColor(220, 53, 69);
const QColor kConnectedColor(76, 175, 80);
// A database that loaded with lines skipped.
const QColor kSkippedLinesColor(214, 140, 0);

// text is untranslated source, marked with QT_TRANSLATE_NOOP so tr() can translate it at build
// time and again on a language change. emoji is the prefix used when the icon resource does not
// load.
struct CategoryInfo {
    const char* text;
    int kind;
    const char* icon;
    const char* emoji;
};

// The categories under the project root, in tree order.
const CategoryInfo kCategories[] = {
    {QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Hardware"), ProjectExplorer::HardwareCategory,
     ":/icons/hardware.svg", "🔌 "},
    {QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Databases"), ProjectExplorer::DatabasesCategory,
     ":/icons/database.svg", "📊 "},
    {QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Filters"), ProjectExplorer::FiltersCategory,
     ":/icons/filter.svg", "🔍 "},
    {QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Transmit"), ProjectExplorer::TransmitCategory,
     ":/icons/send.svg", "📤 "},
    {QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Logging"), ProjectExplorer::LoggingCategory,
     ":/icons/log.svg", "📝 "},
    {QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Diagnostics"), ProjectExplorer::DiagnosticsCategory,
     ":/icons/diagnostics.svg", "🔧 "},
    {QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Orchestration"), ProjectExplorer::OrchestrationCategory,
     ":/icons/orchestration.svg", "🔀 "},
    {QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Scripts"), ProjectExplorer::ScriptsCategory,
     ":/icons/script.svg", "🐍 "},
    {QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Signals"), ProjectExplorer::SignalsCategory,
     ":/icons/chart.svg", "📈 "},
    {QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Replay"), ProjectExplorer::ReplayCategory,
     ":/icons/replay.svg", "▶ "},
    {QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Network Statistics"), ProjectExplorer::NetworkStatsCategory,
     ":/icons/monitor.svg", "🩺 "},
    {QT_TRANSLATE_NOOP("GUI::Widgets::ProjectExplorer", "Flash"), ProjectExplorer::FlashCategory,
     ":/icons/cloud_download.svg", "⚡ "},
};

using GUI::Util::logInfo;

// Items that never got a KindRole, such as the Databases hint row, give 0 here because an invalid
// QVariant converts to 0.
int kindOf(const QTreeWidgetItem* item)
{
    return item->data(0, KindRole).toInt();
}

// Gives an empty string for items without a ValueRole. databaseFiles, addDatabaseFile and the
// click handlers rely on this to skip the hint row and markers.
QString pathOf(const QTreeWidgetItem* item)
{
    return item->data(0, ValueRole).toString();
}

// Only the Databases hint row and the parse-failure markers are made unselectable in this file.
// databaseFileCount and addDatabaseFile use this to tell them apart from file rows.
bool isSelectable(const QTreeWidgetItem* item)
{
    return item->flags() & Qt::ItemIsSelectable;
}

// The check is case-insensitive, so "BUS.LDF" counts as an LDF file and is loaded with loadLdf.
bool isLdfPath(const QString& path)
{
    return path.endsWith(QLatin1String(".ldf"), Qt::CaseInsensitive);
}

// Drag and drop accepts only names ending in .dbc or .ldf, in any case.
bool isDatabaseFileName(const QString& path)
{
    return path.endsWith(QLatin1String(".dbc"), Qt::CaseInsensitive) || isLdfPath(path);
}

// Sets only the text and the kind. Callers add the icon, tooltip, colour and path themselves.
QTreeWidgetItem* addChild(QTreeWidgetItem* parent, const QString& text, int kind)
{
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, text);
    item->setData(0, KindRole, kind);
    return item;
}

// Returns null when no project is open. addDatabaseFile checks for this. The fill functions
// dereference the project directly, so they are called only after a load on that same project has
// succeeded.
Core::Models::Project* currentProject()
{
    return Core::Managers::ProjectManager::instance().currentProject();
}

} // namespace

// The order matters: setupUi creates m_tree and m_stack, buildTree fills the tree and sets the
// category pointers, and connectSignals uses m_databasesItem and m_scriptsItem in its recount
// lambda.
ProjectExplorer::ProjectExplorer(QWidget* parent) : QWidget(parent)
{
    setupUi();
    buildTree();
    connectSignals();
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget { border: none; font-size: 11pt; }"
                                         "QTreeWidget::item { padding: 4px 6px; font-size: 11pt; }"));
    setAcceptDrops(true);
    LogManager::getInstance().debug("ProjectExplorer created");
}

ProjectExplorer::~ProjectExplorer()
{
    LogManager::getInstance().debug("ProjectExplorer destroyed");
}

// Maps category and item kinds to the key of a page. Kinds without a page, such as the root,
// database files and their entries, and script files, give an empty string. onItemClicked treats
// an empty key as "open nothing".
QString ProjectExplorer::tabKeyForKind(int kind)
{
    switch (kind) {
    case HardwareCategory:
    case ConnectedDevice:
        return QStringLiteral("Hardware");
    case DatabasesCategory:
        return QStringLiteral("Databases");
    case FiltersCategory:
    case FilterItem:
        return QStringLiteral("Filters");
    case TransmitCategory:
    case TransmitItem:
        return QStringLiteral("Transmit");
    case LoggingCategory:
        return QStringLiteral("Logging");
    case DiagnosticsCategory:
        return QStringLiteral("Diagnostics");
    case OrchestrationCategory:
        return QStringLiteral("Orchestration");
    case ScriptsCategory:
        return QStringLiteral("Scripts");
    case FlashCategory:
        return QStringLiteral("Flash");
    case SignalsCategory:
        return QStringLiteral("Signals");
    case ReplayCategory:
        return QStringLiteral("Replay");
    case NetworkStatsCategory:
        return QStringLiteral("NetworkStats");
    default:
        return QString();
    }
}

// Stack page order is fixed: index 0 is the empty state and index 1 is the tree, which is what
// setEmptyStateVisible relies on. The tree is created without a parent, and addWidget reparents it
// into the stack.
void ProjectExplorer::setupUi()
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_stack = new QStackedWidget(this);
    m_layout->addWidget(m_stack);

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("projectTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setAnimated(true);
    // Double clicks do not expand rows. onItemDoubleClicked toggles only the root itself and gives
    // other kinds their own meaning.
    m_tree->setExpandsOnDoubleClick(false);
    // With CustomContextMenu the tree emits customContextMenuRequested in viewport coordinates,
    // which onItemContextMenu maps back to global coordinates.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setIndentation(16);
    m_tree->setIconSize(QSize(scaled(16), scaled(16)));
    m_tree->setAcceptDrops(true);
    m_tree->setDragDropMode(QAbstractItemView::DropOnly);

    m_emptyState = buildEmptyState();
    m_stack->addWidget(m_emptyState);
    m_stack->addWidget(m_tree);
    // The empty state shows first, until the window calls setEmptyStateVisible(false).
    m_stack->setCurrentIndex(0);

    // One menu is reused: onItemContextMenu clears and refills it on each request.
    m_contextMenu = new QMenu(this);
}

// A stretch of 1 above and 2 below keeps the label and buttons in the upper part of the page. The
// buttons forward their clicks straight to signals. changeEvent sets the same three texts again
// when the language changes.
QWidget* ProjectExplorer::buildEmptyState()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    m_emptyLabel = new QLabel(page);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setStyleSheet(QStringLiteral("QLabel { color: palette(mid); font-size: 10pt; }"));
    layout->addWidget(m_emptyLabel);
    layout->addSpacing(8);

    auto* createRow = new QHBoxLayout;
    m_createProjectButton = new QPushButton(page);
    m_createProjectButton->setObjectName(QStringLiteral("createProjectBtn"));
    m_createProjectButton->setDefault(true);
    createRow->addWidget(m_createProjectButton);
    createRow->addStretch();
    layout->addLayout(createRow);
    layout->addSpacing(4);

    auto* openRow = new QHBoxLayout;
    m_openProjectButton = new QPushButton(page);
    m_openProjectButton->setObjectName(QStringLiteral("openProjectBtn"));
    m_openProjectButton->setFlat(true);
    openRow->addWidget(m_openProjectButton);
    openRow->addStretch();
    layout->addLayout(openRow);
    layout->addStretch(2);

    m_emptyLabel->setText(tr("No project open yet"));
    m_createProjectButton->setText(tr("Create Project"));
    m_openProjectButton->setText(tr("Open Project..."));
    connect(m_createProjectButton, &QPushButton::clicked, this, &ProjectExplorer::createProjectRequested);
    connect(m_openProjectButton, &QPushButton::clicked, this, &ProjectExplorer::openProjectRequested);
    return page;
}

// The icon comes from a resource path. If it does not load (isNull), the row text gets the
// category's emoji from kCategories as a prefix instead. Category rows are bold so they stand out
// from file rows.
QTreeWidgetItem* ProjectExplorer::createCategoryItem(const QString& text, int kind, const QString& iconPath)
{
    auto* item = new QTreeWidgetItem;
    const QIcon icon(iconPath);
    if (icon.isNull()) {
        QString emoji;
        for (const CategoryInfo& category : kCategories)
            if (category.kind == kind)
                emoji = QString::fromUtf8(category.emoji);
        if (kind == OrchestrationCategory)
            emoji = QStringLiteral("🔀 ");
        item->setText(0, emoji + text);
    } else {
        item->setText(0, text);
        item->setIcon(0, icon);
    }
    item->setData(0, KindRole, kind);
    QFont font = item->font(0);
    font.setWeight(QFont::Bold);
    item->setFont(0, font);
    return item;
}

// Rebuilds the whole tree and reassigns the category member pointers. Orchestration and Flash get
// no member pointer. Passing m_projectName back in keeps the root's name across a rebuild. The
// Databases branch starts with only its hint row.
void ProjectExplorer::buildTree()
{
    m_tree->clear();
    m_rootItem = new QTreeWidgetItem(m_tree);
    m_rootItem->setData(0, KindRole, ProjectRoot);
    m_rootItem->setIcon(0, QIcon(QStringLiteral(":/icons/project.svg")));
    setProjectName(m_projectName);
    m_rootItem->setExpanded(true);

    for (const CategoryInfo& category : kCategories) {
        QTreeWidgetItem* item = createCategoryItem(tr(category.text), category.kind, QLatin1String(category.icon));
        m_rootItem->addChild(item);
        switch (category.kind) {
        case HardwareCategory: m_hardwareItem = item; break;
        case DatabasesCategory: m_databasesItem = item; break;
        case FiltersCategory: m_filtersItem = item; break;
        case TransmitCategory: m_transmitItem = item; break;
        case LoggingCategory: m_loggingItem = item; break;
        case DiagnosticsCategory: m_diagnosticsItem = item; break;
        case SignalsCategory: m_signalsItem = item; break;
        case ReplayCategory: m_replayItem = item; break;
        case NetworkStatsCategory: m_networkStatsItem = item; break;
        case ScriptsCategory: m_scriptsItem = item; break;
        default: break;
        }
    }
    addDatabasePlaceholder();
    m_hardwareItem->setExpanded(true);
}

// Only Databases and Scripts show counts, and only while collapsed. So expanding or collapsing one
// of them must redraw its text.
void ProjectExplorer::connectSignals()
{
    connect(m_tree, &QTreeWidget::itemClicked, this, &ProjectExplorer::onItemClicked);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &ProjectExplorer::onItemDoubleClicked);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &ProjectExplorer::onItemContextMenu);
    // The filter lets Return and Enter act like a click, as described in eventFilter.
    m_tree->installEventFilter(this);
    auto recount = [this](QTreeWidgetItem* item) {
        if (item == m_databasesItem || item == m_scriptsItem)
            updateCategoryCounts();
    };
    connect(m_tree, &QTreeWidget::itemExpanded, this, recount);
    connect(m_tree, &QTreeWidget::itemCollapsed, this, recount);
}

// The name is stored even before the root exists, so buildTree can apply it. Without the project
// icon the text gets a folder prefix: "Demo" becomes "📁 Demo".
void ProjectExplorer::setProjectName(const QString& name)
{
    m_projectName = name;
    if (!m_rootItem)
        return;
    const bool hasIcon = !QIcon(QStringLiteral(":/icons/project.svg")).isNull();
    m_rootItem->setText(0, hasIcon ? name : QStringLiteral("📁 ") + name);
}

void ProjectExplorer::setEmptyStateVisible(bool empty)
{
    m_stack->setCurrentIndex(empty ? 0 : 1);
}

// Always clears Hardware first. A disconnected status therefore leaves the category empty, and a
// connected one leaves exactly one device row. Example: deviceName "USB1" with detail "CAN 1"
// gives "USB1 - CAN 1", prefixed with "✅ " when the icon is missing.
void ProjectExplorer::setHardwareStatus(const QString& deviceName, bool connected, const QString& detail)
{
    clearHardware();
    if (!connected)
        return;
    QString text = deviceName;
    if (!detail.isEmpty())
        text += QStringLiteral(" - ") + detail;
    const QIcon icon(QStringLiteral(":/icons/connected.svg"));
    m_deviceItem = addChild(m_hardwareItem, icon.isNull() ? QStringLiteral("✅ ") + text : text, ConnectedDevice);
    if (!icon.isNull())
        m_deviceItem->setIcon(0, icon);
    m_deviceItem->setForeground(0, kConnectedColor);
    m_hardwareItem->setExpanded(true);
    logInfo(QStringLiteral("Hardware status updated: ") + deviceName + QStringLiteral(" connected"));
}

void ProjectExplorer::clearHardware()
{
    // takeChildren detaches the rows and qDeleteAll frees them. m_deviceItem is reset so it does
    // not point at a deleted row.
    qDeleteAll(m_hardwareItem->takeChildren());
    m_deviceItem = nullptr;
}

void ProjectExplorer::clearFilters()
{
    qDeleteAll(m_filtersItem->takeChildren());
}

// A greyed, unselectable hint row with no kind and no path. It is recognised by being
// unselectable, and changeEvent expects it to be the first child when present.
void ProjectExplorer::addDatabasePlaceholder()
{
    auto* placeholder = new QTreeWidgetItem(m_databasesItem);
    placeholder->setText(0, tr("Drag DBC files here..."));
    placeholder->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
    placeholder->setFlags(placeholder->flags() & ~Qt::ItemIsSelectable);
}

// Counts only selectable children, so the hint row and an empty category both give 0.
int ProjectExplorer::databaseFileCount() const
{
    int count = 0;
    for (int i = 0; i < m_databasesItem->childCount(); ++i)
        count += isSelectable(m_databasesItem->child(i)) ? 1 : 0;
    return count;
}

// The hint row is dropped, the file row is added and counts are updated before loading. So a file
// that fails to load still appears, marked red. Adding a path that is already listed does nothing,
// and the file is not loaded a second time.
void ProjectExplorer::addDatabaseFile(const QString& path)
{
    // Walks backwards because takeChild shifts later children down; a forward walk would skip the
    // child after each removed one.
    for (int i = m_databasesItem->childCount() - 1; i >= 0; --i) {
        if (!isSelectable(m_databasesItem->child(i)))
            delete m_databasesItem->takeChild(i);
    }
    // Paths are compared as exact strings, so the same file spelled with different case or
    // separators becomes a second row.
    for (int i = 0; i < m_databasesItem->childCount(); ++i) {
        if (pathOf(m_databasesItem->child(i)) == path)
            return;
    }

    const QString fileName = QFileInfo(path).fileName();
    const QIcon icon(QStringLiteral(":/icons/dbc.svg"));
    QTreeWidgetItem* fileItem =
        addChild(m_databasesItem, icon.isNull() ? QStringLiteral("📄 ") + fileName : fileName, DatabaseFile);
    if (!icon.isNull())
        fileItem->setIcon(0, icon);
    fileItem->setToolTip(0, plainToolTip(path));
    fileItem->setData(0, ValueRole, path);
    m_databasesItem->setExpanded(true);
    updateCategoryCounts();
    logInfo(QStringLiteral("Database file added: ") + path);

    // Without a project the row stays plain, with no subtree and no error mark.
    Core::Models::Project* project = currentProject();
    if (!project) {
        LogManager::getInstance().warning("No active project; database file added as tree node only");
        return;
    }
    if (isLdfPath(path)) {
        if (!project->loadLdf(path))
            markParseFailure(fileItem, path, project->lastLdfError());
        else
            fillLdfSubtree(fileItem, path);
    } else {
        if (!project->loadDbc(path))
            markParseFailure(fileItem, path, project->lastDbcError());
        else
            fillDbcSubtree(fileItem, path);
    }
}

// ErrorRole keeps the error text for databaseError. The marker child's KindRole, set to 0 by
// addChild, is replaced by an empty QVariant. The marker is made unselectable, so
// databaseFileCount skips it.
void ProjectExplorer::markParseFailure(QTreeWidgetItem* fileItem, const QString& path, const QString& error)
{
    fileItem->setForeground(0, kParseFailedColor);
    fileItem->setToolTip(0, plainToolTip(path + QStringLiteral("\n\n") + tr("Parse failed: ") + error));
    fileItem->setData(0, ErrorRole, error);
    QTreeWidgetItem* marker = addChild(fileItem, tr("(parse failed)"), 0);
    marker->setData(0, KindRole, QVariant());
    marker->setForeground(0, kParseFailedColor);
    marker->setFlags(marker->flags() & ~Qt::ItemIsSelectable);
}

// An empty report leaves the row untouched. Otherwise the row turns amber and its path tooltip is
// replaced by the path followed by the report.
void ProjectExplorer::markSkippedLines(QTreeWidgetItem* fileItem, const QString& path,
                                       const Core::Services::ParseWarnings& warnings)
{
    const QString report = DatabaseTexts::skippedLinesReport(warnings);
    if (report.isEmpty())
        return;
    fileItem->setForeground(0, kSkippedLinesColor);
    fileItem->setToolTip(0, plainToolTip(path + QStringLiteral("\n\n") + report));
}

// Looks up the loaded database by path. If there is none, the file row stays without children.
// Each message row stores its id in ValueRole. Signal rows get a tooltip only when the signal has
// a comment. Example: two messages with 3 and 4 signals log "2 messages, 7 signals".
void ProjectExplorer::fillDbcSubtree(QTreeWidgetItem* fileItem, const QString& path)
{
    const Core::Services::DbcDatabase* database = currentProject()->dbcDatabase(path);
    if (!database)
        return;
    markSkippedLines(fileItem, path, database->warnings);
    size_t signalCount = 0;
    for (const Core::Services::DbcMessage& message : database->messages) {
        QTreeWidgetItem* messageItem = addChild(fileItem, DatabaseTexts::explorerMessageText(message), DatabaseEntry);
        messageItem->setToolTip(0, plainToolTip(DatabaseTexts::explorerMessageToolTip(message)));
        messageItem->setData(0, ValueRole, static_cast<uint>(message.id));
        for (const Core::Services::DbcSignal& signal : message.signals) {
            QTreeWidgetItem* signalItem =
                addChild(messageItem, DatabaseTexts::explorerDbcSignalText(signal), DatabaseSignal);
            if (!signal.comment.empty())
                signalItem->setToolTip(0, plainToolTip(QString::fromStdString(signal.comment)));
        }
        signalCount += message.signals.size();
    }
    logInfo(QStringLiteral("DBC tree populated: %1 messages, %2 signals")
                .arg(QString::number(database->messages.size()), QString::number(signalCount)));
}

// Adds node rows first, then a row per frame with one row per signal placement. Each placement row
// is labelled from the placement and the signal found by name. The logged signal count is the size
// of the database's signal list, not the number of placement rows added.
void ProjectExplorer::fillLdfSubtree(QTreeWidgetItem* fileItem, const QString& path)
{
    const Core::Services::LdfDatabase* database = currentProject()->ldfDatabase(path);
    if (!database)
        return;
    markSkippedLines(fileItem, path, database->warnings);
    for (const Core::Services::LdfNode& node : database->nodes)
        addChild(fileItem, DatabaseTexts::explorerLdfNodeText(node), DatabaseEntry);
    for (const Core::Services::LdfFrame& frame : database->frames) {
        QTreeWidgetItem* frameItem = addChild(fileItem, DatabaseTexts::explorerLdfFrameText(frame), DatabaseEntry);
        frameItem->setData(0, ValueRole, static_cast<uint>(frame.id));
        for (const Core::Services::LdfSignalPlacement& placement : frame.signals) {
            addChild(frameItem,
                     DatabaseTexts::explorerLdfSignalText(placement, database->signalByName(placement.signalName)),
                     DatabaseSignal);
        }
    }
    logInfo(QStringLiteral("LDF tree populated: %1 nodes, %2 frames, %3 signals")
                .arg(QString::number(database->nodes.size()), QString::number(database->frames.size()),
                     QString::number(database->signals.size())));
}

// Unloads the file from the project first, when one is open, then deletes the first row with that
// path. An unknown path leaves the tree unchanged. Removing the last file brings the hint row
// back.
void ProjectExplorer::removeDatabaseFile(const QString& path)
{
    if (Core::Models::Project* project = currentProject()) {
        if (isLdfPath(path))
            project->removeLdf(path);
        else
            project->removeDbc(path);
    }
    for (int i = 0; i < m_databasesItem->childCount(); ++i) {
        if (pathOf(m_databasesItem->child(i)) == path) {
            delete m_databasesItem->takeChild(i);
            break;
        }
    }
    if (m_databasesItem->childCount() == 0)
        addDatabasePlaceholder();
    updateCategoryCounts();
}

// Looks only at direct children of Databases, so message or frame rows never match a path.
bool ProjectExplorer::hasDatabaseFile(const QString& path) const
{
    for (int i = 0; i < m_databasesItem->childCount(); ++i) {
        if (pathOf(m_databasesItem->child(i)) == path)
            return true;
    }
    return false;
}

// Returns an empty string for a file that loaded, was added without a project, or is not listed.
QString ProjectExplorer::databaseError(const QString& path) const
{
    for (int i = 0; i < m_databasesItem->childCount(); ++i) {
        if (pathOf(m_databasesItem->child(i)) == path)
            return m_databasesItem->child(i)->data(0, ErrorRole).toString();
    }
    return {};
}

// Returns paths in tree order. The hint row is skipped because its path is empty.
QStringList ProjectExplorer::databaseFiles() const
{
    QStringList paths;
    for (int i = 0; i < m_databasesItem->childCount(); ++i) {
        const QString path = pathOf(m_databasesItem->child(i));
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

// Removes every file row with its subtree but does not unload anything from the project. It then
// restores the hint row.
void ProjectExplorer::resetDatabases()
{
    qDeleteAll(m_databasesItem->takeChildren());
    addDatabasePlaceholder();
    updateCategoryCounts();
}

// Does nothing before the Scripts category exists. Otherwise it replaces all script rows, storing
// each path in ValueRole and showing it with native separators in the tooltip. running only feeds
// the label in updateCategoryCounts.
void ProjectExplorer::setScripts(const QStringList& paths, int running)
{
    if (m_scriptsItem == nullptr)
        return;
    qDeleteAll(m_scriptsItem->takeChildren());
    for (const QString& path : paths) {
        auto* item = new QTreeWidgetItem(m_scriptsItem);
        item->setText(0, QFileInfo(path).fileName());
        item->setToolTip(0, QDir::toNativeSeparators(path));
        item->setData(0, KindRole, ScriptFile);
        item->setData(0, ValueRole, path);
    }
    m_runningScripts = running;
    updateCategoryCounts();
}

// Counts appear only on collapsed, non-empty categories. Example: 3 scripts with 1 running,
// collapsed, gives "Scripts (3 · 1 running)"; with 0 running it gives "Scripts (3)"; expanded it
// gives "Scripts". Databases uses databaseFileCount, so the hint row never counts.
void ProjectExplorer::updateCategoryCounts()
{
    if (m_scriptsItem != nullptr) {
        const int scripts = m_scriptsItem->childCount();
        if (m_scriptsItem->isExpanded() || scripts == 0)
            m_scriptsItem->setText(0, tr("Scripts"));
        else if (m_runningScripts == 0)
            m_scriptsItem->setText(0, tr("Scripts (%1)").arg(scripts));
        else
            m_scriptsItem->setText(0, tr("Scripts (%1 · %2 running)").arg(scripts).arg(m_runningScripts));
    }
    const int files = databaseFileCount();
    if (!m_databasesItem->isExpanded() && files > 0)
        m_databasesItem->setText(0, tr("Databases (%1)").arg(files));
    else
        m_databasesItem->setText(0, tr("Databases"));
}

// A file row with a path opens that database. A script row is reported as activated. Any other
// kind opens the page from tabKeyForKind, and kinds without a key do nothing.
void ProjectExplorer::onItemClicked(QTreeWidgetItem* item, int)
{
    if (!item)
        return;
    const int kind = kindOf(item);
    if (kind == DatabaseFile) {
        const QString path = pathOf(item);
        if (!path.isEmpty())
            emit openDatabaseRequested(path);
    } else if (kind == ScriptFile) {
        emit scriptActivated(pathOf(item));
    } else if (const QString key = tabKeyForKind(kind); !key.isEmpty()) {
        emit openTabRequested(key);
    }
}

// Return or Enter on an entry does what a click on it does, so that the keyboard opens every page.
bool ProjectExplorer::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the tree with a current item are handled. Returning true consumes the
    // key so the tree does not also act on it. Every other event goes to the base class.
    if (watched == m_tree && event->type() == QEvent::KeyPress && m_tree->currentItem() != nullptr) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onItemClicked(m_tree->currentItem(), 0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The root toggles its own expansion, because expanding on double click is turned off. The
// Databases category asks for a new database. A file row opens the file, and other kinds are
// ignored.
void ProjectExplorer::onItemDoubleClicked(QTreeWidgetItem* item, int)
{
    if (!item)
        return;
    switch (kindOf(item)) {
    case ProjectRoot:
        item->setExpanded(!item->isExpanded());
        break;
    case DatabasesCategory:
        emit addDatabaseRequested();
        break;
    case DatabaseFile:
        if (const QString path = pathOf(item); !path.isEmpty())
            emit openDatabaseRequested(path);
        break;
    default:
        break;
    }
}

// Fills the shared menu for the kind under the cursor. Paths and keys are captured by value, so an
// action never reads the item after the menu closes. Kinds with no entries, such as the root,
// leave the menu empty and nothing is shown.
void ProjectExplorer::onItemContextMenu(const QPoint& pos)
{
    QTreeWidgetItem* item = m_tree->itemAt(pos);
    if (!item)
        return;
    m_contextMenu->clear();
    // Adds one action that asks the window to open the page with the given key.
    auto openTab = [this](const QString& text, const QString& key) {
        connect(m_contextMenu->addAction(text), &QAction::triggered, this, [this, key] { emit openTabRequested(key); });
    };
    switch (kindOf(item)) {
    case HardwareCategory:
        openTab(tr("Open Hardware Config"), QStringLiteral("Hardware"));
        break;
    case ConnectedDevice:
        connect(m_contextMenu->addAction(tr("Disconnect")), &QAction::triggered, this,
                &ProjectExplorer::disconnectHardwareRequested);
        m_contextMenu->addSeparator();
        openTab(tr("Open Config"), QStringLiteral("Hardware"));
        break;
    case DatabasesCategory:
        connect(m_contextMenu->addAction(tr("Add Database...")), &QAction::triggered, this,
                &ProjectExplorer::addDatabaseRequested);
        m_contextMenu->addSeparator();
        openTab(tr("Open Databases"), QStringLiteral("Databases"));
        break;
    case DatabaseFile: {
        const QString path = pathOf(item);
        connect(m_contextMenu->addAction(tr("Remove")), &QAction::triggered, this,
                [this, path] { emit removeDatabaseRequested(path); });
        break;
    }
    case FiltersCategory:
    case FilterItem:
        openTab(tr("Open Filters Config"), QStringLiteral("Filters"));
        break;
    case TransmitCategory:
    case TransmitItem:
        openTab(tr("Open Transmit Config"), QStringLiteral("Transmit"));
        break;
    case LoggingCategory:
        openTab(tr("Open Logging Config"), QStringLiteral("Logging"));
        break;
    case DiagnosticsCategory:
        openTab(tr("Open Diagnostics"), QStringLiteral("Diagnostics"));
        break;
    case ScriptsCategory:
        connect(m_contextMenu->addAction(tr("New Script…")), &QAction::triggered, this,
                &ProjectExplorer::newScriptRequested);
        connect(m_contextMenu->addAction(tr("Add Scripts…")), &QAction::triggered, this,
                &ProjectExplorer::addScriptsRequested);
        m_contextMenu->addSeparator();
        openTab(tr("Open Scripts"), QStringLiteral("Scripts"));
        break;
    case ScriptFile: {
        const QString path = pathOf(item);
        connect(m_contextMenu->addAction(tr("Remove")), &QAction::triggered, this,
                [this, path] { emit removeScriptRequested(path); });
        break;
    }
    case OrchestrationCategory:
        openTab(tr("Open Orchestration"), QStringLiteral("Orchestration"));
        break;
    default:
        break;
    }
    if (!m_contextMenu->isEmpty())
        m_contextMenu->exec(m_tree->viewport()->mapToGlobal(pos));
}

// The drag is accepted as soon as one URL is a local .dbc or .ldf file. Otherwise it is ignored,
// so the cursor shows that nothing can be dropped.
void ProjectExplorer::dragEnterEvent(QDragEnterEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile() && isDatabaseFileName(url.toLocalFile())) {
            event->acceptProposedAction();
            return;
        }
    }
    event->ignore();
}

// Emits one databaseFileDropped per matching local file, in URL order, and silently skips the
// rest. Nothing is added to the tree here; the receiver decides what to do with each file.
void ProjectExplorer::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile() && isDatabaseFileName(url.toLocalFile()))
            emit databaseFileDropped(url.toLocalFile());
    }
    event->acceptProposedAction();
}

// Finds category rows by kind, so their order in the tree does not matter. The plain translated
// text replaces any emoji or count, which is why changeEvent calls updateCategoryCounts right
// after.
void ProjectExplorer::retranslateCategories()
{
    for (const CategoryInfo& category : kCategories) {
        for (int i = 0; i < m_rootItem->childCount(); ++i) {
            QTreeWidgetItem* item = m_rootItem->child(i);
            if (kindOf(item) == category.kind)
                item->setText(0, tr(category.text));
        }
    }
}

// Acts only on a language change once the tree exists. The hint row is found as an unselectable
// first child of Databases. The event is always passed on to QWidget.
void ProjectExplorer::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && m_rootItem) {
        retranslateCategories();
        updateCategoryCounts();
        if (m_databasesItem->childCount() > 0 && !isSelectable(m_databasesItem->child(0)))
            m_databasesItem->child(0)->setText(0, tr("Drag DBC files here..."));
        m_emptyLabel->setText(tr("No project open yet"));
        m_createProjectButton->setText(tr("Create Project"));
        m_openProjectButton->setText(tr("Open Project..."));
    }
    QWidget::changeEvent(event);
}

} // namespace GUI::Widgets
