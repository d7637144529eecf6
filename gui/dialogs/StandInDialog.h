#pragma once

#include "gui/dialogs/TarvoDialog.h"

#include <QString>
#include <QStringList>

class QLabel;

namespace GUI::Dialogs {

// The common part of a dialog that is still a stand-in: its title, one line saying which dialog
// will replace it, and a Close button ("standInCloseButton"). Every stand-in notes what it was
// asked to do in the journal, so that the code that opens it can be checked before the real
// dialog exists. Texts are translated in the stand-in's own class context.
class StandInDialog : public TarvoDialog {
    Q_OBJECT

public:
    StandInDialog(QWidget* parent, const char* context, const char* title, const char* line);

    // What stand-in dialogs were made and asked, in order ("UsageStatsDialog", "UsageStatsDialog mode 1").
    static QStringList& journal();
    static void note(const QString& entry);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    const char* m_context;
    const char* m_title;
    const char* m_lineText;
    QLabel* m_line = nullptr;
};

} // namespace GUI::Dialogs
