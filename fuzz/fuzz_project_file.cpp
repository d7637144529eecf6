// Project workspace files: any file opens or is refused without harm, in time linear in its size,
// and a project read from it and saved reads back as the same project.

#include "core/projects/Project.h"
#include "fuzz/FuzzSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace {

// The saved form without the save time, which every save sets anew.
QJsonObject withoutSaveTime(QJsonObject json)
{
    json.remove(QStringLiteral("modified"));
    return json;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Core::Models::Project;
    static Fuzz::InputFile input;
    input.write(data, size);
    std::shared_ptr<Project> project;
    Fuzz::withinLinearTime(size, "project file", [&] {
        project = Project::loadFromFile(QString::fromStdString(input.path()));
    });
    if (!project)
        return 0;
    project->validate();
    const QJsonObject saved = withoutSaveTime(project->toJson());
    Project reread;
    if (!reread.fromJson(project->toJson()))
        Fuzz::fail("a saved project does not read back");
    const QJsonObject again = withoutSaveTime(reread.toJson());
    if (again != saved) {
        Fuzz::fail("a saved project reads back as another project:\n"
                   + QJsonDocument(saved).toJson(QJsonDocument::Compact).toStdString() + "\n"
                   + QJsonDocument(again).toJson(QJsonDocument::Compact).toStdString());
    }
    return 0;
}
