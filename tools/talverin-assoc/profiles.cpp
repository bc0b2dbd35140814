// The two profiles the tool works on and the two association tables.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/prf/prfpaths.h"
#include "tools/talverin-assoc/assoc.h"

namespace assoc {

Table g_types(WPS_ASSOC_TYPE_APP, "type");
Table g_filters(WPS_ASSOC_FILTER_APP, "filter");

const Table& TableOf(const AssocTable* t) {
  return t == g_types.t ? g_types : g_filters;
}

bool IsLive(const AssocEntry& e) {
  return e.count != ASSOC_DELETED;
}

std::string EntryKey(const AssocEntry& e) {
  return AssocEntryKey(&e);
}

namespace {

// A profile the tool works on must be there and readable as a whole; a
// missing file is most likely a wrong name, and the store would take it
// for an empty profile.
int OpenProfile(HINI hini, const char* which, const char* option, const char* variable,
                const char* file) {
  std::string path = PrfProfilePath(hini);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    int err = errno;
    Say("the " + std::string(which) + " profile " + HostShown(path) + ": " + strerror(err) +
        " (name it with " + option + " FILE or " + variable + "; Talverin creates a demo " + file +
        " in its data folder when it first starts)");
    return kFailed;
  }
  ULONG cb = 0;
  if (!PrfQueryProfileSize(hini, nullptr, nullptr, &cb)) {
    Say("the " + std::string(which) + " profile cannot be read: " + StoreDetail());
    return kFailed;
  }
  return kDone;
}

// Loads one table. A profile without the application has no table (t stays
// null); a key list that cannot be read is a failure.
int LoadTable(Table* table, const Options& opt) {
  Context c(std::string("reading the ") + table->word + "s");
  ULONG before = g_driver.reports;
  ULONG outcome;
  table->t = LoadAssocTableWithRoom(table->app, opt.spareEntries, opt.spareHandles, &outcome);
  if (!table->t) return outcome == ASSOC_NO_MEMORY || g_driver.reports != before ? kFailed : kDone;
  table->loaded = table->t->count;
  table->before.resize(table->loaded);
  for (ULONG i = 0; i < table->loaded; i++) {
    const AssocEntry& e = table->t->entries[i];
    table->before[i].assign(e.handles, e.handles + e.count);
  }
  return kDone;
}

}  // namespace

int OpenProfiles() {
  if (int rc = OpenProfile(HINI_USERPROFILE, "user", "--user", "USER_INI", "OS2.INI")) return rc;
  if (int rc = OpenProfile(HINI_SYSTEMPROFILE, "system", "--system", "SYSTEM_INI", "OS2SYS.INI"))
    return rc;
  // OS/2 keeps the two apart; one file for both is a slip, and an edit
  // would write a handles table into the user profile.
  struct stat userSt, systemSt;
  if (stat(PrfProfilePath(HINI_USERPROFILE).c_str(), &userSt) == 0 &&
      stat(PrfProfilePath(HINI_SYSTEMPROFILE).c_str(), &systemSt) == 0 &&
      userSt.st_dev == systemSt.st_dev && userSt.st_ino == systemSt.st_ino) {
    Say("the user and the system profile are the same file, " +
        HostShown(PrfProfilePath(HINI_USERPROFILE)) +
        ": name OS2.INI with --user and OS2SYS.INI with --system");
    return kFailed;
  }
  return kDone;
}

int LoadTables(const Options& opt) {
  if (LoadTable(&g_types, opt) != kDone || LoadTable(&g_filters, opt) != kDone) {
    Say("the user profile cannot be read: " + StoreDetail());
    return kFailed;
  }
  return kDone;
}

void ForgetTables() {
  for (Table* table : {&g_types, &g_filters}) {
    if (table->t) FreeAssocTable(table->t);
    table->t = nullptr;
    table->loaded = 0;
    table->before.clear();
  }
}

// A profile that is a symbolic link is written where the link leads, and
// only when every link on the way and the file are the user's own (the
// store's rule, PrfCheckLinks): said here first, with the option that
// names the file instead.
int CheckLinkedProfile(HINI hini, const char* which, const char* option) {
  std::string path = PrfProfilePath(hini);
  PrfLinkCheck c = PrfCheckLinks(path);
  std::string head =
      "the " + std::string(which) + " profile " + HostShown(path) + " is a symbolic link";
  switch (c.kind) {
    case PrfLinkCheck::kNoLink:
    case PrfLinkCheck::kFine:
      return kDone;
    case PrfLinkCheck::kNowhere:
      Say(head + " that leads nowhere: " + strerror(c.err));
      return kFailed;
    case PrfLinkCheck::kOtherUsersLink: {
      std::vector<char> real(PATH_MAX + 1, '\0');
      std::string to = realpath(path.c_str(), real.data()) ? HostShown(real.data()) : "its target";
      if (c.folder)
        head = "the " + std::string(which) + " profile " + HostShown(path) +
               " is reached by way of " + HostShown(c.link) + ", a folder link";
      Say(head +
          (c.folder || c.link == path ? "" : " by way of " + HostShown(c.link) + ", a link") +
          " of another user (uid " + std::to_string(c.uid) +
          "), so nothing is written: to edit the file it leads to, " + to + ", name it with " +
          option);
      return kFailed;
    }
    case PrfLinkCheck::kOtherUsersFile:
      Say(head + " to " + HostShown(c.target) + ", which belongs to another user (uid " +
          std::to_string(c.uid) + "), so nothing is written: to edit that file, name it " +
          "with " + option);
      return kFailed;
  }
  return kFailed;
}

}  // namespace assoc
