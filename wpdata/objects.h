// Object handles and abstract object records of the Workplace Shell.
#pragma once

#include "platform/os2.h"

// 1 when the handle's class (high word) is 3, a file-system object; else 0.
BOOL IsFileSystemHandle(HOBJECT hObject);

// 1 on a system later than 2.0 (minor version not 0), 0 on 2.0. When the
// major version is not 20 it shows the unsupported-version message and ends
// the process with exit code 1; it does not return then.
BOOL IsLaterThan20();

// The handle of the abstract object with this id on the running system:
// class 1, or class 2 when the Workplace Shell of a later system does not
// know the object under class 1. Probes the shell on every call.
HOBJECT MakeAbstractHandle(USHORT id);

// Looks up the first item with the tag in the first class block named
// className (case ignored) of an abstract object record. Returns the item's
// word with its data copied to the buffer, or 0 when nothing matches, the
// item does not fit the buffer, or the record ends before the walk does. The
// first bufferSize bytes of the buffer are zero-filled first; no byte beyond
// the record's recordLength is read.
USHORT GetObjectClassData(const BYTE* record, ULONG recordLength, PCSZ className, USHORT tag,
                          PVOID buffer, USHORT bufferSize);

// Copies the record's object class name (the NUL-terminated text at offset
// 4) into the buffer, cut to cbBuffer - 1 characters; FALSE, the buffer
// empty, when the record holds no whole name there.
BOOL GetRecordClassName(const BYTE* record, ULONG recordLength, PSZ pszBuffer, USHORT cbBuffer);

// True when the record's class name, the NUL-terminated text at offset 4,
// lies wholly inside the record and is exactly "WPProgram".
BOOL IsProgramRecord(const BYTE* record, ULONG recordLength);

// The title of an abstract object (item 1 of class "WPAbstract") as a
// display name: its text cut to bufferSize - 1 characters and a NUL, however
// long the item is, so that a long title shows cut as a long path does.
// Returns the item's word, or 0 when there is no title (or bufferSize is 0);
// the buffer is zero-filled first.
USHORT GetObjectTitle(const BYTE* record, ULONG recordLength, PSZ buffer, USHORT bufferSize);

// Reads the system version again, as at process start (for tests that change
// the emulated version).
void ObjTestReloadVersion();
