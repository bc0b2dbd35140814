#include "platform/qt/qtdriver.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QSocketNotifier>
#include <QToolTip>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/help/helpdisplay.h"
#include "platform/qt/display.h"
#include "platform/qt/helpwindow.h"
#include "platform/qt/qtcontrols.h"
#include "platform/qt/qtmenu.h"
#include "platform/qt/qtmsgbox.h"
#include "platform/qt/qtwidgets.h"
#include "platform/win/input.h"
#include "platform/win/winstate.h"

namespace {

QtDriver* g_driver = nullptr;

// A Qt platform plugin that Qt would fail to load ends the process inside
// Qt; look for it first.
bool PlatformPluginPresent(const std::string& platform) {
  std::string name = platform.substr(0, platform.find(':'));
  if (name.empty()) return true;
  QStringList dirs;
  QByteArray extra = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!extra.isEmpty()) dirs << QString::fromLocal8Bit(extra);
  for (const QString& path :
       QString::fromLocal8Bit(qgetenv("QT_PLUGIN_PATH")).split(u':', Qt::SkipEmptyParts))
    dirs << path + QStringLiteral("/platforms");
  dirs << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  for (const QString& dir : dirs) {
    QStringList found =
        QDir(dir).entryList({QStringLiteral("libq%1*.so").arg(QString::fromStdString(name))});
    if (!found.isEmpty()) return true;
  }
  return false;
}

QApplication* g_app = nullptr;  // one per process, kept until the process ends

int g_signalPipe[2] = {-1, -1};

// The keys the layer handles itself, and its virtual key for each.
struct KeyToLayer {
  int key;  // Qt::Key
  ULONG vkey;
};
const KeyToLayer kKeysToLayer[] = {
    {Qt::Key_Escape, VK_ESC},
    {Qt::Key_Return, VK_NEWLINE},
    {Qt::Key_Enter, VK_ENTER},
    {Qt::Key_F1, VK_F1},
};
// In a list box the cursor keys are the layer's too: it moves the selection
// as PM does, where Qt would move a cursor of its own.
const KeyToLayer kListKeysToLayer[] = {
    {Qt::Key_Up, VK_UP},   {Qt::Key_Down, VK_DOWN},     {Qt::Key_Home, VK_HOME},
    {Qt::Key_End, VK_END}, {Qt::Key_PageUp, VK_PAGEUP}, {Qt::Key_PageDown, VK_PAGEDOWN},
};

// Only writes a byte and hands the next signal back to the system.
void OnEndSignal(int sig) {
  char c = char(sig);
  ssize_t written = write(g_signalPipe[1], &c, 1);
  (void)written;
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
}

}  // namespace

// Enter, Esc and F1 go to the layer, which knows what they mean in PM (the
// default button, DID_CANCEL, help), and so do the cursor keys in a list.
// Everything else is Qt's: typing, Tab between controls, Space on a button,
// Alt with a mnemonic.
class QtDriver::KeyFilter : public QObject {
 public:
  explicit KeyFilter(QtDriver* driver) : driver_(driver) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    ULONG vkey = 0;
    for (const KeyToLayer& row : kKeysToLayer)
      if (row.key == key->key()) vkey = row.vkey;
    if (qobject_cast<QListWidget*>(object))
      for (const KeyToLayer& row : kListKeysToLayer)
        if (row.key == key->key()) vkey = row.vkey;
    if (!vkey) return false;
    if (QWidget* popup = QApplication::activePopupWidget()) {
      // An open menu handles its keys, but F1 asks for help on the item
      // it has highlighted.
      auto* menu = qobject_cast<QMenu*>(popup);
      HWND frame;
      ULONG id;
      if (vkey != VK_F1 || !QtMenuItemOf(menu ? menu->activeAction() : nullptr, &frame, &id))
        return false;
      driver_->Queue([frame, id] { return InpHelpOnMenuItem(frame, id) != FALSE; });
      return true;
    }
    if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return false;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !driver_->WindowOf(widget)) return false;
    driver_->Queue([vkey] {
      HWND hwnd = WinStateFocus();
      if (!hwnd) hwnd = WinStateActive();
      return hwnd && InpPressKey(hwnd, vkey) != FALSE;
    });
    return true;
  }

 private:
  QtDriver* driver_;
};

