/*
 * Shows the signed-in user's cloud projects as two-line tree rows, or a sign-in page when there is
 * no session. refresh asks the session for the project list and the usage. prepareRow classifies
 * each project against its local working copy, and the working copies that need a fresh hash go to
 * the background hasher as one list job. Results come back onto the panel's thread through
 * onHashesReady. Only the job whose id matches m_listJob or m_rowJob is used, and 0 means none is
 * awaited. finishRow and applyRow store each row's data in item roles, which the delegate,
 * activation and context menu read back.
 */
#include "gui/widgets/CloudProjectsPanel.h"

#include "core/projects/ProjectManager.h"
#include "gui/util/UiScale.h"
#include "infrastructure/cloud/CloudError.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/logging/LogManager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QJsonValue>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace GUI::Widgets {

namespace {

using Infrastructure::Cloud::CloudError;
using Infrastructure::Cloud::CloudLocalState;
using Infrastructure::Cloud::CloudSyncStatus;
namespace Workspace = Infrastructure::Cloud::CloudWorkspace;

// Shared by construction, sign-out and the language change, so the three show the same text.
QString signedOutText()
{
    return CloudProjectsPanel::tr("Sign in to see your cloud projects.");
}

// Two lines per row: the project's name, and below it the state icon with the state, revision
// and size.
class CompactProjectItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~CompactProjectItemDelegate() override = default;

    // The style draws the background, selection and alternating colours with the text cleared. The
    // title and the icon-led subtitle are then drawn by hand in the top and bottom halves of the
    // row.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        painter->save();
        const QString title = opt.text;
        opt.text.clear();
        QStyle* style = opt.widget != nullptr ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        const QString subtitle = index.data(CloudProjectsPanel::SubtitleRole).toString();
        const QRect r = opt.rect.adjusted(4, 1, -4, -1);
        const int half = r.height() / 2;
        const bool selected = opt.state & QStyle::State_Selected;
        QColor colour = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);

        painter->setFont(opt.font);
        painter->setPen(colour);
        const QRect line1(r.left(), r.top(), r.width(), half);
        painter->drawText(line1, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(opt.font).elidedText(title, Qt::ElideRight, r.width()));

        const QFont small = CloudProjectsPanel::subtitleFont(opt.font);
        // The subtitle uses the title's colour at lower opacity: 150 normally, 220 on a selected
        // row, to stay readable on the highlight.
        colour.setAlpha(selected ? 220 : 150);
        painter->setFont(small);
        painter->setPen(colour);
        const QRect line2(r.left(), r.top() + half, r.width(), r.height() - half);
        int textStart = line2.left();
        const QIcon icon =
            CloudProjectsPanel::statusIcon(static_cast<CloudSyncStatus>(index.data(CloudProjectsPanel::StatusRole).toInt()));
        // Statuses without an icon get a null icon, and their subtitle then starts at the left
        // edge.
        if (!icon.isNull()) {
            const int size = GUI::Util::scaled(13);
            const QRect square(line2.left(), line2.top() + (line2.height() - size) / 2, size, size);
            icon.paint(painter, square, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
            textStart = square.right() + 1 + GUI::Util::scaled(4);
        }
        // Clamped so that a very narrow row gives an empty elision width rather than a negative
        // one.
        const int width = std::max(0, line2.right() - textStart);
        painter->drawText(QRect(textStart, line2.top(), width, line2.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, width));
        painter->restore();
    }

    // Tall enough for one title line, one subtitle line and 10 pixels of padding; the width
    // follows the view.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const int height = QFontMetrics(option.font).height() +
                           QFontMetrics(CloudProjectsPanel::subtitleFont(option.font)).height() + 10;
        return QSize(option.rect.width(), height);
    }
};

} // namespace

