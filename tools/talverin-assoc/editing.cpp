// The edits: add-type, add-filter, remove, rename, link, unlink, default and
// prune, each by the dialogs' rules and each one save; and the one routine
// every edit runs through.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "editor/assocrules.h"
#include "platform/lasterror.h"
#include "platform/prf/inifile.h"
#include "platform/wps/drives.h"
#include "tools/talverin-assoc/assoc.h"
#include "wpdata/objects.h"

namespace assoc {

namespace {

// Not an exit: an edit to run again (see RunEdit).
constexpr int kAgain = -1;

}  // namespace

namespace {

// Everything an edit writes, the handle a new program file gets included,
// is one save of the store: begun before the tables are read and ended
// once, with TRUE only when the whole command succeeded. An early return
// drops what was staged.
class CommandSave {
 public:
  CommandSave() : open_(PrfBeginSave() != FALSE) {}
  ~CommandSave() {
    if (open_) PrfEndSave(FALSE);
  }
  bool begun() const { return open_; }
  BOOL End(BOOL fCommit) {
    open_ = false;
    return PrfEndSave(fCommit);
  }

 private:
  bool open_;
};

// What an edit did beyond the tables (a new handle, a choice), for the
// summary.
std::vector<std::string> g_notes;
// What an edit says on standard error when it ends, whatever the outcome.
std::vector<std::string> g_sayAtEnd;
// Whether the edit gave a new file a handle, which writes the system profile.
bool g_systemChanged = false;

std::string Capital(const char* word) {
  std::string w = word;
  w[0] = Upper(w[0]);
  return w;
}

// A new name for an entry of the table, as the add dialog takes one typed:
// in the code page, not empty, at most 49 characters, no control
// characters. Copied to candidate, a buffer of ASSOC_NAME_MAX bytes; "" when
// it passes, else why not.
std::string TypedName(const Table& table, const std::string& name, char* candidate) {
  if (name.empty()) return "a " + std::string(table.word) + " name cannot be empty";
  if (name.size() > kMaxTypedName)
    return "a " + std::string(table.word) + " name holds at most " + std::to_string(kMaxTypedName) +
           " characters";
  for (char c : name)
    if ((unsigned char)c < 0x20 || c == 0x7F)
      return "a " + std::string(table.word) + " name cannot hold control characters";
  memset(candidate, 0, ASSOC_NAME_MAX);
  memcpy(candidate, name.c_str(), name.size() + 1);
  return "";
}

// The refusal of a name that CheckNewAssocName found taken (by a live
// entry, or by a key another program added to the profile).
std::string Taken(const Table& table, const char* candidate, const AssocEntry* except) {
  std::string existing;
  for (ULONG i = 0; i < table.t->count; i++) {
    const AssocEntry& e = table.t->entries[i];
    if (&e != except && IsLive(e) && SameIgnoringCase(e.name, candidate)) existing = EntryKey(e);
  }
  std::string as =
      !existing.empty() && existing != candidate ? " (as \"" + Shown(existing) + "\")" : "";
  return Capital(table.word) + " \"" + Shown(candidate) + "\" already exists" + as;
}

// The per-run limit of new entries, which only a batch can reach.
std::string NoRoomForEntry(const Table& table) {
  return "no room for another new " + std::string(table.word) + " in one run (" +
         std::to_string(table.t->capacity - table.loaded) + " at most): split the batch";
}

int AddEntry(const Options& opt, Table& table) {
  std::string name, why;
  if (!FromArgument(opt.args[1].c_str(), &name, &why)) return Refuse("NAME " + why);
  int rc = NewEntry(table, name, opt.spareHandles, nullptr, &why);
  if (rc == kRefused) Refuse(why);
  return rc;
}

}  // namespace

int NewEntry(Table& table, const std::string& name, ULONG room, AssocEntry** added,
             std::string* why) {
  if (!table.t) {
    *why = "the user profile has no " + std::string(table.word) + "s (" + table.app +
           "): is it an OS/2 user profile?";
    return kRefused;
  }
  char candidate[ASSOC_NAME_MAX];
  *why = TypedName(table, name, candidate);
  if (!why->empty()) return kRefused;
  if (CheckNewAssocName(table.t, candidate) == NEWNAME_EXISTS) {
    *why = Taken(table, candidate, nullptr);
    return kRefused;
  }
  if (table.t->count >= table.t->capacity) {
    *why = NoRoomForEntry(table);
    return kRefused;
  }
  Context c("adding the " + std::string(table.word));
  AssocEntry* e = AddAssocEntryWithRoom(table.t, candidate, room);
  if (!e) return kFailed;  // reported
  if (added) *added = e;
  return kDone;
}

int RemoveEntry(const Options& opt) {
  Found f;
  if (int rc = EntryArgument(opt, opt.args[1], &f)) return rc;
  DeleteAssocEntry(f.table->t, f.entry);
  return kDone;
}

int Rename(const Options& opt) {
  Found f;
  if (int rc = EntryArgument(opt, opt.args[1], &f)) return rc;
  std::string name, why;
  if (!FromArgument(opt.args[2].c_str(), &name, &why)) return Refuse("NEWNAME " + why);
  char candidate[ASSOC_NAME_MAX];
  why = TypedName(*f.table, name, candidate);
  if (!why.empty()) return Refuse(why);
  AssocEntry* renamed = nullptr;
  Context c("renaming " + Quoted(*f.table, *f.entry));
  switch (RenameAssocEntry(f.table->t, f.entry, candidate, opt.spareHandles, &renamed)) {
    case NEWNAME_OK:
    case NEWNAME_SAME:  // nothing to change
      return kDone;
    case NEWNAME_EXISTS:
      return Refuse(Taken(*f.table, candidate, f.entry));
    case NEWNAME_FULL:
      return Refuse(NoRoomForEntry(*f.table));
    default:
      return kFailed;  // NEWNAME_NO_MEMORY, reported (TypedName refused an empty one)
  }
}

namespace {

// The handle of a program file through the dialog's checks, as the shell
// gives it (recording the file in its handles table when it is new);
// refused with the reason said.
int HandleOfPath(const std::string& path, HOBJECT* h) {
  std::string why;
  int rc = ProgramFileHandle(path, h, &why);
  if (rc != kDone) Say(why);
  return rc;
}

// The handle a link adds: a program object's, or a program file's through
// the checks of a typed path.
int HandleToLink(const Target& t, HOBJECT* h) {
  if (t.kind == Target::kPath) return HandleOfPath(t.text, h);
  if (t.kind == Target::kTitle) {
    if (t.objects.size() > 1) {
      std::string list;
      for (HOBJECT o : t.objects) list += (list.empty() ? "" : ", ") + Hex(o);
      return Refuse(std::to_string(t.objects.size()) + " program objects are titled \"" +
                    Shown(t.text) + "\" (" + list + "): give the handle of one");
    }
    *h = t.objects[0];
    return kDone;
  }
  if (IsFileSystemHandle(t.handle)) {
    const AssocObject& o = Resolve(t.handle);
    if (!o.exists) return Refuse(Hex(t.handle) + " names no file in the handles table");
    std::string path = o.path;
    if (int rc = HandleOfPath(path, h)) return rc;
    if (*h != t.handle)
      return Refuse("the Workplace Shell's handle for " + Shown(path) + " is " + Hex(*h) +
                    ", not " + Hex(t.handle));
    return kDone;
  }
  // The add dialog offers the program objects with a title, under the
  // handles the running system gives them.
  std::vector<std::pair<HOBJECT, std::string>> all;
  {
    Context c("reading the program objects");
    EnumProgramObjects(CollectProgram, &all);
  }
  for (const auto& p : all) {
    if (p.first == t.handle) {
      *h = t.handle;
      return kDone;
    }
  }
  for (const auto& p : all)
    if (LOUSHORT(p.first) == LOUSHORT(t.handle))
      return Refuse(Hex(t.handle) + " is not the handle of \"" + Shown(p.second) +
                    "\" on this system: that is " + Hex(p.first));
  return Refuse(Hex(t.handle) + " is not the handle of a program object with a title");
}

}  // namespace

int ProgramFileHandle(const std::string& path, HOBJECT* h, std::string* why) {
  ULONG before = 0;
  if (!QueryHandlesBlock(HINI_SYSTEMPROFILE, &before)) before = 0;
  ULONG rc;
  {
    Context c("asking the Workplace Shell for " + Shown(path));
    rc = QueryProgramHandle(path.c_str(), h);
  }
  char letter = Upper(path[0]);
  std::string drive = std::string(1, letter) + ":";
  switch (rc) {
    case PROGPATH_OK:
      break;
    case PROGPATH_NOT_FOUND: {
      std::string folder = WpsDriveFolder(letter);
      *why = folder.empty()
                 ? "drive " + drive + " is not mapped, so " + Shown(path) +
                       " cannot be found (map it in drives.map or TALVERIN_DRIVES)"
                 : Shown(path) + " not found (drive " + drive + " is " + HostShown(folder) + ")";
      return kRefused;
    }
    case PROGPATH_NOT_PROGRAM:
      *why = Shown(path) + " is not a program (one ends in .EXE, .COM, .CMD or .BAT)";
      return kRefused;
    default: {
      PlatLastError e = PlatQueryLastError();
      *why = "the Workplace Shell gives no handle for " + Shown(path) + ": " + StoreDetail();
      USHORT code = ERRORIDERROR(e.id);
      return code == PMERR_INI_FILE_CORRUPT || code == PMERR_INVALID_INI_FILE ||
                     code == PMERR_INI_WRITE_FAIL || code == PMERR_INI_READ_ONLY
                 ? kFailed
                 : kRefused;
    }
  }
  ULONG after = 0;
  if (!QueryHandlesBlock(HINI_SYSTEMPROFILE, &after)) after = 0;
  ForgetObject(*h);
  g_systemChanged |= after != before;
  if (after != before)
    g_notes.push_back("the system profile's handles table gets " + Shown(Resolve(*h).path) +
                      " as " + Hex(*h));
  return kDone;
}

int Link(const Options& opt) {
  Found f;
  if (int rc = EntryArgument(opt, opt.args[1], &f)) return rc;
  Target t;
  if (int rc = ParseTarget(opt, opt.args[2], &t)) return rc;
  HOBJECT h = 0;
  if (int rc = HandleToLink(t, &h)) return rc;
  switch (AppendAssocHandle(f.table->t, f.entry, h)) {
    case APPEND_OK: {
      // A profile value holds at most 64 KB: refused here, the list as it
      // was, instead of a failed write.
      const AssocEntry& e = *f.entry;
      std::string value(e.count * ASSOC_HANDLE_TEXT_MAX + 1, '\0');
      ULONG cb = FormatAssocValue(e.handles, e.count, (PBYTE)value.data(), (ULONG)value.size());
      if (cb > kIniMaxValue)
        return Refuse(Quoted(*f.table, e) + " has no room for another program: its value would " +
                      "be " + std::to_string(cb) + " bytes, and a profile value holds at most " +
                      std::to_string(kIniMaxValue));
      return kDone;
    }
    case APPEND_PRESENT:
      return Refuse(ProgramText(h, true) + " is already a program of " +
                    Quoted(*f.table, *f.entry));
    default:
      // The per-run limit, which only a batch can reach.
      return Refuse(Quoted(*f.table, *f.entry) + " has no room for another program in one run (" +
                    std::to_string(f.entry->capacity) + " at most): split the batch");
  }
}

namespace {

// The positions of the entry's handles that the target names; refused when
// they are of more than one of a title's objects.
int Positions(const Found& f, const Target& t, std::vector<ULONG>* out) {
  std::vector<HOBJECT> distinct;
  for (ULONG i = 0; i < f.entry->count; i++) {
    HOBJECT h = f.entry->handles[i];
    if (!Names(t, h)) continue;
    out->push_back(i);
    bool seen = false;
    for (HOBJECT d : distinct) seen |= SameObject(d, h);
    if (!seen) distinct.push_back(h);
  }
  if (out->empty())
    return Refuse(TargetText(t) + " is not a program of " + Quoted(*f.table, *f.entry));
  if (t.kind == Target::kTitle && distinct.size() > 1) {
    std::string list;
    for (HOBJECT d : distinct) list += (list.empty() ? "" : ", ") + Hex(d);
    return Refuse(Quoted(*f.table, *f.entry) + " has " + std::to_string(distinct.size()) +
                  " programs titled \"" + Shown(t.text) + "\" (" + list +
                  "): give the handle of one");
  }
  return kDone;
}

// The entry named by the first argument and the positions in it of the
// program named by the second, as unlink and default take them.
int EntryAndPositions(const Options& opt, Found* f, std::vector<ULONG>* at) {
  if (int rc = EntryArgument(opt, opt.args[1], f)) return rc;
  Target t;
  if (int rc = ParseTarget(opt, opt.args[2], &t)) return rc;
  return Positions(*f, t, at);
}

}  // namespace

int Unlink(const Options& opt) {
  Found f;
  std::vector<ULONG> at;
  if (int rc = EntryAndPositions(opt, &f, &at)) return rc;
  for (size_t k = at.size(); k-- > 0;) RemoveAssocHandle(f.table->t, f.entry, at[k]);
  return kDone;
}

int MakeDefault(const Options& opt) {
  Found f;
  std::vector<ULONG> at;
  if (int rc = EntryAndPositions(opt, &f, &at)) return rc;
  // As the dialog's "Make default": the two swap places.
  if (at[0] > 0) MakeDefaultHandle(f.table->t, f.entry, at[0]);
  return kDone;
}

int Prune(const Options& opt) {
  std::vector<AssocFinding> found = FindAll(false);
  AssocDeadList list;
  FindDeadAssociations(found, opt.missingFiles, &list);
  if (list.untrusted) return Refuse(AssocPruneRefusal(list, kTerminalWording));
  const AssocEntry* noted = nullptr;
  for (const AssocFinding* f : list.skipped) {
    if (f->entry == noted) continue;
    noted = f->entry;
    g_sayAtEnd.push_back(Quoted(TableOf(f->table), *f->entry) +
                         " is left as it is: its value is not a plain handle list (see check); " +
                         "unlink its dead programs one by one, which writes the list plain");
  }
  RemoveDeadAssociations(list);
  return kDone;
}

namespace {

std::string HandleList(const HOBJECT* handles, ULONG count) {
  if (count == 0) return "(no programs)";
  std::string text;
  for (ULONG i = 0; i < count; i++) text += (i ? ", " : "") + ProgramText(handles[i], true);
  return text;
}

// Per key: the handles before and after, with their display names.
std::string Changes() {
  std::string out;
  for (Table* table : {&g_types, &g_filters}) {
    if (!table->t) continue;
    for (ULONG i = 0; i < table->t->count; i++) {
      const AssocEntry& e = table->t->entries[i];
      if (!e.changed || (e.added && !IsLive(e))) continue;
      out +=
          Quoted(*table, e) + "\n  old: " +
          (i < table->loaded ? HandleList(table->before[i].data(), (ULONG)table->before[i].size())
                             : std::string("(no key)")) +
          "\n  new: " + (IsLive(e) ? HandleList(e.handles, e.count) : "(key removed)") + "\n";
    }
  }
  return out;
}

int FinishEdit(const Options& opt, CommandSave& save, bool lastTry) {
  for (const std::string& line : g_sayAtEnd) Say(line);
  std::string text = Changes();
  if (text.empty()) {
    save.End(FALSE);
    return Output("nothing to change\n");
  }
  for (const std::string& n : g_notes) text += n + "\n";
  if (int rc = CheckLinkedProfile(HINI_USERPROFILE, "user", "--user")) return rc;
  if (g_systemChanged)
    if (int rc = CheckLinkedProfile(HINI_SYSTEMPROFILE, "system", "--system")) return rc;
  bool saved = true;
  for (Table* table : {&g_types, &g_filters}) {
    if (!table->t || !table->t->changed) continue;
    ULONG outcome = SaveAssocTable(table->t);
    if (outcome == ASSOC_OK) continue;
    saved = false;
    Say(std::string("writing the ") + table->word +
        "s: " + (outcome == ASSOC_NO_MEMORY ? std::string("not enough memory") : StoreDetail()));
    break;
  }
  if (!saved) {
    save.End(FALSE);
    Say("nothing written");
    return kFailed;
  }
  if (opt.dryRun) {
    save.End(FALSE);
    return Output(text + "dry run: nothing written\n");
  }
  if (!save.End(TRUE)) {
    if (ERRORIDERROR(PlatQueryLastError().id) == PMERR_INI_CONFLICT) {
      if (!lastTry) return kAgain;
      Say("other programs kept changing what this edit changes; nothing written: " + StoreDetail());
      return kFailed;
    }
    Say("cannot write the profiles: " + StoreDetail());
    return kFailed;
  }
  // The edit is on disk: a summary that cannot be shown (a closed pipe, a
  // full disk) must not make the exit status say otherwise.
  signal(SIGPIPE, SIG_IGN);
  if (!WriteOut(text))
    Say(std::string("the edit is written, but its summary cannot be shown: standard output: ") +
        strerror(errno));
  return kDone;
}

}  // namespace

void NoteInSummary(const std::string& text) {
  g_notes.push_back(text);
}

void SayAtEnd(const std::string& text) {
  g_sayAtEnd.push_back(text);
}

void ForgetCommandState() {
  ForgetTables();
  ForgetObjects();
  FreeHandlesBlock();
  g_notes.clear();
  g_sayAtEnd.clear();
  g_systemChanged = false;
}

namespace {

// One run of an edit, from reading the profiles to the end of its save;
// kAgain when another program changed what it read before the save ended,
// so that nothing was written.
int RunEditOnce(const Options& opt, EditStep step, bool lastTry) {
  ForgetCommandState();
  CommandSave save;
  if (!save.begun()) {
    Say("cannot begin a save: " + StoreDetail());
    return kFailed;
  }
  if (int rc = LoadTables(opt)) return rc;
  if (int rc = step(opt)) return rc;
  return FinishEdit(opt, save, lastTry);
}

}  // namespace

// An edit is one step against other writers: its read, change and save are
// run again from the start when another program changed what it read
// before its save ended (nothing was written then), so that two edits of
// the same entry both land, each on what the other wrote.
int RunEdit(const Options& opt, EditStep step) {
  constexpr int kTries = 100;
  for (int tries = 1;; ++tries) {
    int rc = RunEditOnce(opt, step, tries == kTries);
    if (rc != kAgain) return rc;
    usleep(1000 * (1 + unsigned(tries * 7919 + getpid()) % 20));
  }
}

int AddType(const Options& opt) {
  return AddEntry(opt, g_types);
}

int AddFilter(const Options& opt) {
  return AddEntry(opt, g_filters);
}

}  // namespace assoc
