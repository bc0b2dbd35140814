/*
 * Tests X and Wayland displays by connecting to them and closing again. A platform named in
 * QT_QPA_PLATFORM is settled first; with none named, X is tried before Wayland, and the one that
 * answers is written to QT_QPA_PLATFORM for Qt to read. On refusal *why holds the reason; on
 * success it is left untouched.
 */
#include "platform/qt/display.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/progdir.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// An X server that lets us in: the same test Qt's xcb platform makes, but
// one whose failure we can answer.
bool XDisplayWorks(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  // xcb_connect hands back an object even when it fails, so the error check decides, and the
  // object is released in both cases.
  bool works = connection && !xcb_connection_has_error(connection);
  if (connection) xcb_disconnect(connection);
  return works;
}

bool WaylandDisplayWorks(const std::string& display) {
  std::string path = display;
  if (path.empty()) return false;
  if (path[0] != '/') {
    std::string runtime = Env("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + display;
  }
  sockaddr_un address{};
  // sun_path must also hold the terminating NUL, so with Linux's 108 bytes the longest path is
  // 107.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool works = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return works;
}

}  // namespace

bool QtChooseDisplay(std::string* why) {
  std::string platform = Env("QT_QPA_PLATFORM");
  // Options after a colon are dropped: vnc:port=5900 gives vnc. Without a colon the whole value
  // stays.
  std::string name = platform.substr(0, platform.find(':'));
  std::string x = Env("DISPLAY"), wayland = Env("WAYLAND_DISPLAY");

  if (name == "vnc") {
    *why =
        "QT_QPA_PLATFORM=vnc is refused (it shows the screen to every network without a "
        "password)";
    if (PlatRunsFromBuildTree()) *why += "; ./run.sh starts a protected VNC server instead";
    return false;
  }
  if (name == "xcb") {
    if (XDisplayWorks(x)) return true;
    *why = "cannot open the X display \"" + x + "\"";
    return false;
  }
  if (name == "wayland") {
    if (WaylandDisplayWorks(wayland)) return true;
    *why = "cannot reach the Wayland display \"" + wayland + "\"";
    return false;
  }
  if (!name.empty()) return true;  // offscreen, minimal, eglfs...: Qt's own affair

  if (!x.empty()) {
    if (XDisplayWorks(x)) {
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      return true;
    }
    // A failed X display is final only when no Wayland display is named; otherwise Wayland is
    // tried and its failure is the one reported.
    if (wayland.empty()) {
      *why = "cannot open the X display \"" + x + "\"";
      return false;
    }
  }
  if (!wayland.empty()) {
    if (WaylandDisplayWorks(wayland)) {
      setenv("QT_QPA_PLATFORM", "wayland", 1);
      return true;
    }
    *why = "cannot reach the Wayland display \"" + wayland + "\"";
    return false;
  }
  // ./run.sh is the build tree's; an installed program has none beside it.
  *why = "no display (DISPLAY and WAYLAND_DISPLAY are unset); ";
  *why += PlatRunsFromBuildTree() ? "./run.sh starts a virtual one"
                                  : "start Talverin in a desktop session, or over ssh -X";
  return false;
}
