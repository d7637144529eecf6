#pragma once

#include "gui/dialogs/TarvoDialog.h"

#include <QMap>
#include <QString>

#include <memory>

class QTreeWidgetItem;
class QUrl;

namespace Ui {
class HelpDialog;
}

namespace GUI::Dialogs {

// The built-in user guide: a tree of topics, the selected topic's page, and a search over the
// titles and the text of every page. Pages are HTML resources, one per topic and language folder.
class HelpDialog : public TarvoDialog {
    Q_OBJECT

public:
    explicit HelpDialog(QWidget* parent = nullptr);
    ~HelpDialog() override;

    // Fills the search field with term and shows the pages whose title or text contains it,
    // ignoring case (an empty term shows the current topic again).
    void search(const QString& term);

signals:
    void helpTopicChanged(const QString& topic);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onCloseClicked();
    void onSearchClicked();
    void onClearSearchClicked();
    void onTopicChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onSearchTextChanged(const QString& text);
    void onLinkActivated(const QUrl& url);

private:
    void populateTopics();
    void showTopic(const QString& id);
    QString loadPage(const QString& id) const;

    std::unique_ptr<Ui::HelpDialog> m_ui;
    QMap<QString, QString> pages;
    // The words a reader sees on each page, without markup: what a search looks in.
    QMap<QString, QString> pageTexts;
    QMap<QString, QString> titles;
    QString currentTopic;
};

} // namespace GUI::Dialogs
