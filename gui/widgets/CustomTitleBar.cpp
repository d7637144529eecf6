/*
 * Provides the title bar of a window that draws its own frame: the application icon, the File,
 * Edit, View, Tools and Help menu buttons, an account button, and the minimize, maximize and close
 * buttons. Most menu entries emit menuActionTriggered with a fixed English key that is separate
 * from their translated text, so the receiver can tell entries apart in any language. The window
 * buttons, theme choices, language choices and recent projects each emit their own signals, and
 * the bar acts on none of them itself. CustomTitleBarForm builds the fixed widgets, while
 * buildMenus and attachMenus create the menus and hang them on the buttons; after a language
 * change, both run again on fresh menus. applyTheme switches colours, style sheets and icon
 * variants, and paintEvent draws the background and bottom line from the stored colours.
 */
#include "gui/widgets/CustomTitleBar.h"

#include "core/projects/ProjectManager.h"

#include "gui/util/GuiLog.h"
#include "gui/util/UiScale.h"
#include "infrastructure/config/UserSettings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>

namespace GUI::Widgets {

namespace {

using GUI::Util::logDebug;

// Each theme has its own button sheets; the menu-indicator width of 0 hides the arrow a
// QPushButton draws when it has a menu.
const QString kMenuButtonDark = QStringLiteral(
    "QPushButton { background: transparent; color: #e8edf3; border: none; padding: 5px 10px; min-width: 0px; "
    "font-size: 11pt; }QPushButton:hover { background: rgba(255,255,255,0.10); border-radius: 6px; }"
    "QPushButton:pressed { background: rgba(255,255,255,0.16); border-radius: 6px; }"
    "QPushButton::menu-indicator { width: 0px; }");
const QString kMenuButtonLight = QStringLiteral(
    "QPushButton { background: transparent; color: #101820; border: none; padding: 5px 10px; min-width: 0px; "
    "font-size: 11pt; }QPushButton:hover { background: #e2e6ec; border-radius: 6px; }"
    "QPushButton:pressed { background: #d4d9e0; border-radius: 6px; }QPushButton::menu-indicator { width: 0px; }");
const QString kWindowButtonDark = QStringLiteral(
    "QPushButton { background: transparent; border: none; min-width: 0px; }"
    "QPushButton:hover { background: rgba(255,255,255,0.12); border-radius: 6px; }");
const QString kWindowButtonLight = QStringLiteral(
    "QPushButton { background: transparent; border: none; min-width: 0px; }"
    "QPushButton:hover { background: #e2e6ec; border-radius: 6px; }");
// One sheet serves both themes, because the close button's hover is the same red in each.
const QString kCloseButton = QStringLiteral(
    "QPushButton { background: transparent; border: none; min-width: 0px; }"
    "QPushButton:hover { background: #e81123; border-radius: 6px; }");

// The settings key behind the checkable "Send Crash Reports Automatically" entry in the Help menu.
const char kCrashReportsKey[] = "crashReports/autoSend";


// An ampersand in a name would otherwise mark a mnemonic and vanish.
QString literalText(QString text)
{
    // For example, "R&D" becomes "R&&D", which a button or menu shows as "R&D".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QStringList recentProjectPaths()
{
    // Asked anew on every use, so the menus reflect projects opened since they were built.
    return Core::Managers::ProjectManager::instance().recentProjects();
}

// The name the project file gives, or empty when the file cannot be read.
QString projectNameInFile(const QString& path)
{
    // The whole project file is loaded just to read its name; a load that yields null gives the
    // empty result.
    const std::shared_ptr<Core::Models::Project> project = Core::Models::Project::loadFromFile(path);
    return project ? project->name() : QString();
}

} // namespace

// The bar's form: its widgets under the object names the style sheets and the UI test server
// find them by, with texts in the form's own translation context.
struct CustomTitleBarForm {
    QHBoxLayout* mainLayout = nullptr;
    QLabel* iconLabel = nullptr;
    QPushButton* fileButton = nullptr;
    QPushButton* editButton = nullptr;
    QPushButton* viewButton = nullptr;
    QPushButton* toolsButton = nullptr;
    QPushButton* helpButton = nullptr;
    QPushButton* minimizeButton = nullptr;
    QPushButton* maximizeButton = nullptr;
    QPushButton* closeButton = nullptr;

