// The program's windows as an X window manager sees them, on a real X
// server with a task bar (x11_test.sh starts both): what each window offers
// and whether it is listed, told before it is mapped; a fixed size that no
// other client and no full-screen request changes; titles as given; frames
// where PM puts them.
#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/main.h"
#include "app/summary.h"
#include "msg/globals.h"
#include "platform/qt/helpwindow.h"
#include "platform/win/winstate.h"
#include "res/ids.h"
#include "res/resources.h"
#include "tests/qt/harness.h"

namespace {

// The test's own connection: another client of the same display.
class X {
 public:
  X() : c_(xcb_connect(nullptr, nullptr)) {}
  ~X() { xcb_disconnect(c_); }
  bool Ok() const { return !xcb_connection_has_error(c_); }
  xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }
  // The 32-bit values of a property, empty when it is not set.
  std::vector<uint32_t> Values(xcb_window_t w, const char* property) {
    std::vector<uint32_t> out;
    auto* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (reply && reply->format == 32) {
      auto* data = static_cast<uint32_t*>(xcb_get_property_value(reply));
      out.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
  }
  // A text property; *set is false when it is not set at all.
  std::string Text(xcb_window_t w, const char* property, bool* set) {
    auto* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    *set = reply && reply->type != XCB_ATOM_NONE;
    std::string text;
    if (reply && reply->format == 8)
      text.assign(static_cast<char*>(xcb_get_property_value(reply)),
                  xcb_get_property_value_length(reply));
    std::free(reply);
    return text;
  }
  bool HasAtom(xcb_window_t w, const char* property, const char* atom) {
    std::vector<uint32_t> v = Values(w, property);
    return std::find(v.begin(), v.end(), Atom(atom)) != v.end();
  }
  QSize Size(xcb_window_t w) {
    auto* reply = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    QSize size = reply ? QSize(reply->width, reply->height) : QSize();
    std::free(reply);
    return size;
  }
  // What another program asks: a new size for the window.
  void AskSize(xcb_window_t w, uint32_t cx, uint32_t cy) {
    const uint32_t values[] = {cx, cy};
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(c_);
  }
  // What a person's "Full screen" in the window manager's menu asks.
  void AskFullScreen(xcb_window_t w) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = Atom("_NET_WM_STATE");
    event.data.data32[0] = 1;  // add
    event.data.data32[1] = Atom("_NET_WM_STATE_FULLSCREEN");
    event.data.data32[3] = 2;  // from a pager or a person
    xcb_send_event(c_, 0, Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c_);
  }

 private:
  xcb_connection_t* c_;
};

// The Motif hints' bits the tests look at.
constexpr uint32_t kFuncResize = 2, kFuncMinimize = 8, kFuncMaximize = 16, kDecorResize = 4,
                   kDecorMinimize = 32, kDecorMaximize = 64;

xcb_window_t Native(QWidget* widget) {
  return widget ? xcb_window_t(widget->winId()) : 0;
}

// Notes whether a widget was ever full screen.
class FullScreenSeen : public QObject {
 public:
  bool seen = false;
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange &&
        (static_cast<QWidget*>(object)->windowState() & Qt::WindowFullScreen))
      seen = true;
    return false;
  }
};

ULONG ActiveId() {
  const WINREC* rec = WinStateFind(WinStateActive());
  return rec ? rec->id : 0;
}

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDemoProfiles(profiles);
    ASSERT_TRUE(x.Ok()) << "no X display";
    // The window manager is up once it names its check window.
    for (int i = 0; i < 100 && x.Values(x.Root(), "_NET_SUPPORTING_WM_CHECK").empty(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(x.Values(x.Root(), "_NET_SUPPORTING_WM_CHECK").empty()) << "no window manager";
    RegisterProgramResources();
    WinSetDriver(&driver);
  }
  void TearDown() override { WinSetDriver(nullptr); }

  QWidget* Window() { return driver.WidgetOf(WinStateActive()); }
  bool Showing(ULONG id) { return ActiveId() == id && Window() && Window()->isVisible(); }
  QWidget* Control(ULONG id) { return driver.WidgetOf(WinWindowFromID(WinStateActive(), id)); }
  void Menu(QWidget* frame, const char* text) {
    for (QAction* a : static_cast<QMainWindow*>(frame)->menuBar()->findChildren<QAction*>())
      if (a->text() == text) return a->trigger();
    ADD_FAILURE() << "no menu item " << text;
  }
  // Ready ms milliseconds after it is first asked.
  std::function<bool()> After(int ms) {
    auto start = std::make_shared<std::chrono::steady_clock::time_point>();
    return [start, ms] {
      auto now = std::chrono::steady_clock::now();
      if (*start == std::chrono::steady_clock::time_point()) *start = now;
      return now - *start > std::chrono::milliseconds(ms);
    };
  }
  // Where PM puts the top left of hwnd's frame, in Qt's coordinates.
  QPoint PmTopLeft(HWND hwnd) {
    const WINREC* rec = WinStateFind(hwnd);
    LONG cx, cy;
    driver.QueryDesktopSize(&cx, &cy);
    return rec ? QPoint(rec->x, cy - rec->y - rec->cy) : QPoint();
  }

  X x;
  tvtest::Sandbox profiles;
  QtDriver driver;
};

