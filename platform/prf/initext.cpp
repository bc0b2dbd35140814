#include "platform/prf/initext.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_set>

namespace {

// How each byte is written inside quotes: 1 (itself), 2 (\" or \\) or 4
// (\xHH) characters, packed as length and text.
struct QuoteTable {
  unsigned char len[256];
  // Bytes past len carry no text: Quote copies all four, and the next character overwrites the
  // surplus.
  char text[256][4];
  QuoteTable() {
    static const char hex[] = "0123456789ABCDEF";
    for (int c = 0; c < 256; ++c) {
      if (c == '"' || c == '\\') {
        len[c] = 2;
        text[c][0] = '\\';
        text[c][1] = char(c);
      } else if (c >= 0x20 && c < 0x7F) {
        len[c] = 1;
        text[c][0] = char(c);
      } else {
        len[c] = 4;
        text[c][0] = '\\';
        text[c][1] = 'x';
        // A line feed, 0x0A, becomes \x0A: hex[0] is 0 and hex[10] is A.
        text[c][2] = hex[c >> 4];
        text[c][3] = hex[c & 15];
      }
    }
  }
};

const QuoteTable kQuote;

// Text written in pieces to a sink through a buffer of its own.
class TextOut {
 public:
  explicit TextOut(std::function<bool(std::string_view)> sink) : sink_(std::move(sink)) {}
  bool Flush() {
    // Once the sink has refused a piece, ok_ stays false and it is not called again. The buffer is
    // still emptied, so later writes find room and their text is simply dropped.
    if (ok_ && used_) ok_ = sink_(std::string_view(buf_, used_));
    used_ = 0;
    return ok_;
  }
  void Put(std::string_view s) {
    // A piece larger than the buffer always triggers this flush, so what was buffered earlier
    // reaches the sink before the piece is passed on directly.
    if (used_ + s.size() > sizeof buf_ && !Flush()) return;
    if (s.size() > sizeof buf_) {
      ok_ = ok_ && sink_(s);
      return;
    }
    memcpy(buf_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  // Quoted, a piece at a time that fits the buffer even if every byte
  // takes four characters: each byte's text is copied whole (four bytes)
  // and the end moved by its length, without a branch per byte.
  void Quote(std::string_view bytes) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    Room(1);
    buf_[used_++] = '"';
    while (p < end) {
      // At least 64 free bytes give n of 16 or more, so each round advances. The n copies of four
      // bytes end within 4 * n bytes, so the surplus of the last one stays inside the buffer too.
      if (sizeof buf_ - used_ < 64) Flush();
      size_t n = (sizeof buf_ - used_) / 4;
      if (n > size_t(end - p)) n = size_t(end - p);
      char* d = buf_ + used_;
      for (const unsigned char* stop = p + n; p < stop; ++p) {
        memcpy(d, kQuote.text[*p], 4);
        d += kQuote.len[*p];
      }
      used_ = size_t(d - buf_);
    }
    Room(1);
    buf_[used_++] = '"';
  }
  bool ok() const { return ok_; }

 private:
  void Room(size_t n) {
    if (used_ + n > sizeof buf_) Flush();
  }
  std::function<bool(std::string_view)> sink_;
  bool ok_ = true;
  size_t used_ = 0;
  char buf_[1 << 16];
};

void Quote(std::string* to, std::string_view bytes) {
  TextOut out([to](std::string_view s) {
    to->append(s);
    return true;
  });
  out.Quote(bytes);
  // TextOut has no destructor that flushes; without this call the tail of the text would be lost.
  out.Flush();
}

// How each byte reads inside quotes: itself, or the start of an escape or
// the closing quote; and the value of each hexadecimal digit.
struct UnquoteTable {
  bool literal[256];
  unsigned char hex[256];  // 0x10 and more: no digit
  UnquoteTable() {
    for (int c = 0; c < 256; ++c) {
      literal[c] = c != '"' && c != '\\';
      hex[c] = (unsigned char)(c >= '0' && c <= '9'   ? c - '0'
                               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                      : 0xFF);
    }
  }
};

const UnquoteTable kUnquote;

// Reads one quoted string at *at in line into room, which grows to what the
// rest of the line could hold (never less: a string reused line after line
// is set once), and *out views what was read; false with *why on bad text.
bool Unquote(std::string_view line, size_t* at, std::string* room, std::string_view* out,
             std::string* why) {
  size_t i = *at;
  if (i >= line.size() || line[i] != '"') {
    *why = "a quoted text was expected";
    return false;
  }
  if (room->size() < line.size() - i) room->resize(line.size() - i);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line.data()) + i + 1;
  const unsigned char* end = reinterpret_cast<const unsigned char*>(line.data()) + line.size();
  char* start = room->data();
  char* d = start;
  while (p < end) {
    if (kUnquote.literal[*p]) {
      *d++ = char(*p++);
      continue;
    }
    if (*p == '"') {
      *at = size_t(p + 1 - reinterpret_cast<const unsigned char*>(line.data()));
      *out = std::string_view(start, size_t(d - start));
      return true;
    }
    if (end - p < 2) break;  // a backslash last
    if (p[1] == '"' || p[1] == '\\') {
      *d++ = char(p[1]);
      p += 2;
    } else if (p[1] == 'x' && end - p >= 4 && (kUnquote.hex[p[2]] | kUnquote.hex[p[3]]) < 0x10) {
      *d++ = char(kUnquote.hex[p[2]] << 4 | kUnquote.hex[p[3]]);
      p += 4;
    } else {
      *why = "an unknown escape";
      return false;
    }
  }
  *why = "a quoted text is not closed";
  return false;
}

constexpr char kEndLine[] = "end";

// Writes the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void Put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i));
}
void Put16(char* p, uint16_t v) {
  p[0] = char(v);
  p[1] = char(v >> 8);
}

}  // namespace