CloudProjectsPanel::CloudProjectsPanel(Infrastructure::Cloud::CloudSession* session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      // Called on the hasher's thread; the hasher is joined before this panel's QObject goes,
      // and a posted call still waiting then is discarded with it.
      m_hasher([this](quint64 job, const WorkingCopyHasher::Outcomes& outcomes) {
          // The outcomes are captured by value, so the queued call does not depend on the hasher's
          // storage.
          QMetaObject::invokeMethod(
              this, [this, job, outcomes] { onHashesReady(job, outcomes); }, Qt::QueuedConnection);
      })
{
    setupUi();
    LogManager::getInstance().info("CloudProjectsPanel created");
}

CloudProjectsPanel::~CloudProjectsPanel() = default;

void CloudProjectsPanel::setupUi()
{
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    auto* topRow = new QHBoxLayout;
    topRow->setContentsMargins(6, 4, 6, 4);
    m_refreshButton = new QPushButton(this);
    m_refreshButton->setObjectName(QStringLiteral("cloudRefreshBtn"));
    topRow->addWidget(m_refreshButton);
    topRow->addStretch();
    mainLayout->addLayout(topRow);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("cloudProjectsTree"));
    m_tree->setColumnCount(1);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    // Row heights come from the delegate's sizeHint.
    m_tree->setUniformRowHeights(false);
    m_tree->setAlternatingRowColors(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_tree->setItemDelegate(new CompactProjectItemDelegate(m_tree));
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget { font-size: 11pt; }"));

    m_signInPage = new QWidget(this);
    auto* signInLayout = new QVBoxLayout(m_signInPage);
    signInLayout->addStretch(1);
    m_signInLabel = new QLabel(m_signInPage);
    m_signInLabel->setAlignment(Qt::AlignCenter);
    m_signInLabel->setWordWrap(true);
    m_signInLabel->setStyleSheet(QStringLiteral("QLabel { color: palette(mid); font-size: 10pt; }"));
    signInLayout->addWidget(m_signInLabel);
    signInLayout->addSpacing(8);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    m_signInButton = new QPushButton(m_signInPage);
    m_signInButton->setObjectName(QStringLiteral("cloudLoginBtn"));
    m_signInButton->setDefault(true);
    buttonRow->addWidget(m_signInButton);
    buttonRow->addStretch();
    signInLayout->addLayout(buttonRow);
    signInLayout->addStretch(2);
    // Sign-in is left to whoever handles loginRequested; the panel only forwards the click.
    connect(m_signInButton, &QPushButton::clicked, this, &CloudProjectsPanel::loginRequested);

    // Page 0 is the sign-in page and page 1 the tree; showSignedOut and refresh switch between
    // them by these indexes.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_signInPage);
    m_stack->addWidget(m_tree);
    m_stack->setCurrentIndex(1);
    mainLayout->addWidget(m_stack, 1);

    m_statusLabel = new QLabel(signedOutText(), this);
    m_statusLabel->setObjectName(QStringLiteral("cloudStatusLabel"));
    // As padding rather than contents margins: the window's style sheet resets those of labels.
    m_statusLabel->setStyleSheet(
        QStringLiteral("QLabel { color: palette(mid); font-size: 9pt; padding: 4px 8px 6px 8px; }"));
    m_statusLabel->setWordWrap(true);
    mainLayout->addWidget(m_statusLabel);

    m_contextMenu = new QMenu(this);
    // Called after all the widgets it sets texts on exist.
    retranslateUi();

    // Where activation is a double click, both signals fire for one double click. onItemActivated
    // suppresses the second.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &CloudProjectsPanel::onItemActivated);
    connect(m_tree, &QTreeWidget::itemActivated, this, &CloudProjectsPanel::onItemActivated);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &CloudProjectsPanel::onContextMenuRequested);
    connect(m_refreshButton, &QPushButton::clicked, this, &CloudProjectsPanel::onRefreshButtonClicked);
}

