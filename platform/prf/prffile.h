// The profile store's file layer: what it knows of a file on disk (its
// identity, a hash of its bytes), reading one whole, replacing one
// atomically, and the writers' lock. It knows nothing of profiles' content,
// of views or of PM's calls and errors; failures come back as errno and a
// sentence. Every low-level step of a write goes through PrfStep, so that
// tests can fail each one in turn.
#pragma once

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prf/prfpaths.h"

// Which file a path led to and how it stood: a change by anyone shows in
// one of these (the change time cannot be set by any program).
struct PrfIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {0, 0};
  struct timespec ctime = {0, 0};
};

bool PrfSameIdentity(const PrfIdentity& a, const PrfIdentity& b);
PrfIdentity PrfIdentityOf(const struct stat& st);
// Compares identities without their change time from now on (a test seam).
void PrfIgnoreChangeTime(bool on);

// The system clock as file time stamps take it (the coarse clock; some file
// systems round further, to the second or two).
struct timespec PrfStampNow();
// A change made within this long after the one the store last saw could
// carry the same change time, on file systems that keep it to two seconds.
constexpr long long kPrfStampGrainNs = 2000000000LL;
long long PrfNs(const struct timespec& t);

// A quick hash of a file's bytes, to tell without parsing whether the file
// is still the one read. Not a defence against anyone who may write the
// file (they may change it anyway), only against missing a change. Fed in
// pieces of any size; four lanes, so that the multiplications of one do not
// wait for another.
class PrfHasher {
 public:
  void Add(const char* p, size_t n);
  uint64_t Finish() const;

 private:
  void Block(const char* p);
  uint64_t h_[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                    0x27D4EB2F165667C5ull};
  uint64_t size_ = 0;
  char carry_[32];
  size_t carried_ = 0;
};
uint64_t PrfHash(std::string_view bytes);

// One low-level step of a write; false (errno EIO) where a test makes it
// fail. The others set up what PrfStep does, for the store's test seams:
// fail the nth step from now (0: none), fail the next one, count them,
// call fn before each.
bool PrfStep();
// Where TALVERIN_TEST_STOP_AT_STEP asks it, stops the process (see
// prffile.cpp); every step of a write, and of making its backup, calls it.
void PrfStopAtStep();
void PrfStepsFailAt(unsigned long n);
void PrfStepsFailNext(bool on);
unsigned long PrfStepsTaken();
void PrfStepsOnEach(std::function<void(unsigned long)> fn);

std::string PrfAbsolute(const std::string& path);
std::string PrfDirName(const std::string& path);
std::string PrfBaseName(const std::string& path);

// The whole file at path. False with *problem (and *missing for a file that
// is not there) when it cannot be read whole.
bool PrfReadWhole(const std::string& path, std::string* bytes, struct stat* st,
                  std::string* problem, bool* missing);

// True when the file at path still has identity id and holds bytes (when
// given) or bytes of that hash. Read in pieces, so that nothing is copied
// whole.
bool PrfFileHolds(const std::string& path, const PrfIdentity& id, const std::string_view* bytes,
                  uint64_t hash);

// Writes all of bytes to fd, going on after a short write; false with
// errno set (ENOSPC when the file takes no more) when it cannot.
bool PrfWriteAll(int fd, std::string_view bytes);

// Creates the missing folders of path, as mkdir -p does.
bool PrfMakeFolders(const std::string& dir);

// The file a write replaces: the target of a symbolic link, so that the link
// stays a link. False, with *problem, when the links may not be followed
// (see PrfCheckLinks in prfpaths.h).
bool PrfWriteTarget(const std::string& path, std::string* target, std::string* problem);

