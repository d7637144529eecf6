#pragma once

#include <string>

namespace Infrastructure::Platform {

// Whether the windowing system the program would use can be reached, checked before Qt is asked
// to connect (Qt's own failure to open a display ends the process with an abort). When false,
// *reason says why, for the person who started the program.
//
// An explicit QT_QPA_PLATFORM or a Wayland session is taken as given. Otherwise DISPLAY must be
// set, and a local X display (":N", ":N.S", "unix:N") must accept a connection on its socket.
// Displays on other hosts are not probed.
bool displayAvailable(std::string* reason);

// The local socket of an X display name, empty for names that are not local displays.
std::string x11SocketPath(const std::string& display);

} // namespace Infrastructure::Platform
