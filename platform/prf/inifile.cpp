#include "platform/prf/inifile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/debug.h"

namespace {

inline uint32_t IniGet32(const char* at) {
  const auto* p = reinterpret_cast<const unsigned char*>(at);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t IniGet16(const char* at) {
  const auto* p = reinterpret_cast<const unsigned char*>(at);
  return uint16_t(p[0] | p[1] << 8);
}

inline uint64_t IniGet64(const char* at) {
  return IniGet32(at) | uint64_t(IniGet32(at + 4)) << 32;
}

uint32_t IniGet32(const std::string& b, size_t off) {
  return IniGet32(b.data() + off);
}

uint16_t IniGet16(const std::string& b, size_t off) {
  return IniGet16(b.data() + off);
}

void IniPut32(char* p, uint32_t v) {
  p[0] = char(v);
  p[1] = char(v >> 8);
  p[2] = char(v >> 16);
  p[3] = char(v >> 24);
}

void IniPut16(char* p, uint16_t v) {
  p[0] = char(v);
  p[1] = char(v >> 8);
}

std::string IniHex(size_t v) {
  char buf[32];
  snprintf(buf, sizeof buf, "0x%zX", v);
  return buf;
}

// A quick hash of a short name: its length and its first and last eight
// bytes (four, or each byte, when it is shorter). Collisions only cost a
// comparison.
inline uint64_t IniNameHash(std::string_view name) {
  uint64_t a = 0, b = 0;
  const char* p = name.data();
  size_t n = name.size();
  if (n >= 8) {
    memcpy(&a, p, 8);
    memcpy(&b, p + n - 8, 8);
  } else if (n >= 4) {
    uint32_t x, y;
    memcpy(&x, p, 4);
    memcpy(&y, p + n - 4, 4);
    a = x, b = y;
  } else {
    for (size_t i = 0; i < n; ++i) a = a << 8 | uint8_t(p[i]);
  }
  // Multiplicative: the high bits are the mixed ones, and pick the slot.
  return a * 0x9E3779B97F4A7C15ull + (b ^ n) * 0xC2B2AE3D27D4EB4Full;
}

// True when one of the n bytes at p is a NUL. Reads a word at a time, and
// where room (the bytes that may be read from p) allows, a name of at most
// 16 bytes in two words, without a branch on its length.
inline bool IniHasNul(const char* p, size_t n, size_t room) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto nul = [](uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; };
  // The bytes of two words beyond the first n, set so that they are no NUL.
  static constexpr struct Fill {
    uint64_t w[17][2];
    constexpr Fill() : w() {
      for (size_t n = 0; n <= 16; ++n)
        for (size_t i = n; i < 16; ++i) w[n][i / 8] |= uint64_t(0xFF) << (8 * (i % 8));
    }
  } kFill;
  if (n <= 16 && room >= 16) {
    uint64_t w0, w1;
    memcpy(&w0, p, 8);
    memcpy(&w1, p + 8, 8);
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
      w0 = __builtin_bswap64(w0);
      w1 = __builtin_bswap64(w1);
    }
    return nul(w0 | kFill.w[n][0]) || nul(w1 | kFill.w[n][1]);
  }
  if (n >= 8) {
    // Whole words, the last one overlapping the one before.
    uint64_t w;
    for (size_t at = 0; at + 8 < n; at += 8) {
      memcpy(&w, p + at, 8);
      if (nul(w)) return true;
    }
    memcpy(&w, p + n - 8, 8);
    return nul(w);
  }
  for (; n; --n, ++p)
    if (!*p) return true;
  return false;
}

// Set of names seen in one list, for finding a name given twice. Open
// addressing over views into the file, keyed by a hash that is never 0 (0
// marks a free slot); one table serves every application, emptied for each.
class IniNameSet {
 public:
  // Empties the set, sized for about expected names.
  void Reset(size_t expected) { Use(SlotsFor(expected)); }
  // False when the name was there already.
  bool Insert(std::string_view name) {
    if (count_ >= (mask_ + 1) / 2) Grow(count_ + 1);
    bool added = Add(tags_.data(), names_.data(), mask_, name, IniNameHash(name) | 1);
    count_ += added;
    TV_ASSERT(count_ <= (mask_ + 1) / 2);
    return added;
  }
  // Adds the names of keys in turn; the first name that was there already,
  // or null. The table is made big enough first, and its state kept in
  // locals: stores into the keys could otherwise alias it.
  const IniSpan* InsertNames(const char* base, const IniKey* keys, size_t n) {
    if (count_ + n > (mask_ + 1) / 2) Grow(count_ + n);
    uint64_t* tags = tags_.data();
    std::string_view* names = names_.data();
    const size_t mask = mask_;
    for (size_t i = 0; i < n; ++i) {
      std::string_view name(base + keys[i].name.off, keys[i].name.len);
      if (!Add(tags, names, mask, name, IniNameHash(name) | 1)) {
        count_ += i;
        return &keys[i].name;
      }
    }
    count_ += n;
    TV_ASSERT(count_ <= (mask_ + 1) / 2);
    return nullptr;
  }