QtDriver::QtDriver() : keyFilter_(std::make_unique<KeyFilter>(this)) {
  g_driver = this;
}

QtDriver::~QtDriver() {
  Close();
  if (g_driver == this) g_driver = nullptr;
}

QtDriver* QtDriver::Instance() {
  return g_driver;
}

bool QtDriver::Open() {
  std::string why;
  if (!QtChooseDisplay(&why)) {
    std::fprintf(stderr, "talverin: %s\n", why.c_str());
    return false;
  }
  std::string platform = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
  if (!g_app && !PlatformPluginPresent(platform)) {
    std::fprintf(stderr,
                 "talverin: Qt has no \"%s\" platform here; install the Qt 6 platform plugins\n",
                 platform.c_str());
    return false;
  }
  // Chosen at start-up, before any window shows a text.
  codePage_ = CpQueryProcessCp();

  if (!g_app) {
    static int argc = 1;
    static char name[] = "talverin";
    static char* argv[] = {name, nullptr};
    QApplication::setApplicationName(QStringLiteral("talverin"));
    QApplication::setDesktopFileName(QStringLiteral("talverin"));
    g_app = new QApplication(argc, argv);
    // The program ends through WM_QUIT, not because its last window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new QtProgramStyle);
  }
  g_app->installEventFilter(keyFilter_.get());
  QObject::connect(g_app, &QApplication::focusChanged, keyFilter_.get(),
                   [this](QWidget*, QWidget* now) {
                     if (syncing_ || !now) return;
                     HWND hwnd = QtTagOf(now);
                     if (!hwnd) return;
                     Queue([hwnd] {
                       if (WinStateFocus() == hwnd || !WinStateFind(hwnd)) return false;
                       return InpSetFocus(hwnd) != FALSE;
                     });
                   });
  HelpSetDisplay(HelpQtDisplay());
  if (endOnSignals_) WatchSignals();
  opened_ = true;
  dirty_ = true;
  lastActive_ = lastFocus_ = 0;
  return true;
}

