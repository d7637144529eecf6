/*
 * Decides, before any GUI starts, whether a display can be reached. A set QT_QPA_PLATFORM or
 * WAYLAND_DISPLAY is accepted without a probe. Otherwise DISPLAY is turned into an X11 socket path
 * and connected to, first as an abstract name and then as a file.
 */
#include "infrastructure/platform/DisplayCheck.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Infrastructure::Platform {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool connects(const std::string& path, bool abstractName)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract socket name starts with a zero byte; the zeroed address already holds it, so the
    // name is copied one byte further in.
    const size_t offset = abstractName ? 1 : 0;
    // Keeps at least one byte spare, so a file path still has its terminating zero.
    if (path.size() + offset >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The length counts only the name bytes and no terminator, which abstract names require.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::string x11SocketPath(const std::string& display)
{
    std::string rest;
    // ":1.0" and "unix:1" both yield the number "1" and the path "/tmp/.X11-unix/X1".
    if (display.rfind("unix:", 0) == 0)
        rest = display.substr(5);
    else if (!display.empty() && display.front() == ':')
        rest = display.substr(1);
    else
        return std::string();
    const size_t dot = rest.find('.');
    const std::string number = rest.substr(0, dot);
    // Display numbers of up to six digits are accepted; anything else, such as "host:0", returns
    // empty.
    if (number.empty() || number.size() > 6)
        return std::string();
    for (char c : number) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::string();
    }
    return "/tmp/.X11-unix/X" + number;
}

bool displayAvailable(std::string* reason)
{
    if (!environment("QT_QPA_PLATFORM").empty() || !environment("WAYLAND_DISPLAY").empty())
        return true;
    const std::string display = environment("DISPLAY");
    if (display.empty()) {
        if (reason != nullptr)
            *reason = "no display: DISPLAY is not set";
        return false;
    }
    const std::string socket = x11SocketPath(display);
    // DISPLAY values with no local socket, such as a remote host, are not probed and count as
    // available.
    if (socket.empty())
        return true;
    // The X server listens on the abstract socket, the file socket or both.
    if (connects(socket, true) || connects(socket, false))
        return true;
    if (reason != nullptr)
        *reason = "cannot open display " + display;
    return false;
}

} // namespace Infrastructure::Platform
