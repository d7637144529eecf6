// Connect and Disconnect of the Hardware page.

#include "gui/widgets/DevicePanel.h"

#include "drivers/interface/HardwareInterface.h"

namespace GUI::Widgets {

void DevicePanel::onConnectClicked()
{
}

void DevicePanel::onDisconnectClicked()
{
}

} // namespace GUI::Widgets
