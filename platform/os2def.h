// Base types of the PM-style layer. Our own definitions: PM's names and
// widths, except that message parameters and window pointers are as wide as
// a pointer, so that a pointer travels through them on a 64-bit host.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t UCHAR;
typedef uint8_t BYTE;
typedef char CHAR;
typedef ULONG BOOL;
typedef ULONG APIRET;

typedef ULONG* PULONG;
typedef LONG* PLONG;
typedef USHORT* PUSHORT;
typedef void* PVOID;
typedef BYTE* PBYTE;
typedef CHAR* PCH;
typedef CHAR* PSZ;
typedef const CHAR* PCSZ;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles are 32-bit numbers, as on PM; 0 is no handle.
typedef ULONG LHANDLE;
typedef LHANDLE HWND;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HMODULE;
typedef LHANDLE HPOINTER;
typedef LHANDLE HOBJECT;
typedef LONG HINI;
typedef HWND* PHWND;
#define NULLHANDLE ((LHANDLE)0)

// Message parameters and results carry a pointer or a number.
typedef void* MPARAM;
typedef void* MRESULT;

typedef MRESULT (*PFNWP)(HWND, ULONG, MPARAM, MPARAM);

#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(void*)(p))
#define MPFROMHWND(h) ((MPARAM)(uintptr_t)(ULONG)(h))
#define MPFROMLONG(l) ((MPARAM)(uintptr_t)(ULONG)(l))
#define MPFROMSHORT(s) ((MPARAM)(uintptr_t)(USHORT)(s))
#define MPFROM2SHORT(s1, s2) \
  ((MPARAM)(uintptr_t)(((ULONG)(USHORT)(s1)) | (((ULONG)(USHORT)(s2)) << 16)))
#define PVOIDFROMMP(mp) ((void*)(mp))
#define HWNDFROMMP(mp) ((HWND)(uintptr_t)(mp))
#define LONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)(((uintptr_t)(mp)) >> 16))

#define MRFROMP(p) ((MRESULT)(void*)(p))
#define MRFROMLONG(l) ((MRESULT)(uintptr_t)(ULONG)(l))
#define MRFROMSHORT(s) ((MRESULT)(uintptr_t)(USHORT)(s))
#define MRFROM2SHORT(s1, s2) \
  ((MRESULT)(uintptr_t)(((ULONG)(USHORT)(s1)) | (((ULONG)(USHORT)(s2)) << 16)))
#define PVOIDFROMMR(mr) ((void*)(mr))
#define LONGFROMMR(mr) ((ULONG)(uintptr_t)(mr))
#define SHORT1FROMMR(mr) ((USHORT)(uintptr_t)(mr))
#define SHORT2FROMMR(mr) ((USHORT)(((uintptr_t)(mr)) >> 16))

#define MAKEULONG(l, h) ((ULONG)(((USHORT)(l)) | ((ULONG)((USHORT)(h))) << 16))
#define LOUSHORT(l) ((USHORT)((ULONG)(l)))
#define HIUSHORT(l) ((USHORT)(((ULONG)(l)) >> 16))

// Error ids: severity in the high word, code in the low word.
typedef ULONG ERRORID;
#define MAKEERRORID(sev, error) ((ERRORID)(MAKEULONG((error), (sev))))
#define ERRORIDERROR(errid) (LOUSHORT(errid))
#define ERRORIDSEV(errid) (HIUSHORT(errid))

#define SEVERITY_NOERROR 0x0000
#define SEVERITY_WARNING 0x0004
#define SEVERITY_ERROR 0x0008
#define SEVERITY_SEVERE 0x000C
#define SEVERITY_UNRECOVERABLE 0x0010

// Error codes the layer records. Values the system tests are fixed
// (WPERR_INVALID_OBJECT); the others are ours.
#define PMERR_OK 0x0000
#define PMERR_INVALID_HWND 0x1001
#define PMERR_INVALID_HMQ 0x1002
#define PMERR_PARAMETER_OUT_OF_RANGE 0x1003
#define PMERR_INVALID_FLAG 0x1019
#define PMERR_NO_MSG_QUEUE 0x1020
#define PMERR_RESOURCE_NOT_FOUND 0x100A
#define PMERR_INVALID_PARAMETER 0x1208
#define PMERR_NOT_IN_A_PM_SESSION 0x1051
#define PMERR_INVALID_INI_FILE_HANDLE 0x1104
#define PMERR_INVALID_INI_FILE 0x1105
#define PMERR_NOT_IN_IDX 0x1106
#define PMERR_INI_WRITE_FAIL 0x1107
#define PMERR_INI_READ_ONLY 0x1108
#define PMERR_INI_FILE_CORRUPT 0x1109
#define PMERR_INI_VALUE_TOO_LONG 0x110A
// Our own: a save refused because another program changed what it read.
#define PMERR_INI_CONFLICT 0x1120
#define PMERR_INSUFFICIENT_MEMORY 0x1014
#define PMERR_HELP_NOT_AVAILABLE 0x1200
#define WPERR_INVALID_OBJECT 0x1709