void QtDriver::WatchSignals() {
  if (g_signalPipe[0] >= 0) return;
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, g_app);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] {
    char c;
    while (read(g_signalPipe[0], &c, 1) > 0) {
    }
    Queue([] {
      for (HWND top : WinStateTopLevel()) {
        const WINREC* rec = WinStateFind(top);
        if (!rec || rec->isDialog || !(rec->flCreate & FCF_TASKLIST)) continue;
        if (InpCloseWindow(top)) return true;
        std::fprintf(stderr,
                     "talverin: close the open dialog first, or signal again to end at once\n");
      }
      return false;
    });
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void QtDriver::Close() {
  if (!opened_) return;
  for (auto& [hwnd, win] : wins_)
    if (win->topLevel && win->widget) delete win->widget.data();
  wins_.clear();
  pending_.clear();
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (g_app) {
    g_app->removeEventFilter(keyFilter_.get());
    QObject::disconnect(g_app, nullptr, keyFilter_.get(), nullptr);
  }
  if (HelpQueryDisplay() == HelpQtDisplay()) HelpSetDisplay(nullptr);
  opened_ = false;
}

void QtDriver::Queue(std::function<bool()> action) {
  if (syncing_) return;
  pending_.push_back(std::move(action));
}

// Runs the oldest queued action; true when the layer took it.
bool QtDriver::DeliverOne() {
  std::function<bool()> action = std::move(pending_.front());
  pending_.pop_front();
  bool taken = action();
  // Whatever the layer refused, the widgets show its state again.
  if (!taken) {
    dirty_ = true;
    lastActive_ = 0;
  }
  return taken;
}

bool QtDriver::WaitForInput() {
  if (!opened_) return false;
  for (;;) {
    while (!pending_.empty())
      if (DeliverOne()) return true;
    Sync();
    if (idleHook_) idleHook_();
    if (!pending_.empty()) continue;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

void QtDriver::WindowChanged(HWND hwnd, ULONG what) {
  dirty_ = true;
  // The layer's focus may leave a window and come back to it before the
  // next sync, while Qt's moved on by itself (from a button that clicked
  // and disabled itself): the sync puts Qt's where the layer's is.
  if (what & WCH_FOCUS) lastFocus_ = 0;
}

void QtDriver::SetPointer(LONG sptr) {
  if (!opened_) return;
  if (sptr == SPTR_WAIT) {
    if (!QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    // The arrow is the ordinary pointer: each widget shows its own again
    // (the text cursor over an entry field).
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
}

void QtDriver::QueryCharBox(LONG* cxAvgChar, LONG* cyChar) {
  if (!g_app) return WinDriver::QueryCharBox(cxAvgChar, cyChar);
  QFontMetrics metrics(QApplication::font());
  *cxAvgChar = metrics.averageCharWidth();
  *cyChar = metrics.height();
}

// Measured on a list widget as the list boxes are made: its font may be
// another than the application's, and its frame is the style's.
void QtDriver::QueryListRows(ULONG flStyle, LONG* cyRow, LONG* cyEdges) {
  if (!g_app) return WinDriver::QueryListRows(flStyle, cyRow, cyEdges);
  QListWidget probe;
  *cyRow = QtListRowHeight(probe.font(), codePage_);
  *cyEdges = QtListEdges(&probe, flStyle);
}

void QtDriver::QueryDesktopSize(LONG* cx, LONG* cy) {
  QScreen* screen = g_app ? QGuiApplication::primaryScreen() : nullptr;
  if (!screen) return WinDriver::QueryDesktopSize(cx, cy);
  *cx = screen->geometry().width();
  *cy = screen->geometry().height();
}

QWidget* QtDriver::WidgetOf(HWND hwnd) {
  auto it = wins_.find(hwnd);
  return it == wins_.end() ? nullptr : it->second->widget.data();
}

void QtDriver::Refit(HWND hwnd) {
  auto it = wins_.find(hwnd);
  if (it == wins_.end()) return;
  it->second->x = INT_MIN;
  dirty_ = true;
}

QWidget* QtDriver::ListedWindow() {
  for (HWND top : WinStateTopLevel()) {
    const WINREC* rec = WinStateFind(top);
    if (rec && !rec->isDialog && (rec->flCreate & FCF_TASKLIST))
      if (QWidget* widget = WidgetOf(top)) return widget;
  }
  return nullptr;
}

HWND QtDriver::WindowOf(const QWidget* widget) const {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    HWND hwnd = QtTagOf(w);
    if (hwnd) return hwnd;
    if (w->isWindow()) break;
  }
  return 0;
}

void QtDriver::NoteRefusal(QWidget* near, const std::string& text) {
  lastRefusal_ = text;
  QString message = QString::fromStdString(text);
  if (near) QToolTip::showText(near->mapToGlobal(QPoint(0, near->height())), message, near);
  QApplication::beep();
  std::fprintf(stderr, "talverin: %s\n", text.c_str());
}

// The client of a standard frame is shown in the frame's central widget,
// made with the frame.
void QtDriver::AdoptClient(HWND hwndClient, const QtWin* frame) {
  std::unique_ptr<QtWin>& client = wins_[hwndClient];
  if (client && client->widget == frame->content) return;
  client = std::make_unique<QtWin>();
  client->hwnd = hwndClient;
  client->kind = WK_CLIENT;
  client->widget = frame->content;
  client->content = frame->content;
  QtTag(frame->content, hwndClient);
}

// Forgets what is shown of hwnd and deletes its widget (and with it the
// widgets inside).
void QtDriver::Drop(HWND hwnd) {
  auto it = wins_.find(hwnd);
  if (it == wins_.end()) return;
  if (it->second->widget) delete it->second->widget.data();
  wins_.erase(it);
}

// The widget of hwnd, made when it is new (or when Qt deleted it with a
// parent). Null for windows that are not shown (object windows, frame
// controls, kinds without a widget).
QtWin* QtDriver::Ensure(HWND hwnd, QtWin* parent) {
  const WINREC* rec = WinStateFind(hwnd);
  if (!rec) return nullptr;
  auto it = wins_.find(hwnd);
  if (it != wins_.end()) {
    if (it->second->widget && it->second->kind == rec->kind) return it->second.get();
    Drop(hwnd);
  }

  auto win = std::make_unique<QtWin>();
  win->hwnd = hwnd;
  win->kind = rec->kind;
  if (!QtMakeWindow(this, rec, win.get(), parent)) return nullptr;
  QtWin* made = win.get();
  wins_[hwnd] = std::move(win);
  return made;
}

// Brings one widget up to its window's record.
void QtDriver::Update(QtWin* win) {
  const WINREC* rec = WinStateFind(win->hwnd);
  if (!rec || !win->widget) return;
  auto parent = wins_.find(rec->parent);
  QtSyncWindow(this, win, rec, parent == wins_.end() ? nullptr : parent->second.get());
}

// Makes what is missing of hwnd and the windows inside it, parents before
// children and in template order, so that Qt's stacking and tab order
// follow the template; adds every window shown to *live and *order.
void QtDriver::Walk(HWND hwnd, QtWin* parent, std::set<HWND>* live, std::vector<QtWin*>* order) {
  QtWin* win = Ensure(hwnd, parent);
  if (!win) return;
  live->insert(hwnd);
  order->push_back(win);
  const WINREC* rec = WinStateFind(hwnd);
  if (!rec) return;
  if (win->topLevel) {
    win->cut = QtTitleCut(rec);  // before any child is placed
    rec = WinStateFind(hwnd);
    if (!rec->isDialog) {
      // The client's area is the frame's central widget, and the controls
      // the program puts in the client are shown there.
      if (HWND client = WinStateFrameClient(hwnd)) {
        AdoptClient(client, win);
        live->insert(client);
        QtWin* clientWin = wins_[client].get();
        if (const WINREC* c = WinStateFind(client)) {
          std::vector<HWND> children = c->children;
          for (HWND child : children) Walk(child, clientWin, live, order);
        }
      }
      return;
    }
  }
  std::vector<HWND> children = rec->children;
  for (HWND child : children) Walk(child, win, live, order);
}

void QtDriver::Sync() {
  if (!opened_ || syncing_) return;
  if (!dirty_) return;
  syncing_ = true;
  dirty_ = false;

  std::set<HWND> live;
  std::vector<QtWin*> order;
  // Bottom first, so that an owner has its window before what it owns.
  std::vector<HWND> tops = WinStateTopLevel();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) Walk(*it, nullptr, &live, &order);

  for (auto it = wins_.begin(); it != wins_.end();) {
    if (!live.count(it->first)) {
      // A control destroyed on its own goes too; a window's children go
      // with it (the pointers of the others are null by then).
      if (it->second->widget) delete it->second->widget.data();
      it = wins_.erase(it);
    } else {
      ++it;
    }
  }
  // Children first, so that a dialog is shown with its controls in place.
  for (auto it = order.rbegin(); it != order.rend(); ++it) Update(*it);

  HWND active = WinStateActive();
  if (active != lastActive_) {
    if (QWidget* widget = WidgetOf(active); widget && widget->isVisible()) {
      if (QGuiApplication::platformName() != QLatin1String("offscreen")) widget->raise();
      widget->activateWindow();
    }
    lastActive_ = active;
  }
  HWND focus = WinStateFocus();
  if (focus != lastFocus_) {
    if (QWidget* widget = WidgetOf(focus)) widget->setFocus(Qt::OtherFocusReason);
    lastFocus_ = focus;
  }
  syncing_ = false;
}

ULONG QtDriver::MessageBox(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                           ULONG flStyle) {
  if (!opened_) return MBID_ERROR;
  dirty_ = true;
  Sync();

  QWidget* parent = nullptr;
  if (hwndOwner && hwndOwner != HWND_DESKTOP)
    if (QWidget* owner = WidgetOf(WinStateFrameOf(hwndOwner))) parent = owner->window();

  ULONG pressed = QtRunMessageBox(parent, codePage_, pszText, pszCaption, flStyle, boxHook_);
  dirty_ = true;
  return pressed;
}
