// The Workplace Shell and control-program services of the PM-style layer.
#pragma once

#include "platform/os2def.h"

BOOL WinStoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd);
BOOL WinRestoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd);

HOBJECT WinQueryObject(PCSZ pszObjectID);
BOOL WinSetObjectData(HOBJECT hObject, PCSZ pszSetupString);

// The user profile's applications where the Workplace Shell keeps its
// association tables: the file types and the file-name filters, each key
// listing the object handles of its programs, default first.
#define WPS_ASSOC_TYPE_APP "PMWP_ASSOC_TYPE"
#define WPS_ASSOC_FILTER_APP "PMWP_ASSOC_FILTER"

#define QSV_VERSION_MAJOR 11
#define QSV_VERSION_MINOR 12
#define QSV_VERSION_REVISION 13

#define NO_ERROR 0
#define ERROR_INVALID_PARAMETER 87
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3

APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);

// The control program's path query, reduced to what the system asks of it:
// NO_ERROR when the OS/2 path names an existing file or directory.
#define FIL_STANDARD 1
typedef struct FILESTATUS3 {
  ULONG fdateCreation_ftimeCreation;
  ULONG fdateLastAccess_ftimeLastAccess;
  ULONG fdateLastWrite_ftimeLastWrite;
  ULONG cbFile;
  ULONG cbFileAlloc;
  ULONG attrFile;
} FILESTATUS3;
APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);

// Beyond the control program, for the messages of a path that failed
// DosQueryPathInfo: why, in one line for a person (the drive map, a folder
// or the file missing), into the buffer, cut to cbBuffer - 1 characters;
// empty when the path names a file or directory. Returns the length.
ULONG WpsExplainPath(PCSZ pszPath, PSZ pszBuffer, ULONG cbBuffer);
