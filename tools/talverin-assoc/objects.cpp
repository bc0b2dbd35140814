// What a handle names, as the dialogs resolve it, and how programs and
// entries read in the tool's lists and JSON.
#include "wpdata/objects.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "assoc.h"
#include "editor/assocrules.h"

namespace assoc {

// Turns object handles into names, paths and classes, and words programs and table entries as text
// or JSON. Resolve looks a handle up once and keeps the answer in g_objects, from which
// ProgramText and ProgramJson, and through them EntryLine and EntryJson, take what they show. An
// answer stays until ForgetObject or ForgetObjects drops it, so a handle whose object has changed
// must be forgotten before it is read again.
std::string Hex(HOBJECT h) {
  char text[16];
  snprintf(text, sizeof text, "0x%lX", (unsigned long)h);
  return text;
}

namespace {

std::unordered_map<HOBJECT, Object> g_objects;

}  // namespace

// The reference points into the map. Later insertions leave it valid, but forgetting the handle,
// or all of them, ends it.
const Object& Resolve(HOBJECT h) {
  auto it = g_objects.find(h);
  if (it != g_objects.end()) return it->second;
  Object o;
  o.fs = IsFileSystemHandle(h);
  char name[kNameBuffer] = "";
  if (o.fs) {
    o.named = GetObjectName(h, name, sizeof name);
    std::vector<char> path(kPathBuffer, '\0');
    o.exists = GetPathFromHandle(HINI_SYSTEMPROFILE, h, path.data(), kPathBuffer);
    if (o.exists) o.path = path.data();
    o.program = o.exists && IsProgramPath(o.path.c_str());
  } else {
    // GetObjectName's two steps, the record kept for its class.
    ULONG before = g_driver.reports;
    ULONG cb = 0;
    PBYTE record = GetObjectRecord(h, &cb);
    o.exists = record != nullptr;
    // No record and a new report means the read failed; no record and no report means there is no
    // such object.
    o.unreadable = !record && g_driver.reports != before;
    if (record) {
      o.named = GetObjectTitle(record, cb, name, sizeof name) != 0;
      char cls[64];
      GetRecordClassName(record, cb, cls, sizeof cls);
      o.cls = cls;
      o.program = IsProgramRecord(record, cb);
      // The record is the caller's to free; title and class have been copied out by now.
      free(record);
    }
  }
  if (o.named) o.name = name;
  return g_objects.emplace(h, std::move(o)).first->second;
}

void ForgetObjects() {
  g_objects.clear();
}

void ForgetObject(HOBJECT h) {
  g_objects.erase(h);
}

std::string ProgramText(HOBJECT h, bool withHandle) {
  const Object& o = Resolve(h);
  if (o.shown.empty()) {
    // The words are made on first use and kept in the cached object. The cast is allowed because
    // the map's objects are not themselves const.
    std::string& text = const_cast<Object&>(o).shown;
    if (!o.named) {
      text = (o.exists ? "untitled object " : "unknown object ") + Hex(h);
    } else {
      // As the dialog lists it: a line feed as a blank.
      std::string name = o.name;
      std::replace(name.begin(), name.end(), '\n', ' ');
      text = Shown(name);
    }
  }
  // Unnamed objects already carry the handle in their words, so it is not added twice.
  return withHandle && o.named ? o.shown + " (" + Hex(h) + ")" : o.shown;
}

std::string ProgramJson(HOBJECT h, ULONG position) {
  const Object& o = Resolve(h);
  // The class is the handle's upper 16 bits: 0x3004D, decimal 196685, gives 3.
  std::string j = "{\"position\":" + std::to_string(position) +
                  ",\"handle\":" + std::to_string((unsigned long)h) + ",\"hex\":\"" + Hex(h) +
                  "\",\"class\":" + std::to_string(HIUSHORT(h)) + ",\"kind\":\"" +
                  (o.fs ? "file" : "abstract") + "\",\"resolved\":" + (o.named ? "true" : "false") +
                  ",\"name\":" + (o.named ? Json(o.name) : "null");
  if (o.fs) j += ",\"path\":" + (o.exists ? Json(o.path) : std::string("null"));
  return j + "}";
}

std::string EntryJson(const Table& table, const AssocEntry& e) {
  std::string j = "{\"table\":\"" + std::string(table.word) + "\",\"name\":" + Json(EntryKey(e)) +
                  ",\"programs\":[";
  // The entry must be live: in a deleted one the count is a marker, not a length. Positions start
  // at 1.
  for (ULONG i = 0; i < e.count; i++) j += (i ? "," : "") + ProgramJson(e.handles[i], i + 1);
  return j + "]}";
}

std::string EntryLine(const AssocEntry& e, bool withHandles) {
  std::string line = Shown(EntryKey(e)) + ":";
  if (e.count == 0) return line + " (no programs)";
  for (ULONG i = 0; i < e.count; i++)
    line += (i ? ", " : " ") + ProgramText(e.handles[i], withHandles);
  return line;
}

std::string Quoted(const Table& table, const AssocEntry& e) {
  return std::string(table.word) + " \"" + Shown(EntryKey(e)) + "\"";
}

// The pointers lead into the table's own entries, so they last no longer than the table. Deleted
// entries are left out, and entries that sort alike keep their table order.
std::vector<AssocEntry*> SortedEntries(const Table& table) {
  std::vector<AssocEntry*> list;
  if (!table.t) return list;
  for (ULONG i = 0; i < table.t->count; i++)
    if (IsLive(table.t->entries[i])) list.push_back(&table.t->entries[i]);
  std::stable_sort(list.begin(), list.end(), [](const AssocEntry* a, const AssocEntry* b) {
    return SortsBefore(AssocEntryKey(a), AssocEntryKey(b));
  });
  return list;
}

}  // namespace assoc