 private:
  static size_t SlotsFor(size_t names) {
    size_t slots = 16;
    while (slots < names * 2) slots <<= 1;
    return slots;
  }
  // Adds one name; false when it was there. The caller counts it.
  __attribute__((always_inline)) static bool Add(uint64_t* tags, std::string_view* names,
                                                 size_t mask, std::string_view name, uint64_t tag) {
    for (size_t i = (tag >> 32) & mask;; i = (i + 1) & mask) {
      if (!tags[i]) {
        tags[i] = tag;
        names[i] = name;
        return true;
      }
      if (tags[i] == tag && names[i] == name) return false;
    }
  }
  // Empties the set and spreads it over the first slots (a power of two).
  void Use(size_t slots) {
    if (tags_.size() < slots) {
      tags_.resize(slots);
      names_.resize(slots);
    }
    memset(tags_.data(), 0, slots * sizeof tags_[0]);
    mask_ = slots - 1;
    count_ = 0;
  }
  // Makes room for at least names in all, keeping what is there.
  void Grow(size_t names) {
    std::vector<std::pair<std::string_view, uint64_t>> held;
    held.reserve(count_);
    for (size_t i = 0; i <= mask_; ++i)
      if (tags_[i]) held.emplace_back(names_[i], tags_[i]);
    Use(SlotsFor(names));
    for (const auto& [name, tag] : held) Add(tags_.data(), names_.data(), mask_, name, tag);
    count_ = held.size();
  }
  std::vector<uint64_t> tags_;
  std::vector<std::string_view> names_;
  size_t mask_ = 0;
  size_t count_ = 0;  // never more than half the slots
};

// Free space as OS/2 books it when it updates a file in place: the header's
// word at 0x10 starts a chain of 13-byte blocks (next block, offset and size
// of a hole, one byte more), and the word at 0x0C counts the bytes in the
// holes. A hole still holds what was there before; no record refers to it.
constexpr size_t kIniFreeBlockSize = 13;

struct IniFreeRegion {
  size_t off = 0;
  size_t len = 0;
  size_t block = 0;  // the free-list block itself, or the one naming this hole
  bool isBlock = false;
};

