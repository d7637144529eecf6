#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace GUI::Widgets {

// The common part of a page that is still a stand-in: one centred line saying which page will
// replace it, translated again on every language change. The text function runs the page's own tr.
class StandInPage : public QWidget {
    Q_OBJECT

public:
    StandInPage(QWidget* parent, std::function<QString()> lineText);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::function<QString()> m_lineText;
    QLabel* m_line = nullptr;
};

} // namespace GUI::Widgets
