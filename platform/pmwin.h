// The window system of the PM-style layer: windows, classes, the queue,
// dialogs, controls, message boxes, pointers and error information.
// Names, argument order and constant values follow PM.
#pragma once

#include "platform/os2def.h"

// ---- special windows and queries
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
// HWND_TOP and HWND_BOTTOM are places in the z-order, not windows: they go where an insert-behind
// handle is asked for, while HWND_DESKTOP and HWND_OBJECT stand for parents.
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5

// Indices from 0 up are byte offsets into the cbWindowData bytes the class was registered with, so
// a class must reserve them before QWL_USER can be used. The negative indices name values kept by
// the system.
#define QWL_USER 0
#define QWS_ID (-1)
#define QWL_STYLE (-2)

// ---- messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_MOVE 0x0006
#define WM_SIZE 0x0007
#define WM_ACTIVATE 0x000D
#define WM_SETFOCUS 0x000F
#define WM_COMMAND 0x0020
#define WM_SYSCOMMAND 0x0021
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002A
#define WM_CONTROL 0x0030
#define WM_INITDLG 0x003B
#define WM_ERASEBACKGROUND 0x004F
#define WM_CHAR 0x007A
#define WM_USER 0x1000

// WM_COMMAND/WM_HELP source (low word of mp2)
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_OTHER 0

// ---- window styles
// The style and frame bits are unsigned int, the 32 bits of ULONG: an
// unsigned long would make ~WS_VISIBLE 64 bits wide, cut to 32 again
// wherever it is stored.
#define WS_VISIBLE 0x80000000U
#define WS_DISABLED 0x40000000U
#define WS_CLIPCHILDREN 0x20000000U
#define WS_CLIPSIBLINGS 0x10000000U
#define WS_PARENTCLIP 0x08000000U
#define WS_SAVEBITS 0x04000000U
#define WS_SYNCPAINT 0x02000000U
#define WS_MINIMIZED 0x01000000U
#define WS_MAXIMIZED 0x00800000U
// The WS_ bits stay in the upper 16 bits, which leaves the lower 16 to the control's own styles,
// so one flStyle carries both. WS_VISIBLE | WS_TABSTOP | BS_DEFAULT, for example, is 0x80020400.
#define WS_GROUP 0x00010000U
#define WS_TABSTOP 0x00020000U
#define WS_MULTISELECT 0x00040000U

#define CS_MOVENOTIFY 0x00000001U
#define CS_SIZEREDRAW 0x00000004U
#define CS_HITTEST 0x00000008U

// ---- frames
#define FCF_TITLEBAR 0x00000001U
#define FCF_SYSMENU 0x00000002U
#define FCF_MENU 0x00000004U
#define FCF_SIZEBORDER 0x00000008U
#define FCF_MINBUTTON 0x00000010U
#define FCF_MAXBUTTON 0x00000020U
// Both button bits together (0x10 | 0x20). A test with & is also true when just one button is
// asked for; compare the masked value with FCF_MINMAX to require both.
#define FCF_MINMAX 0x00000030U
#define FCF_VERTSCROLL 0x00000040U
#define FCF_HORZSCROLL 0x00000080U
#define FCF_DLGBORDER 0x00000100U
#define FCF_BORDER 0x00000200U
#define FCF_SHELLPOSITION 0x00000400U
#define FCF_TASKLIST 0x00000800U
#define FCF_NOBYTEALIGN 0x00001000U
#define FCF_NOMOVEWITHOWNER 0x00002000U
#define FCF_ICON 0x00004000U
#define FCF_ACCELTABLE 0x00008000U
#define FCF_SYSMODAL 0x00010000U

// The FS_ bits name many of the same features as the FCF_ bits but with other values, so the two
// sets must not be mixed. 0x00000100, for example, is FS_BORDER here and FCF_DLGBORDER among the
// creation flags.
#define FS_ICON 0x00000001U
#define FS_ACCELTABLE 0x00000002U
#define FS_SHELLPOSITION 0x00000004U
#define FS_TASKLIST 0x00000008U
#define FS_NOBYTEALIGN 0x00000010U
#define FS_NOMOVEWITHOWNER 0x00000020U
#define FS_SYSMODAL 0x00000040U
#define FS_DLGBORDER 0x00000080U
#define FS_BORDER 0x00000100U
#define FS_SCREENALIGN 0x00000200U
#define FS_MOUSEALIGN 0x00000400U
#define FS_SIZEBORDER 0x00000800U