// Reads the free list into regions (blocks and the holes they name, in
// offset order, none overlapping another). False, report filled, when the
// chain is broken: a block outside the file or in the header, or reached
// twice. A hole that cannot be explained (outside the file, on the header,
// on other free space) or a count that does not match the holes only makes
// the file read-only and is left out of the regions.
bool IniReadFreeList(const std::string& b, IniParseReport* r, std::vector<IniFreeRegion>* regions) {
  const size_t size = b.size();
  auto fail = [&](size_t off, const std::string& what) {
    r->ok = false;
    r->errorOffset = off;
    r->error = "offset " + IniHex(off) + ": " + what;
    return false;
  };
  auto readOnly = [&](const std::string& why) {
    if (r->writable) {
      r->writable = false;
      r->readOnlyReason = why;
    }
  };
  const uint32_t freeBytes = IniGet32(b, 12);
  if (!IniGet32(b, 16)) {
    if (freeBytes)
      readOnly("the header gives " + std::to_string(freeBytes) +
               " free bytes but no free-list block");
    return true;
  }

  // Blocks may not overlap, so a chain longer than the blocks the file can
  // hold must come back to one of them: the walk stops there and the sort
  // below finds the block reached twice.
  const size_t most = (size - kIniHeaderSize) / kIniFreeBlockSize;
  std::vector<IniFreeRegion> blocks, holes;
  std::vector<size_t> fields;  // where each block's offset was read
  uint64_t named = 0;
  size_t field = 16;
  for (size_t blk = IniGet32(b, field); blk && blocks.size() <= most; blk = IniGet32(b, field)) {
    if (blk < kIniHeaderSize)
      return fail(field, "the free-list block at " + IniHex(blk) + " lies in the header");
    if (blk > size || size - blk < kIniFreeBlockSize)
      return fail(field, "the free-list block at " + IniHex(blk) +
                             " runs past the end of the file (" + std::to_string(size) + " bytes)");
    blocks.push_back(IniFreeRegion{blk, kIniFreeBlockSize, blk, true});
    fields.push_back(field);
    size_t holeOff = IniGet32(b, blk + 4), holeLen = IniGet32(b, blk + 8);
    named += holeLen;
    if (holeLen) holes.push_back(IniFreeRegion{holeOff, holeLen, blk, false});
    field = blk;
  }
  // Sorted by offset, chain order kept among equals: the second of two
  // equal blocks is the one reached again.
  std::vector<size_t> order(blocks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return blocks[x].off < blocks[y].off; });
  for (size_t i = 1; i < order.size(); ++i) {
    const IniFreeRegion& prev = blocks[order[i - 1]];
    const IniFreeRegion& cur = blocks[order[i]];
    if (cur.off == prev.off)
      return fail(fields[order[i]], "the free-list block at " + IniHex(cur.off) +
                                        " is reached a second time (the free list loops)");
    if (cur.off < prev.off + prev.len)
      return fail(fields[order[i]], "the free-list blocks at " + IniHex(prev.off) + " and " +
                                        IniHex(cur.off) + " overlap");
  }

  if (named != freeBytes)
    readOnly("the header gives " + std::to_string(freeBytes) + " free bytes, the free list names " +
             std::to_string(named));

  regions->clear();
  regions->reserve(blocks.size() + holes.size());
  for (size_t i : order) regions->push_back(blocks[i]);
  std::sort(holes.begin(), holes.end(),
            [](const IniFreeRegion& x, const IniFreeRegion& y) { return x.off < y.off; });
  // Merged into the blocks in offset order; a hole that would overlap what
  // is there already stays out.
  std::vector<IniFreeRegion> merged;
  merged.reserve(regions->size() + holes.size());
  size_t bi = 0;
  size_t end = kIniHeaderSize;  // the end of the last region taken, or of the header
  for (const IniFreeRegion& h : holes) {
    while (bi < regions->size() && (*regions)[bi].off < h.off) {
      merged.push_back((*regions)[bi]);
      end = std::max(end, (*regions)[bi].off + (*regions)[bi].len);
      ++bi;
    }
    const std::string what = "the free space at " + IniHex(h.off) + " (" + std::to_string(h.len) +
                             " bytes) named by the free-list block at " + IniHex(h.block);
    if (h.off < kIniHeaderSize) {
      readOnly(what + " lies in the header");
    } else if (h.off > size || size - h.off < h.len) {
      readOnly(what + " runs past the end of the file");
    } else if (h.off < end || (bi < regions->size() && (*regions)[bi].off < h.off + h.len)) {
      readOnly(what + " overlaps other free space");
    } else {
      merged.push_back(h);
      end = h.off + h.len;
    }
  }
  merged.insert(merged.end(), regions->begin() + long(bi), regions->end());
  regions->swap(merged);
  // What the walks rely on: after the header, in offset order, none
  // overlapping another.
  for (size_t i = 0; i < regions->size(); ++i)
    TV_ASSERT((*regions)[i].off >=
              (i ? (*regions)[i - 1].off + (*regions)[i - 1].len : kIniHeaderSize));
  return true;
}

// One walk over the file. The fast walk assumes the sequential layout OS/2
// writes (every record, name and value where the previous one ended, or
// where the free space before it ends), which rules out loops and overlaps
// by itself; at the first place where the file is not laid out so, the
// careful walk starts over, marking every record it reaches and checking the
// byte coverage afterwards.
class IniParser {
 public:
  IniParser(const std::string& b, IniParseReport* r, bool careful,
            const std::vector<IniFreeRegion>& free)
      : b_(b), r_(r), careful_(careful), free_(free) {
    limit_ = free_.empty() ? SIZE_MAX : free_[0].off;
  }

  // False: refused (report filled), or, in the fast walk, not sequential.
  bool Walk(std::vector<IniApp>* apps);
  bool LeftSequence() const { return leftSequence_; }

