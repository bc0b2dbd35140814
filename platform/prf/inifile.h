// The in-memory model of a binary OS/2 INI file, its parser and its
// serializer: plain records and plain functions, no file access.
//
// The layout (little-endian, packed): a 20-byte header (signature
// 0xFFFFFFFF, offset of the first application, total length, free bytes,
// offset of the first free-list block); per application a 20-byte record
// (next, first key, 0, name length twice, name offset); per key a 24-byte
// record (next, 0, name length twice, name offset, data length twice, data
// offset). Lengths of names count their NUL. OS/2 writes a new file
// sequentially: header, then per application its record and name, then per
// key its record, name and data, the two free-space words zero. When it
// updates a file in place it leaves holes (old values no record refers to)
// and books them in a chain of 13-byte free-list blocks (next block, offset
// and size of a hole, one byte more); the free bytes are the holes' sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A run of bytes in IniFile::arena.
struct IniSpan {
  size_t off = 0;
  size_t len = 0;
};

struct IniKey {
  IniSpan name;   // without the NUL
  IniSpan value;  // exact bytes
};

struct IniApp {
  IniSpan name;              // without the NUL
  std::vector<IniKey> keys;  // in file order (creation order)
};

// Names and values live in one byte arena (after parsing, the file's own
// bytes), so that opening a large profile makes few allocations. Edits append
// to the arena; serializing writes only what the records refer to.
struct IniFile {
  std::string arena;
  std::vector<IniApp> apps;  // in file order
};

// What the parser found. When ok is false the file is refused: error names
// the offset and what is wrong. When ok is true but writable is false, every
// value can be read, but saving the model would lose or change something
// of the file beyond its free space (readOnlyReason says why); such a file
// must not be written.
struct IniParseReport {
  bool ok = false;
  size_t errorOffset = 0;
  std::string error;
  bool writable = false;
  std::string readOnlyReason;
  // The bytes are exactly what IniSerialize makes of the model (laid out
  // in order, no free space), so that they can be written as they are.
  bool asWritten = false;
};

constexpr size_t kIniHeaderSize = 20;
constexpr size_t kIniAppRecordSize = 20;
constexpr size_t kIniKeyRecordSize = 24;
constexpr size_t kIniMaxValue = 65535;
constexpr size_t kIniMaxName = 65534;  // the u16 length counts the NUL

// Parses a whole file. The bytes become the model's arena. Never crashes or
// hangs on any input: every offset and length is checked against the size,
// every name must end in its NUL, and a record reached twice (a chain that
// loops or is shared) refuses the file, as does a free list that leaves the
// file, loops or lies on a record. Free space that the free list names is
// not content: such a file is writable, and saving it drops the free space.
bool IniParse(std::string bytes, IniFile* out, IniParseReport* report);

// The sequential OS/2 layout of the model, without free space, as OS/2
// writes a new file. Returns false (out untouched)
// when the file would be larger than the format's 4 GB or a name or value is
// longer than the format allows.
bool IniSerialize(const IniFile& file, std::string* out);

std::string_view IniText(const IniFile& file, IniSpan span);
// The same applications, keys and values in the same order (whatever the
// arenas hold besides).
bool IniSameContent(const IniFile& a, const IniFile& b);
// Copies bytes into the arena and returns where they are.
IniSpan IniStore(IniFile& file, std::string_view bytes);

// Index of the first application or key of that name (case matters), or -1.
long IniFindApp(const IniFile& file, std::string_view app);
long IniFindKey(const IniFile& file, const IniApp& app, std::string_view key);

// Sets a value, creating the application and the key at the end of their
// lists where they are missing; an existing key keeps its place.
void IniSetValue(IniFile& file, std::string_view app, std::string_view key, std::string_view value);
// Adds an application without keys at the end (a file may hold one); returns
// its index, or that of the existing application of that name.
size_t IniAddApp(IniFile& file, std::string_view app);
// Removes a key; the application goes with its last key. False when absent.
bool IniDeleteKey(IniFile& file, std::string_view app, std::string_view key);
// Removes an application with all its keys. False when absent.
bool IniDeleteApp(IniFile& file, std::string_view app);