// Reserves the header first. The fields left zero are the free-space words, which stay so, and the
// two offsets patched later. As the header fills the first 20 bytes, no record starts at offset 0,
// and appRec_ and keyRec_ can use 0 for none.
IniTextReader::IniTextReader() {
  char header[kIniHeaderSize] = {};
  Put32(header, 0xFFFFFFFFu);
  Put(header, sizeof header);
}

IniTextReader::~IniTextReader() = default;

void IniTextReader::Put(const char* p, size_t n) {
  while (n) {
    if (blocks_.empty() || used_ == kBlock) {
      blocks_.emplace_back(new char[kBlock]);  // not zero-filled: every byte is set
      used_ = 0;
    }
    size_t part = std::min(n, kBlock - used_);
    memcpy(blocks_.back().get() + used_, p, part);
    used_ += part;
    p += part;
    n -= part;
  }
}

// Overwrites four bytes already put. It finds the block for each byte separately, since a field
// may straddle two blocks.
void IniTextReader::Patch32(uint64_t off, uint32_t v) {
  char b[4];
  Put32(b, v);
  for (int i = 0; i < 4; ++i, ++off) blocks_[size_t(off / kBlock)][off % kBlock] = b[i];
}

uint64_t IniTextReader::Size() const {
  // Put starts a new block only when the last is full, so all blocks before the last count whole.
  return blocks_.empty() ? 0 : uint64_t(blocks_.size() - 1) * kBlock + used_;
}

