// The text-mode pop-up on Linux: the controlling terminal's alternate
// screen in raw mode, given back exactly as it was when the pop-up ends,
// also when a signal ends or stops the process meanwhile. Without a
// terminal the texts go to standard error, one line each, and no key is
// waited for; so they do under the test runner (TALVERIN_POPUP_STDERR set),
// whose tests may hold the developer's terminal but must never wait on it.
#include "platform/vio.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Our own result codes (0 is success, as for every Vio and Kbd call).
const USHORT kVioErrExistingPopup = 405;
const USHORT kVioErrNoPopup = 406;
const USHORT kKbdErrRead = 407;

const char kEnterScreen[] = "\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l";
const char kLeaveScreen[] = "\x1b[?25h\x1b[?1049l";

// Signals that end (or stop) the process while the terminal is ours.
const int kEndSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                           SIGSEGV, SIGBUS,  SIGFPE, SIGILL,  SIGPIPE};

struct VioState {
  volatile sig_atomic_t open;   // a pop-up is open
  volatile sig_atomic_t onTty;  // ... on the terminal (else on standard error)
  volatile sig_atomic_t fd;     // the terminal, -1 when none
  struct termios saved;         // the terminal as it was
  struct termios raw;
  struct sigaction oldEnd[sizeof kEndSignals / sizeof kEndSignals[0]];
  struct sigaction oldTstp;
  struct sigaction oldCont;
  // What the pop-up painted so far, to paint again after a stop.
  char paint[8192];
  volatile sig_atomic_t cbPaint;
};

VioState g_vio = {0, 0, -1, {}, {}, {}, {}, {}, {0}, 0};

// Writes all bytes, as far as the file takes them; safe in a handler.
void VioWriteAll(int fd, const char* pb, size_t cb) {
  while (cb > 0) {
    ssize_t n = write(fd, pb, cb);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pb += n;
    cb -= (size_t)n;
  }
}

// Gives the terminal back as it was; safe in a handler.
void VioLeaveTerminal() {
  int fd = g_vio.fd;
  VioWriteAll(fd, kLeaveScreen, sizeof kLeaveScreen - 1);
  tcsetattr(fd, TCSADRAIN, &g_vio.saved);
}

// Takes the terminal (again): raw mode, alternate screen, what was painted.
void VioEnterTerminal() {
  int fd = g_vio.fd;
  tcsetattr(fd, TCSADRAIN, &g_vio.raw);
  VioWriteAll(fd, kEnterScreen, sizeof kEnterScreen - 1);
  VioWriteAll(fd, g_vio.paint, (size_t)g_vio.cbPaint);
}

int VioEndSignalIndex(int sig) {
  for (size_t i = 0; i < sizeof kEndSignals / sizeof kEndSignals[0]; i++)
    if (kEndSignals[i] == sig) return (int)i;
  return -1;
}

void VioOnSignal(int sig);

void VioInstall(int sig, struct sigaction* pOld) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = VioOnSignal;
  sigemptyset(&sa.sa_mask);
  // SA_NODEFER: the signal raised again from the handler is not held back.
  sa.sa_flags = SA_RESTART | SA_NODEFER;
  struct sigaction old;
  sigaction(sig, NULL, &old);
  *pOld = old;
  // A signal the process ignores stays ignored.
  if (old.sa_handler != SIG_IGN || (old.sa_flags & SA_SIGINFO)) sigaction(sig, &sa, NULL);
}

