#pragma once

// Steps of a user's on the live program that several on-screen tests take: a database file added
// from the Databases page, and a column of an item view read as texts.

#include "LiveProgram.h"

namespace AppTest {

// Databases, Add Database…, the file chosen in the chooser; true once the explorer lists it.
inline bool addDatabaseByHand(LiveProgram& live, const QString& path)
{
    return live.openFromExplorer("Databases") && live.click(showing("QPushButton", QStringLiteral("Add Database\u2026")))
        && live.chooseFile(path) && live.waitForTreeItem("projectTree", QFileInfo(path).fileName());
}

// The texts under the header in the named item view, row by row.
inline QStringList columnTexts(LiveProgram& live, const QString& view, const QString& header)
{
    QStringList texts;
    for (const QJsonObject& row : namedRows(live.request({{"cmd", "cells"}, {"object", view}})))
        texts << row.value(header).toString();
    return texts;
}

} // namespace AppTest
