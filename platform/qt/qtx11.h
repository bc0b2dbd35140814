// What the renderer tells an X window manager besides what Qt tells it: the
// decorations and functions a frame really has (Qt always offers resizing),
// which windows stay out of the task list, and a title that stays empty
// (Qt puts the program's name in place of an empty one). Each call does
// nothing off X (Wayland, offscreen) or before window has its native window.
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

// Keeps window out of the task list (_NET_WM_STATE_SKIP_TASKBAR): before it
// is first mapped, where Qt keeps what it finds; once mapped, by asking the
// window manager.
void QtX11SkipTaskList(QWidget* window);

// Makes window's X title exactly title when it is empty (Qt shows the
// program's name then); a title that is not empty is Qt's own.
void QtX11KeepEmptyTitle(QWidget* window, const QString& title);