 private:
  bool Fail(size_t off, const std::string& what) {
    r_->ok = false;
    r_->errorOffset = off;
    r_->error = "offset " + IniHex(off) + ": " + what;
    return false;
  }
  void ReadOnly(const std::string& why) {
    if (r_->writable) {
      r_->writable = false;
      r_->readOnlyReason = why;
    }
  }
  // Places a piece in the walk; false in the fast walk when the file leaves
  // the sequential layout.
  __attribute__((always_inline)) bool Piece(size_t off, size_t len) {
    if (careful_) {
      if (len) pieces_.push_back(IniSpan{off, len});
      return true;
    }
    // cursor_ <= limit_ always: no piece may run into the next free region.
    TV_ASSERT(cursor_ <= limit_);
    if (off != cursor_ || len > limit_ - off) return SkipFreeAndPlace(off, len);
    cursor_ = off + len;
    return true;
  }
  bool SkipFreeAndPlace(size_t off, size_t len);
  size_t FastKeys(size_t k, size_t* field, IniApp* app, size_t* twice);
  bool Record(size_t field, size_t off, size_t size, const char* what);
  bool Name(size_t field, size_t lenField, size_t off, size_t len, const char* what, IniSpan* out);
  void SortPieces();
  bool CheckCoverage();

  const std::string& b_;
  IniParseReport* r_;
  bool careful_;
  const std::vector<IniFreeRegion>& free_;
  bool leftSequence_ = false;
  size_t cursor_ = 0;
  size_t nextFree_ = 0;  // the fast walk's next free region, and where it starts
  size_t limit_ = SIZE_MAX;
  std::vector<bool> seen_;
  std::vector<IniSpan> pieces_;
  std::vector<IniKey> fastKeys_;
  size_t lastKeys_ = 0;  // keys of the application before
  IniNameSet keyNames_;
  IniNameSet appNames_;
};

// The fast walk's way past free space: regions that start where the last
// piece ended are skipped.
bool IniParser::SkipFreeAndPlace(size_t off, size_t len) {
  while (nextFree_ < free_.size() && free_[nextFree_].off == cursor_) {
    cursor_ += free_[nextFree_].len;
    ++nextFree_;
    limit_ = nextFree_ < free_.size() ? free_[nextFree_].off : SIZE_MAX;
  }
  if (off != cursor_ || len > limit_ - off) {
    leftSequence_ = true;
    return false;
  }
  cursor_ = off + len;
  return true;
}

constexpr size_t kIniFetchAhead = 4096;

// The fast walk's common case, keys one after the other: each key record,
// its name and its value where the walk stands, short of any free space,
// with nothing to report. Takes such keys from k on and returns the first
// that is anything else (its field in *field), or 0 at the end of the
// chain; the checks one by one then find what that key is.
size_t IniParser::FastKeys(size_t k, size_t* field, IniApp* app, size_t* twice) {
  const char* b = b_.data();
  const size_t size = b_.size();
  const size_t limit = std::min(limit_, size);
  size_t cursor = cursor_;  // <= limit, and the header lies before it
  TV_ASSERT(cursor <= limit && cursor >= kIniHeaderSize);
  size_t last = *field;
  // Gathered in a buffer that serves every application, then added at once.
  IniKey* found = fastKeys_.data();
  size_t room = fastKeys_.size(), count = 0;
  for (; k; k = IniGet32(b + k)) {
    if (k != cursor || limit - k < kIniKeyRecordSize) break;
    const char* rec = b + k;
    // Each pair of words as it must read: the length twice, then the
    // offset of what follows.
    const uint64_t nameWord = IniGet64(rec + 8), dataWord = IniGet64(rec + 16);
    const size_t kl = uint16_t(nameWord), dl = uint16_t(dataWord);
    const size_t nameOff = k + kIniKeyRecordSize, dataOff = nameOff + kl, end = dataOff + dl;
    if ((IniGet32(rec + 4) | (nameWord ^ (kl * 0x10001 | uint64_t(nameOff) << 32)) |
         (dataWord ^ (dl * 0x10001 | uint64_t(dataOff) << 32))) != 0 ||
        kl == 0 || end > limit)
      break;
    // The keys to come lie ahead in the file: four lines a page ahead of
    // every key, read in advance, keep the walk from waiting on memory in a
    // profile larger than the caches. A fixed number: a loop fetching just
    // the lines not yet fetched mispredicts more than it saves.
    if (end + kIniFetchAhead + 256 <= size)
      for (size_t line = 0; line < 4; ++line)
        __builtin_prefetch(b + end + kIniFetchAhead + 64 * line);
    const char* name = b + nameOff;
    if (name[kl - 1] != '\0' || IniHasNul(name, kl - 1, size - nameOff)) break;
    if (count == room) {
      fastKeys_.resize(std::max<size_t>(64, 2 * room));
      found = fastKeys_.data();
      room = fastKeys_.size();
    }
    // Field by field: a whole-record copy goes through the stack, and the
    // wide load of what was just stored there in narrow pieces stalls.
    IniKey& key = found[count++];
    key.name.off = nameOff;
    key.name.len = kl - 1;
    key.value.off = dataOff;
    key.value.len = dl;
    cursor = end;
    last = k;
  }
  if (count) {
    if (*twice == SIZE_MAX && r_->writable)
      if (const IniSpan* name = keyNames_.InsertNames(b, found, count)) *twice = name->off;
    app->keys.insert(app->keys.end(), found, found + count);
  }
  cursor_ = cursor;
  *field = last;
  return k;
}

