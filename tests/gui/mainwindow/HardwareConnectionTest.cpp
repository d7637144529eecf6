// The two copies of a channel's settings, the project's and the Hardware page's: every setting
// survives the way from the project to the page and back.

#include "gui/mainwindow/HardwareConnection.h"

#include <gtest/gtest.h>

namespace {

using Core::Models::ProjectChannelConfig;
using GUI::MainWindow::pageChannelFrom;
using GUI::MainWindow::projectChannelFrom;

TEST(HardwareConnection, EverySavedChannelSettingReachesThePageAndComesBack)
{
    // Each field away from its default, so that a field one direction drops shows up.
    ProjectChannelConfig saved;
    saved.channelId = "CAN2";
    saved.busType = "CAN";
    saved.enabled = true;
    saved.baudRate = 1000000;
    saved.channelIndex = 2;
    saved.linMaster = false;
    saved.terminator = true;
    saved.linShowNoResponse = true;
    saved.samplePoint = 875;
    saved.prescaler = 5;
    saved.propSeg = 3;
    saved.phaseSeg1 = 10;
    saved.phaseSeg2 = 2;
    saved.sjw = 2;
    saved.canFd = true;
    saved.dataBaudRate = 4000000;
    saved.dataPrescaler = 1;
    saved.dataPhaseSeg1 = 14;
    saved.dataPhaseSeg2 = 5;
    saved.dataSjw = 4;
    saved.rxFilterOn = true;
    saved.rxFilterMode = 2;
    saved.rxFilterIds = "100-1FF, 7E8";

    const GUI::Widgets::ChannelConfig onPage = pageChannelFrom(saved);
    EXPECT_TRUE(onPage.name.isEmpty());
    EXPECT_FALSE(onPage.connected);
    EXPECT_EQ(projectChannelFrom(onPage), saved);

    // The page's own display name and connected state stay on the page.
    GUI::Widgets::ChannelConfig connected = onPage;
    connected.name = "CAN Channel 2";
    connected.connected = true;
    EXPECT_EQ(projectChannelFrom(connected), saved);
}

} // namespace