void CloudProjectsPanel::retranslateUi()
{
    m_refreshButton->setText(tr("Refresh"));
    m_signInLabel->setText(tr("Sign in with your Tarvo account to sync projects to Tarvo Cloud."));
    m_signInButton->setText(tr("Sign In / Sign Up"));
}

// A missing session counts as signed out.
bool CloudProjectsPanel::isSignedIn() const
{
    return m_session != nullptr && m_session->isLoggedIn();
}

void CloudProjectsPanel::showSignedOut()
{
    // Clears the job ids first, so a hash result that arrives later is ignored and does not
    // repopulate the tree.
    dropPendingWork();
    m_tree->clear();
    m_projects = QJsonArray();
    m_statusLabel->setText(signedOutText());
    m_stack->setCurrentIndex(0);
}

// The two requests are independent and may answer in either order: the list fills the tree, and
// the usage fills the status label.
void CloudProjectsPanel::refresh()
{
    if (!isSignedIn()) {
        showSignedOut();
        return;
    }
    m_stack->setCurrentIndex(1);
    // The panel may be gone before the service answers.
    QPointer<CloudProjectsPanel> guard(this);
    // The guard is captured by value. If the panel has been destroyed, it reads null and the reply
    // is dropped.
    m_session->getJson(QStringLiteral("/api/v1/projects"), [guard](const CloudError& error, const QJsonValue& data) {
        if (guard)
            guard->onProjectList(error, data);
    });
    m_session->getJson(QStringLiteral("/api/v1/projects/usage"),
                       [guard](const CloudError& error, const QJsonValue& data) {
                           if (guard)
                               guard->onUsage(error, data);
                       });
}

void CloudProjectsPanel::onProjectList(const CloudError& error, const QJsonValue& data)
{
    // A list that arrives after the user signed out belongs to nobody who is looking.
    if (!isSignedIn())
        return;
    // The tree keeps its previous rows. A successful reply that is not an array gets the plain
    // fallback text, and a failed one gets the error's text.
    if (!error.isOk() || !data.isArray()) {
        const QString fallback = tr("Unable to load cloud projects.");
        m_statusLabel->setText(error.isOk() ? fallback : Infrastructure::Cloud::failureText(error, fallback));
        return;
    }
    const QJsonArray projects = data.toArray();
    QVector<PendingRow> rows;
    rows.reserve(projects.size());
    QStringList packFiles;
    QSet<QString> listedFiles;
    // Rows keep the service's order. Each pack file is hashed once even if several projects point
    // to it.
    for (const QJsonValue& element : projects) {
        rows.append(prepareRow(element.toObject()));
        const PendingRow& row = rows.constLast();
        if (!row.packFile.isEmpty() && !packFiles.contains(row.packFile))
            packFiles.append(row.packFile);
        if (!row.projectFile.isEmpty())
            listedFiles.insert(row.projectFile);
    }
    // This list supersedes whatever an earlier one, or the open project's row, still waits for.
    dropPendingWork();
    // Nothing needs hashing, so the list is shown at once with empty outcomes and no job.
    if (packFiles.isEmpty()) {
        showList(projects, rows, {});
        return;
    }
    // Held until the job's result arrives; onHashesReady builds the rows from these values, not
    // from later replies.
    m_pendingProjects = projects;
    m_pendingRows = rows;
    m_listJob = m_hasher.submit(packFiles, listedFiles);
}

// Run before any new list or sign-out, so no earlier job's result or deferred row refresh survives
// it.
void CloudProjectsPanel::dropPendingWork()
{
    m_hasher.cancel(m_listJob);
    m_hasher.cancel(m_rowJob);
    m_listJob = 0;
    m_rowJob = 0;
    m_pendingProjects = QJsonArray();
    m_pendingRows.clear();
    m_pendingCurrentRow = PendingRow();
    m_refreshRowAfterList = false;
}