inline bool IniParser::Record(size_t field, size_t off, size_t size, const char* what) {
  if (off < kIniHeaderSize)
    return Fail(field, std::string(what) + " at " + IniHex(off) + " lies in the header");
  if (off > b_.size() || b_.size() - off < size)
    return Fail(field, std::string(what) + " at " + IniHex(off) +
                           " runs past the end of the file (" + std::to_string(b_.size()) +
                           " bytes)");
  if (careful_) {
    if (seen_[off])
      return Fail(field, std::string(what) + " at " + IniHex(off) +
                             " is reached a second time (a chain loops or is shared)");
    seen_[off] = true;
  }
  return true;
}

inline bool IniParser::Name(size_t field, size_t lenField, size_t off, size_t len, const char* what,
                            IniSpan* out) {
  if (len == 0) return Fail(lenField, std::string(what) + " has length 0, without its NUL");
  if (off > b_.size() || b_.size() - off < len)
    return Fail(field, std::string(what) + " at " + IniHex(off) + " (" + std::to_string(len) +
                           " bytes) runs past the end of the file");
  if (b_[off + len - 1] != '\0')
    return Fail(field, std::string(what) + " at " + IniHex(off) + " does not end in a NUL");
  if (memchr(b_.data() + off, '\0', len - 1))
    ReadOnly(std::string(what) + " at " + IniHex(off) + " holds a NUL before its end");
  out->off = off;
  out->len = len - 1;
  return true;
}

bool IniParser::Walk(std::vector<IniApp>* apps) {
  const size_t size = b_.size();
  if (careful_) seen_.assign(size, false);
  appNames_.Reset(16);
  if (!Piece(0, kIniHeaderSize)) return false;
  size_t field = 4;
  for (size_t a = IniGet32(b_, 4); a; a = IniGet32(b_, field)) {
    if (!Record(field, a, kIniAppRecordSize, "the application record")) return false;
    if (!Piece(a, kIniAppRecordSize)) return false;
    IniApp app;
    app.keys.reserve(lastKeys_);  // applications tend to be alike
    if (IniGet32(b_, a + 8))
      ReadOnly("the reserved word of the application record at " + IniHex(a) + " is not zero");
    uint16_t nl = IniGet16(b_, a + 12);
    if (nl != IniGet16(b_, a + 14))
      ReadOnly("the two name lengths of the application record at " + IniHex(a) + " differ");
    size_t nameOff = IniGet32(b_, a + 16);
    if (!Name(a + 16, a + 12, nameOff, nl, "the application name", &app.name)) return false;
    if (!Piece(nameOff, nl)) return false;

    // A name given twice could not be told apart by a caller, nor written
    // back: each name goes into the set while it is in the cache, and the
    // first one found twice makes the file read-only once the application's
    // other checks are done.
    keyNames_.Reset(lastKeys_);
    size_t twice = SIZE_MAX;
    size_t keyField = a + 4;
    for (size_t k = IniGet32(b_, keyField); k; k = IniGet32(b_, keyField)) {
      if (!careful_ && !(k = FastKeys(k, &keyField, &app, &twice))) break;
      if (!Record(keyField, k, kIniKeyRecordSize, "the key record")) return false;
      if (!Piece(k, kIniKeyRecordSize)) return false;
      IniKey& key = app.keys.emplace_back();  // dropped with the parse on failure
      if (IniGet32(b_, k + 4))
        ReadOnly("the reserved word of the key record at " + IniHex(k) + " is not zero");
      uint16_t kl = IniGet16(b_, k + 8);
      if (kl != IniGet16(b_, k + 10))
        ReadOnly("the two name lengths of the key record at " + IniHex(k) + " differ");
      size_t keyNameOff = IniGet32(b_, k + 12);
      if (!Name(k + 12, k + 8, keyNameOff, kl, "the key name", &key.name)) return false;
      if (!Piece(keyNameOff, kl)) return false;
      uint16_t dl = IniGet16(b_, k + 16);
      if (dl != IniGet16(b_, k + 18))
        ReadOnly("the two data lengths of the key record at " + IniHex(k) + " differ");
      size_t dataOff = IniGet32(b_, k + 20);
      if (dataOff > size || size - dataOff < dl)
        return Fail(k + 20, "the value at " + IniHex(dataOff) + " (" + std::to_string(dl) +
                                " bytes) runs past the end of the file");
      if (!Piece(dataOff, dl)) return false;
      key.value.off = dataOff;
      key.value.len = dl;
      if (twice == SIZE_MAX && r_->writable &&
          !keyNames_.Insert(std::string_view(b_.data() + key.name.off, key.name.len)))
        twice = key.name.off;
      keyField = k;
    }
    if (twice != SIZE_MAX)
      ReadOnly("the key name at " + IniHex(twice) + " is given twice in its application");
    if (r_->writable && !appNames_.Insert(std::string_view(b_.data() + app.name.off, app.name.len)))
      ReadOnly("the application name at " + IniHex(app.name.off) + " is given twice");
    lastKeys_ = app.keys.size();
    apps->push_back(std::move(app));
    field = a;
  }
  if (!careful_ && !SkipFreeAndPlace(size, 0)) return false;
  if (careful_ && !CheckCoverage()) return false;

  return true;
}