// Lines that lie whole within a piece are checked in place, without a copy. Only an unfinished
// line is gathered in line_, to be completed by a later piece or by Finish.
bool IniTextReader::Feed(std::string_view piece) {
  if (failed_) return false;
  while (!piece.empty()) {
    size_t nl = piece.find('\n');
    if (comment_) {
      // Skipped as it comes, so that a comment of any length costs nothing;
      // counted as a line all the same.
      if (nl == std::string_view::npos) return true;
      comment_ = false;
      if (!Line("#")) return false;
      piece.remove_prefix(nl + 1);
      continue;
    }
    // Only a # at the very start of a line opens a comment, hence the test that nothing of the
    // line is held yet. Nothing is consumed here; the next round skips the text.
    if (line_.empty() && piece[0] == '#') {
      comment_ = true;
      continue;
    }
    if (nl == std::string_view::npos) {
      if (line_.size() + piece.size() > kLongestLine) return TooLong();
      line_.append(piece);
      return true;
    }
    bool ok;
    if (line_.size() + nl > kLongestLine) {
      ok = TooLong();
    } else if (line_.empty()) {
      ok = Line(piece.substr(0, nl));
    } else {
      line_.append(piece.substr(0, nl));
      ok = Line(line_);
      line_.clear();
    }
    if (!ok) return false;
    piece.remove_prefix(nl + 1);
  }
  return true;
}

// A line past the longest any text can hold is refused before it is held
// whole: input that never ends a line takes no more memory than that.
bool IniTextReader::TooLong() {
  // Line has not counted this line yet, hence the + 1.
  return Fail("line " + std::to_string(lineNo_ + 1) +
              ": longer than any line of the text form (a key of the longest name and "
              "value, every byte escaped)");
}

// The failure is final: Feed and Finish return false from here on, and the bytes built so far are
// freed. It returns false so that callers can return its result directly.
bool IniTextReader::Fail(const std::string& why) {
  failed_ = true;
  why_ = why;
  blocks_.clear();
  return false;
}

bool IniTextReader::Line(std::string_view line) {
  ++lineNo_;
  std::string problem;
  size_t i = 4;
  if (ended_)
    return Fail("line " + std::to_string(lineNo_) + ": text after the line '" + kEndLine + "'");
  if (line == kEndLine) {
    ended_ = true;
    return true;
  }
  if (line.empty() || line[0] == '#') return true;
  bool isApp = line.substr(0, 4) == "app ", isKey = line.substr(0, 4) == "key ";
  std::string_view name, value;
  if (isApp) {
    if (Unquote(line, &i, &name_, &name, &problem)) {
      if (i != line.size())
        problem = "unexpected text after the name";
      else if (!appNames_.emplace(name).second)
        problem = "the application is given twice";
    }
  } else if (isKey) {
    if (appRec_ == 0) {
      problem = "a key before any application";
    } else if (Unquote(line, &i, &name_, &name, &problem)) {
      if (i >= line.size() || line[i] != ' ') {
        problem = "a value was expected after the key name";
      } else if (++i, Unquote(line, &i, &value_, &value, &problem)) {
        if (i != line.size())
          problem = "unexpected text after the value";
        else if (value.size() > kIniMaxValue)
          problem = "a value holds at most 65535 bytes";
        else if (!keyNames_.emplace(name).second)
          problem = "the key is given twice";
      }
    }
  } else {
    problem = "a line must start with 'app ' or 'key ', or be the last line 'end'";
  }
  if (problem.empty() && name.find('\0') != std::string_view::npos)
    problem = "a name cannot hold a NUL";
  if (problem.empty() && name.size() > kIniMaxName) problem = "a name holds at most 65534 bytes";
  if (!problem.empty()) return Fail("line " + std::to_string(lineNo_) + ": " + problem);

  // The record, laid out as IniSerialize lays it out: its offset goes into
  // the record before it (or the header), and its name and value follow it.
  const uint64_t at = Size();
  if (at > 0xFFFFFFFFu) return Fail("the profile would be larger than the format's 4 GB");
  const uint16_t nameLen = uint16_t(name.size() + 1);
  char rec[kIniKeyRecordSize] = {};
  if (isApp) {
    Patch32(appRec_ ? appRec_ : 4, uint32_t(at));
    appRec_ = at;
    keyRec_ = 0;
    keyNames_.clear();
    Put16(rec + 12, nameLen);
    Put16(rec + 14, nameLen);
    Put32(rec + 16, uint32_t(at + kIniAppRecordSize));
    Put(rec, kIniAppRecordSize);
  } else {
    Patch32(keyRec_ ? keyRec_ : appRec_ + 4, uint32_t(at));
    keyRec_ = at;
    const uint64_t nameOff = at + kIniKeyRecordSize;
    Put16(rec + 8, nameLen);
    Put16(rec + 10, nameLen);
    Put32(rec + 12, uint32_t(nameOff));
    Put16(rec + 16, uint16_t(value.size()));
    Put16(rec + 18, uint16_t(value.size()));
    Put32(rec + 20, uint32_t(nameOff + nameLen));
    Put(rec, kIniKeyRecordSize);
  }
  Put(name.data(), name.size());
  Put("", 1);
  if (isKey) Put(value.data(), value.size());
  return true;
}

