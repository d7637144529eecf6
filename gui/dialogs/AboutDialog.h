#pragma once

#include "gui/dialogs/TarvoDialog.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Ui {
class AboutDialog;
}

namespace GUI::Dialogs {

// What the running program is: name, version, build date, legal notice, the system it runs on,
// the open-source notices, release notes and licence; and the manual update check. It keeps the
// facts it shows so that a language switch can fill every tab again.
class AboutDialog : public TarvoDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

protected:
    void applyDarkTheme(bool dark) override;
    void changeEvent(QEvent* event) override;

private slots:
    void openWebsite();
    void checkForUpdates();
    void copySystemInfo();
    void showLicense();

private:
    void fillTexts();
    void setAboutTexts();
    void setSystemInfo();
    void renderIcon();
    QString downloadInvitation() const;

    std::unique_ptr<Ui::AboutDialog> m_ui;
    QString m_appName;
    QString m_version;
    QString m_buildDate;
    QString m_legalNotice;
    QString m_updateUrl;
    QString m_releaseNotes;
    QString m_osName;
    QString m_kernelVersion;
    QString m_architecture;
    QString m_qtVersion;
};

// The operating-system line: "product (kernel)", or the product alone without a kernel version.
QString operatingSystemText(const QString& product, const QString& kernel);

// The link date of a Windows program from the first bytes of its file (the PE header's time
// stamp, local date "yyyy-MM-dd"); empty when the bytes hold no PE header or a zero stamp.
QString peLinkDate(const QByteArray& head);

// The running program's build date: its PE link date, else the date the build was configured.
QString executableBuildDate();

// A text file's contents decoded as UTF-8; empty when it cannot be opened.
QString readTextFile(const QString& path);

} // namespace GUI::Dialogs