// A file OS/2 updated in place is mostly in order, with a few values or
// keys moved: its pieces form a few ascending runs, merged in linear time.
void IniParser::SortPieces() {
  auto byOffset = [](const IniSpan& x, const IniSpan& y) { return x.off < y.off; };
  std::vector<size_t> runs = {0};
  for (size_t i = 1; i < pieces_.size(); ++i) {
    if (pieces_[i].off >= pieces_[i - 1].off) continue;
    if (runs.size() == 32) {
      std::sort(pieces_.begin(), pieces_.end(), byOffset);
      return;
    }
    runs.push_back(i);
  }
  runs.push_back(pieces_.size());
  while (runs.size() > 2) {
    std::vector<size_t> merged = {0};
    for (size_t r = 0; r + 2 < runs.size(); r += 2) {
      std::inplace_merge(pieces_.begin() + long(runs[r]), pieces_.begin() + long(runs[r + 1]),
                         pieces_.begin() + long(runs[r + 2]), byOffset);
      merged.push_back(runs[r + 2]);
    }
    if (runs.size() % 2 == 0) merged.push_back(runs.back());  // an odd run out waits
    runs.swap(merged);
  }
}

// Every byte after the header must belong to exactly one record, name or
// value, or to the free space: what does not would be lost by saving, what
// is shared would be doubled. A free-list block on a record is a broken
// file (OS/2 would write over the record); a hole on one is only read-only.
bool IniParser::CheckCoverage() {
  SortPieces();
  // Free regions never overlap each other, so whatever a block overlaps is a
  // record; once the file is read-only, only a block still to come can change
  // the verdict.
  size_t blocksEnd = 0;
  for (const IniFreeRegion& f : free_)
    if (f.isBlock) blocksEnd = std::max(blocksEnd, f.off + f.len);

  // One pass over the records and the free space in offset order, keeping
  // the piece that reaches furthest.
  const IniFreeRegion kRecord{};
  const IniFreeRegion* reachBy = &kRecord;
  size_t end = 0, reachOff = 0;
  size_t pi = 0, fi = 0;
  for (;;) {
    const IniSpan* rec = pi < pieces_.size() ? &pieces_[pi] : nullptr;
    IniSpan p;
    const IniFreeRegion* kind = &kRecord;
    if (fi < free_.size() && (!rec || free_[fi].off < rec->off)) {
      kind = &free_[fi++];
      p = IniSpan{kind->off, kind->len};
    } else if (rec) {
      p = *rec;
      ++pi;
    } else {
      break;
    }
    if (!r_->writable && p.off >= blocksEnd) return true;
    if (p.off < end) {
      if (kind->isBlock || reachBy->isBlock) {
        size_t blk = kind->isBlock ? p.off : reachOff;
        size_t recOff = kind->isBlock ? reachOff : p.off;
        return Fail(blk, "the free-list block at " + IniHex(blk) + " overlaps the record at " +
                             IniHex(recOff));
      }
      if (r_->writable) {
        if (kind != &kRecord || reachBy != &kRecord) {
          const IniFreeRegion* hole = kind != &kRecord ? kind : reachBy;
          ReadOnly("the free space at " + IniHex(hole->off) + " named by the free-list block at " +
                   IniHex(hole->block) + " overlaps the record at " +
                   IniHex(kind != &kRecord ? reachOff : p.off));
        } else {
          ReadOnly("records overlap at offset " + IniHex(p.off));
        }
      }
    } else if (p.off > end && r_->writable) {
      ReadOnly("the bytes at " + IniHex(end) + " to " + IniHex(p.off - 1) +
               " belong to no record and to no free space");
    }
    if (p.off + p.len > end) {
      end = p.off + p.len;
      reachOff = p.off;
      reachBy = kind;
    }
  }
  if (end < b_.size())
    ReadOnly("the bytes at " + IniHex(end) +
             " to the end belong to no record and to no free space");
  return true;
}

}  // namespace