void CloudProjectsPanel::onHashesReady(quint64 job, const WorkingCopyHasher::Outcomes& outcomes)
{
    // A job dropped after it had finished still reports: only the one awaited counts.
    if (job == m_listJob) {
        // The pending members are cleared before showList and the row refresh. This way a refresh
        // triggered now sees no list job and does not set the deferred flag again, and a sign-out
        // in between leaves nothing behind.
        const QJsonArray projects = m_pendingProjects;
        const QVector<PendingRow> rows = m_pendingRows;
        const bool refreshCurrentRow = m_refreshRowAfterList;
        m_listJob = 0;
        m_pendingProjects = QJsonArray();
        m_pendingRows.clear();
        m_refreshRowAfterList = false;
        if (!isSignedIn())
            return;
        showList(projects, rows, outcomes);
        // The open project was opened, saved or closed while this list was worked out: its row
        // follows what the project is now.
        if (refreshCurrentRow)
            refreshCurrentProjectRow();
    } else if (job == m_rowJob) {
        const PendingRow pending = m_pendingCurrentRow;
        m_rowJob = 0;
        m_pendingCurrentRow = PendingRow();
        showCurrentProjectRow(pending, outcomes);
    }
}

// Rebuilds every item. m_projects is kept so that refreshCurrentProjectRow can find the open
// project's entry later.
void CloudProjectsPanel::showList(const QJsonArray& projects, const QVector<PendingRow>& rows,
                                  const WorkingCopyHasher::Outcomes& outcomes)
{
    m_projects = projects;
    m_tree->clear();
    for (const PendingRow& pending : rows)
        applyRow(new QTreeWidgetItem(m_tree), finishRow(pending, outcomes));
}

// Failures are ignored, so the label keeps whatever it showed. The last arg call fills %3 and %4
// with the storage figures in one step.
void CloudProjectsPanel::onUsage(const CloudError& error, const QJsonValue& data)
{
    if (!isSignedIn() || !error.isOk() || !data.isObject())
        return;
    const QJsonObject usage = data.toObject();
    const QJsonObject projects = usage.value(QStringLiteral("projects")).toObject();
    const QJsonObject storage = usage.value(QStringLiteral("storage")).toObject();
    m_statusLabel->setText(tr("%1 / %2 projects  ·  %3 / %4 storage")
                               .arg(Workspace::wholeNumber(projects.value(QStringLiteral("used"))))
                               .arg(Workspace::wholeNumber(projects.value(QStringLiteral("limit"))))
                               .arg(formatSize(Workspace::wholeNumber(storage.value(QStringLiteral("used")))),
                                    formatSize(Workspace::wholeNumber(storage.value(QStringLiteral("limit"))))));
}

CloudProjectRow CloudProjectsPanel::readRow(const QJsonObject& element)
{
    // Numbers come from the service: anything but a whole number a qint64 holds counts as 0.
    CloudProjectRow row;
    row.id = Workspace::wholeNumber(element.value(QStringLiteral("id")));
    row.clientProjectId = element.value(QStringLiteral("clientProjectId")).toString();
    row.name = element.value(QStringLiteral("name")).toString();
    row.currentRevision = Workspace::wholeNumber(element.value(QStringLiteral("currentRevision")));
    row.revisionCount = Workspace::wholeNumber(element.value(QStringLiteral("revisionCount")));
    row.packageSizeBytes = Workspace::wholeNumber(element.value(QStringLiteral("packageSizeBytes")));
    row.updatedAt = element.value(QStringLiteral("updatedAt")).toString();
    return row;
}