// Frame control ids
#define FID_SYSMENU 0x8002
#define FID_TITLEBAR 0x8003
#define FID_MINMAX 0x8004
#define FID_MENU 0x8005
// The frame's parts are child windows with these fixed ids, so WinWindowFromID(frame, FID_CLIENT)
// gets from a frame to its client.
#define FID_CLIENT 0x8008

// System commands (WM_SYSCOMMAND)
#define SC_SIZE 0x8000
// These share numbers with the frame control ids (0x8002 is both SC_MINIMIZE and FID_SYSMENU).
// Which is meant depends on whether the value is a command or a window id.
#define SC_MOVE 0x8001
#define SC_MINIMIZE 0x8002
#define SC_MAXIMIZE 0x8003
#define SC_CLOSE 0x8004
#define SC_RESTORE 0x8008

// ---- window positions
#define SWP_SIZE 0x0001
// The flags choose which arguments of WinSetWindowPos count: x and y need SWP_MOVE, cx and cy need
// SWP_SIZE, and hwndInsertBehind needs SWP_ZORDER. Values passed without their flag are ignored.
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_NOREDRAW 0x0020
#define SWP_NOADJUST 0x0040
#define SWP_ACTIVATE 0x0080
#define SWP_DEACTIVATE 0x0100
#define SWP_MINIMIZE 0x0400
#define SWP_MAXIMIZE 0x0800
#define SWP_RESTORE 0x1000

// Mind the order: cy stands before cx and y before x, the reverse of the argument order of
// WinSetWindowPos. Fill the fields by name, as a positional initializer easily swaps them.
typedef struct SWP {
  ULONG fl;
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  HWND hwndInsertBehind;
  HWND hwnd;
} SWP, *PSWP;

// ---- the queue
typedef struct POINTL {
  LONG x;
  LONG y;
} POINTL;

typedef struct QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  ULONG time;
  POINTL ptl;
  ULONG reserved;
} QMSG, *PQMSG;

// ---- dialogs
#define DID_OK 1
#define DID_CANCEL 2
// A 16-bit all-ones value, although WinDlgBox and WinProcessDlg return a ULONG. Compare with
// DID_ERROR itself; -1 converted to ULONG is 0xFFFFFFFF and does not match.
#define DID_ERROR 0xFFFF

// ---- window classes of the controls (PM's preregistered class atoms)
#define WC_FRAME ((PCSZ)0xffff0001L)
// Class atoms dressed as string pointers: the value is the whole identity and there is no text
// behind it. Code that takes a class name has to recognize these before it reads a character
// through the pointer.
#define WC_BUTTON ((PCSZ)0xffff0003L)
#define WC_STATIC ((PCSZ)0xffff0005L)
#define WC_ENTRYFIELD ((PCSZ)0xffff0006L)
#define WC_LISTBOX ((PCSZ)0xffff0007L)
#define WC_MENU ((PCSZ)0xffff0004L)
#define WC_TITLEBAR ((PCSZ)0xffff0009L)

// ---- buttons
#define BS_PUSHBUTTON 0L
#define BS_CHECKBOX 1L
#define BS_AUTOCHECKBOX 2L
#define BS_RADIOBUTTON 3L
#define BS_AUTORADIOBUTTON 4L
// The button kinds are numbers, not bits: 3 (radio button) would also pass a bit test for 1 and 2,
// and a push button is 0. Mask first, then compare: (BS_AUTOCHECKBOX | BS_NOBORDER) &
// BS_PRIMARYSTYLES is 0x1002 & 0xF, which is 2.
#define BS_PRIMARYSTYLES 0x000FL
#define BS_HELP 0x0100L
#define BS_SYSCOMMAND 0x0200L
#define BS_DEFAULT 0x0400L
#define BS_NOPOINTERFOCUS 0x0800L
#define BS_NOBORDER 0x1000L

// Each control family has its own block of message numbers, all below WM_USER: SM_ from 0x0100,
// BM_ from 0x0120, EM_ from 0x0140 and LM_ from 0x0160. A new message must stay inside its block
// to remain distinct.
#define BM_CLICK 0x0120
#define BM_QUERYCHECKINDEX 0x0121
#define BM_QUERYHILITE 0x0122
#define BM_SETHILITE 0x0123
#define BM_QUERYCHECK 0x0124
#define BM_SETCHECK 0x0125
#define BM_SETDEFAULT 0x0126