// Gives the terminal back, then lets the signal do what it did before the
// pop-up (end or stop the process, or call the program's own handler). If
// the process goes on afterwards, the pop-up takes the terminal again. A
// signal that comes while the pop-up opens or closes only does what it did.
void VioOnSignal(int sig) {
  int saved_errno = errno;
  bool held = g_vio.open && g_vio.onTty;
  if (sig == SIGCONT) {
    if (held) VioEnterTerminal();
    if (g_vio.oldCont.sa_handler != SIG_DFL && g_vio.oldCont.sa_handler != SIG_IGN &&
        !(g_vio.oldCont.sa_flags & SA_SIGINFO))
      g_vio.oldCont.sa_handler(sig);
    errno = saved_errno;
    return;
  }
  struct sigaction* pOld = sig == SIGTSTP ? &g_vio.oldTstp : &g_vio.oldEnd[VioEndSignalIndex(sig)];
  if (held) VioLeaveTerminal();
  struct sigaction ours;
  sigaction(sig, pOld, &ours);
  raise(sig);
  sigaction(sig, &ours, NULL);
  // Still running: a stop has ended (SIGCONT repaints) or the program's
  // handler returned.
  if (held && g_vio.onTty && sig != SIGTSTP) VioEnterTerminal();
  errno = saved_errno;
}

void VioInstallHandlers() {
  for (size_t i = 0; i < sizeof kEndSignals / sizeof kEndSignals[0]; i++)
    VioInstall(kEndSignals[i], &g_vio.oldEnd[i]);
  VioInstall(SIGTSTP, &g_vio.oldTstp);
  VioInstall(SIGCONT, &g_vio.oldCont);
}

void VioRemoveHandlers() {
  for (size_t i = 0; i < sizeof kEndSignals / sizeof kEndSignals[0]; i++)
    sigaction(kEndSignals[i], &g_vio.oldEnd[i], NULL);
  sigaction(SIGTSTP, &g_vio.oldTstp, NULL);
  sigaction(SIGCONT, &g_vio.oldCont, NULL);
}

// What a text screen shows for a control character: code page 437's
// glyphs, so that each byte takes its one cell and no byte of a message
// can act as a terminal command.
const char* const kControlGlyphs[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                        "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                        "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};

// Appends to the paint record what shows the cb bytes of pch: printable
// characters and well-formed UTF-8 as they are, control characters as
// glyphs, anything else (stray bytes, C1 controls) as '?'.
void VioPaintText(char* out, size_t* pcbOut, size_t cbOutMax, const UCHAR* pch, size_t cb) {
  auto put = [&](const char* pb, size_t n) {
    if (*pcbOut + n > cbOutMax) return;
    memcpy(out + *pcbOut, pb, n);
    *pcbOut += n;
  };
  for (size_t i = 0; i < cb;) {
    UCHAR c = pch[i];
    if (c < 0x20) {
      put(kControlGlyphs[c], strlen(kControlGlyphs[c]));
      i++;
      continue;
    }
    if (c == 0x7F) {
      put("⌂", strlen("⌂"));
      i++;
      continue;
    }
    if (c < 0x80) {
      put(reinterpret_cast<const char*>(&pch[i]), 1);
      i++;
      continue;
    }
    // A UTF-8 sequence: its length from the lead byte, then the check.
    size_t n = c >= 0xC2 && c <= 0xDF   ? 2
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 0;
    bool ok = n > 0 && i + n <= cb;
    for (size_t k = 1; ok && k < n; k++) ok = (pch[i + k] & 0xC0) == 0x80;
    if (ok && n == 3) {
      ok = !(c == 0xE0 && pch[i + 1] < 0xA0) && !(c == 0xED && pch[i + 1] >= 0xA0);
    }
    if (ok && n == 4) {
      ok = !(c == 0xF0 && pch[i + 1] < 0x90) && !(c == 0xF4 && pch[i + 1] >= 0x90);
    }
    if (ok && n == 2 && c == 0xC2 && pch[i + 1] < 0xA0) ok = false;  // C1 controls
    if (!ok) {
      put("?", 1);
      i++;
      continue;
    }
    put(reinterpret_cast<const char*>(&pch[i]), n);
    i += n;
  }
}

}  // namespace

