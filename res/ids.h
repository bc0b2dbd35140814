// Window, control, menu, dialog, icon and help ids shared by the resources
// and the code.
#pragma once

// main window: frame, menu and icon
#define ID_MAINWND 10
#define ID_ABOUTICON 1

#define IDM_QUIT 11
#define IDM_ABOUT 12
#define IDM_ASSOC_TYPE 13
#define IDM_ASSOC_FILTER 14
#define IDM_HELP_INDEX 15
#define IDM_HELP_GENERAL 16
#define IDM_HELP_KEYS 17
#define IDM_HELP_USING 18
#define IDM_PRODUCTINFO 19
#define IDM_CHECK 20
#define IDM_RESTORE 21
#define IDM_HELP 65533
#define IDM_SEPARATOR 65535

// the main window's client: what the profiles hold, a line each; line i is
// the label IDT_SUMMARY + 2i and the text IDT_SUMMARY + 2i + 1
#define IDT_SUMMARY 20

// About box
#define IDD_ABOUT 100
#define IDT_ABOUT_VERSION 101
#define IDT_ABOUT_AUTHOR 102
#define IDT_ABOUT_ICON 103
#define IDT_ABOUT_DATE 104

// associations dialog
#define IDD_ASSOC 200
#define IDL_ASSOC_TYPES 201
#define IDL_ASSOC_OBJECTS 202
#define IDT_ASSOC_LABEL 203
#define IDB_ASSOC_DELTYPE 204
#define IDB_ASSOC_DELOBJECT 205
#define IDB_ASSOC_ADDOBJECT 206
#define IDB_ASSOC_DEFAULT 207
#define IDB_ASSOC_ADDTYPE 208
#define IDB_ASSOC_HELP 0xFFFF

// add type or filter dialog
#define IDD_ADDTYPE 300
#define IDE_ADDTYPE_NAME 301
#define IDT_ADDTYPE_LABEL 302
#define IDB_ADDTYPE_HELP 303

// add association dialog
#define IDD_ADDASSOC 400
#define IDG_ADDASSOC_TYPE 401
#define IDR_ADDASSOC_PROGRAM 402
#define IDR_ADDASSOC_OBJECT 403
#define IDL_ADDASSOC_OBJECTS 404
#define IDE_ADDASSOC_PROGRAM 405
#define IDT_ADDASSOC_PROGRAM 406
#define IDT_ADDASSOC_OBJECTS 407
#define IDB_ADDASSOC_HELP 408

// check dialog
#define IDD_CHECK 500
#define IDT_CHECK_LABEL 501
#define IDL_CHECK_FINDINGS 502
#define IDT_CHECK_NONE 503
#define IDC_CHECK_NOTES 504
#define IDB_CHECK_GOTO 505
#define IDB_CHECK_REMOVE 506
#define IDB_CHECK_HELP 507

// remove dead associations: what will change
#define IDD_DEAD 600
#define IDT_DEAD_LABEL 601
#define IDL_DEAD_CHANGES 602
#define IDB_DEAD_HELP 603

// restore dialog
#define IDD_RESTORE 700
#define IDR_RESTORE_USER 701
#define IDR_RESTORE_SYSTEM 702
#define IDT_RESTORE_LABEL 703
#define IDL_RESTORE_BACKUPS 704
#define IDT_RESTORE_NONE 705
#define IDB_RESTORE_SHOW 706
#define IDB_RESTORE_RESTORE 707
#define IDB_RESTORE_HELP 708
#define IDT_RESTORE_FILE 709

// changes since a backup
#define IDD_CHANGES 800
#define IDT_CHANGES_LABEL 801
#define IDL_CHANGES_LINES 802
#define IDT_CHANGES_NONE 803
#define IDB_CHANGES_HELP 804

// help tables and panels
#define IDH_TABLE 40
#define IDH_SUB_MAIN 41
#define IDH_SUB_ASSOC 42
#define IDH_SUB_ADDASSOC 43
#define IDH_SUB_ADDTYPE 44
#define IDH_SUB_CHECK 45
#define IDH_SUB_DEAD 46
#define IDH_SUB_RESTORE 47
#define IDH_SUB_CHANGES 48
#define PANEL_KEYSHELP 4119
