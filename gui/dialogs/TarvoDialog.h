#pragma once

#include <QColor>
#include <QDialog>

class QBoxLayout;
class QLabel;
class QToolButton;

namespace GUI::Dialogs {

// Base of every dialog: a frameless window with its own title bar (icon, title, close and,
// on request, minimise / maximise). The theme style sheet writes the four properties below,
// which give the window border colour, the title-bar icon set and the footer band.
class TarvoDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QColor frameColor READ frameColor WRITE setFrameColor)
    Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme)
    Q_PROPERTY(QColor footerColor READ footerColor WRITE setFooterColor)
    Q_PROPERTY(QColor footerLineColor READ footerLineColor WRITE setFooterLineColor)

public:
    explicit TarvoDialog(QWidget* parent = nullptr);
    ~TarvoDialog() override;

    // Declares the dialog's button row, a direct item of its top-level box layout: the row
    // gets a painted band behind it and a fixed gap to the content above.
    void setFooterRow(QBoxLayout* footer);

    QColor frameColor() const { return m_frameColor; }
    void setFrameColor(const QColor& color);
    bool darkTheme() const { return m_darkTheme; }
    void setDarkTheme(bool dark);
    QColor footerColor() const { return m_footerColor; }
    void setFooterColor(const QColor& color);
    QColor footerLineColor() const { return m_footerLineColor; }
    void setFooterLineColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
    void changeEvent(QEvent* event) override;

    // Switches the title-bar icons between the light and the dark set; overrides call the base.
    virtual void applyDarkTheme(bool dark);

    void enableMinimizeMaximize();
    // Grows or shrinks the height to what the layout needs at the current width, word-wrapped
    // labels included (their height depends on the width, which a plain size hint ignores).
    // The width first grows to what the layout needs, should a set minimum width be less.
    void fitHeightToContents();
    void layoutTitleBar();

    // True when p (dialog coordinates) lies in the title bar and not on one of its buttons.
    bool isCaptionPoint(const QPoint& p) const;

    bool centerOnFirstShow = true;

private:
    QToolButton* makeTitleButton(const QString& objectName);

    QWidget* m_titleBar = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QToolButton* m_closeButton = nullptr;
    QToolButton* m_minimizeButton = nullptr;
    QToolButton* m_maximizeButton = nullptr;
    QColor m_frameColor = QColor(Qt::transparent);
    QColor m_footerColor;
    QColor m_footerLineColor;
    QBoxLayout* m_footerRow = nullptr;
    bool m_darkTheme = false;
    bool m_darkThemeWritten = false;
    bool m_shownOnce = false;
};

} // namespace GUI::Dialogs
