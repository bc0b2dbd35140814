// The terminal the text renderer draws on: taken with curses and given back
// exactly as it was, on Close and also from the signal handlers when a
// signal ends or stops the process while curses holds the terminal.
#pragma once

#include <string>

// What the terminal brings.
enum TXEVKIND {
  TXE_NONE,    // nothing came within the wait
  TXE_KEY,     // a key: code is a curses KEY_ value or a character
  TXE_MOUSE,   // a mouse event at row, col
  TXE_RESIZE,  // the terminal has a new size (curses knows it already)
  TXE_REDRAW,  // the process was stopped and continued: paint everything again
  TXE_END,     // SIGINT or SIGTERM: end as Close does
  TXE_HANGUP   // SIGHUP, or the terminal cannot be read: no more input will come
};

// Mouse buttons as the renderer uses them.
#define TXM_PRESS 0x01
#define TXM_RELEASE 0x02
#define TXM_CLICK 0x04
#define TXM_DOUBLE 0x08
#define TXM_WHEELUP 0x10
#define TXM_WHEELDOWN 0x20

struct TXEVENT {
  TXEVKIND kind = TXE_NONE;
  int code = 0;  // TXE_KEY: a KEY_ value when isKey, else the character
  bool isKey = false;
  bool alt = false;  // with Alt (sent as Esc before the key, or as the terminal's own code)
  int row = 0, col = 0;
  int buttons = 0;   // TXM_ bits
  long long ms = 0;  // when it came, milliseconds of a steady clock
};

// Takes the terminal on fdIn and fdOut (both must be terminals): the
// locale's character type, curses, the alternate screen, keys and mouse,
// colours where there are any, and the signal handlers. Standard error is
// kept aside while curses draws and shown when the terminal is given back.
// False with a one-line reason in *why when the terminal cannot be had.
bool TxTermOpen(int fdIn, int fdOut, std::string* why);

// Gives the terminal back as it was. Nothing when it was not taken.
void TxTermClose();
bool TxTermIsOpen();

// SIGINT and SIGTERM come as TXE_END (the first of them; a second one ends
// the process at once); without this call they end it at once. Either
// way the terminal is given back first. May be called before TxTermOpen.
void TxTermEndOnSignals(bool on);

// The next event, waiting at most timeoutMs (-1: until there is one).
TXEVENT TxTermNext(int timeoutMs);

// Puts what curses has drawn on the terminal, without a stop in between.
void TxTermFlush();

bool TxTermUtf8();   // the locale's characters are UTF-8
bool TxTermColor();  // the terminal has at least 8 colours
bool TxTermDim();    // the terminal can show dim text

long long TxTermNow();  // milliseconds of a steady clock