// Decides in order. With no local copy, only the revisions count. With no cloud revision, or with
// unsaved changes in the matching open project, the copy counts as modified. Without a synced
// revision and hash, nothing is compared. Only the last case sets packFile, which is what sends
// the file to the hasher.
CloudProjectsPanel::PendingRow CloudProjectsPanel::prepareRow(const QJsonObject& element) const
{
    PendingRow pending;
    pending.row = readRow(element);
    const QString& clientProjectId = pending.row.clientProjectId;
    const Infrastructure::Cloud::CloudSyncInfo info = Workspace::readSyncInfo(clientProjectId);
    CloudLocalState& state = pending.state;
    pending.projectFile = Workspace::findProjectFile(clientProjectId);
    state.hasLocalCopy = !pending.projectFile.isEmpty();
    state.syncedRevision = info.syncedRevision;
    state.cloudRevision = pending.row.currentRevision;
    if (!state.hasLocalCopy)
        return pending;
    // A cloud project without a revision holds nothing of the working copy yet: it waits for an
    // upload (one that failed after the project was made, say).
    if (state.cloudRevision <= 0) {
        state.locallyModified = true;
        return pending;
    }
    // Unsaved changes of the open project in this working copy are a local change; otherwise the
    // working copy is compared with the revision it was synchronised at, when that is known.
    const auto& projects = Core::Managers::ProjectManager::instance();
    if (projects.currentProject() != nullptr && projects.isModified() &&
        Workspace::projectIdForPath(projects.currentProjectPath()) == clientProjectId) {
        state.locallyModified = true;
        return pending;
    }
    if (info.syncedRevision <= 0 || info.syncedSha256.isEmpty())
        return pending;
    pending.packFile = pending.projectFile;
    pending.syncedSha256 = info.syncedSha256;
    return pending;
}

// A missing outcome reads as an empty hash, like a failed one. The project then counts as
// unmodified and a warning is logged. Digests are compared case-insensitively.
CloudProjectRow CloudProjectsPanel::finishRow(const PendingRow& pending, const WorkingCopyHasher::Outcomes& outcomes) const
{
    CloudProjectRow row = pending.row;
    CloudLocalState state = pending.state;
    if (!pending.packFile.isEmpty()) {
        const WorkingCopyHasher::Outcome outcome = outcomes.value(pending.packFile);
        if (outcome.sha256.isEmpty()) {
            // Cannot be re-packed: counts as not modified.
            LogManager::getInstance().warning((QStringLiteral("CloudProjectsPanel: 无法为 ") + row.clientProjectId +
                                               QStringLiteral(" 重新打包判断本地改动: ") + outcome.error)
                                                  .toStdString());
        } else {
            state.locallyModified = outcome.sha256.compare(pending.syncedSha256, Qt::CaseInsensitive) != 0;
        }
    }
    row.status = Workspace::syncStatus(state);
    return row;
}

// Every role set here is read back elsewhere: by the delegate, activation, the context menu, and
// by showCurrentProjectRow to find the item by cloud id.
void CloudProjectsPanel::applyRow(QTreeWidgetItem* item, const CloudProjectRow& row)
{
    item->setText(0, row.name);
    item->setData(0, SubtitleRole, subtitleText(row));
    item->setToolTip(0, tr("Updated: %1\nRevisions kept: %2").arg(updateTimeText(row.updatedAt)).arg(row.revisionCount));
    item->setData(0, ProjectIdRole, qlonglong(row.id));
    item->setData(0, ClientProjectIdRole, row.clientProjectId);
    item->setData(0, CloudRevisionRole, qlonglong(row.currentRevision));
    item->setData(0, StatusRole, static_cast<int>(row.status));
    item->setData(0, NameRole, row.name);
}

// For example: status text, then "r3", then the formatted size such as "1.5 KB".
QString CloudProjectsPanel::subtitleText(const CloudProjectRow& row)
{
    return QStringLiteral("%1 · r%2 · %3")
        .arg(Workspace::syncStatusText(row.status))
        .arg(row.currentRevision)
        .arg(formatSize(row.packageSizeBytes));
}

// Valid ISO timestamps are shown in local time; any other text is shown as it came.
QString CloudProjectsPanel::updateTimeText(const QString& updatedAt)
{
    const QDateTime time = QDateTime::fromString(updatedAt, Qt::ISODate);
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : updatedAt;
}

