/*
 * Tests the conversion between paths as stored in a project file and absolute paths.
 * toProjectRelativePath cleans a path and makes it relative to the project file's folder only when
 * it lies inside that folder; otherwise it keeps the path absolute. resolveProjectPath joins a
 * stored path to that folder and cleans the result.
 */
#include "core/projects/ProjectPaths.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>

using Core::Models::resolveProjectPath;
using Core::Models::toProjectRelativePath;

TEST(ProjectPaths, StoredForm)
{
    const struct {
        const char* path;
        const char* projectFile;
        QString stored;
    } cases[] = {
        {"/w/db/a.dbc", "/w/p.tws", "db/a.dbc"},
        {"/w/a.dbc", "/w/p.tws", "a.dbc"},
        {"/x/a.dbc", "/w/p.tws", "/x/a.dbc"},
        {"/w/../x/./a.dbc", "/w/p.tws", "/x/a.dbc"},
        {"/w2/a.dbc", "/w/p.tws", "/w2/a.dbc"},  // a sibling whose name starts alike is outside
        {"/w/db//a.dbc", "/w/p.tws", "db/a.dbc"},
        {"/a.dbc", "/w/p.tws", "/a.dbc"},
        {"a.dbc", "", "a.dbc"},  // an unsaved project keeps paths as they are
        {"", "/w/p.tws", ""},
        {"rel/a.dbc", "/nowhere/p.tws", QDir::cleanPath(QDir::currentPath() + "/rel/a.dbc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.projectFile);
        EXPECT_EQ(toProjectRelativePath(c.path, c.projectFile), c.stored);
    }
}

TEST(ProjectPaths, Resolved)
{
    const struct {
        const char* stored;
        const char* projectFile;
        const char* resolved;
    } cases[] = {
        {"db/../db/a.dbc", "/w/p.tws", "/w/db/a.dbc"},
        {"a.dbc", "/w/p.tws", "/w/a.dbc"},
        {"/x//y/./a.dbc", "/w/p.tws", "/x/y/a.dbc"},
        {"../a.dbc", "/w/sub/p.tws", "/w/a.dbc"},
        {"", "/w/p.tws", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(resolveProjectPath(c.stored, c.projectFile), c.resolved);
    }
    // Storing and then resolving a path inside the folder gives the original path back.
    EXPECT_EQ(resolveProjectPath(toProjectRelativePath("/w/db/a.dbc", "/w/p.tws"), "/w/p.tws"), "/w/db/a.dbc");
}
