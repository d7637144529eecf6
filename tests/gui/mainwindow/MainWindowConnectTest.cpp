// The whole way from the Hardware page to the monitor, offscreen, as a user takes it: F5 opens
// the page, a device is picked in the tree, a channel ticked, Connect pressed; live frames become
// rows, the explorer and status bar name the device; Disconnect returns the page to idle. With the
// simulated CAN device and with the maker's interface through its stand-in library. Pictures of
// the window with live rows go to captures/ in the build folder.

#include "HardwareWindowFixture.h"

#include "gui/support/PageCapture.h"

#include "core/projects/ProjectManager.h"
#include "gui/widgets/DevicePanel.h"
#include "gui/widgets/MessageTableModel.h"
#include "support/CoreTestApp.h"
#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Access = GUI::MainWindow::MainWindowTestAccess;

// Every control of the page with whether it can be used and what it shows: the page is idle
// again when this reads as it did before the connect.
QStringList controlStates(QWidget& page)
{
    QStringList states;
    for (QWidget* widget : page.findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty())
            continue;
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(widget))
            shown = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            shown = button->text() + (button->isChecked() ? "[x]" : "[ ]");
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            shown = combo->currentText();
        else if (auto* spin = qobject_cast<QSpinBox*>(widget))
            shown = QString::number(spin->value());
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            shown = edit->text();
        states << QString("%1 %2 %3").arg(widget->objectName(), widget->isEnabled() ? "on" : "off", shown);
    }
    states.sort();
    return states;
}

class MainWindowConnect : public TestSupport::HardwareWindowTest {
protected:
    void SetUp() override
    {
        HardwareWindowTest::SetUp();
        // With a project open the explorer shows its Hardware node, where the device appears.
        Access::newProject(*window);
        window->resize(1400, 900);
        window->show();
    }

    void TearDown() override
    {
        Core::Managers::ProjectManager::instance().closeProject();
        HardwareWindowTest::TearDown();
    }

    template <typename T>
    T* child(QWidget& page, const QString& name)
    {
        T* widget = page.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    void selectDevice(QWidget& page, const QString& id)
    {
        auto* tree = child<QTreeWidget>(page, "deviceTree");
        QTreeWidgetItem* device = nullptr;
        // The page lists the devices shortly after it opens.
        TestSupport::processEventsUntil(
            [&] {
                for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                    if ((*it)->data(0, Qt::UserRole + 1).toString() == id)
                        device = *it;
                }
                return device != nullptr;
            },
            5000);
        ASSERT_NE(device, nullptr) << "no device " << id.toStdString() << " in the tree";
        tree->setCurrentItem(device);
    }

    int rowCount() { return Access::panel(*window).model()->rowCount(); }

    void capture(const QString& name)
    {
        ASSERT_FALSE(TestSupport::saveCapture(*window, name).isNull()) << name.toStdString();
    }

    // Connects the device with its first channel as the user would, checks that live frames
    // reach the Messages page within two seconds and that the window names the device, then
    // disconnects on the page and checks that everything is back as it was.
    void connectAndDisconnect(const QString& deviceId, const QString& explorerText,
                              const std::function<void(QWidget&)>& configure,
                              const std::function<void()>& traffic, const QString& picture)
    {
        QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &f5);
        QWidget* page = Access::tabs(*window).currentWidget();
        ASSERT_NE(qobject_cast<GUI::Widgets::DevicePanel*>(page), nullptr);
        ASSERT_NO_FATAL_FAILURE(selectDevice(*page, deviceId));
        child<QCheckBox>(*page, "channelEnable_0")->click();
        configure(*page);
        const QStringList idle = controlStates(*page);

        child<QPushButton>(*page, "connectButton")->click();
        ASSERT_TRUE(Access::session(*window).isConnected());
        EXPECT_EQ(child<QLabel>(*page, "chStatus")->text(), "● Connected");

        // Rows are counted on the Messages page, which the user brings to the front.
        Access::tabs(*window).setCurrentIndex(0);
        QElapsedTimer waited;
        waited.start();
        EXPECT_TRUE(TestSupport::processEventsUntil(
            [&] {
                traffic();
                return rowCount() > 0;
            },
            2000))
            << "no row within 2 s";
        TestSupport::processEventsUntil([&] { return waited.elapsed() > 600; });
        EXPECT_GT(rowCount(), 0);

        QTreeWidget* explorer = Access::explorer(*window).tree();
        const auto found = explorer->findItems(explorerText, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << explorerText.toStdString();
        EXPECT_EQ(Access::statusBar(*window).findChild<QLabel*>("connectionLabel")->text(), "Connected: " + deviceId);
        capture(picture);

        Access::tabs(*window).setCurrentWidget(page);
        child<QPushButton>(*page, "disconnectButton")->click();
        EXPECT_FALSE(Access::session(*window).isConnected());
        EXPECT_FALSE(Access::hub(*window)->isConnected());
        EXPECT_EQ(controlStates(*page), idle);
        EXPECT_TRUE(explorer->findItems(explorerText, Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
        EXPECT_EQ(Access::statusBar(*window).findChild<QLabel*>("connectionLabel")->text(), "Disconnected");
        EXPECT_EQ(Access::statusBar(*window).currentMessage(), "Disconnected");
    }

};

TEST_F(MainWindowConnect, SimulatedCanDeviceFromTheHardwarePageToTheMonitor)
{
    // The simulated device sends its demo frames by itself.
    connectAndDisconnect("SIM-CAN-1", "Simulated CAN Device - CAN1", [](QWidget&) {}, [] {},
                         "main_window_connected_simulated_can.png");
}

TEST_F(MainWindowConnect, MakersInterfaceThroughItsLibraryFromTheHardwarePageToTheMonitor)
{
    int injected = 0;
    connectAndDisconnect(
        "NVB-1", "MZR-NVB - CAN1",
        [this](QWidget& page) { child<QCheckBox>(page, "channelFd_0")->click(); },
        [&] {
            // A frame now and then from the bus on the device's first CAN channel.
            if (injected++ % 20 == 0)
                nvb.injectCan(1, TestSupport::NvbStandin::canFrame(0x100 + injected % 3, 0, {0x02, 0x10, 0x03}));
        },
        "main_window_connected_makers_interface.png");
}

} // namespace
