// Where the text renderer puts things: the layer's pixels onto terminal
// cells. Plain arithmetic, no terminal: a window's places in pixels go in,
// cells come out.
#pragma once

#include <string>
#include <vector>

// One cell stands for this many of the layer's pixels, whatever the
// terminal's font: window positions stored by either renderer mean the same
// place. With the dialog font of 8 x 16 pixels a dialog unit is a quarter
// of a cell across and an eighth down, as PM defines it on a character box.
#define LAY_CELL_CX 8
#define LAY_CELL_CY 16

// The second cell of a character two cells wide (much of a double-byte
// code page): a text for the terminal has one place a cell, so such a
// character is followed by this mark, which takes its second cell and is
// not drawn. It is no code point.
constexpr char32_t kLayWideMark = 0x110000;

// One control along one axis: its extent in the window's pixels, and the
// cells that show its text whole: `need` with the usual padding, `tight`
// with the least (tight <= need).
struct LAYSPAN {
  double lo, hi;
  int need;
  int tight;
};

enum LAYFIT {
  LAYFIT_EXACT,  // a cell per LAY_CELL_ pixels: the window fits as it is
  LAYFIT_WHOLE,  // compressed, every text whole
  LAYFIT_CUT,    // compressed evenly; some texts are cut (and marked)
  LAYFIT_NONE    // a control would keep too few cells to be told apart: the terminal is too small
};

// A monotone map from a window's pixels onto cells along one axis.
class LayAxis {
 public:
  // The cell boundary at px, rounded: a control from lo to hi covers
  // Cell(lo) to Cell(hi) - 1.
  int Cell(double px) const;
  // The same place unrounded, in cells.
  double At(double px) const;
  int Cells() const { return cells_; }
  LAYFIT Fit() const { return fit_; }

 private:
  friend LayAxis LayFitAxis(const std::vector<LAYSPAN>&, double, double, int);
  std::vector<double> px_;   // breakpoints, ascending, first 0, last the extent
  std::vector<double> pos_;  // the cell position of each breakpoint
  int cells_ = 0;
  LAYFIT fit_ = LAYFIT_EXACT;
};

// Maps [0, extent] pixels onto at most room cells. Exactly, one cell per
// pxPerCell, when that fits; otherwise the space between and around the
// controls shrinks first, so that each span keeps its need (or at least its
// tight need) of cells; only when even that cannot be had is everything
// scaled evenly and texts cut. room below 1 counts as 1.
LayAxis LayFitAxis(const std::vector<LAYSPAN>& spans, double extent, double pxPerCell, int room);

// A label with PM's mnemonic mark ('~' before the letter) taken out: the
// text to show and the index of the mnemonic letter in it (-1 for none).
// "~~" stands for a '~' itself.
struct LAYLABEL {
  std::u32string text;
  int mnemonic = -1;
};
LAYLABEL LayLabel(const std::u32string& marked);

// text cut to width cells, its last shown cell replaced by mark when
// anything was cut. Width 0 gives nothing.
std::u32string LayCut(const std::u32string& text, int width, char32_t mark);

// Words of text wrapped to lines of at most width cells; a word longer than
// a line is broken, never inside a wide character. Line feeds end a line.
std::vector<std::u32string> LayWrap(const std::u32string& text, int width);
