/*
 * Tells the window manager, over Qt's own X connection, which functions and decorations a window
 * has, that it stays out of the task list, and that its title is really empty. The setters act
 * only on a window whose native window already exists, and do nothing on a platform other than X.
 * Each ends with a flush, since xcb otherwise holds requests in its buffer.
 */
#include "platform/qt/qtx11.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// The Motif hints' bits (what Motif window managers and most others read).
constexpr uint32_t kMwmHintsFunctions = 1, kMwmHintsDecorations = 2;
constexpr uint32_t kMwmFuncResize = 2, kMwmFuncMove = 4, kMwmFuncMinimize = 8,
                   kMwmFuncMaximize = 16, kMwmFuncClose = 32;
constexpr uint32_t kMwmDecorBorder = 2, kMwmDecorResizeH = 4, kMwmDecorTitle = 8,
                   kMwmDecorMenu = 16, kMwmDecorMinimize = 32, kMwmDecorMaximize = 64;

constexpr uint32_t kNetWmStateAdd = 1;

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The native window of window, 0 when there is none yet or not on X.
xcb_window_t XWindow(QWidget* window) {
  // The created flag is tested before winId(), which would itself create the native window.
  if (!QtOnX11() || !window || !window->testAttribute(Qt::WA_WState_Created)) return 0;
  return xcb_window_t(window->winId());
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  static std::map<std::string, xcb_atom_t> known;
  auto it = known.find(name);
  if (it != known.end()) return it->second;
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  // A failed lookup is not stored, so the next call asks the server again.
  if (atom != XCB_ATOM_NONE) known[name] = atom;
  return atom;
}

// True once the window manager has seen the window (WM_STATE is set from
// its first map until it is withdrawn).
bool Managed(xcb_connection_t* c, xcb_window_t w) {
  xcb_atom_t wmState = Atom(c, "WM_STATE");
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, wmState, wmState, 0, 2), nullptr);
  // A window without the property still gets a reply, but of length 0; a failed request gives
  // null. Both count as not managed.
  bool managed = reply && reply->value_len > 0;
  std::free(reply);
  return managed;
}

}  // namespace

bool QtOnX11() {
  return QGuiApplication::platformName() == QLatin1String("xcb") && Connection();
}

void QtX11SetFunctions(QWidget* window, const QtWmFunctions& f) {
  xcb_window_t w = XWindow(window);
  xcb_connection_t* c = Connection();
  if (!w || !c) return;
  // Moving and a border are granted whatever f says. With only close and title set, functions
  // becomes 4 + 32 = 36 and decorations 2 + 8 = 10.
  uint32_t functions = kMwmFuncMove;
  if (f.close) functions |= kMwmFuncClose;
  if (f.minimize) functions |= kMwmFuncMinimize;
  if (f.maximize) functions |= kMwmFuncMaximize;
  if (f.resize) functions |= kMwmFuncResize;
  uint32_t decorations = kMwmDecorBorder;
  if (f.title) decorations |= kMwmDecorTitle;
  if (f.menu) decorations |= kMwmDecorMenu;
  if (f.minimize) decorations |= kMwmDecorMinimize;
  if (f.maximize) decorations |= kMwmDecorMaximize;
  if (f.resize) decorations |= kMwmDecorResizeH;
  // The first word is 1 | 2 = 3, marking both masks as filled in; the two zeros are fields it
  // leaves unmarked.
  const uint32_t hints[5] = {kMwmHintsFunctions | kMwmHintsDecorations, functions, decorations, 0,
                             0};
  xcb_atom_t motif = Atom(c, "_MOTIF_WM_HINTS");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, motif, motif, 32, 5, hints);
  xcb_flush(c);
}

void QtX11SkipTaskList(QWidget* window) {
  xcb_window_t w = XWindow(window);
  xcb_connection_t* c = Connection();
  if (!w || !c) return;
  xcb_atom_t state = Atom(c, "_NET_WM_STATE"), skip = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
  // Before the first map the property can be written directly, and appending keeps states already
  // in it. Once the window is managed, the state belongs to the window manager and a change has to
  // be requested by message.
  if (!Managed(c, w)) {
    xcb_change_property(c, XCB_PROP_MODE_APPEND, w, state, XCB_ATOM_ATOM, 32, 1, &skip);
  } else {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = state;
    event.data.data32[0] = kNetWmStateAdd;
    event.data.data32[1] = skip;
    event.data.data32[3] = 1;  // from an application
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The request goes to the root window with the substructure masks, which is where a window
    // manager listens.
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
  }
  xcb_flush(c);
}

void QtX11KeepEmptyTitle(QWidget* window, const QString& title) {
  xcb_window_t w = XWindow(window);
  xcb_connection_t* c = Connection();
  if (!w || !c || !title.isEmpty()) return;
  // Both the UTF-8 name and the older one are set to zero length, so a window manager that reads
  // either finds no title.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"),
                      8, 0, "");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
  xcb_flush(c);
}
