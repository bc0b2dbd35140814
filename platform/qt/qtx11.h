// What the renderer tells an X window manager besides what Qt tells it: the
// decorations and functions a frame really has (Qt always offers resizing).
// Each call does nothing off X (Wayland, offscreen) or before window has
// its native window.
#pragma once

class QString;
class QWidget;

// What a frame offers the person, for the window manager's decorations and
// actions.
struct QtWmFunctions {
  bool title;     // a title bar
  bool menu;      // a system menu
  bool close;     // Close
  bool minimize;  // a minimise button
  bool maximize;  // a maximise button
  bool resize;    // a size border
};

// True when the renderer runs on X.
bool QtOnX11();

// Sets window's Motif hints to exactly f (Qt's say the window can be
// resized whatever its size hints say). Call after every setWindowFlags.
void QtX11SetFunctions(QWidget* window, const QtWmFunctions& f);
