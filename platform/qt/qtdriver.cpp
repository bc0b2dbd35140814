#include "qtdriver.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QStyle>
#include <QToolTip>
#include <QWindow>
#include <climits>
#include <cstdio>
#include <set>
#include <vector>

#include "codepage.h"
#include "display.h"
#include "help/helpdisplay.h"
#include "helpwindow.h"
#include "qticon.h"
#include "qtmenu.h"
#include "qtmsgbox.h"
#include "qtwidgets.h"
#include "res.h"
#include "win/input.h"
#include "win/winstate.h"

namespace {

const char kGoodText[] = "talverinGoodText";  // an entry field's last text the code page holds

QtDriver* g_driver = nullptr;

// Pixels kept free above a dialog's topmost control when its title bar is cut.
constexpr LONG kTopMargin = 4;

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
// default button, DID_CANCEL, help). Everything else is Qt's: typing, Tab
// between controls, Space on a button, Alt with a mnemonic.
class QtDriver::KeyFilter : public QObject {
 public:
  explicit KeyFilter(QtDriver* driver) : driver_(driver) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    ULONG vkey = 0;
    switch (key->key()) {
      case Qt::Key_Escape:
        vkey = VK_ESC;
        break;
      case Qt::Key_Return:
        vkey = VK_NEWLINE;
        break;
      case Qt::Key_Enter:
        vkey = VK_ENTER;
        break;
      case Qt::Key_F1:
        vkey = VK_F1;
        break;
      default:
        return false;
    }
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
  std::string warning;
  codePage_ = CpFromEnvironment(&warning);
  if (!warning.empty()) std::fprintf(stderr, "talverin: %s\n", warning.c_str());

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
  QWidget* into = parent ? parent->content.data() : nullptr;
  QWidget* widget = nullptr;