// Sizes below 1024 show whole bytes, for example "1023 B". 1536 shows as "1.5 KB". Sizes of 1024
// MB and more use gigabytes with two decimals.
QString CloudProjectsPanel::formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const double kb = bytes / 1024.0;
    if (kb < 1024.0)
        return QStringLiteral("%1 KB").arg(kb, 0, 'f', 1);
    const double mb = kb / 1024.0;
    if (mb < 1024.0)
        return QStringLiteral("%1 MB").arg(mb, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(mb / 1024.0, 0, 'f', 2);
}

// 1.5 points smaller but never below 7: an 11 pt title gives 9.5 pt and an 8 pt title gives 7 pt.
QFont CloudProjectsPanel::subtitleFont(const QFont& titleFont)
{
    QFont font(titleFont);
    // A font sized in pixels has no point size to shrink; it stays as it is.
    if (titleFont.pointSizeF() > 0)
        font.setPointSizeF(std::max(7.0, titleFont.pointSizeF() - 1.5));
    return font;
}

QIcon CloudProjectsPanel::statusIcon(CloudSyncStatus status)
{
    // Kept for the life of the process and never destroyed: icons must not outlive the
    // application's plugins in a static destructor.
    static auto* const cache = new QHash<int, QIcon>;
    const auto found = cache->constFind(static_cast<int>(status));
    if (found != cache->constEnd())
        return *found;
    QString resource;
    switch (status) {
    case CloudSyncStatus::NotDownloaded:
        resource = QStringLiteral(":/icons/cloud_notdownloaded.svg");
        break;
    case CloudSyncStatus::InSync:
        resource = QStringLiteral(":/icons/cloud_synced.svg");
        break;
    case CloudSyncStatus::LocalAhead:
        resource = QStringLiteral(":/icons/cloud_upload.svg");
        break;
    case CloudSyncStatus::UpdateAvailable:
        resource = QStringLiteral(":/icons/cloud_download.svg");
        break;
    case CloudSyncStatus::Conflict:
        resource = QStringLiteral(":/icons/cloud_conflict.svg");
        break;
    default:
        break;
    }
    // Statuses with no resource are cached as a null icon too, so the switch runs once per status.
    const QIcon icon = resource.isEmpty() ? QIcon() : QIcon(resource);
    cache->insert(static_cast<int>(status), icon);
    return icon;
}

// While a list job is pending, the flag makes onHashesReady run this again on the new list. The
// current call still updates the row from the list shown now.
void CloudProjectsPanel::refreshCurrentProjectRow()
{
    if (m_listJob != 0)
        m_refreshRowAfterList = true;
    const auto& projects = Core::Managers::ProjectManager::instance();
    if (m_projects.isEmpty() || projects.currentProject() == nullptr)
        return;
    const QString clientProjectId = Workspace::projectIdForPath(projects.currentProjectPath());
    if (clientProjectId.isEmpty())
        return;
    for (const QJsonValue& value : qAsConst(m_projects)) {
        const QJsonObject element = value.toObject();
        if (element.value(QStringLiteral("clientProjectId")).toString() != clientProjectId)
            continue;
        // What this row waited for is older than what is read now.
        m_hasher.cancel(m_rowJob);
        m_rowJob = 0;
        const PendingRow pending = prepareRow(element);
        // No hash needed: the row is finished at once with empty outcomes.
        if (pending.packFile.isEmpty()) {
            m_pendingCurrentRow = PendingRow();
            showCurrentProjectRow(pending, {});
        } else {
            m_pendingCurrentRow = pending;
            m_rowJob = m_hasher.submit({pending.packFile});
        }
        return;
    }
}

// Does nothing when the tree holds no item with that cloud id, for example after the list was
// rebuilt without it.
void CloudProjectsPanel::showCurrentProjectRow(const PendingRow& pending, const WorkingCopyHasher::Outcomes& outcomes)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        if (item->data(0, ProjectIdRole).toLongLong() == pending.row.id) {
            applyRow(item, finishRow(pending, outcomes));
            return;
        }
    }
}

