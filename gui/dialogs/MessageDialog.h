#pragma once

#include "gui/dialogs/TarvoDialog.h"

#include <QList>
#include <QPair>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QUrl;
class QVBoxLayout;

namespace GUI::Dialogs {

// The system's message box: icon, main text, secondary text, optional check box and
// details, and a row of buttons ordered, coloured and defaulted by their roles.
class MessageDialog : public TarvoDialog {
    Q_OBJECT

public:
    enum Icon { NoIcon = 0, Information = 1, Question = 2, Warning = 3, Critical = 4 };
    enum StandardButton {
        NoButton = 0,
        Ok = 1,
        Save = 2,
        Yes = 4,
        Retry = 8,
        No = 16,
        Discard = 32,
        Cancel = 64,
        Close = 128,
    };
    // Buttons are laid out by ascending role; a RejectRole button rejects, any other accepts.
    enum ButtonRole { PrimaryRole = 0, DangerRole = 1, SecondaryRole = 2, RejectRole = 3 };

    explicit MessageDialog(QWidget* parent = nullptr);

    void setIcon(int kind);
    void setText(const QString& text);
    void setInformativeText(const QString& text);
    void setDetailedText(const QString& details);
    QCheckBox* setCheckBox(const QString& text);

    QPushButton* addButton(const QString& text, int role);
    QPushButton* addStandardButton(int which);
    int setStandardButtons(int mask);
    void setDefaultButton(QPushButton* button);
    QPushButton* clickedButton() const { return m_clickedButton; }

    static void information(QWidget* parent, const QString& title, const QString& text);
    static void warning(QWidget* parent, const QString& title, const QString& text);
    static void critical(QWidget* parent, const QString& title, const QString& text);
    static int question(QWidget* parent, const QString& title, const QString& text, int buttons = Yes | No,
                        int defaultButton = NoButton, int icon = Question);
    static bool confirmDestructive(QWidget* parent, const QString& title, const QString& text,
                                   const QString& actionText);
    // Hands the address to the desktop's browser or mailer; where none can be started the user
    // gets the address in a box instead of a click that does nothing. False in that case.
    static bool openLink(QWidget* parent, const QUrl& url);

    // What question() returns for a dialog closed with clicked (null when nothing was
    // clicked): the clicked standard button, else the first of Cancel, No, Close in the mask.
    int questionResult(int mask) const;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void applyDarkTheme(bool dark) override;

private:
    void updateIcon();
    void updateTexts();
    void refreshButtons();
    static void showSimple(QWidget* parent, const QString& title, const QString& text, int icon);

    int m_iconKind = NoIcon;
    QString m_text;
    QString m_informativeText;
    QLabel* m_iconLabel = nullptr;
    QWidget* m_textColumn = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
    QVBoxLayout* m_textColumnLayout = nullptr;
    QPushButton* m_detailsToggle = nullptr;
    QPlainTextEdit* m_detailsEdit = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QList<QPair<QPushButton*, int>> m_buttons;
    QList<QPair<QPushButton*, int>> m_standardButtons;
    QPushButton* m_defaultButton = nullptr;
    QPushButton* m_clickedButton = nullptr;
};

} // namespace GUI::Dialogs