bool IniParse(std::string bytes, IniFile* out, IniParseReport* report) {
  *report = IniParseReport{};
  report->ok = true;
  report->writable = true;
  const size_t size = bytes.size();
  auto fail = [&](size_t off, const std::string& what) {
    report->ok = false;
    report->writable = false;
    report->errorOffset = off;
    report->error = "offset " + IniHex(off) + ": " + what;
    return false;
  };
  if (size == 0) return fail(0, "the file is empty, it holds no profile header");
  if (size < kIniHeaderSize)
    return fail(0,
                "the file has " + std::to_string(size) + " bytes, fewer than the 20-byte header");
  if (size > 0xFFFFFFFFu) return fail(0, "the file is larger than a profile can be (4 GB)");
  uint32_t sig = IniGet32(bytes, 0);
  if (sig != 0xFFFFFFFFu) return fail(0, "the signature is " + IniHex(sig) + ", not 0xFFFFFFFF");
  uint32_t total = IniGet32(bytes, 8);
  if (total > size)
    return fail(8, "the header gives a length of " + std::to_string(total) +
                       " bytes, the file has " + std::to_string(size) + " (cut short?)");
  auto readOnly = [&](const std::string& why) {
    if (report->writable) {
      report->writable = false;
      report->readOnlyReason = why;
    }
  };
  if (total < size)
    readOnly("the header gives a length of " + std::to_string(total) + " bytes, the file has " +
             std::to_string(size));
  std::vector<IniFreeRegion> free;
  if (!IniReadFreeList(bytes, report, &free)) {
    report->writable = false;
    return false;
  }

  std::vector<IniApp> apps;
  {
    IniParser fast(bytes, report, false, free);
    bool inOrder = fast.Walk(&apps);
    // In order, no free space, nothing read-only (which covers the reserved
    // words, the lengths given twice and the header's length): the
    // serializer's own layout.
    report->asWritten = inOrder && report->writable && free.empty() && IniGet32(bytes, 12) == 0 &&
                        IniGet32(bytes, 16) == 0;
    if (!inOrder) {
      if (!fast.LeftSequence()) {
        report->writable = false;
        return false;
      }
      // Not laid out as OS/2 writes it: walk again, checking everything.
      apps.clear();
      IniParser careful(bytes, report, true, free);
      if (!careful.Walk(&apps)) {
        report->writable = false;
        return false;
      }
    }
  }
  out->apps = std::move(apps);
  out->arena = std::move(bytes);
  return true;
}

