// The "Cloud Projects" dock reloading its list while the user has 20 working copies of 5 MB each
// (a project with a 5 MB database), all in sync with the cloud, against the stand-in cloud
// service on this machine. To tell a changed working copy from an unchanged one the panel compares
// package hashes; a reload must not pack every copy again on the GUI thread.
//
// Reported: the longest GUI-thread block of each reload (the longest single pass of the event
// loop from the refresh until the list is shown), for the first reload and the longest of the
// later ones, and the packs each did. Target: under 100 ms from the second reload. A smoke run
// (--benchmark_min_time below 1) uses 3 copies of 256 KB and 2 reloads.

#include "bench/support/WindowBench.h"
#include "gui/widgets/CloudProjectsPanel.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CloudWorkspace.h"
#include "support/CloudAccount.h"

#include "core/projects/ProjectPackage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

using Infrastructure::Cloud::CloudSession;
namespace Workspace = Infrastructure::Cloud::CloudWorkspace;

int g_copies = 20;
int g_copyBytes = 5 * 1024 * 1024;
int g_reloads = 10;

// A database-like text of `bytes` bytes that compresses about as well as a real one.
QByteArray databaseText(int bytes, unsigned seed)
{
    std::mt19937 engine(seed);
    const auto random = [&engine] { return static_cast<unsigned>(engine()); };
    QByteArray text = "VERSION \"\"\n\nBU_: ECU1 ECU2\n\n";
    while (text.size() < bytes) {
        const unsigned id = random() % 0x7FF;
        text += "BO_ " + QByteArray::number(id) + " Message_" + QByteArray::number(random() % 100000) + ": 8 ECU1\n";
        for (int s = 0; s < 4; ++s)
            text += " SG_ Signal_" + QByteArray::number(random() % 1000000) + " : " + QByteArray::number(s * 16) +
                    "|16@1+ (0." + QByteArray::number(random() % 1000) + ",0) [0|65535] \"rpm\" ECU2\n";
    }
    text.truncate(bytes);
    return text;
}

class Setting {
public:
    bool ready = false;
    std::unique_ptr<TestSupport::FakeCloudService> service;
    std::unique_ptr<CloudSession> session;
    QTemporaryDir root;

    Setting()
    {
        qputenv("TARVO_CLOUD_WORKSPACE_ROOT", root.path().toLocal8Bit());
        qputenv("TARVO_CLOUD_SETTINGS_FILE", (root.path() + "/cloud.ini").toLocal8Bit());
        service = std::make_unique<TestSupport::FakeCloudService>();
        if (!service->isRunning())
            return;
        session = TestSupport::signedInCloudSession(*service);
        if (!session->isLoggedIn())
            return;
        service->control("project-limit", QJsonObject{{"limit", g_copies + 1}});
        for (int i = 0; i < g_copies; ++i) {
            if (!addWorkingCopy(i))
                return;
        }
        // The service's record of every request would hold each package for the rest of the run.
        service->control("clear-requests");
        ready = true;
    }

private:
    // One cloud project at revision 1 and its working copy in sync with it, dated an hour back
    // as a copy that has been lying there.
    bool addWorkingCopy(int index)
    {
        const QString clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString folder = Workspace::folderPath(clientId);
        QDir().mkpath(folder);
        const QStringList files = {folder + "/vehicle.dbc", folder + "/vehicle.tws"};
        QFile dbc(files[0]);
        if (!dbc.open(QIODevice::WriteOnly) || dbc.write(databaseText(g_copyBytes, index)) != g_copyBytes)
            return false;
        dbc.close();
        QFile project(files[1]);
        if (!project.open(QIODevice::WriteOnly))
            return false;
        project.write(R"({"version": "1.0", "name": "Vehicle", "databases": {"dbc": [{"path": "vehicle.dbc", "channels": [1]}]}})");
        project.close();
        for (const QString& file : files) {
            QFile f(file);
            if (!f.open(QIODevice::ReadWrite) ||
                !f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime))
                return false;
        }

        QByteArray package;
        if (!Core::Models::ProjectPackage().exportToBytes(files[1], &package))
            return false;
        const qint64 id =
            TestSupport::seedCloudProject(*session, clientId, QStringLiteral("Vehicle %1").arg(index), {package});
        if (id == 0)
            return false;
        const QByteArray sha = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
        Infrastructure::Cloud::CloudSyncInfo info;
        info.projectId = id;
        info.syncedRevision = 1;
        info.syncedSha256 = QString::fromLatin1(sha);
        return Workspace::writeSyncInfo(clientId, info);
    }
};

// One reload: the longest single pass of the event loop until the list is shown, in ms.
double reloadBlockMs(GUI::Widgets::CloudProjectsPanel& panel, QTreeWidget* tree, bool* complete)
{
    tree->clear();
    panel.refresh();
    double longest = 0;
    QElapsedTimer total;
    total.start();
    while (tree->topLevelItemCount() < g_copies && total.elapsed() < 120000) {
        QElapsedTimer pass;
        pass.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, pass.nsecsElapsed() / 1e6);
    }
    *complete = tree->topLevelItemCount() == g_copies;
    return longest;
}

void BM_CloudPanelReload(benchmark::State& state)
{
    Setting setting;
    if (!setting.ready) {
        state.SkipWithError("the stand-in cloud service or the working copies could not be set up");
        return;
    }
    GUI::Widgets::CloudProjectsPanel panel(setting.session.get());
    auto* tree = panel.findChild<QTreeWidget*>("cloudProjectsTree");
    for (auto _ : state) {
        bool complete = false;
        const double first = reloadBlockMs(panel, tree, &complete);
        const int firstPacks = panel.packCount();
        double later = 0;
        for (int r = 1; r < g_reloads && complete; ++r)
            later = std::max(later, reloadBlockMs(panel, tree, &complete));
        if (!complete) {
            state.SkipWithError("a reload did not show every project");
            return;
        }
        const int laterPacks = panel.packCount() - firstPacks;
        state.counters["first_reload_block_ms"] = first;
        state.counters["later_reload_block_ms"] = later;
        state.counters["first_reload_packs"] = firstPacks;
        state.counters["later_reload_packs"] = laterPacks;
        std::printf("%d working copies of %.1f MB: first reload blocks the GUI thread %.1f ms (%d packs); "
                    "reloads 2 to %d block it at most %.1f ms (%d packs; target: under 100 ms)\n",
                    g_copies, g_copyBytes / 1048576.0, first, firstPacks, g_reloads, later, laterPacks);
    }
}
BENCHMARK(BM_CloudPanelReload)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWindowBenchmarks(argc, argv, [] {
        g_copies = 3;
        g_copyBytes = 256 * 1024;
        g_reloads = 2;
    });
}