USHORT VioPopUp(PUSHORT pfWait, HVIO hvio) {
  if (g_vio.open) return kVioErrExistingPopup;
  g_vio.cbPaint = 0;
  g_vio.onTty = 0;
  g_vio.fd = -1;

  const char* term = getenv("TERM");
  const char* forced = getenv("TALVERIN_POPUP_STDERR");
  bool usable = term && *term && strcmp(term, "dumb") != 0 && !(forced && *forced);
  int fd = usable ? open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  // A process in the background may not take the terminal (it would be
  // stopped for trying): standard error then, as without a terminal.
  if (fd >= 0 && (tcgetpgrp(fd) != getpgrp() || tcgetattr(fd, &g_vio.saved) != 0)) {
    close(fd);
    fd = -1;
  }
  g_vio.open = 1;
  if (fd < 0) return 0;  // standard error stands in

  g_vio.raw = g_vio.saved;
  g_vio.raw.c_iflag &=
      ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  g_vio.raw.c_oflag &= ~(tcflag_t)OPOST;
  g_vio.raw.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g_vio.raw.c_cc[VMIN] = 1;
  g_vio.raw.c_cc[VTIME] = 0;

  g_vio.fd = fd;
  // Handlers first, so that no signal finds the terminal raw and unguarded.
  VioInstallHandlers();
  g_vio.onTty = 1;
  VioEnterTerminal();
  return 0;
}

USHORT VioWrtCharStr(PCSZ pchStr, USHORT cb, USHORT usRow, USHORT usColumn, HVIO hvio) {
  if (!g_vio.open) return kVioErrNoPopup;
  if (!pchStr) cb = 0;
  if (!g_vio.onTty) {
    VioWriteAll(STDERR_FILENO, pchStr ? pchStr : "", cb);
    VioWriteAll(STDERR_FILENO, "\n", 1);
    return 0;
  }
  char out[sizeof g_vio.paint];
  size_t cbOut = (size_t)snprintf(out, sizeof out, "\x1b[%u;%uH", usRow + 1u, usColumn + 1u);
  VioPaintText(out, &cbOut, sizeof out, reinterpret_cast<const UCHAR*>(pchStr), cb);
  // Recorded before it is written, so that a stop right after the write
  // still paints it again.
  size_t used = (size_t)g_vio.cbPaint;
  if (used + cbOut <= sizeof g_vio.paint) {
    memcpy(g_vio.paint + used, out, cbOut);
    g_vio.cbPaint = (sig_atomic_t)(used + cbOut);
  }
  VioWriteAll(g_vio.fd, out, cbOut);
  return 0;
}

USHORT KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, HKBD hkbd) {
  if (pkbci) memset(pkbci, 0, sizeof *pkbci);
  if (!g_vio.open || !g_vio.onTty) return 0;  // no keyboard to wait for
  int fd = g_vio.fd;
  if (fWait == IO_NOWAIT) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
  }
  UCHAR c;
  for (;;) {
    ssize_t n = read(fd, &c, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return kKbdErrRead;  // hang-up or error: no key will come
  }
  // One keystroke may arrive as several bytes (an escape sequence, a UTF-8
  // character): take the rest that follows at once, so it is not left for
  // the program's next reader.
  UCHAR rest[32];
  size_t cbRest = 0;
  if (c == 0x1B || c >= 0xC0) {
    struct pollfd p = {fd, POLLIN, 0};
    while (cbRest < sizeof rest && poll(&p, 1, 30) > 0) {
      if (read(fd, &rest[cbRest], 1) != 1) break;
      cbRest++;
    }
  }
  if (pkbci) {
    pkbci->chChar = (c == 0x1B && cbRest > 0) ? 0 : c;
    pkbci->fbStatus = 0x40;  // a character was read
  }
  return 0;
}

USHORT VioEndPopUp(HVIO hvio) {
  if (!g_vio.open) return kVioErrNoPopup;
  if (g_vio.onTty) {
    VioLeaveTerminal();
    g_vio.onTty = 0;
    VioRemoveHandlers();
    close(g_vio.fd);
  }
  g_vio.fd = -1;
  g_vio.open = 0;
  g_vio.cbPaint = 0;
  return 0;
}