  if (!parent) {
    if (rec->kind != WK_FRAME) return nullptr;
    win->topLevel = true;
    Qt::WindowFlags flags = Qt::CustomizeWindowHint;
    if (rec->flCreate & FCF_TITLEBAR) flags |= Qt::WindowTitleHint;
    if (rec->flCreate & FCF_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (rec->flCreate & FCF_MINBUTTON) flags |= Qt::WindowMinimizeButtonHint;
    if (rec->flCreate & FCF_MAXBUTTON) flags |= Qt::WindowMaximizeButtonHint;
    if (rec->isDialog) {
      // Owned by the owner's window (its transient), so that the desktop
      // keeps it above it. Not a Qt child of it: a child window would be
      // greyed with its owner, which the modal loop disables.
      QWidget* owner = rec->owner ? WidgetOf(WinStateFrameOf(rec->owner)) : nullptr;
      auto* dialog = new QtDialogWindow(this, hwnd, nullptr);
      dialog->setWindowFlags(Qt::Dialog | flags);
      dialog->setModal(false);
      if (owner) {
        owner->window()->winId();
        dialog->winId();
        if (dialog->windowHandle() && owner->window()->windowHandle())
          dialog->windowHandle()->setTransientParent(owner->window()->windowHandle());
      }
      widget = dialog;
      win->content = dialog;
    } else {
      // FCF_TASKLIST frames are ordinary top-level windows, which the
      // desktop lists.
      auto* frame = new QtFrameWindow(this, hwnd, nullptr);
      frame->setWindowFlags(Qt::Window | flags);
      auto* client = new QWidget(frame);
      client->setAutoFillBackground(true);  // WM_ERASEBACKGROUND TRUE: the window colour
      frame->setCentralWidget(client);
      widget = frame;
      win->content = client;
      if (rec->hwndClient) {
        auto clientWin = std::make_unique<QtWin>();
        clientWin->hwnd = rec->hwndClient;
        clientWin->kind = WK_CLIENT;
        clientWin->widget = client;
        clientWin->content = client;
        QtTag(client, rec->hwndClient);
        wins_[rec->hwndClient] = std::move(clientWin);
      }
    }
  } else {
    if (!into) return nullptr;
    switch (rec->kind) {
      case WK_PUSHBUTTON: {
        auto* button = new QPushButton(into);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, button,
                         [this, hwnd] { Queue([hwnd] { return InpClickButton(hwnd) != FALSE; }); });
        widget = button;
        break;
      }
      case WK_RADIOBUTTON:
      case WK_CHECKBOX: {
        QAbstractButton* button;
        if (rec->kind == WK_RADIOBUTTON) {
          auto* radio = new QtRadioButton(into);
          radio->setAutoExclusive(false);  // the layer keeps the groups
          button = radio;
        } else {
          button = new QtCheckBox(into);
        }
        button->setCheckable(true);
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [this, hwnd] { Queue([hwnd] { return InpClickButton(hwnd) != FALSE; }); });
        widget = button;
        break;
      }
      case WK_TEXT: {
        auto* label = new QLabel(into);
        label->setTextFormat(Qt::PlainText);
        widget = label;
        break;
      }
      case WK_GROUPBOX:
        widget = new QGroupBox(into);
        widget->setFocusPolicy(Qt::NoFocus);
        break;
      case WK_ICON: {
        auto* label = new QLabel(into);
        label->setAlignment(Qt::AlignCenter);
        widget = label;
        break;
      }
      case WK_ENTRYFIELD: {
        auto* edit = new QLineEdit(into);
        QObject::connect(
            edit, &QLineEdit::textEdited, edit, [this, hwnd, edit](const QString& typed) {
              std::string bytes;
              char32_t missing = 0;
              std::u16string text = typed.toStdU16String();
              if (!CpFromUnicode(codePage_, text, &bytes, &missing)) {
                // Refused, never replaced: the field goes back to what the
                // layer holds, and the person is told why.
                int cursor = edit->cursorPosition() -
                             int(typed.size() - edit->property(kGoodText).toString().size());
                QSignalBlocker block(edit);
                edit->setText(edit->property(kGoodText).toString());
                edit->setCursorPosition(std::max(0, cursor));
                QString shown = QString::fromUcs4(&missing, 1);
                NoteRefusal(edit, "\"" + shown.toStdString() +
                                      "\" cannot be typed here: code page " +
                                      std::to_string(codePage_) + " has no such character");
                return;
              }
              edit->setProperty(kGoodText, typed);
              Queue([hwnd, bytes] {
                const WINREC* rec = WinStateFind(hwnd);
                if (!rec || rec->text == bytes) return false;
                return InpTypeText(hwnd, bytes.c_str()) != FALSE;
              });
            });
        widget = edit;
        break;
      }
      case WK_LISTBOX: {
        auto* list = new QListWidget(into);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setUniformItemSizes(true);
        // The selection, not the cursor: Qt puts its cursor on the first item
        // when a list gets the focus, where PM selects nothing.
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this, hwnd, list] {
          const QList<QListWidgetItem*> chosen = list->selectedItems();
          if (chosen.isEmpty()) return;
          const int row = list->row(chosen.first());
          Queue([hwnd, row] {
            const WINREC* rec = WinStateFind(hwnd);
            if (!rec || rec->selection == row) return false;
            return InpSelectListItem(hwnd, row) != FALSE;
          });
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                         [this, hwnd, list](QListWidgetItem* item) {
                           int row = list->row(item);
                           Queue([hwnd, row] { return InpEnterListItem(hwnd, row) != FALSE; });
                         });
        widget = list;
        break;
      }
      default:
        return nullptr;
    }
    win->content = widget;
  }

  QtTag(widget, hwnd);
  win->widget = widget;
  QtWin* made = win.get();
  wins_[hwnd] = std::move(win);
  return made;
}

