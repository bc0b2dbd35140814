// The program's entry and its main window.
#pragma once

#include "platform/os2.h"

// Runs the program: connects to the window system, creates the main window
// and its help, runs the message loop, stores the window's position and
// takes everything down. Returns the exit code: 1 when the window system or
// the message queue cannot be had, 0 otherwise (also after a failed
// creation of the main window). A failed class registration ends the
// process at once with exit code 1.
int TalverinMain();

// Registers "MyClass", creates the main frame on hwndParent (HWND_DESKTOP),
// puts it at its remembered place or at the default one and shows it.
// Returns the frame, or null after a failed creation (reported).
HWND CreateMainWindow(HWND hwndParent);

// The client window's procedure.
MRESULT MainWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Test seams: the class registration and the frame creation go through
// these, WinRegisterClass and WinCreateStdWindow unless a test says
// otherwise; null restores the real calls.
typedef BOOL (*PFNREGISTERCLASS)(HAB, PCSZ, PFNWP, ULONG, ULONG);
typedef HWND (*PFNCREATESTDWINDOW)(HWND, ULONG, PULONG, PCSZ, PCSZ, ULONG, HMODULE, ULONG, PHWND);
void AppTestSetRegisterClass(PFNREGISTERCLASS pfn);
void AppTestSetCreateStdWindow(PFNCREATESTDWINDOW pfn);