bool IniSerialize(const IniFile& file, std::string* out) {
  uint64_t total = kIniHeaderSize;
  for (const IniApp& app : file.apps) {
    if (app.name.len > kIniMaxName) return false;
    total += kIniAppRecordSize + app.name.len + 1;
    for (const IniKey& key : app.keys) {
      if (key.name.len > kIniMaxName || key.value.len > kIniMaxValue) return false;
      total += kIniKeyRecordSize + key.name.len + 1 + key.value.len;
    }
  }
  if (total > 0xFFFFFFFFu) return false;

  // Written in order into reserved room rather than a zero-filled buffer:
  // every byte is set exactly once.
  std::string b;
  b.reserve(size_t(total));
  b.append(kIniHeaderSize, '\0');
  const char* arena = file.arena.data();
  IniPut32(b.data(), 0xFFFFFFFFu);
  IniPut32(b.data() + 4, file.apps.empty() ? 0 : uint32_t(kIniHeaderSize));
  IniPut32(b.data() + 8, uint32_t(total));
  size_t at = kIniHeaderSize;
  char rec[kIniKeyRecordSize];
  for (size_t i = 0; i < file.apps.size(); ++i) {
    const IniApp& app = file.apps[i];
    size_t appRec = at;
    size_t nameOff = appRec + kIniAppRecordSize;
    at = nameOff + app.name.len + 1;
    IniPut32(rec, 0);  // the next application's offset, once known
    IniPut32(rec + 4, app.keys.empty() ? 0 : uint32_t(at));
    IniPut32(rec + 8, 0);
    IniPut16(rec + 12, uint16_t(app.name.len + 1));
    IniPut16(rec + 14, uint16_t(app.name.len + 1));
    IniPut32(rec + 16, uint32_t(nameOff));
    b.append(rec, kIniAppRecordSize);
    b.append(arena + app.name.off, app.name.len);
    b.push_back('\0');
    for (size_t j = 0; j < app.keys.size(); ++j) {
      const IniKey& key = app.keys[j];
      size_t knameOff = at + kIniKeyRecordSize;
      size_t dataOff = knameOff + key.name.len + 1;
      at = dataOff + key.value.len;
      IniPut32(rec, j + 1 < app.keys.size() ? uint32_t(at) : 0);
      IniPut32(rec + 4, 0);
      IniPut16(rec + 8, uint16_t(key.name.len + 1));
      IniPut16(rec + 10, uint16_t(key.name.len + 1));
      IniPut32(rec + 12, uint32_t(knameOff));
      IniPut16(rec + 16, uint16_t(key.value.len));
      IniPut16(rec + 18, uint16_t(key.value.len));
      IniPut32(rec + 20, uint32_t(dataOff));
      b.append(rec, kIniKeyRecordSize);
      b.append(arena + key.name.off, key.name.len);
      b.push_back('\0');
      b.append(arena + key.value.off, key.value.len);
    }
    IniPut32(b.data() + appRec, i + 1 < file.apps.size() ? uint32_t(at) : 0);
  }
  TV_ASSERT(b.size() == total && at == total);
  *out = std::move(b);
  return true;
}

std::string_view IniText(const IniFile& file, IniSpan span) {
  TV_ASSERT(span.off <= file.arena.size() && span.len <= file.arena.size() - span.off);
  return std::string_view(file.arena.data() + span.off, span.len);
}

IniSpan IniStore(IniFile& file, std::string_view bytes) {
  IniSpan s{file.arena.size(), bytes.size()};
  file.arena.append(bytes);
  return s;
}

bool IniSameContent(const IniFile& a, const IniFile& b) {
  if (a.apps.size() != b.apps.size()) return false;
  for (size_t i = 0; i < a.apps.size(); ++i) {
    const IniApp& x = a.apps[i];
    const IniApp& y = b.apps[i];
    if (x.keys.size() != y.keys.size() || IniText(a, x.name) != IniText(b, y.name)) return false;
    for (size_t j = 0; j < x.keys.size(); ++j)
      if (IniText(a, x.keys[j].name) != IniText(b, y.keys[j].name) ||
          IniText(a, x.keys[j].value) != IniText(b, y.keys[j].value))
        return false;
  }
  return true;
}

long IniFindApp(const IniFile& file, std::string_view app) {
  for (size_t i = 0; i < file.apps.size(); ++i)
    if (IniText(file, file.apps[i].name) == app) return long(i);
  return -1;
}

long IniFindKey(const IniFile& file, const IniApp& app, std::string_view key) {
  for (size_t i = 0; i < app.keys.size(); ++i)
    if (IniText(file, app.keys[i].name) == key) return long(i);
  return -1;
}

size_t IniAddApp(IniFile& file, std::string_view app) {
  long a = IniFindApp(file, app);
  if (a >= 0) return size_t(a);
  IniApp rec;
  rec.name = IniStore(file, app);
  file.apps.push_back(std::move(rec));
  return file.apps.size() - 1;
}

void IniSetValue(IniFile& file, std::string_view app, std::string_view key,
                 std::string_view value) {
  IniApp& rec = file.apps[IniAddApp(file, app)];
  long k = IniFindKey(file, rec, key);
  if (k >= 0) {
    rec.keys[size_t(k)].value = IniStore(file, value);
    return;
  }
  IniKey nk;
  nk.name = IniStore(file, key);
  nk.value = IniStore(file, value);
  rec.keys.push_back(nk);
}

bool IniDeleteKey(IniFile& file, std::string_view app, std::string_view key) {
  long a = IniFindApp(file, app);
  if (a < 0) return false;
  IniApp& rec = file.apps[size_t(a)];
  long k = IniFindKey(file, rec, key);
  if (k < 0) return false;
  rec.keys.erase(rec.keys.begin() + k);
  if (rec.keys.empty()) file.apps.erase(file.apps.begin() + a);
  return true;
}

bool IniDeleteApp(IniFile& file, std::string_view app) {
  long a = IniFindApp(file, app);
  if (a < 0) return false;
  file.apps.erase(file.apps.begin() + a);
  return true;
}
