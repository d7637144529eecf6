#pragma once

#include "gui/widgets/StandInPage.h"

#include <memory>

namespace Core::Services {
class LogRecorder;
}
namespace Core::Models {
class Project;
}

namespace GUI::Widgets {

// Stand-in for the Logging page until live logging is built: it keeps what the main window hands
// a Logging page, so that the window's side can be used and checked. GUI thread only.
class LoggingPanel : public StandInPage {
    Q_OBJECT

public:
    explicit LoggingPanel(QWidget* parent = nullptr)
        : StandInPage(parent, [] {
              return tr("The Logging page (live logging to ASC, BLF and TRC files with triggers) will replace this page.");
          })
    {
    }

    void setLogRecorder(std::shared_ptr<Core::Services::LogRecorder> recorder) { m_recorder = std::move(recorder); }
    void setProject(Core::Models::Project* project) { m_project = project; }
    const std::shared_ptr<Core::Services::LogRecorder>& logRecorder() const { return m_recorder; }
    Core::Models::Project* project() const { return m_project; }

signals:
    void loggingStateChanged(bool active);

private:
    std::shared_ptr<Core::Services::LogRecorder> m_recorder;
    Core::Models::Project* m_project = nullptr;
};

} // namespace GUI::Widgets