// The main window has no size border: its hints say so from the first map,
// another program's resize (asked twice) and a full-screen request leave
// it, the widget and the layer at the size that shows the client's lines,
// and it is listed.
TEST_F(X11Test, MainWindowKeepsItsSize) {
  QWidget* main = nullptr;
  QSize fixed;
  LONG cx = 0, cy = 0;
  FullScreenSeen fullScreen;
  Person person(
      &driver,
      {
          {"the main window shows", [&] { return Showing(ID_MAINWND); },
           [&] {
             main = Window();
             fixed = main->size();
             QueryProfileSummarySize(WinStateActive(), &cx, &cy);
             std::vector<uint32_t> hints = x.Values(Native(main), "WM_NORMAL_HINTS");
             ASSERT_GE(hints.size(), 9u);
             EXPECT_EQ(QSize(int(hints[5]), int(hints[6])), fixed);  // minimum
             EXPECT_EQ(QSize(int(hints[7]), int(hints[8])), fixed);  // maximum
             std::vector<uint32_t> motif = x.Values(Native(main), "_MOTIF_WM_HINTS");
             ASSERT_EQ(motif.size(), 5u);
             EXPECT_EQ(motif[1] & (kFuncResize | kFuncMaximize), 0u);
             EXPECT_EQ(motif[2] & (kDecorResize | kDecorMaximize), 0u);
             EXPECT_FALSE(x.HasAtom(Native(main), "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
           }},
          {"the window manager says what it allows",
           [&] { return !x.Values(Native(main), "_NET_WM_ALLOWED_ACTIONS").empty(); },
           [&] {
             EXPECT_FALSE(
                 x.HasAtom(Native(main), "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE"));
             EXPECT_TRUE(x.HasAtom(Native(main), "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MOVE"));
             x.AskSize(Native(main), 600, 400);
           }},
          {"a while later", After(300), [&] { x.AskSize(Native(main), 600, 400); }},
          {"a while later", After(300),
           [&] {
             EXPECT_EQ(x.Size(Native(main)), fixed);
             EXPECT_EQ(main->frameGeometry().topLeft(), QPoint(100, 768 - (90 + cy)));
             main->installEventFilter(&fullScreen);
             x.AskFullScreen(Native(main));
           }},
          {"the frame is back in its place",
           [&] {
             return fullScreen.seen && !(main->windowState() & Qt::WindowFullScreen) &&
                    main->frameGeometry().topLeft() == QPoint(100, 768 - (90 + cy)) &&
                    x.Size(Native(main)) == fixed && main->size() == fixed;
           },
           [&] {
             const WINREC* rec = WinStateFind(WinStateActive());
             ASSERT_NE(rec, nullptr);
             EXPECT_EQ(rec->cx, cx);
             EXPECT_EQ(rec->cy, cy);
             main->removeEventFilter(&fullScreen);
             Menu(main, "&Quit");
           }},
      });
  EXPECT_EQ(TalverinMain(), 0);
  EXPECT_TRUE(person.Done());
  EXPECT_EQ(StoredPos("MAINPOS"), (std::vector<LONG>{100, 90, cx, cy}));
}

// A dialog, a message box and the help window stay out of the task list
// and with the main window; the box's empty title stays empty; the dialog's
// frame stands where PM puts it, and where it was left when it opens again.
TEST_F(X11Test, OtherWindowsAreNotListed) {
  QWidget* main = nullptr;
  std::vector<std::string> boxTitles;
  bool boxListed = true;
  QPoint left;
  Person person(
      &driver,
      {
          {"the main window shows", [&] { return Showing(ID_MAINWND); },
           [&] {
             main = Window();
             Menu(main, "Associations by file &Type");
           }},
          {"the associations dialog shows",
           [&] {
             return Showing(IDD_ASSOC) && !x.Values(Native(Window()), "WM_STATE").empty() &&
                    Window()->frameGeometry() != Window()->geometry();
           },
           [&] {
             QWidget* dialog = Window();
             EXPECT_TRUE(x.HasAtom(Native(dialog), "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
             EXPECT_EQ(x.Values(Native(dialog), "WM_TRANSIENT_FOR"),
                       std::vector<uint32_t>{Native(main)});
             // PM's frame is the whole window, title bar included.
             EXPECT_EQ(dialog->frameGeometry().topLeft(), PmTopLeft(WinStateActive()));
             left = dialog->frameGeometry().topLeft() + QPoint(40, 30);
             dialog->move(left);
           }},
          {"the layer knows the new place",
           [&] { return WinStateFind(WinStateActive())->x == left.x(); },
           [&] { Window()->close(); }},
          {"the main window is back", [&] { return Showing(ID_MAINWND) && main->isEnabled(); },
           [&] { Menu(main, "Associations by file &Type"); }},
          {"the associations dialog shows again",
           [&] {
             // The window manager frames a window in more than one step:
             // wait until the frame is where it was left, or stall.
             return Showing(IDD_ASSOC) && !x.Values(Native(Window()), "WM_STATE").empty() &&
                    Window()->frameGeometry() != Window()->geometry() &&
                    Window()->frameGeometry().topLeft() == left;
           },
           [&] {
             EXPECT_EQ(Window()->frameGeometry().topLeft(), left);
             auto* list = qobject_cast<QListWidget*>(Control(IDL_ASSOC_TYPES));
             ASSERT_NE(list, nullptr);
             list->setCurrentRow(0);
           }},
          {"Delete is enabled", [&] { return Control(IDB_ASSOC_DELTYPE)->isEnabled(); },
           [&] {
             driver.SetMessageBoxHook([&](QMessageBox* box) {
               bool set;
               boxTitles.push_back(x.Text(Native(box), "_NET_WM_NAME", &set));
               boxTitles.push_back(x.Text(Native(box), "WM_NAME", &set));
               boxListed = !x.HasAtom(Native(box), "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR");
               box->defaultButton()->click();  // No
             });
             qobject_cast<QPushButton*>(Control(IDB_ASSOC_DELTYPE))->click();
           }},
          {"the question was answered", [&] { return boxTitles.size() == 2 && Showing(IDD_ASSOC); },
           [&] {
             EXPECT_EQ(boxTitles, (std::vector<std::string>{"", ""}));
             EXPECT_FALSE(boxListed);
             ASSERT_EQ(fHelpAvailable, 1u) << "the help library was not found";
             QTest::keyClick(Control(IDL_ASSOC_TYPES), Qt::Key_F1);
           }},
          {"the help window shows",
           [&] {
             HelpWindow* help = HelpQtWindow(hwndHelpInstance);
             // As above: the frame settled whole on the screen, or stall.
             return help && help->isVisible() && !x.Values(Native(help), "WM_STATE").empty() &&
                    help->frameGeometry() != help->geometry() &&
                    help->screen()->availableGeometry().contains(help->frameGeometry());
           },
           [&] {
             HelpWindow* help = HelpQtWindow(hwndHelpInstance);
             EXPECT_TRUE(x.HasAtom(Native(help), "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
             EXPECT_EQ(x.Values(Native(help), "WM_TRANSIENT_FOR"),
                       std::vector<uint32_t>{Native(main)});
             // Whole on the screen, frame included.
             QRect screen = help->screen()->availableGeometry();
             EXPECT_TRUE(screen.contains(help->frameGeometry()))
                 << help->frameGeometry().x() << "," << help->frameGeometry().y();
             // Not listed, so not offered for minimising either...
             std::vector<uint32_t> motif = x.Values(Native(help), "_MOTIF_WM_HINTS");
             ASSERT_EQ(motif.size(), 5u);
             EXPECT_EQ(motif[1] & kFuncMinimize, 0u);
             EXPECT_EQ(motif[2] & kDecorMinimize, 0u);
             help->showMinimized();
           }},
          // ...and minimised all the same, help asked for again brings it back.
          {"the help window is minimised",
           [&] { return HelpQtWindow(hwndHelpInstance)->isMinimized(); },
           [&] { QTest::keyClick(Control(IDL_ASSOC_TYPES), Qt::Key_F1); }},
          {"the help window is back",
           [&] {
             HelpWindow* help = HelpQtWindow(hwndHelpInstance);
             return !help->isMinimized() && help->isVisible() &&
                    x.Values(Native(help), "WM_STATE").size() >= 1 &&
                    x.Values(Native(help), "WM_STATE")[0] == 1;  // NormalState
           },
           [&] { QTest::keyClick(HelpQtWindow(hwndHelpInstance), Qt::Key_Escape); }},
          // Hidden, the window is withdrawn, and the window manager drops
          // its state: shown again, it must ask again not to be listed.
          {"the help window is withdrawn",
           [&] {
             HelpWindow* help = HelpQtWindow(hwndHelpInstance);
             std::vector<uint32_t> state = x.Values(Native(help), "WM_STATE");
             return !help->isVisible() && (state.empty() || state[0] == 0);
           },
           [&] { QTest::keyClick(Control(IDL_ASSOC_TYPES), Qt::Key_F1); }},
          {"the help window shows a second time",
           [&] {
             HelpWindow* help = HelpQtWindow(hwndHelpInstance);
             std::vector<uint32_t> state = x.Values(Native(help), "WM_STATE");
             return help->isVisible() && !state.empty() && state[0] == 1;
           },
           [&] {
             HelpWindow* help = HelpQtWindow(hwndHelpInstance);
             EXPECT_TRUE(x.HasAtom(Native(help), "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
             help->hide();
             Window()->close();
           }},
          {"the main window is back again",
           [&] { return Showing(ID_MAINWND) && main->isEnabled(); }, [&] { Menu(main, "&Quit"); }},
      });
  EXPECT_EQ(TalverinMain(), 0);
  EXPECT_TRUE(person.Done());
}

// Make default disables itself: the focus goes to the associations list,
// in Qt as in the layer (Qt alone would move it on to the next button),
// where the cursor keys select from the first item.
TEST_F(X11Test, MakeDefaultLeavesTheFocusInTheList) {
  QWidget* main = nullptr;
  QListWidget* objects = nullptr;
  auto selection = [] {
    return SHORT1FROMMR(WinSendDlgItemMsg(WinStateActive(), IDL_ASSOC_OBJECTS, LM_QUERYSELECTION,
                                          MPFROMSHORT(LIT_FIRST), 0));
  };
  Person person(
      &driver,
      {
          {"the main window shows", [&] { return Showing(ID_MAINWND); },
           [&] {
             main = Window();
             Menu(main, "Associations by file &Type");
           }},
          {"the associations dialog is active",
           [&] { return Showing(IDD_ASSOC) && Window()->isActiveWindow(); },
           [&] {
             auto* types = qobject_cast<QListWidget*>(Control(IDL_ASSOC_TYPES));
             ASSERT_NE(types, nullptr);
             QList<QListWidgetItem*> plain = types->findItems("Plain Text", Qt::MatchExactly);
             ASSERT_EQ(plain.size(), 1);
             types->setCurrentItem(plain[0]);
           }},
          {"its associations are listed",
           [&] {
             objects = qobject_cast<QListWidget*>(Control(IDL_ASSOC_OBJECTS));
             return objects && objects->count() == 3;
           },
           [&] { objects->setCurrentRow(1); }},
          {"Make default is enabled", [&] { return Control(IDB_ASSOC_DEFAULT)->isEnabled(); },
           [&] { QTest::mouseClick(Control(IDB_ASSOC_DEFAULT), Qt::LeftButton); }},
          {"Make default disabled itself",
           [&] { return !Control(IDB_ASSOC_DEFAULT)->isEnabled() && QApplication::focusWidget(); },
           [&] {
             EXPECT_EQ(WinQueryFocus(HWND_DESKTOP),
                       WinWindowFromID(WinStateActive(), IDL_ASSOC_OBJECTS));
             EXPECT_EQ(QApplication::focusWidget(), objects);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
           }},
          {"Down selected the first association", [&] { return selection() == 0; },
           [&] {
             driver.SetMessageBoxHook(
                 [](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
             QTest::mouseClick(Control(DID_CANCEL), Qt::LeftButton);
           }},
          {"the main window is back", [&] { return Showing(ID_MAINWND) && main->isEnabled(); },
           [&] { Menu(main, "&Quit"); }},
      });
  EXPECT_EQ(TalverinMain(), 0);
  EXPECT_TRUE(person.Done());
}

}  // namespace