// Notification codes arrive in WM_CONTROL, and the families reuse numbers: 1 is BN_CLICKED,
// EN_SETFOCUS and LN_SELECT. Look at the control id before interpreting the code.
#define BN_CLICKED 1
#define BN_DBLCLICKED 2

// ---- statics
#define SS_TEXT 0x0001L
#define SS_GROUPBOX 0x0002L
#define SS_ICON 0x0003L
#define SS_BITMAP 0x0004L

// DT_LEFT and DT_TOP are 0, so they can only be recognized by the absence of the other alignments.
// The nonzero flags start above the SS_ kinds and combine with them: SS_TEXT | DT_CENTER |
// DT_VCENTER is 0x0501.
#define DT_LEFT 0x0000
#define DT_CENTER 0x0100
#define DT_RIGHT 0x0200
#define DT_TOP 0x0000
#define DT_VCENTER 0x0400
#define DT_BOTTOM 0x0800
#define DT_MNEMONIC 0x2000
#define DT_WORDBREAK 0x4000

#define SM_SETHANDLE 0x0100
#define SM_QUERYHANDLE 0x0101

// ---- entry fields
#define ES_LEFT 0x00000000L
#define ES_CENTER 0x00000001L
#define ES_RIGHT 0x00000002L
#define ES_AUTOSCROLL 0x00000004L
#define ES_MARGIN 0x00000008L
#define ES_AUTOTAB 0x00000010L
#define ES_READONLY 0x00000020L

#define EM_QUERYCHANGED 0x0140
#define EM_QUERYSEL 0x0141
#define EM_SETSEL 0x0142
#define EM_SETTEXTLIMIT 0x0143

#define EN_SETFOCUS 0x0001
#define EN_KILLFOCUS 0x0002
#define EN_CHANGE 0x0004

// ---- list boxes
#define LS_MULTIPLESEL 0x00000001L
#define LS_OWNERDRAW 0x00000002L
#define LS_NOADJUSTPOS 0x00000004L
#define LS_HORZSCROLL 0x00000008L

// The same negative numbers mean different things by direction. As an insert position, -1 appends,
// and -2 and -3 ask for sorted insertion; as a result, -1 is no item, -2 is out of memory and -3
// is another error.
#define LIT_CURSOR (-4)
#define LIT_ERROR (-3)
#define LIT_MEMERROR (-2)
#define LIT_NONE (-1)
#define LIT_FIRST (-1)
#define LIT_END (-1)
#define LIT_SORTASCENDING (-2)
#define LIT_SORTDESCENDING (-3)

#define LM_QUERYITEMCOUNT 0x0160
#define LM_INSERTITEM 0x0161
#define LM_SETTOPINDEX 0x0162
#define LM_DELETEITEM 0x0163
#define LM_SELECTITEM 0x0164
#define LM_QUERYSELECTION 0x0165
#define LM_SETITEMTEXT 0x0166
#define LM_QUERYITEMTEXTLENGTH 0x0167
#define LM_QUERYITEMTEXT 0x0168
#define LM_SETITEMHANDLE 0x0169
#define LM_QUERYITEMHANDLE 0x016A
#define LM_SEARCHSTRING 0x016B
#define LM_QUERYTOPINDEX 0x016D
#define LM_DELETEALL 0x016E

// LM_SEARCHSTRING options (low word of mp1)
#define LSS_SUBSTRING 0x0001
#define LSS_PREFIX 0x0002
#define LSS_CASESENSITIVE 0x0004

#define LN_SELECT 1
#define LN_SETFOCUS 2
#define LN_KILLFOCUS 3
#define LN_SCROLL 4
#define LN_ENTER 5

// ---- menus
#define MIS_TEXT 0x0001
#define MIS_BITMAP 0x0002
#define MIS_SEPARATOR 0x0004
#define MIS_SUBMENU 0x0010
#define MIT_END (-1)
#define MIA_NODISMISS 0x0020
#define MIA_FRAMED 0x1000
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MIA_HILITED 0x8000

// ---- message boxes
#define MB_OK 0x0000
// A style is put together from fields: buttons in the lowest hex digit, icon in the next, default
// button in the third. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0114. Use one value per
// field: question and exclamation icons ORed together give 0x0030, the asterisk.
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ENTERCANCEL 0x0008
#define MB_NOICON 0x0000
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_HELP 0x2000
#define MB_MOVEABLE 0x4000

