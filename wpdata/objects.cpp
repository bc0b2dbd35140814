// Object handles and abstract object records of the Workplace Shell.
#include "wpdata/objects.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "msg/msg.h"
#include "platform/codepage/codepage.h"

namespace {

// The system version: read once when the process starts, kept for the run.
struct ObjVersion {
  ULONG major = 0;
  ULONG minor = 0;
  ObjVersion() { Read(); }
  void Read() {
    ULONG values[2] = {0, 0};
    if (DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, values, sizeof values) != NO_ERROR) {
      values[0] = values[1] = 0;
    }
    major = values[0] & 0xFF;
    minor = values[1] & 0xFF;
  }
};

ObjVersion objVersion;

// Little-endian 16-bit number at p; the caller has checked the bounds.
USHORT ObjReadUShort(const BYTE* p) {
  return (USHORT)(p[0] | (p[1] << 8));
}

// Length of the NUL-terminated text at offset, or -1 when no NUL comes
// before the end.
long ObjTextLength(const BYTE* record, ULONG length, ULONG offset) {
  if (offset >= length) return -1;
  const void* nul = memchr(record + offset, 0, length - offset);
  if (!nul) return -1;
  return (long)((const BYTE*)nul - (record + offset));
}

}  // namespace

void ObjTestReloadVersion() {
  objVersion.Read();
}

BOOL IsFileSystemHandle(HOBJECT hObject) {
  return HIUSHORT(hObject) == 3 ? 1 : 0;
}

BOOL IsLaterThan20() {
  if (objVersion.major != 20) {
    DisplayMessage("ERROR!", "This version of OS/2 is not supported (%lu.%lu)!",
                   (unsigned long)(objVersion.major / 10), (unsigned long)objVersion.minor);
    exit(1);
  }
  return objVersion.minor != 0 ? 1 : 0;
}

HOBJECT MakeAbstractHandle(USHORT id) {
  HOBJECT hClass1 = MAKEULONG(id, 1);
  if (!IsLaterThan20()) return hClass1;
  if (WinSetObjectData(hClass1, "ABCDEFG=ZYXWERZG")) return hClass1;
  // A later shell files abstract objects under class 2 and says so only
  // through the error code of the probe.
  if (ERRORIDERROR(WinGetLastError(0)) == WPERR_INVALID_OBJECT) return MAKEULONG(id, 2);
  return hClass1;
}

BOOL GetRecordClassName(const BYTE* record, ULONG recordLength, PSZ pszBuffer, USHORT cbBuffer) {
  if (cbBuffer) pszBuffer[0] = '\0';
  long n = record && recordLength >= 4 ? ObjTextLength(record, recordLength, 4) : -1;
  if (n < 0) return 0;
  if (cbBuffer) {
    size_t copy = CpCutLength(std::string_view((const char*)record + 4, (size_t)n), cbBuffer - 1u);
    memcpy(pszBuffer, record + 4, copy);
    pszBuffer[copy] = '\0';
  }
  return 1;
}

BOOL IsProgramRecord(const BYTE* record, ULONG recordLength) {
  static const char kClass[] = "WPProgram";
  if (!record || recordLength < 4 + sizeof kClass) return 0;
  return memcmp(record + 4, kClass, sizeof kClass) == 0 ? 1 : 0;
}

namespace {

// The first item with the tag in the first class block named className
// (case ignored), walking the record from its start: its word, data and data
// length. False when none matches or the record ends before the walk does;
// nothing beyond recordLength is read.
bool ObjFindItem(const BYTE* record, ULONG recordLength, PCSZ className, USHORT tag, USHORT* word,
                 const BYTE** data, USHORT* dataLength) {
  if (!record || recordLength < 4) return false;

  ULONG end = record[0] | (record[1] << 8) | (record[2] << 16) | ((ULONG)record[3] << 24);
  long n = ObjTextLength(record, recordLength, 4);
  if (n < 0) return false;
  // 64-bit offsets: lengths read from the record cannot wrap them.
  uint64_t offset = 4 + (uint64_t)n + 1 + 16;

  while (offset < end) {
    if (offset + 4 > recordLength) return false;
    USHORT areaLength = ObjReadUShort(record + offset + 2);
    long m = ObjTextLength(record, recordLength, (ULONG)offset + 4);
    if (m < 0) return false;
    const char* blockName = (const char*)record + offset + 4;
    bool classMatches = strcasecmp(blockName, className) == 0;
    uint64_t item = offset + 4 + (uint64_t)m + 1;
    uint64_t areaEnd = item + areaLength;

    while (item < areaEnd) {
      if (item + 6 > recordLength) return false;
      USHORT itemWord = ObjReadUShort(record + item);
      USHORT itemTag = ObjReadUShort(record + item + 2);
      USHORT itemLength = ObjReadUShort(record + item + 4);
      if (item + 6 + itemLength > recordLength) return false;
      if (classMatches && itemTag == tag) {
        *word = itemWord;
        *data = record + item + 6;
        *dataLength = itemLength;
        return true;
      }
      item += 6 + (uint64_t)itemLength;
    }
    offset = item;
  }
  return false;
}

}  // namespace

USHORT GetObjectClassData(const BYTE* record, ULONG recordLength, PCSZ className, USHORT tag,
                          PVOID buffer, USHORT bufferSize) {
  if (bufferSize) memset(buffer, 0, bufferSize);
  USHORT word = 0, dataLength = 0;
  const BYTE* data = nullptr;
  if (!ObjFindItem(record, recordLength, className, tag, &word, &data, &dataLength)) return 0;
  if (dataLength > bufferSize) return 0;
  memcpy(buffer, data, dataLength);
  return word;
}

USHORT GetObjectTitle(const BYTE* record, ULONG recordLength, PSZ buffer, USHORT bufferSize) {
  if (bufferSize == 0) return 0;
  memset(buffer, 0, bufferSize);
  USHORT word = 0, dataLength = 0;
  const BYTE* data = nullptr;
  if (!ObjFindItem(record, recordLength, "WPAbstract", 1, &word, &data, &dataLength)) return 0;
  // The title ends at its first NUL; the cut never splits a character.
  std::string_view title((const char*)data, strnlen((const char*)data, dataLength));
  memcpy(buffer, data, CpCutLength(title, bufferSize - 1u));
  return word;
}
