// Where the two system profiles live on Linux.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/os2def.h"

// $XDG_DATA_HOME/talverin when XDG_DATA_HOME is an absolute path, else
// ~/.local/share/talverin.
std::string PrfDataFolder();

// The file behind HINI_USERPROFILE (USER_INI, else OS2.INI in the data
// folder) or HINI_SYSTEMPROFILE (SYSTEM_INI, else OS2SYS.INI), or the file of
// a handle from PrfOpenProfile; empty for any other handle.
std::string PrfProfilePath(HINI hini);

// Whether the profiles are to be looked at only (TALVERIN_READONLY set to
// anything but "" or "0"; talverin --read-only sets it): the store then
// writes nothing at all, window positions and backups included.
bool PrfReadOnlyRequested();

// What following a profile's symbolic links one by one finds (each link
// relative to the folder it is in), links to folders on the way included.
// A write goes through links only when every link on the way and the file
// it leads to are the user's own (a folder's link may also be root's): a
// link another user placed anywhere in the chain, or one to another user's
// file, could make a write land in a file the user never named.
struct PrfLinkCheck {
  enum Kind {
    kNoLink,          // not a link (or no file yet), maybe by way of folder links
    kFine,            // links of the user's to a file of the user's
    kOtherUsersLink,  // link, of uid, is another user's
    kOtherUsersFile,  // target, of uid, is another user's
    kNowhere,         // a link leads nowhere (err)
  } kind = kNoLink;
  std::string link;     // the other user's link
  bool folder = false;  // that link is one to a folder on the way
  std::string target;   // the file it all leads to, links resolved
  uid_t uid = 0;
  int err = 0;
};
PrfLinkCheck PrfCheckLinks(const std::string& path);
