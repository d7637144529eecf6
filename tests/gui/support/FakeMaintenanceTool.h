#pragma once

#include "gui/util/AppUpdater.h"
#include "support/TemporaryFolder.h"

#include <QFile>
#include <QString>

namespace TestSupport {

// The installer's maintenance tool played by a shell script in a temporary folder: put in the tool's
// place through the updater's seam, with a short check time-out, for as long as it lives.
class FakeMaintenanceTool {
public:
    explicit FakeMaintenanceTool(const QString& scriptBody, int timeoutMs = 5000)
        : m_path(QString::fromStdString(m_folder.path()) + "/maintenancetool")
    {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(("#!/bin/sh\n" + scriptBody + "\n").toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString path = m_path;
        GUI::Util::AppUpdater::setCheckSeam({[path] { return path; }, timeoutMs});
    }
    ~FakeMaintenanceTool() { GUI::Util::AppUpdater::resetCheckSeam(); }
    FakeMaintenanceTool(const FakeMaintenanceTool&) = delete;
    FakeMaintenanceTool& operator=(const FakeMaintenanceTool&) = delete;

private:
    TemporaryFolder m_folder;
    QString m_path;
};

} // namespace TestSupport