// Brings one widget up to its window's record.
void QtDriver::Update(QtWin* win) {
  const WINREC* rec = WinStateFind(win->hwnd);
  QWidget* widget = win->widget;
  if (!rec || !widget) return;

  widget->setUpdatesEnabled(rec->updateEnabled);
  bool textChanged = !win->textSet || win->text != rec->text;
  QString text = QtText(codePage_, rec->text);

  if (win->topLevel) {
    if (textChanged) widget->setWindowTitle(QtWithoutMnemonic(text));
    widget->setEnabled(rec->enabled && !rec->modalDisabled);
    if (rec->idIcon != win->idIcon) {
      widget->setWindowIcon(QtIconFromResource(rec->hmodIcon, rec->idIcon));
      win->idIcon = rec->idIcon;
    }
    if (!rec->isDialog)
      QtSyncMenuBar(this, static_cast<QMainWindow*>(widget), win->hwnd, rec->menu, &win->menuSig);

    LONG cxDesk, cyDesk;
    QueryDesktopSize(&cxDesk, &cyDesk);
    if (rec->x != win->x || rec->y != win->y || rec->cx != win->cx || rec->cy != win->cy) {
      LONG cyShown = std::max<LONG>(1, rec->cy - win->cut);
      bool sizable = (rec->flCreate & FCF_SIZEBORDER) || (rec->style & FS_SIZEBORDER);
      if (sizable) {
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        widget->resize(rec->cx, cyShown);
      } else {
        widget->setFixedSize(rec->cx, cyShown);  // no size border: the user cannot resize
      }
      widget->move(rec->x, cyDesk - (rec->y + rec->cy));
      win->x = rec->x;
      win->y = rec->y;
      win->cx = rec->cx;
      win->cy = rec->cy;
    }
    bool showing = rec->visible;
    if (showing) {
      if (rec->minimized && !widget->isMinimized())
        widget->showMinimized();
      else if (!rec->minimized && (widget->isMinimized() || !widget->isVisible()))
        widget->showNormal();
    } else if (widget->isVisible()) {
      widget->hide();
    }
  } else {
    widget->setEnabled(rec->enabled);
    switch (rec->kind) {
      case WK_PUSHBUTTON: {
        auto* button = static_cast<QPushButton*>(widget);
        if (textChanged) button->setText(QtMnemonic(text));
        const WINREC* dialog = WinStateFind(WinStateFrameOf(win->hwnd));
        bool isDefault = dialog && dialog->hwndDefault ? dialog->hwndDefault == win->hwnd
                                                       : (rec->style & BS_DEFAULT) != 0;
        button->setDefault(isDefault);
        break;
      }
      case WK_RADIOBUTTON:
      case WK_CHECKBOX: {
        auto* button = static_cast<QAbstractButton*>(widget);
        if (textChanged) button->setText(QtMnemonic(text));
        button->setChecked(rec->checked);
        break;
      }
      case WK_TEXT: {
        auto* label = static_cast<QLabel*>(widget);
        Qt::Alignment align = (rec->style & DT_CENTER)  ? Qt::AlignHCenter
                              : (rec->style & DT_RIGHT) ? Qt::AlignRight
                                                        : Qt::AlignLeft;
        align |= (rec->style & DT_VCENTER)  ? Qt::AlignVCenter
                 : (rec->style & DT_BOTTOM) ? Qt::AlignBottom
                                            : Qt::AlignTop;
        label->setAlignment(align);
        label->setWordWrap((rec->style & DT_WORDBREAK) != 0);
        if (textChanged)
          label->setText((rec->style & DT_MNEMONIC) ? QtWithoutMnemonic(text) : text);
        break;
      }
      case WK_GROUPBOX:
        if (textChanged) static_cast<QGroupBox*>(widget)->setTitle(QtMnemonic(text));
        break;
      case WK_ICON:
        if (textChanged) {
          ULONG id = rec->text.size() > 1 && rec->text[0] == '#'
                         ? std::strtoul(rec->text.c_str() + 1, nullptr, 10)
                         : 0;
          const RESICON* icon = id ? ResFindIcon(NULLHANDLE, id) : nullptr;
          // PM draws the icon at its own size (the 32 x 32 image).
          static_cast<QLabel*>(widget)->setPixmap(
              icon && icon->cImages ? QPixmap::fromImage(QtImageFromIcon(icon->images[0]))
                                    : QPixmap());
        }
        break;
      case WK_ENTRYFIELD: {
        auto* edit = static_cast<QLineEdit*>(widget);
        edit->setMaxLength(int(std::min<ULONG>(rec->textLimit, 32767)));
        edit->setFrame((rec->style & ES_MARGIN) != 0);
        edit->setReadOnly((rec->style & ES_READONLY) != 0);
        edit->setAlignment((rec->style & ES_CENTER)  ? Qt::AlignHCenter
                           : (rec->style & ES_RIGHT) ? Qt::AlignRight
                                                     : Qt::AlignLeft);
        std::string shown;
        char32_t missing;
        if (!CpFromUnicode(codePage_, edit->text().toStdU16String(), &shown, &missing) ||
            shown != rec->text)
          edit->setText(text);
        edit->setProperty(kGoodText, edit->text());
        break;
      }
      case WK_LISTBOX: {
        auto* list = static_cast<QListWidget*>(widget);
        list->setHorizontalScrollBarPolicy((rec->style & LS_HORZSCROLL) ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
        bool same = win->itemsSet && win->items.size() == rec->items.size();
        for (size_t i = 0; same && i < rec->items.size(); i++)
          same = win->items[i] == rec->items[i].text;
        if (!same) {
          // The layer keeps the order (LIT_SORTASCENDING sorts there); the
          // widget shows the items as they stand.
          list->clear();
          win->items.clear();
          for (const WINLISTITEM& item : rec->items) {
            list->addItem(QtText(codePage_, item.text));
            win->items.push_back(item.text);
          }
          win->itemsSet = true;
          win->selection = INT_MIN;
        }
        if (rec->selection != win->selection || list->currentRow() != rec->selection) {
          if (rec->selection >= 0 && rec->selection < list->count()) {
            list->setCurrentRow(rec->selection);
            list->scrollToItem(list->item(rec->selection));
          } else {
            list->setCurrentRow(-1);
            list->clearSelection();
          }
          win->selection = rec->selection;
        }
        if (rec->topIndex != win->topIndex) {
          if (rec->topIndex >= 0 && rec->topIndex < list->count())
            list->scrollToItem(list->item(rec->topIndex), QAbstractItemView::PositionAtTop);
          win->topIndex = rec->topIndex;
        }
        break;
      }
      default:
        break;
    }
    widget->setFocusPolicy(rec->kind == WK_TEXT || rec->kind == WK_GROUPBOX || rec->kind == WK_ICON
                               ? Qt::NoFocus
                           : (rec->style & WS_TABSTOP) ? Qt::StrongFocus
                                                       : Qt::ClickFocus);

    // PM places a control from its parent's lower left; Qt from the top.
    auto parentIt = wins_.find(rec->parent);
    const WINREC* parentRec = WinStateFind(rec->parent);
    if (parentRec && parentIt != wins_.end()) {
      LONG cyParent = parentRec->cy - parentIt->second->cut;
      QRect rect(rec->x, cyParent - (rec->y + rec->cy), rec->cx, rec->cy);
      if (rec->kind == WK_ICON) {
        // An icon is drawn whole even where its control is smaller.
        QSize size = static_cast<QLabel*>(widget)->pixmap().size().expandedTo(rect.size());
        rect = QRect(rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
      }
      if (widget->geometry() != rect) widget->setGeometry(rect);
    }
    widget->setVisible(rec->visible);
  }
  win->text = rec->text;
  win->textSet = true;
}

void QtDriver::Sync() {
  if (!opened_ || syncing_) return;
  if (!dirty_) return;
  syncing_ = true;
  dirty_ = false;

  // Parents before children, in template order, so that Qt's stacking and
  // tab order follow the template.
  std::set<HWND> live;
  std::vector<QtWin*> order;
  std::function<void(HWND, QtWin*)> walk = [&](HWND hwnd, QtWin* parent) {
    QtWin* win = Ensure(hwnd, parent);
    if (!win) return;
    live.insert(hwnd);
    order.push_back(win);
    const WINREC* rec = WinStateFind(hwnd);
    if (!rec) return;
    if (win->topLevel) {
      // A PM frame counts its title bar in its height; the window manager
      // draws that one, so cut it off, but no more of the top than a
      // dialog's controls leave free.
      LONG cut = (rec->flCreate & FCF_TITLEBAR)
                     ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight)
                     : 0;
      LONG top = 0;
      if (rec->isDialog)
        for (HWND child : rec->children)
          if (const WINREC* c = WinStateFind(child)) top = std::max(top, c->y + c->cy);
      win->cut = std::max<LONG>(0, std::min<LONG>(cut, rec->cy - top - kTopMargin));
      rec = WinStateFind(hwnd);
      if (!rec->isDialog) {
        if (rec->hwndClient) live.insert(rec->hwndClient);
        return;  // the client's area is the frame's central widget
      }
    }
    std::vector<HWND> children = rec->children;
    for (HWND child : children) walk(child, win);
  };
  // Bottom first, so that an owner has its window before what it owns.
  std::vector<HWND> tops = WinStateTopLevel();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) walk(*it, nullptr);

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