bool IniTextReader::Finish(std::string* bytes) {
  if (failed_) return false;
  // Text may stop inside a comment or a line without a newline; both are finished here, so a last
  // 'end' needs no newline.
  if (comment_) {
    comment_ = false;
    if (!Line("#")) return false;
  }
  if (!line_.empty()) {
    std::string last = std::move(line_);
    line_.clear();
    if (!Line(last)) return false;
  }
  if (!ended_)
    return Fail(std::string("the text does not end with the line '") + kEndLine +
                "' (cut short, or not a whole dump)");
  const uint64_t total = Size();
  if (total > 0xFFFFFFFFu) return Fail("the profile would be larger than the format's 4 GB");
  // Offset 8 of the header is the total length, known only now.
  Patch32(8, uint32_t(total));
  // Copied block by block into room reserved (not yet in memory), each
  // block freed once copied: the bytes are never held twice.
  std::string out;
  out.reserve(size_t(total));
  for (size_t b = 0; b < blocks_.size(); ++b) {
    out.append(blocks_[b].get(), b + 1 < blocks_.size() ? kBlock : used_);
    blocks_[b].reset();
  }
  blocks_.clear();
  *bytes = std::move(out);
  // Later calls to Feed or Finish return false, as the blocks are gone.
  failed_ = true;  // used up
  return true;
}

bool IniDumpTextTo(const IniFile& f, const std::function<bool(std::string_view)>& sink) {
  // On the heap, because the object carries its 64 KB buffer within itself.
  auto out = std::make_unique<TextOut>(sink);
  for (const IniApp& app : f.apps) {
    out->Put("app ");
    out->Quote(IniText(f, app.name));
    out->Put("\n");
    for (const IniKey& key : app.keys) {
      out->Put("key ");
      out->Quote(IniText(f, key.name));
      out->Put(" ");
      out->Quote(IniText(f, key.value));
      out->Put("\n");
    }
    // A refusing sink is noticed here at the end of each application, which spares the walk
    // through the rest.
    if (!out->ok()) return false;
  }
  out->Put(kEndLine);
  out->Put("\n");
  return out->Flush();
}

std::string IniDumpText(const IniFile& f) {
  std::string text;
  IniDumpTextTo(f, [&text](std::string_view s) {
    text.append(s);
    return true;
  });
  return text;
}

std::string IniQuoteText(std::string_view bytes) {
  std::string text;
  Quote(&text, bytes);
  return text;
}

bool IniParseText(std::string_view text, IniFile* out, std::string* why) {
  IniTextReader reader;
  std::string bytes;
  // Finish runs only if Feed took the whole text; whichever fails has set why().
  if (!reader.Feed(text) || !reader.Finish(&bytes)) {
    *why = reader.why();
    return false;
  }
  IniFile f;
  IniParseReport report;
  if (!IniParse(std::move(bytes), &f, &report) || !report.writable) {
    // The reader's checks leave nothing for the parser to refuse.
    *why =
        "the text gives a profile that does not read back: " + report.error + report.readOnlyReason;
    return false;
  }
  *out = std::move(f);
  return true;
}
