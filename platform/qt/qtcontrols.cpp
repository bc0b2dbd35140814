#include "platform/qt/qtcontrols.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "platform/codepage/codepage.h"
#include "platform/qt/qtdriver.h"
#include "platform/qt/qticon.h"
#include "platform/qt/qtmenu.h"
#include "platform/qt/qtx11.h"
#include "platform/resdir.h"
#include "platform/win/input.h"

namespace {

// An entry field's last text that the code page holds, put back when a
// typed character is refused.
const char kGoodTextProperty[] = "talverinGoodText";

// Pixels kept free above a dialog's topmost control when its title bar is cut.
constexpr LONG kTopMargin = 4;

// One kind of window and how it is shown.
struct QtControlKind {
  WINKIND kind;
  bool topLevel;  // shown as a window of the desktop, not as a control inside one
  // Creates the widget inside into (null for a top-level window) and wires
  // its input; null when the window is not shown. A make that puts the
  // children elsewhere than in the widget itself sets win->content.
  QWidget* (*make)(QtDriver* driver, const WINREC* rec, QtWin* win, QWidget* into);
  // The kind's own state; textChanged is false when the widget shows rec's
  // text already.
  void (*sync)(QtDriver* driver, QtWin* win, const WINREC* rec, bool textChanged);
  bool takesFocus;  // false for the statics, which PM never gives the focus
  // False when a click does not give this control the focus; null when it
  // always does.
  bool (*clickFocus)(const WINREC* rec);
  // Where the widget goes, given the control's rectangle; null for exactly
  // that rectangle.
  QRect (*place)(QtDriver* driver, const WINREC* rec, const QWidget* widget, const QRect& rect);
};

void ReportClicks(QtDriver* driver, QAbstractButton* button, HWND hwnd) {
  QObject::connect(button, &QAbstractButton::clicked, button, [driver, hwnd] {
    driver->Queue([hwnd] { return InpClickButton(hwnd) != FALSE; });
  });
}

// Frames and dialogs ----------------------------------------------------------

QWidget* MakeFrame(QtDriver* driver, const WINREC* rec, QtWin* win, QWidget* /*into*/) {
  Qt::WindowFlags flags = Qt::CustomizeWindowHint;
  if (rec->flCreate & FCF_TITLEBAR) flags |= Qt::WindowTitleHint;
  if (rec->flCreate & FCF_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (rec->flCreate & FCF_MINBUTTON) flags |= Qt::WindowMinimizeButtonHint;
  if (rec->flCreate & FCF_MAXBUTTON) flags |= Qt::WindowMaximizeButtonHint;
  if (rec->isDialog) {
    // Owned by the owner's window (its transient, set when it is first
    // shown), so that the desktop keeps it above it. Not a Qt child of it: a
    // child window would be greyed with its owner, which the modal loop
    // disables.
    auto* dialog = new QtDialogWindow(driver, rec->hwnd, nullptr);
    dialog->setWindowFlags(Qt::Dialog | flags);
    dialog->setModal(false);
    return dialog;
  }
  // Standard frames are ordinary top-level windows; the desktop lists those
  // with FCF_TASKLIST (the others are kept out when first shown).
  auto* frame = new QtFrameWindow(driver, rec->hwnd, nullptr);
  frame->setWindowFlags(Qt::Window | flags);
  auto* client = new QWidget(frame);
  client->setAutoFillBackground(true);  // WM_ERASEBACKGROUND TRUE: the window colour
  frame->setCentralWidget(client);
  win->content = client;
  return frame;
}

bool Sizable(const WINREC* rec) {
  return (rec->flCreate & FCF_SIZEBORDER) || (rec->style & FS_SIZEBORDER);
}

// Makes a frame's native window just before it is first shown, once its
// place and size are set: so the window manager puts the whole frame, not
// only its inside, where PM puts it, and knows from the first map what the
// frame offers and whether it has a task-list entry. Dialogs stay with
// their owner (its transient).
void PrepareFrameWindow(QtDriver* driver, QWidget* widget, const WINREC* rec) {
  QWidget* owner =
      rec->isDialog && rec->owner ? driver->WidgetOf(WinStateFrameOf(rec->owner)) : nullptr;
  if (owner) owner->window()->winId();
  widget->winId();
  if (owner && widget->windowHandle() && owner->window()->windowHandle())
    widget->windowHandle()->setTransientParent(owner->window()->windowHandle());
  ULONG fl = rec->flCreate;
  QtX11SetFunctions(widget,
                    {(fl & FCF_TITLEBAR) != 0, (fl & FCF_SYSMENU) != 0, (fl & FCF_SYSMENU) != 0,
                     (fl & FCF_MINBUTTON) != 0, (fl & FCF_MAXBUTTON) != 0, Sizable(rec)});
  if (!(fl & FCF_TASKLIST)) QtX11SkipTaskList(widget);
  QtX11KeepEmptyTitle(widget, widget->windowTitle());
}

void SyncFrame(QtDriver* driver, QtWin* win, const WINREC* rec, bool textChanged) {
  QWidget* widget = win->widget;
  if (textChanged) {
    widget->setWindowTitle(QtWithoutMnemonic(QtText(driver->CodePage(), rec->text)));
    QtX11KeepEmptyTitle(widget, widget->windowTitle());
  }
  widget->setEnabled(rec->enabled && !rec->modalDisabled);
  HMODULE hmodIcon = 0;
  ULONG idIcon = WinStateFrameIcon(rec->hwnd, &hmodIcon);
  if (idIcon != win->idIcon) {
    widget->setWindowIcon(QtIconFromResource(hmodIcon, idIcon));
    win->idIcon = idIcon;
  }
  if (!rec->isDialog)
    QtSyncMenuBar(driver, static_cast<QMainWindow*>(widget), win->hwnd,
                  WinStateFrameMenu(rec->hwnd), &win->menuSig);

  LONG cxDesk, cyDesk;
  driver->QueryDesktopSize(&cxDesk, &cyDesk);
  if (rec->x != win->x || rec->y != win->y || rec->cx != win->cx || rec->cy != win->cy) {
    LONG cyShown = std::max<LONG>(1, rec->cy - win->cut);
    if (Sizable(rec)) {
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
  if (rec->visible && !widget->testAttribute(Qt::WA_WState_Created))
    PrepareFrameWindow(driver, widget, rec);
  if (rec->visible) {
    if (rec->minimized && !widget->isMinimized())
      widget->showMinimized();
    else if (!rec->minimized && (widget->isMinimized() || !widget->isVisible()))
      widget->showNormal();
  } else if (widget->isVisible()) {
    widget->hide();
  }
}

// Push buttons ----------------------------------------------------------------

QWidget* MakePushButton(QtDriver* driver, const WINREC* rec, QtWin*, QWidget* into) {
  auto* button = new QPushButton(into);
  button->setAutoDefault(false);
  ReportClicks(driver, button, rec->hwnd);
  return button;
}

// A help button takes no focus from a click, so that help is on the
// control that had it (as in the layer); nor does BS_NOPOINTERFOCUS.
bool PushButtonClickFocus(const WINREC* rec) {
  return !(rec->style & (BS_HELP | BS_NOPOINTERFOCUS));
}

void SyncPushButton(QtDriver* driver, QtWin* win, const WINREC* rec, bool textChanged) {
  auto* button = static_cast<QPushButton*>(win->widget.data());
  if (textChanged) button->setText(QtMnemonic(QtText(driver->CodePage(), rec->text)));
  HWND hwndDefault = WinStateDefaultButton(WinStateFrameOf(win->hwnd));
  bool isDefault = hwndDefault ? hwndDefault == win->hwnd : (rec->style & BS_DEFAULT) != 0;
  button->setDefault(isDefault);
}

// Radio buttons and check boxes -----------------------------------------------

QWidget* MakeRadioButton(QtDriver* driver, const WINREC* rec, QtWin*, QWidget* into) {
  auto* radio = new QtRadioButton(into);
  radio->setAutoExclusive(false);  // the layer keeps the groups
  radio->setCheckable(true);
  ReportClicks(driver, radio, rec->hwnd);
  return radio;
}

QWidget* MakeCheckBox(QtDriver* driver, const WINREC* rec, QtWin*, QWidget* into) {
  auto* check = new QtCheckBox(into);
  check->setCheckable(true);
  ReportClicks(driver, check, rec->hwnd);
  return check;
}

bool CheckButtonClickFocus(const WINREC* rec) {
  return !(rec->style & BS_NOPOINTERFOCUS);
}

void SyncCheckButton(QtDriver* driver, QtWin* win, const WINREC* rec, bool textChanged) {
  auto* button = static_cast<QAbstractButton*>(win->widget.data());
  if (textChanged) button->setText(QtMnemonic(QtText(driver->CodePage(), rec->text)));
  button->setChecked(WinStateButtonChecked(rec->hwnd));
}

// Text statics ----------------------------------------------------------------

QWidget* MakeText(QtDriver*, const WINREC*, QtWin*, QWidget* into) {
  auto* label = new QLabel(into);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void SyncText(QtDriver* driver, QtWin* win, const WINREC* rec, bool textChanged) {
  auto* label = static_cast<QLabel*>(win->widget.data());
  Qt::Alignment align = (rec->style & DT_CENTER)  ? Qt::AlignHCenter
                        : (rec->style & DT_RIGHT) ? Qt::AlignRight
                                                  : Qt::AlignLeft;
  align |= (rec->style & DT_VCENTER)  ? Qt::AlignVCenter
           : (rec->style & DT_BOTTOM) ? Qt::AlignBottom
                                      : Qt::AlignTop;
  label->setAlignment(align);
  label->setWordWrap((rec->style & DT_WORDBREAK) != 0);
  if (textChanged) {
    QString text = QtText(driver->CodePage(), rec->text);
    label->setText((rec->style & DT_MNEMONIC) ? QtWithoutMnemonic(text) : text);
  }
}

// Group boxes -----------------------------------------------------------------

QWidget* MakeGroupBox(QtDriver*, const WINREC*, QtWin*, QWidget* into) {
  return new QtGroupBox(into);
}

void SyncGroupBox(QtDriver* driver, QtWin* win, const WINREC* rec, bool textChanged) {
  if (textChanged)
    static_cast<QtGroupBox*>(win->widget.data())
        ->SetTitle(QtMnemonic(QtText(driver->CodePage(), rec->text)));
}

// Icon statics ----------------------------------------------------------------

QWidget* MakeIcon(QtDriver*, const WINREC*, QtWin*, QWidget* into) {
  auto* label = new QLabel(into);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// The text of an SS_ICON static is "#id" of an icon of the program's own
// resources.
void SyncIcon(QtDriver*, QtWin* win, const WINREC* rec, bool textChanged) {
  if (!textChanged) return;
  ULONG id = rec->text.size() > 1 && rec->text[0] == '#'
                 ? (ULONG)std::strtoul(rec->text.c_str() + 1, nullptr, 10)
                 : 0;
  const RESICON* icon = id ? ResFindIcon(NULLHANDLE, id) : nullptr;
  // PM draws the icon at its own size (the 32 x 32 image).
  static_cast<QLabel*>(win->widget.data())
      ->setPixmap(icon && icon->cImages ? QPixmap::fromImage(QtImageFromIcon(icon->images[0]))
                                        : QPixmap());
}

// An icon is drawn whole even where its control is smaller.
QRect PlaceIcon(QtDriver*, const WINREC*, const QWidget* widget, const QRect& rect) {
  QSize size = static_cast<const QLabel*>(widget)->pixmap().size().expandedTo(rect.size());
  return QRect(rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

// Entry fields ----------------------------------------------------------------

// What the person types reaches the layer as InpTypeText. A character the
// code page lacks is refused, never replaced: the field goes back to what
// the layer holds, and the person is told why.
QWidget* MakeEntryField(QtDriver* driver, const WINREC* rec, QtWin*, QWidget* into) {
  auto* edit = new QLineEdit(into);
  HWND hwnd = rec->hwnd;
  QObject::connect(edit, &QLineEdit::textEdited, edit, [driver, hwnd, edit](const QString& typed) {
    std::string bytes;
    char32_t missing = 0;
    std::u16string text = typed.toStdU16String();
    std::string why;
    ULONG limit = WinStateTextLimit(hwnd);
    if (!CpFromUnicode(driver->CodePage(), text, &bytes, &missing)) {
      QString shown = QString::fromUcs4(&missing, 1);
      why = "\"" + shown.toStdString() + "\" cannot be typed here: code page " +
            std::to_string(driver->CodePage()) + " has no such character";
    } else if (bytes.size() > limit) {
      // The limit counts bytes; in a double-byte code page a character may
      // take two, more than the field's length in characters shows.
      why = "The field holds at most " + std::to_string(limit) + " bytes of code page " +
            std::to_string(driver->CodePage());
    }
    if (!why.empty()) {
      int cursor = edit->cursorPosition() -
                   int(typed.size() - edit->property(kGoodTextProperty).toString().size());
      QSignalBlocker block(edit);
      edit->setText(edit->property(kGoodTextProperty).toString());
      edit->setCursorPosition(std::max(0, cursor));
      driver->NoteRefusal(edit, why);
      return;
    }
    edit->setProperty(kGoodTextProperty, typed);
    driver->Queue([hwnd, bytes] {
      const WINREC* now = WinStateFind(hwnd);
      if (!now || now->text == bytes) return false;
      return InpTypeText(hwnd, bytes.c_str()) != FALSE;
    });
  });
  return edit;
}

void SyncEntryField(QtDriver* driver, QtWin* win, const WINREC* rec, bool /*textChanged*/) {
  auto* edit = static_cast<QLineEdit*>(win->widget.data());
  edit->setMaxLength(int(std::min<ULONG>(WinStateTextLimit(rec->hwnd), 32767)));
  edit->setFrame((rec->style & ES_MARGIN) != 0);
  edit->setReadOnly((rec->style & ES_READONLY) != 0);
  edit->setAlignment((rec->style & ES_CENTER)  ? Qt::AlignHCenter
                     : (rec->style & ES_RIGHT) ? Qt::AlignRight
                                               : Qt::AlignLeft);
  // Set only when the layer's text differs from what the field shows, so
  // that the cursor stays where the person left it.
  std::string shown;
  char32_t missing;
  if (!CpFromUnicode(driver->CodePage(), edit->text().toStdU16String(), &shown, &missing) ||
      shown != rec->text)
    edit->setText(QtText(driver->CodePage(), rec->text));
  edit->setProperty(kGoodTextProperty, edit->text());
}

// PM's rectangle of an entry field is its text's: the margin of ES_MARGIN
// is drawn around it, outside. The widget grows by its frame and Qt's own
// text margins (2 across, 1 down), and by what glyphs reach beyond the line
// (and a pixel for their antialiased edge), so that text of the
// rectangle's height shows whole.
QRect PlaceEntryField(QtDriver* driver, const WINREC* rec, const QWidget* widget,
                      const QRect& rect) {
  int frame = (rec->style & ES_MARGIN)
                  ? widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget)
                  : 0;
  int dy = frame + 1 + QtInkOverflow(widget->font(), driver->CodePage()) + 1;
  return rect.adjusted(-(frame + 2), -dy, frame + 2, dy);
}

// List boxes ------------------------------------------------------------------

// The selection, not the cursor, is reported: Qt puts its cursor on the
// first item when a list gets the focus, where PM selects nothing.
QWidget* MakeListBox(QtDriver* driver, const WINREC* rec, QtWin*, QWidget* into) {
  auto* list = new QListWidget(into);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setItemDelegate(new QtListRows(driver->CodePage(), list));
  list->setUniformItemSizes(true);
  HWND hwnd = rec->hwnd;
  QObject::connect(list, &QListWidget::itemSelectionChanged, list, [driver, hwnd, list] {
    const QList<QListWidgetItem*> chosen = list->selectedItems();
    if (chosen.isEmpty()) return;
    const int row = list->row(chosen.first());
    driver->Queue([hwnd, row] {
      if (!WinStateFind(hwnd) || WinStateListSelection(hwnd) == row) return false;
      return InpSelectListItem(hwnd, row) != FALSE;
    });
  });
  QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                   [driver, hwnd, list](QListWidgetItem* item) {
                     int row = list->row(item);
                     driver->Queue([hwnd, row] { return InpEnterListItem(hwnd, row) != FALSE; });
                   });
  return list;
}

void SyncListBox(QtDriver* driver, QtWin* win, const WINREC* rec, bool /*textChanged*/) {
  auto* list = static_cast<QListWidget*>(win->widget.data());
  // Always there, as in PM: a bar that came and went with the items' width
  // would leave a part of a row at the bottom.
  list->setHorizontalScrollBarPolicy((rec->style & LS_HORZSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                  : Qt::ScrollBarAlwaysOff);
  const WINLISTITEMS& items = WinStateListItems(rec->hwnd);
  const LONG selection = WinStateListSelection(rec->hwnd);
  const LONG topIndex = WinStateListTopIndex(rec->hwnd);
  bool same = win->itemsSet && win->items.size() == items.size();
  for (size_t i = 0; same && i < items.size(); i++) same = win->items[i] == items[i].text;
  if (!same) {
    // The layer keeps the order (LIT_SORTASCENDING sorts there); the
    // widget shows the items as they stand.
    list->clear();
    win->items.clear();
    for (const WINLISTITEM& item : items) {
      list->addItem(QtText(driver->CodePage(), item.text));
      win->items.push_back(item.text);
    }
    win->itemsSet = true;
    win->selection = INT_MIN;
  }
  if (selection != win->selection || list->currentRow() != selection) {
    if (selection >= 0 && selection < list->count()) {
      list->setCurrentRow(selection);
      list->scrollToItem(list->item(selection));
    } else {
      list->setCurrentRow(-1);
      list->clearSelection();
    }
    win->selection = selection;
  }
  if (topIndex != win->topIndex) {
    if (topIndex >= 0 && topIndex < list->count())
      list->scrollToItem(list->item(topIndex), QAbstractItemView::PositionAtTop);
    win->topIndex = topIndex;
  }
}

// The table -------------------------------------------------------------------

// One row per kind, in the order of WIN_KINDS. Kinds without a make are not
// shown: a client has its frame's central widget (the driver records it),
// WK_OTHER has no model to show.
constexpr QtControlKind kKinds[] = {
    {WK_FRAME, true, MakeFrame, SyncFrame, true, nullptr, nullptr},
    {WK_CLIENT, false, nullptr, nullptr, false, nullptr, nullptr},
    {WK_PUSHBUTTON, false, MakePushButton, SyncPushButton, true, PushButtonClickFocus, nullptr},
    {WK_RADIOBUTTON, false, MakeRadioButton, SyncCheckButton, true, CheckButtonClickFocus, nullptr},
    {WK_CHECKBOX, false, MakeCheckBox, SyncCheckButton, true, CheckButtonClickFocus, nullptr},
    {WK_TEXT, false, MakeText, SyncText, false, nullptr, nullptr},
    {WK_GROUPBOX, false, MakeGroupBox, SyncGroupBox, false, nullptr, nullptr},
    {WK_ICON, false, MakeIcon, SyncIcon, false, nullptr, PlaceIcon},
    {WK_ENTRYFIELD, false, MakeEntryField, SyncEntryField, true, nullptr, PlaceEntryField},
    {WK_LISTBOX, false, MakeListBox, SyncListBox, true, nullptr, nullptr},
    {WK_OTHER, false, nullptr, nullptr, false, nullptr, nullptr},
};
static_assert(WinKindsInOrder(kKinds), "one row per kind, in the order of WIN_KINDS");

const QtControlKind* KindOf(WINKIND kind, bool topLevel) {
  if (size_t(kind) >= kWinKinds) return nullptr;
  const QtControlKind& row = kKinds[kind];
  return row.make && row.topLevel == topLevel ? &row : nullptr;
}

// What every control shares after its kind's sync: it takes the focus and
// shows as its window does, placed in its parent's content.
void SyncControl(QtDriver* driver, const QtControlKind& kind, QtWin* win, const WINREC* rec,
                 const QtWin* parent) {
  QWidget* widget = win->widget;
  bool tab = rec->style & WS_TABSTOP;
  bool click = !kind.clickFocus || kind.clickFocus(rec);
  widget->setFocusPolicy(!kind.takesFocus ? Qt::NoFocus
                         : tab && click   ? Qt::StrongFocus
                         : tab            ? Qt::TabFocus
                         : click          ? Qt::ClickFocus
                                          : Qt::NoFocus);
  // PM places a control from its parent's lower left; Qt from the top.
  const WINREC* parentRec = WinStateFind(rec->parent);
  if (parentRec && parent) {
    LONG cyParent = parentRec->cy - parent->cut;
    QRect rect(rec->x, cyParent - (rec->y + rec->cy), rec->cx, rec->cy);
    if (kind.place) rect = kind.place(driver, rec, widget, rect);
    if (widget->geometry() != rect) widget->setGeometry(rect);
  }
  widget->setVisible(rec->visible);
}

}  // namespace

bool QtMakeWindow(QtDriver* driver, const WINREC* rec, QtWin* win, const QtWin* parent) {
  const QtControlKind* kind = KindOf(rec->kind, parent == nullptr);
  if (!kind) return false;
  QWidget* into = parent ? parent->content.data() : nullptr;
  if (parent && !into) return false;
  QWidget* widget = kind->make(driver, rec, win, into);
  if (!widget) return false;
  QtTag(widget, rec->hwnd);
  win->widget = widget;
  if (!win->content) win->content = widget;
  win->topLevel = parent == nullptr;
  return true;
}

void QtSyncWindow(QtDriver* driver, QtWin* win, const WINREC* rec, const QtWin* parent) {
  const QtControlKind* kind = KindOf(win->kind, win->topLevel);
  QWidget* widget = win->widget;
  if (!kind || !widget) return;
  widget->setUpdatesEnabled(rec->updateEnabled);
  bool textChanged = !win->textSet || win->text != rec->text;
  if (!win->topLevel) widget->setEnabled(rec->enabled);
  kind->sync(driver, win, rec, textChanged);
  if (!win->topLevel) SyncControl(driver, *kind, win, rec, parent);
  win->text = rec->text;
  win->textSet = true;
}

LONG QtTitleCut(const WINREC* rec) {
  LONG cut = (rec->flCreate & FCF_TITLEBAR)
                 ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight)
                 : 0;
  LONG top = 0;
  if (rec->isDialog)
    for (HWND child : rec->children)
      if (const WINREC* c = WinStateFind(child)) top = std::max(top, c->y + c->cy);
  return std::max<LONG>(0, std::min<LONG>(cut, rec->cy - top - kTopMargin));
}
