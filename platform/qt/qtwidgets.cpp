#include "platform/qt/qtwidgets.h"

#include <QAbstractScrollArea>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <map>
#include <utility>

#include "platform/codepage/codepage.h"
#include "platform/qt/qtdriver.h"
#include "platform/win/input.h"

namespace {
const char kHwndProperty[] = "talverinHwnd";
// How long a window manager takes to put a frame back, at most, in practice.
constexpr int kFrameBackMs = 250;
}  // namespace

QString QtText(ULONG cp, const std::string& bytes) {
  return QString::fromStdU16String(CpToUnicode(cp, bytes));
}

QString QtMnemonic(const QString& text) {
  QString out;
  for (QChar c : text) {
    if (c == u'~')
      out += u'&';
    else if (c == u'&')
      out += QStringLiteral("&&");
    else
      out += c;
  }
  return out;
}

QString QtWithoutMnemonic(const QString& text) {
  QString out = text;
  out.remove(u'~');
  return out;
}

int QtInkOverflow(const QFont& font, ULONG cp) {
  static std::map<std::pair<QString, ULONG>, int> known;
  auto [it, added] = known.try_emplace({font.key(), cp}, 0);
  if (!added) return it->second;
  QFontMetrics metrics(font);
  int over = 0;
  for (int byte = 1; byte < 256; byte++) {
    QString text = QtText(cp, std::string(1, char(byte)));
    if (text.isEmpty() || !text[0].isPrint()) continue;
    // The glyph's box from the baseline: rows -ascent .. descent-1 are the line's.
    QRect ink = metrics.boundingRect(text[0]);
    if (ink.isEmpty()) continue;
    over = std::max({over, -metrics.ascent() - ink.top(), ink.bottom() - (metrics.descent() - 1)});
  }
  it->second = over;
  return over;
}

int QtListRowHeight(const QFont& font, ULONG cp) {
  // One more pixel each side besides the glyphs' own reach: a glyph's box
  // and its antialiased edge may differ by one.
  return QFontMetrics(font).height() + 2 * (QtInkOverflow(font, cp) + 1);
}

int QtListEdges(const QAbstractScrollArea* list, ULONG flStyle) {
  int edges = 2 * list->frameWidth();
  if (flStyle & LS_HORZSCROLL) edges += list->horizontalScrollBar()->sizeHint().height();
  return edges;
}

QSize QtListRows::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(QtListRowHeight(option.font, cp_));
  return size;
}

void QtGroupBox::SetTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  update();
}

void QtGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QFontMetrics metrics(font());
  // PM's frame line runs through the middle of the title's line.
  int top = title_.isEmpty() ? 0 : metrics.height() / 2;
  QRect frame = rect().adjusted(0, top, -1, -1);
  // An etched line: dark, with a light line inside it.
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(frame.adjusted(1, 1, 0, 0));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(frame.adjusted(0, 0, -1, -1));
  if (title_.isEmpty()) return;
  int indent = metrics.averageCharWidth();
  int gap = std::max(2, metrics.averageCharWidth() / 2);
  int width = metrics
                  .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, metrics.height()),
                                Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, title_)
                  .width();
  QRect text(indent, 0, width + 2 * gap, metrics.height());
  painter.fillRect(text, palette().brush(backgroundRole()));
  style()->drawItemText(&painter, text.adjusted(gap, 0, -gap, 0),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextDontClip,
                        palette(), isEnabled(), title_, QPalette::WindowText);
}

void QtTag(QWidget* widget, HWND hwnd) {
  widget->setProperty(kHwndProperty, QVariant::fromValue(uint(hwnd)));
}

HWND QtTagOf(const QWidget* widget) {
  return widget->property(kHwndProperty).toUInt();
}

template <typename Base>
void QtTopLevel<Base>::closeEvent(QCloseEvent* event) {
  event->ignore();  // the layer decides: WM_CLOSE to the window
  HWND hwnd = hwnd_;
  driver_->Queue([hwnd] { return InpCloseWindow(hwnd) != FALSE; });
}

template <typename Base>
void QtTopLevel<Base>::moveEvent(QMoveEvent* event) {
  Base::moveEvent(event);
  // A frame of fixed size moved while off its size was not dragged.
  if (driver_->Syncing() || !this->isVisible() || OffItsSize()) return;
  HWND hwnd = hwnd_;
  QPoint pos = this->pos();
  QtDriver* driver = driver_;
  driver_->Queue([hwnd, pos, driver] {
    const WINREC* rec = WinStateFind(hwnd);
    if (!rec) return false;
    LONG cxDesk, cyDesk;
    driver->QueryDesktopSize(&cxDesk, &cyDesk);
    LONG y = cyDesk - pos.y() - rec->cy;
    if (rec->x == pos.x() && rec->y == y) return false;
    return InpMoveWindow(hwnd, pos.x(), y) != FALSE;
  });
}

// A frame of fixed size (no size border) takes back its place and size
// whatever else changed its size, a window manager or another program, so
// that they never differ from the layer's.
template <typename Base>
void QtTopLevel<Base>::resizeEvent(QResizeEvent* event) {
  Base::resizeEvent(event);
  if (OffItsSize() && !(this->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)))
    driver_->Refit(hwnd_);
}

template <typename Base>
bool QtTopLevel<Base>::OffItsSize() const {
  QSize fixed = this->minimumSize();
  return fixed == this->maximumSize() &&
         (this->size() != fixed ||
          (this->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)));
}

template <typename Base>
void QtTopLevel<Base>::changeEvent(QEvent* event) {
  Base::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && !driver_->Syncing()) {
    // A window manager may offer full screen to every window: one of fixed
    // size declines it. The window manager puts the frame back around the
    // window as it stands, so the frame goes back to the layer's place once
    // the window manager has done so.
    Qt::WindowStates grown = Qt::WindowFullScreen | Qt::WindowMaximized;
    if ((this->windowState() & grown) && this->minimumSize() == this->maximumSize()) {
      this->setWindowState(this->windowState() & ~grown);
      HWND hwnd = hwnd_;
      QtDriver* driver = driver_;
      QTimer::singleShot(kFrameBackMs, this, [driver, hwnd] { driver->Refit(hwnd); });
    }
    HWND hwnd = hwnd_;
    BOOL minimized = this->isMinimized();
    driver_->Queue([hwnd, minimized] {
      const WINREC* rec = WinStateFind(hwnd);
      if (!rec || rec->minimized == (minimized != FALSE)) return false;
      return InpMinimizeWindow(hwnd, minimized) != FALSE;
    });
  } else if (event->type() == QEvent::ActivationChange && this->isActiveWindow() &&
             !driver_->Syncing()) {
    HWND hwnd = hwnd_;
    driver_->Queue([hwnd] {
      if (WinStateActive() == hwnd || !WinStateFind(hwnd)) return false;
      return InpActivate(hwnd) != FALSE;
    });
  }
}

template class QtTopLevel<QMainWindow>;
template class QtTopLevel<QDialog>;

QIcon QtProgramStyle::standardIcon(StandardPixmap which, const QStyleOption* option,
                                   const QWidget* widget) const {
  if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton)
    return QProxyStyle::standardIcon(which, option, widget);
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(
      QPen(widget ? widget->palette().color(QPalette::ButtonText) : QColor(Qt::black), 1.5));
  if (which == SP_ToolBarVerticalExtensionButton) painter.translate(16, 0), painter.rotate(90);
  for (int x : {4, 9})
    painter.drawPolyline(QPolygonF({QPointF(x, 4), QPointF(x + 3.5, 8), QPointF(x, 12)}));
  return QIcon(pixmap);
}
