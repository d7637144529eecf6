#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QPushButton;

namespace GUI::Widgets {

struct CustomTitleBarForm;

// The main window's own title bar: icon, the File / Edit / View / Tools / Help menus, the
// account button and the window buttons. It decides nothing: every entry becomes a signal,
// chiefly menuActionTriggered with a fixed, untranslated action key that the main window
// carries out. Moving the window and the double click come from the native frame.
class CustomTitleBar : public QWidget {
    Q_OBJECT

public:
    explicit CustomTitleBar(QWidget* parent = nullptr);
    ~CustomTitleBar() override;

    void applyTheme(const QString& theme);
    void setAccountState(bool signedIn, const QString& name);
    void updateMaximizeButton(bool maximized);
    void setApplicationTitle(const QString& title);
    void setApplicationVersion(const QString& version);

    // The account name as the button shows it: trimmed, and cut to 13 characters and "…" when
    // longer than 14. Characters are counted as code points, so a character outside the basic
    // plane is never split. Empty when nothing is left after trimming.
    static QString shortAccountName(const QString& name);

signals:
    void minimizeRequested();
    void maximizeRequested();
    void closeRequested();
    void menuActionTriggered(const QString& action);
    void openRecentProjectRequested(const QString& path);
    void themeChanged(const QString& themeName);
    void languageChanged(const QString& langCode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onMinimizeClicked();
    void onMaximizeClicked();
    void onCloseClicked();
    void onThemeChanged(const QString& themeName);
    void onLanguageChanged(const QString& langCode);

private:
    void buildMenus();
    void attachMenus();
    QAction* addKeyEntry(QMenu* menu, const QString& text, const QString& key);
    void refillRecentMenu();
    void readCrashReportSetting();
    bool parentMaximized() const;

    std::unique_ptr<CustomTitleBarForm> m_ui;
    QColor m_backgroundColor{QStringLiteral("#101820")};
    QColor m_lineColor{QStringLiteral("#0a0f14")};
    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_themeMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    QMenu* m_recentMenu = nullptr;
    QAction* m_crashReportsAction = nullptr;
    QPushButton* m_accountButton = nullptr;
    bool m_signedIn = false;
    QString m_accountName;
};

} // namespace GUI::Widgets
