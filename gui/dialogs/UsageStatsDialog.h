#pragma once

#include "gui/dialogs/TarvoDialog.h"

class QCheckBox;
class QLabel;

namespace GUI::Dialogs {

// Asks for, and later manages, the consent to usage statistics. Mode 0 is the one-time prompt
// after start (Join / Don't Join); mode 1 the view from the menu, where the check box changes
// the choice at once, the data to be sent can be looked at and the installation id reset.
// Every choice is written through UsageStats the moment it is made.
class UsageStatsDialog : public TarvoDialog {
    Q_OBJECT

public:
    explicit UsageStatsDialog(int mode, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onLink(const QString& link);
    void showDataToBeSent();
    void confirmResetInstallId();

    QCheckBox* m_consentCheck = nullptr;
    QLabel* m_details = nullptr;
};

} // namespace GUI::Dialogs