// Replaces target with bytes: a temporary file in the same folder, written,
// flushed, renamed over target, then the folder flushed. False, with *what
// naming the step that failed, when the file on disk is still the old one.
// The caller holds the writers' lock (see PrfTakeFileLock); dirFd is the folder.
//
// The temporary file is this user's alone from its first moment and gets
// the old file's owner, attributes and permissions before any byte is
// written. The old file keeps a second name (a hard link) until the folder
// is flushed, so that a failing folder flush can put it back. Where the
// file system has no hard links, a failing folder flush after the rename
// leaves the new file in place; *stored tells the caller. *written is the
// identity of the new file. A watch given starts watching the new file
// before it takes the profile's name (PrfWatch::ExpectOwn).
class PrfWatch;
bool PrfReplaceFile(const std::string& target, int dirFd, std::string_view bytes,
                    PrfIdentity* written, std::string* what, bool* stored,
                    PrfWatch* watch = nullptr);

// The writers' lock, in two parts (see prffile.cpp). The user's own lock,
// taken first and once for all the profiles one save writes: privFd is a
// folder of the user's own that no other user can open (-1 when there is
// none); the lock takes it over, *held being -1 when it could not be had
// (the file's lock alone then keeps writers apart). Then each profile's
// lock, at target (links resolved) in the folder dirFd; own tells whether
// the user's own lock is held. kReadOnly and kFailed come with *what.
enum class PrfLockResult { kLocked, kReadOnly, kFailed };
PrfLockResult PrfTakeOwnLock(int privFd, int* held, std::string* what);
void PrfReleaseOwnLock(int held);
PrfLockResult PrfTakeFileLock(const std::string& target, int dirFd, bool own, int* held,
                              std::string* what);
void PrfReleaseFileLock(int held, int dirFd);

// Tells whether anything may have happened to the file at a path since the
// watch was last armed, at the cost of one poll that does not block, so
// that a query need not examine the file each time. It watches the file
// itself (its content and attributes, by whatever name they were changed)
// and every folder of the path for its name in the next one (a name
// replaced, moved or deleted), through inotify, and the mount table (a
// mount over the file or a folder of its path). Where that cannot be
// trusted it is never quiet, and the caller examines the file every time:
// no inotify (or its watches run out), a path through a symbolic link or
// not in canonical form, a file system whose changes can come from
// elsewhere (a network one, FUSE), another process (a child after fork).
// Writes through a shared mapping raise no event: the watch is also never
// quiet for long (a second).
class PrfWatch {
 public:
  PrfWatch() = default;
  ~PrfWatch();
  PrfWatch(const PrfWatch&) = delete;
  PrfWatch& operator=(const PrfWatch&) = delete;

  // What happened since the last Arm: nothing that could have changed the
  // file, something that could have, or not known (no working watch, or
  // quiet for too long). Anything but kNothing means: Arm, then examine
  // the file.
  enum News { kNothing, kSomething, kUnknown };
  News Look();
  // Watches path from now on: sets the watch up on first use, and follows
  // the file to the inode its name holds now. Call before examining it.
  void Arm(const std::string& path);
  void Stop();

  // The store's own replacement of the file: ExpectOwn watches the new
  // file (open as fd, all its bytes and attributes written) before it is
  // renamed into place; after a write that succeeded, OwnWriteEnded takes
  // the write's own events and tells whether another program changed the
  // new file after it was written, which its identity may not show (within
  // one clock tick). Then Arm as always. DropOwn after a write that failed.
  void ExpectOwn(int fd);
  bool OwnWriteEnded();
  void DropOwn();

  // Off makes every watch never quiet, as where inotify is missing (a test
  // seam; on by default).
  static void Enable(bool on);

 private:
  bool SetUp(const std::string& path);
  int fd_ = -1;         // inotify
  int mountsFd_ = -1;   // the mount table, ready when it changes
  unsigned forks_ = 0;  // the process's forks when it was set up
  bool unusable_ = false;
  int fileWd_ = -1;
  int ownWd_ = -1;  // the store's new file, until its write has ended
  bool ownChanged_ = false;
  std::vector<int> dirWds_;         // "/", then each folder of the path
  std::vector<std::string> names_;  // the name each of them holds next
  long long armedNs_ = 0;           // on the coarse monotonic clock
};
