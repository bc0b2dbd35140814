// What a handle names, as the dialogs resolve it, and how programs and
// entries read in the tool's lists and JSON.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/assocorder.h"
#include "tools/talverin-assoc/assoc.h"

namespace assoc {

std::string Hex(HOBJECT h) {
  char text[16];
  snprintf(text, sizeof text, "0x%lX", (unsigned long)h);
  return text;
}

namespace {

AssocObjectCache g_objects;
// ProgramText's words of each handle, once made: code-page conversions,
// and a large table lists tens of thousands of handles.
std::unordered_map<HOBJECT, std::string> g_shown;

}  // namespace

const AssocObject& Resolve(HOBJECT h) {
  return ResolveAssocObject(&g_objects, h);
}

AssocObjectCache* ObjectCache() {
  return &g_objects;
}

void ForgetObjects() {
  g_objects.clear();
  g_shown.clear();
}

void ForgetObject(HOBJECT h) {
  g_objects.erase(h);
  g_shown.erase(h);
}

std::string ProgramText(HOBJECT h, bool withHandle) {
  const AssocObject& o = Resolve(h);
  std::string& text = g_shown[h];
  if (text.empty()) {
    if (!o.named) {
      text = (o.exists ? "untitled object " : "unknown object ") + Hex(h);
    } else {
      // As the dialog lists it: a line feed as a blank.
      std::string name = o.name;
      std::replace(name.begin(), name.end(), '\n', ' ');
      text = Shown(name);
    }
  }
  return withHandle && o.named ? text + " (" + Hex(h) + ")" : text;
}

std::string ProgramJson(HOBJECT h, ULONG position) {
  const AssocObject& o = Resolve(h);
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
  for (ULONG i = 0; i < e.count; i++) j += (i ? "," : "") + ProgramJson(e.handles[i], i + 1);
  return j + "]}";
}

std::string ProgramsText(const AssocEntry& e, bool withHandles) {
  if (e.count == 0) return " (no programs)";
  std::string text;
  for (ULONG i = 0; i < e.count; i++)
    text += (i ? ", " : " ") + ProgramText(e.handles[i], withHandles);
  return text;
}

std::string EntryLine(const AssocEntry& e, bool withHandles) {
  return Shown(EntryKey(e)) + ":" + ProgramsText(e, withHandles);
}

std::string Quoted(const Table& table, const AssocEntry& e) {
  return std::string(table.word) + " \"" + Shown(EntryKey(e)) + "\"";
}

std::vector<AssocEntry*> SortedEntries(const Table& table) {
  return SortedAssocEntries(table.t);
}

}  // namespace assoc