    void setupUi(QWidget* bar)
    {
        bar->setObjectName(QStringLiteral("CustomTitleBar"));
        // A 40 px height is set here, but the constructor then fixes the bar's height to the
        // scaled value of 32.
        bar->resize(800, 40);
        bar->setMinimumSize(400, 40);
        bar->setMaximumHeight(40);
        // The placeholder sheets here hold only comments; the constructor and applyTheme set the
        // real button sheets later.
        bar->setStyleSheet(QStringLiteral("/* painted by the bar */"));
        mainLayout = new QHBoxLayout(bar);
        mainLayout->setObjectName(QStringLiteral("mainLayout"));
        mainLayout->setSpacing(2);
        mainLayout->setContentsMargins(8, 0, 10, 0);

        iconLabel = new QLabel(bar);
        iconLabel->setObjectName(QStringLiteral("iconLabel"));
        iconLabel->setFixedSize(32, 32);
        iconLabel->setAlignment(Qt::AlignCenter);
        iconLabel->setStyleSheet(QStringLiteral("background-color: transparent;"));
        // The default icon; applyTheme later chooses the variant for the theme.
        iconLabel->setPixmap(QIcon(QStringLiteral(":/icons/app_icon.svg")).pixmap(32, 32));
        mainLayout->addWidget(iconLabel);
        mainLayout->addItem(new QSpacerItem(8, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

        // Buttons are added to the layout in call order, so the order of the calls below is their
        // order on the bar.
        auto menuButton = [&](const char* name) {
            auto* button = new QPushButton(bar);
            button->setObjectName(QLatin1String(name));
            button->setMinimumHeight(30);
            button->setMaximumHeight(30);
            button->setStyleSheet(QStringLiteral("/* menu button */"));
            mainLayout->addWidget(button);
            return button;
        };
        fileButton = menuButton("fileButton");
        editButton = menuButton("editButton");
        viewButton = menuButton("viewButton");
        toolsButton = menuButton("toolsButton");
        helpButton = menuButton("helpButton");
        // The expanding spacer pushes the window buttons, and the account button inserted before
        // them, to the right end.
        mainLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

        auto windowButton = [&](const char* name, const char* icon) {
            auto* button = new QPushButton(bar);
            button->setObjectName(QLatin1String(name));
            button->setFixedSize(44, 30);
            button->setIconSize(QSize(16, 16));
            button->setIcon(QIcon(QLatin1String(icon)));
            button->setStyleSheet(QStringLiteral("/* window button */"));
            mainLayout->addWidget(button);
            return button;
        };
        minimizeButton = windowButton("minimizeButton", ":/icons/minimize.svg");
        maximizeButton = windowButton("maximizeButton", ":/icons/maximize.svg");
        closeButton = windowButton("closeButton", ":/icons/close.svg");
        // Texts are set last, once every button they name exists.
        retranslateUi();
    }

    void retranslateUi()
    {
        fileButton->setText(QCoreApplication::translate("CustomTitleBar", "File"));
        editButton->setText(QCoreApplication::translate("CustomTitleBar", "Edit"));
        viewButton->setText(QCoreApplication::translate("CustomTitleBar", "View"));
        toolsButton->setText(QCoreApplication::translate("CustomTitleBar", "Tools"));
        helpButton->setText(QCoreApplication::translate("CustomTitleBar", "Help"));
    }

    // The five menu buttons in bar order, so they can be restyled together.
    QList<QPushButton*> menuButtons() const { return {fileButton, editButton, viewButton, toolsButton, helpButton}; }
};

CustomTitleBar::CustomTitleBar(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<CustomTitleBarForm>())
{
    m_ui->setupUi(this);
    setFixedHeight(GUI::Util::scaled(32));
    setObjectName(QStringLiteral("CustomTitleBar"));
    // The bar paints its own background and bottom line.
    setAttribute(Qt::WA_StyledBackground, false);
    logDebug(QStringLiteral("UI initialized"));
    logDebug(QStringLiteral("Object name set to: CustomTitleBar"));

    buildMenus();
    logDebug(QStringLiteral("Menu buttons created"));

    attachMenus();
    // Everything starts in the dark styles; applyTheme switches all the sheets and icons together.
    for (QPushButton* button : m_ui->menuButtons())
        button->setStyleSheet(kMenuButtonDark);
    m_ui->minimizeButton->setStyleSheet(kWindowButtonDark);
    m_ui->maximizeButton->setStyleSheet(kWindowButtonDark);
    m_ui->closeButton->setStyleSheet(kCloseButton);
    m_ui->maximizeButton->setIcon(QIcon(QStringLiteral(":/icons/maximize.svg")));
    m_ui->maximizeButton->setText(QString());

    // The account button is not part of the form. It is inserted just before minimize so it sits
    // right of the spacer, or appended at the end if minimize is not in the layout.
    m_accountButton = new QPushButton(this);
    m_accountButton->setObjectName(QStringLiteral("accountBtn"));
    m_accountButton->setCursor(Qt::PointingHandCursor);
    m_accountButton->setStyleSheet(kMenuButtonDark);
    // Shows "Login" until told otherwise; this call must follow the button's creation, since
    // setAccountState returns early without it.
    setAccountState(false, QString());
    const int minimizeIndex = m_ui->mainLayout->indexOf(m_ui->minimizeButton);
    m_ui->mainLayout->insertWidget(minimizeIndex >= 0 ? minimizeIndex : m_ui->mainLayout->count(), m_accountButton);
    // Emits the same key as Tools > Account..., so both entry points lead to the same handling.
    connect(m_accountButton, &QPushButton::clicked, this, [this] { emit menuActionTriggered(QStringLiteral("Account")); });
    logDebug(QStringLiteral("Window buttons created"));

    logDebug(QStringLiteral("Styles setup completed"));
    connect(m_ui->minimizeButton, &QPushButton::clicked, this, &CustomTitleBar::onMinimizeClicked);
    connect(m_ui->maximizeButton, &QPushButton::clicked, this, &CustomTitleBar::onMaximizeClicked);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &CustomTitleBar::onCloseClicked);
    logDebug(QStringLiteral("Signals connected"));
    logDebug(QStringLiteral("Custom title bar initialized successfully"));
}

CustomTitleBar::~CustomTitleBar() = default;

// The key is captured by value and never translated, while the text is; the action is returned so
// the caller can attach a shortcut.
QAction* CustomTitleBar::addKeyEntry(QMenu* menu, const QString& text, const QString& key)
{
    QAction* action = menu->addAction(text);
    connect(action, &QAction::triggered, this, [this, key] { emit menuActionTriggered(key); });
    return action;
}

// Runs at construction and again after each language change, so every visible text here goes
// through tr. All menus are children of the bar.
void CustomTitleBar::buildMenus()
{
    m_fileMenu = new QMenu(this);
    addKeyEntry(m_fileMenu, tr("New Project"), QStringLiteral("New Project"))->setShortcut(QKeySequence::New);
    addKeyEntry(m_fileMenu, tr("Open Project..."), QStringLiteral("Open Project"))->setShortcut(QKeySequence::Open);
    m_recentMenu = m_fileMenu->addMenu(tr("Open Recent"));
    m_fileMenu->addSeparator();
    addKeyEntry(m_fileMenu, tr("Save Project"), QStringLiteral("Save Project"))->setShortcut(QKeySequence::Save);
    addKeyEntry(m_fileMenu, tr("Save Project As..."), QStringLiteral("Save Project As"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    addKeyEntry(m_fileMenu, tr("Rename Project..."), QStringLiteral("Rename Project"));
    addKeyEntry(m_fileMenu, tr("Close Project"), QStringLiteral("Close Project"));
    m_fileMenu->addSeparator();
    addKeyEntry(m_fileMenu, tr("Upload Project to Cloud..."), QStringLiteral("Upload Project to Cloud"));
    addKeyEntry(m_fileMenu, tr("Download Project from Cloud..."), QStringLiteral("Download Project from Cloud"));
    m_fileMenu->addSeparator();
    addKeyEntry(m_fileMenu, tr("Exit"), QStringLiteral("Exit"))->setShortcut(QKeySequence(QStringLiteral("Alt+F4")));
    // Each time File opens, Open Recent is enabled only if the recent list is non-empty.
    connect(m_fileMenu, &QMenu::aboutToShow, this,
            [this] { m_recentMenu->menuAction()->setEnabled(!recentProjectPaths().isEmpty()); });
    // The recent submenu is refilled every time it is about to show, never cached.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &CustomTitleBar::refillRecentMenu);

    m_editMenu = new QMenu(this);
    addKeyEntry(m_editMenu, tr("Copy"), QStringLiteral("Copy"))->setShortcut(QKeySequence::Copy);
    addKeyEntry(m_editMenu, tr("Select All"), QStringLiteral("Select All"))->setShortcut(QKeySequence::SelectAll);
    m_editMenu->addSeparator();
    addKeyEntry(m_editMenu, tr("Clear Messages"), QStringLiteral("Clear Messages"));

    m_viewMenu = new QMenu(this);
    addKeyEntry(m_viewMenu, tr("Full Screen"), QStringLiteral("Full Screen"));
    m_viewMenu->addSeparator();
    addKeyEntry(m_viewMenu, tr("Hide Left Dock"), QStringLiteral("Hide Left Dock"));
    addKeyEntry(m_viewMenu, tr("Show All Docks"), QStringLiteral("Show All Docks"));
    m_viewMenu->addSeparator();
    addKeyEntry(m_viewMenu, tr("AI Assistant"), QStringLiteral("AI Assistant"));

    m_toolsMenu = new QMenu(this);
    addKeyEntry(m_toolsMenu, tr("Firmware Update..."), QStringLiteral("Firmware Update"));
    addKeyEntry(m_toolsMenu, tr("Account..."), QStringLiteral("Account"));
    m_toolsMenu->addSeparator();
    // Theme and language choices go through their own slots and signals, not menuActionTriggered.
    m_themeMenu = m_toolsMenu->addMenu(tr("Theme"));
    connect(m_themeMenu->addAction(tr("Light")), &QAction::triggered, this,
            [this] { onThemeChanged(QStringLiteral("light")); });
    connect(m_themeMenu->addAction(tr("Dark")), &QAction::triggered, this,
            [this] { onThemeChanged(QStringLiteral("dark")); });
    m_languageMenu = m_toolsMenu->addMenu(tr("Language"));
    // The language names are not translated, so each stays readable whatever the current language.
    connect(m_languageMenu->addAction(QStringLiteral("简体中文")), &QAction::triggered, this,
            [this] { onLanguageChanged(QStringLiteral("zh_CN")); });
    connect(m_languageMenu->addAction(QStringLiteral("English")), &QAction::triggered, this,
            [this] { onLanguageChanged(QStringLiteral("en_US")); });

    m_helpMenu = new QMenu(this);
    addKeyEntry(m_helpMenu, tr("Help"), QStringLiteral("Help"));
    addKeyEntry(m_helpMenu, tr("About"), QStringLiteral("About"));
    m_helpMenu->addSeparator();
    addKeyEntry(m_helpMenu, tr("Send Feedback..."), QStringLiteral("Feedback"));
    addKeyEntry(m_helpMenu, tr("User Experience Improvement Program..."), QStringLiteral("UsageStats"));
    m_helpMenu->addSeparator();
    m_crashReportsAction = m_helpMenu->addAction(tr("Send Crash Reports Automatically"));
    m_crashReportsAction->setCheckable(true);
    // The first read happens before toggled is connected, and each later read blocks signals, so
    // syncing the check mark never writes the setting.
    readCrashReportSetting();
    connect(m_crashReportsAction, &QAction::toggled, this,
            [](bool on) { Infrastructure::Config::userSettings().setValue(QLatin1String(kCrashReportsKey), on); });
    connect(m_helpMenu, &QMenu::aboutToShow, this, &CustomTitleBar::readCrashReportSetting);
}

void CustomTitleBar::attachMenus()
{
    m_ui->fileButton->setMenu(m_fileMenu);
    m_ui->editButton->setMenu(m_editMenu);
    m_ui->viewButton->setMenu(m_viewMenu);
    m_ui->toolsButton->setMenu(m_toolsMenu);
    m_ui->helpButton->setMenu(m_helpMenu);
}

void CustomTitleBar::readCrashReportSetting()
{
    // Another part of the program may have changed the setting since the menu last showed;
    // reading it must not write it back.
    const QSignalBlocker blocker(m_crashReportsAction);
    // Off when the key has never been set.
    m_crashReportsAction->setChecked(Infrastructure::Config::userSettings().value(QLatin1String(kCrashReportsKey), false).toBool());
}

void CustomTitleBar::refillRecentMenu()
{
    // Drops the entries built the last time the submenu opened.
    m_recentMenu->clear();
    for (const QString& path : recentProjectPaths()) {
        // An entry shows the name stored in the project file when it is readable and not blank, or
        // else the file name without its last suffix, as "b.c" for "b.c.proj"; the full path is
        // the tooltip.
        QString text = QFileInfo(path).completeBaseName();
        const QString name = projectNameInFile(path);
        if (!name.trimmed().isEmpty())
            text = name;
        QAction* action = m_recentMenu->addAction(literalText(text));
        action->setToolTip(path);
        // Each action captures its own path and emits it to request opening that project.
        connect(action, &QAction::triggered, this, [this, path] { emit openRecentProjectRequested(path); });
    }
}

// Counts code points rather than UTF-16 units, so characters outside the BMP are never split.
// Names of up to 14 code points stay whole; a 20-point name becomes its first 13 plus an ellipsis,
// 14 in all.
QString CustomTitleBar::shortAccountName(const QString& name)
{
    const QString trimmed = name.trimmed();
    const QVector<uint> characters = trimmed.toUcs4();
    if (characters.size() <= 14)
        return trimmed;
    return QString::fromUcs4(characters.constData(), 13) + QChar(0x2026);
}

// The state is stored before the early return, so changeEvent can reapply it after retranslation
// even if the button did not exist yet.
void CustomTitleBar::setAccountState(bool signedIn, const QString& name)
{
    m_signedIn = signedIn;
    m_accountName = name;
    if (!m_accountButton)
        return;
    if (signedIn) {
        const QString shown = shortAccountName(name);
        // A signed-in user with a blank name sees "Account".
        m_accountButton->setText(shown.isEmpty() ? tr("Account") : literalText(shown));
        m_accountButton->setToolTip(tr("Tarvo account (click for info / log out)"));
    } else {
        m_accountButton->setText(tr("Login"));
        m_accountButton->setToolTip(tr("Log in to your Tarvo account"));
    }
}

// False when the parent is not a QMainWindow.
bool CustomTitleBar::parentMaximized() const
{
    const auto* window = qobject_cast<const QMainWindow*>(parentWidget());
    return window && window->isMaximized();
}

void CustomTitleBar::applyTheme(const QString& theme)
{
    // Any theme name other than "dark" gets the light colours.
    const bool dark = theme == QLatin1String("dark");
    m_backgroundColor = QColor(dark ? QStringLiteral("#101820") : QStringLiteral("#f0f2f5"));
    m_lineColor = QColor(dark ? QStringLiteral("#0a0f14") : QStringLiteral("#e2e6ec"));

    for (QPushButton* button : m_ui->menuButtons())
        button->setStyleSheet(dark ? kMenuButtonDark : kMenuButtonLight);
    m_accountButton->setStyleSheet(dark ? kMenuButtonDark : kMenuButtonLight);
    m_ui->minimizeButton->setStyleSheet(dark ? kWindowButtonDark : kWindowButtonLight);
    m_ui->maximizeButton->setStyleSheet(dark ? kWindowButtonDark : kWindowButtonLight);
    m_ui->closeButton->setStyleSheet(kCloseButton);

    // The light theme uses the icon files whose names end in "_dark", and the dark theme the plain
    // ones.
    const QString suffix = dark ? QStringLiteral(".svg") : QStringLiteral("_dark.svg");
    m_ui->minimizeButton->setIcon(QIcon(QStringLiteral(":/icons/minimize") + suffix));
    m_ui->closeButton->setIcon(QIcon(QStringLiteral(":/icons/close") + suffix));
    // Chooses restore or maximize from the parent's current state, so a theme change keeps the
    // right glyph.
    m_ui->maximizeButton->setIcon(
        QIcon((parentMaximized() ? QStringLiteral(":/icons/restore") : QStringLiteral(":/icons/maximize")) + suffix));

    const QIcon appIcon(dark ? QStringLiteral(":/icons/app_icon_light.svg") : QStringLiteral(":/icons/app_icon.svg"));
    m_ui->iconLabel->setPixmap(appIcon.pixmap(m_ui->iconLabel->size()));
    update();
    logDebug(QStringLiteral("Title bar theme applied: ") + theme);
}

void CustomTitleBar::updateMaximizeButton(bool maximized)
{
    // The icon variant follows the stored background: #f0f2f5 (light theme) has lightness 242, so
    // it gets "_dark"; #101820 has lightness 24, so it gets the plain files, matching applyTheme's
    // choice.
    const QString suffix = m_backgroundColor.lightness() >= 128 ? QStringLiteral("_dark.svg") : QStringLiteral(".svg");
    if (maximized) {
        m_ui->maximizeButton->setIcon(QIcon(QStringLiteral(":/icons/restore") + suffix));
        m_ui->maximizeButton->setToolTip(tr("Restore"));
    } else {
        m_ui->maximizeButton->setIcon(QIcon(QStringLiteral(":/icons/maximize") + suffix));
        m_ui->maximizeButton->setToolTip(tr("Maximize"));
    }
    // Cleared so the button shows only its icon.
    m_ui->maximizeButton->setText(QString());
    logDebug(QStringLiteral("Maximize button updated: ") +
             (maximized ? QStringLiteral("restore") : QStringLiteral("maximize")));
}

void CustomTitleBar::setApplicationTitle(const QString& title)
{
    logDebug(QStringLiteral("Application title set to: ") + title);
}

void CustomTitleBar::setApplicationVersion(const QString& version)
{
    logDebug(QStringLiteral("Application version set to: ") + version);
}

// These handlers only log and emit; the bar changes no window state itself.
void CustomTitleBar::onMinimizeClicked()
{
    logDebug(QStringLiteral("Minimize button clicked"));
    emit minimizeRequested();
}

void CustomTitleBar::onMaximizeClicked()
{
    logDebug(QStringLiteral("Maximize button clicked"));
    emit maximizeRequested();
}

void CustomTitleBar::onCloseClicked()
{
    logDebug(QStringLiteral("Close button clicked"));
    emit closeRequested();
}

void CustomTitleBar::onThemeChanged(const QString& themeName)
{
    logDebug(QStringLiteral("Theme changed to: ") + themeName);
    emit themeChanged(themeName);
}

void CustomTitleBar::onLanguageChanged(const QString& langCode)
{
    logDebug(QStringLiteral("Language changed to: ") + langCode);
    emit languageChanged(langCode);
}

void CustomTitleBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The background fills the whole bar, then a 1 px line in m_lineColor marks its bottom edge.
    painter.fillRect(rect(), m_backgroundColor);
    painter.setPen(QPen(m_lineColor, 1));
    // Half a pixel down: with antialiasing a line on the pixel boundary would smear over two rows.
    painter.drawLine(QLineF(0, height() - 0.5, width(), height() - 0.5));
    // The painter is ended before the base class paints, so only one painter is active on the
    // widget at a time.
    painter.end();
    QWidget::paintEvent(event);
}

void CustomTitleBar::changeEvent(QEvent* event)
{
    // Acts only on a language change, and only once the form exists.
    if (event->type() == QEvent::LanguageChange && m_ui->fileButton) {
        m_ui->retranslateUi();
        // Menus are deleted and rebuilt rather than retranslated, since their texts are set in
        // buildMenus; the recent, theme and language submenus are children of these menus, so they
        // go and come back with them.
        for (QMenu* menu : {m_fileMenu, m_editMenu, m_viewMenu, m_toolsMenu, m_helpMenu})
            delete menu;
        buildMenus();
        attachMenus();
        // The account and maximize buttons take their texts and tooltips from stored state, now in
        // the new language.
        setAccountState(m_signedIn, m_accountName);
        updateMaximizeButton(parentMaximized());
    }
    QWidget::changeEvent(event);
}

} // namespace GUI::Widgets