// Results have their own numbering, unrelated to the button sets: 4 is MBID_RETRY as an answer but
// MB_YESNO as a style. No answer is 0, not even MBID_ERROR, so a plain truth test tells nothing.
#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_HELP 8
#define MBID_ENTER 9
#define MBID_ERROR 0xFFFF

// ---- pointers
#define SPTR_ARROW 1
#define SPTR_TEXT 2
#define SPTR_WAIT 3

// ---- keys (WM_CHAR virtual keys)
#define KC_CHAR 0x0001
#define KC_VIRTUALKEY 0x0002
// Set when the key is released. A WM_CHAR handler that does not check it acts twice for one
// keystroke.
#define KC_KEYUP 0x0040
#define VK_TAB 0x0006
#define VK_BACKTAB 0x0007
#define VK_NEWLINE 0x0008
#define VK_ESC 0x000F
#define VK_SPACE 0x0010
#define VK_PAGEUP 0x0011
#define VK_PAGEDOWN 0x0012
#define VK_END 0x0013
#define VK_HOME 0x0014
#define VK_UP 0x0016
#define VK_DOWN 0x0018
// The Enter key of the numeric pad; the main one is VK_NEWLINE. Code reacting to Enter has to
// accept both.
#define VK_ENTER 0x001E
#define VK_F1 0x0020

// ---- error information, laid out as PM's ERRINFO block: the detail
// messages follow the fixed part, reached through an array of 16-bit
// offsets whose own offset is offaoffszMsg.
typedef struct ERRINFO {
  ULONG cbFixedErrInfo;
  ERRORID idError;
  ULONG cDetailLevel;
  // An offset in bytes from the start of the block, not a pointer. With offsets throughout, the
  // block and its messages can be one piece of memory, released by a single WinFreeErrorInfo.
  ULONG offaoffszMsg;
  ULONG offBinaryData;
} ERRINFO, *PERRINFO;

// anchor block and queue
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
// Comes after WinInitialize and before the thread creates windows. Teardown runs in reverse:
// windows, WinDestroyMsgQueue, then WinTerminate.
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
// Returns FALSE for WM_QUIT, which is what ends the usual get-and-dispatch loop. A null window and
// 0, 0 as the message range filter nothing out.
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
// Posting queues the message and returns at once, so anything mp1 or mp2 points to must still
// exist when it is dispatched. WinSendMsg returns only after the window procedure has answered,
// and so may pass pointers to locals.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);

// classes and windows
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData);
// Returns the frame and stores the client through phwndClient. The creation flags are passed by
// pointer and take FCF_ bits, while flStyle is the frame's own style.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG styleClient, HMODULE hmod, ULONG idResources,
                        PHWND phwndClient);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID pPresParams);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
// Use this pair for pointers: WinSetWindowULong holds 32 bits and would cut a 64-bit address. The
// class then needs at least sizeof(PVOID) window bytes at that index.
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinEnableWindowUpdate(HWND hwnd, BOOL fEnable);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
// cchBufferMax counts the terminating NUL, which WinQueryWindowTextLength does not: a text of 3
// characters needs a buffer of 4.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
LONG WinQueryWindowTextLength(HWND hwnd);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer);
HWND WinQueryActiveWindow(HWND hwndDesktop);
HWND WinQueryFocus(HWND hwndDesktop);
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndFocus);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// dialogs
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
ULONG WinProcessDlg(HWND hwndDlg);
// Ends WinProcessDlg, which returns usResult, but only hides the dialog. After WinLoadDlg and
// WinProcessDlg the caller can still read the controls and must then call WinDestroyWindow;
// WinDlgBox does all these steps itself.
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
// Dialog procedures pass on what they do not handle to this one, not to WinDefWindowProc, since
// the default handling of a dialog, such as dismissing it on WM_COMMAND, is here.
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
// Dialog units to window coordinates (fCalcWindowCoords TRUE) or back, in
// the dialog font: x by a quarter of its average character width, y by an
// eighth of its height. Any window's coordinates map alike.
BOOL WinMapDlgPoints(HWND hwndDlg, POINTL* prgwptl, ULONG cwpt, BOOL fCalcWindowCoords);

// message boxes, pointers
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle);
HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy);
BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptrNew);
HPOINTER WinQueryPointer(HWND hwndDesktop);

// error information of the calling thread
ERRORID WinGetLastError(HAB hab);
PERRINFO WinGetErrorInfo(HAB hab);
// Releases a block obtained from WinGetErrorInfo, which the caller owns.
BOOL WinFreeErrorInfo(PERRINFO perrinfo);