void CloudProjectsPanel::onItemActivated(QTreeWidgetItem* item, int)
{
    if (item == nullptr)
        return;
    const qlonglong projectId = item->data(0, ProjectIdRole).toLongLong();
    // The same project activated again within the double-click interval is taken as the second
    // signal of one double click, so the open is requested only once.
    if (m_sinceLastOpen.isValid() && projectId == m_lastOpenedId &&
        m_sinceLastOpen.elapsed() < QApplication::doubleClickInterval())
        return;
    m_lastOpenedId = projectId;
    m_sinceLastOpen.start();
    emit openRequested(projectId, item->data(0, ClientProjectIdRole).toString(),
                       static_cast<CloudSyncStatus>(item->data(0, StatusRole).toInt()),
                       item->data(0, CloudRevisionRole).toLongLong());
}

// Open, Rename and Delete are always offered. Upload appears only for LocalAhead. Pull Update
// appears for NotDownloaded, UpdateAvailable and Conflict. Keep My Version appears only for
// Conflict.
void CloudProjectsPanel::onContextMenuRequested(const QPoint& pos)
{
    QTreeWidgetItem* item = m_tree->itemAt(pos);
    if (item == nullptr)
        return;
    m_tree->setCurrentItem(item);
    // Captured now: a reload while the menu is open does not change what an entry sends.
    const qlonglong projectId = item->data(0, ProjectIdRole).toLongLong();
    const QString clientProjectId = item->data(0, ClientProjectIdRole).toString();
    const qlonglong cloudRevision = item->data(0, CloudRevisionRole).toLongLong();
    const QString name = item->data(0, NameRole).toString();
    const auto status = static_cast<CloudSyncStatus>(item->data(0, StatusRole).toInt());

    // One menu is reused, so its old actions are cleared each time.
    m_contextMenu->clear();
    auto add = [this](const QString& text, const char* objectName, auto onTrigger) {
        QAction* action = m_contextMenu->addAction(text);
        action->setShortcut(QKeySequence());
        action->setObjectName(QLatin1String(objectName));
        connect(action, &QAction::triggered, this, onTrigger);
    };
    add(tr("Open"), "cloudActionOpen",
        [=] { emit openRequested(projectId, clientProjectId, status, cloudRevision); });
    if (status == CloudSyncStatus::LocalAhead)
        add(tr("Upload"), "cloudActionUpload", [=] { emit uploadRequested(projectId, clientProjectId); });
    if (status == CloudSyncStatus::NotDownloaded || status == CloudSyncStatus::UpdateAvailable ||
        status == CloudSyncStatus::Conflict)
        add(tr("Pull Update"), "cloudActionPullUpdate",
            [=] { emit pullUpdateRequested(projectId, clientProjectId, cloudRevision); });
    if (status == CloudSyncStatus::Conflict)
        add(tr("Keep My Version..."), "cloudActionKeepMine",
            [=] { emit keepMineRequested(projectId, clientProjectId, name); });
    m_contextMenu->addSeparator();
    add(tr("Rename..."), "cloudActionRename", [=] { emit renameRequested(projectId, clientProjectId, name); });
    add(tr("Delete from Cloud..."), "cloudActionDelete", [=] { emit deleteRequested(projectId, name); });
    // The requested position is in viewport coordinates, so it is mapped from the viewport. exec
    // blocks until the menu closes.
    m_contextMenu->exec(m_tree->viewport()->mapToGlobal(pos));
}

void CloudProjectsPanel::onRefreshButtonClicked()
{
    refresh();
}

// Row texts, subtitles and the usage line are all built with tr. When signed in, the list is
// loaded again so they appear in the new language.
void CloudProjectsPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    retranslateUi();
    if (isSignedIn()) {
        refresh();
    } else {
        m_tree->clear();
        m_statusLabel->setText(signedOutText());
    }
}

} // namespace GUI::Widgets
