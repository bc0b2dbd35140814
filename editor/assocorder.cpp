#include "editor/assocorder.h"

#include <algorithm>

#include "editor/assocrules.h"
#include "editor/assoctable.h"
#include "platform/codepage/codepage.h"
#include "platform/win/listorder.h"

namespace {

char FoldAscii(char c) {
  return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

void CollectProgramObject(HOBJECT hobj, PCSZ pszTitle, PVOID pUser) {
  static_cast<std::vector<ProgramObject>*>(pUser)->push_back(ProgramObject{hobj, pszTitle});
}

// How specific a filter is: the characters that are not wildcards, and the
// number of "*".
struct Specificity {
  size_t literal = 0;
  size_t stars = 0;
};

Specificity SpecificityOf(std::string_view filter) {
  Specificity s;
  for (size_t i = 0; i < filter.size(); i += CpCharLength(filter, i)) {
    if (filter[i] == '*')
      s.stars++;
    else if (filter[i] != '?')
      s.literal++;
  }
  return s;
}

// Whether the characters at filter[f] and name[n] are one and the same to
// a filter: "?" stands for any, an ASCII letter for itself in either case;
// a character of two bytes is itself only.
bool SameInFilter(std::string_view filter, size_t f, size_t flen, std::string_view name, size_t n,
                  size_t nlen) {
  if (flen == 1 && filter[f] == '?') return true;
  if (flen != nlen) return false;
  if (flen == 1) return FoldAscii(filter[f]) == FoldAscii(name[n]);
  return filter.substr(f, flen) == name.substr(n, nlen);
}

}  // namespace

bool AssocSortsBefore(std::string_view a, std::string_view b) {
  return WinCompareListItemTexts(a, b) < 0;
}

std::vector<AssocEntry*> SortedAssocEntries(const AssocTable* table) {
  std::vector<AssocEntry*> list;
  if (!table) return list;
  for (ULONG i = 0; i < table->count; i++)
    if (table->entries[i].count != ASSOC_DELETED) list.push_back(&table->entries[i]);
  // The dialog lists each entry's name, cut to ASSOC_NAME_MAX.
  std::stable_sort(list.begin(), list.end(), [](const AssocEntry* a, const AssocEntry* b) {
    return AssocSortsBefore(a->name, b->name);
  });
  return list;
}

std::vector<ProgramObject> ListProgramObjects() {
  std::vector<ProgramObject> list;
  EnumProgramObjects(CollectProgramObject, &list);
  std::stable_sort(list.begin(), list.end(), [](const ProgramObject& a, const ProgramObject& b) {
    return AssocSortsBefore(a.title, b.title);
  });
  return list;
}

bool AssocFilterMatches(std::string_view filter, std::string_view name) {
  // The classic walk, a character at a time (a double-byte character is
  // one, its trail byte never taken for a letter): on a mismatch, let the
  // last "*" take one more character and go on from there.
  size_t f = 0, n = 0;
  size_t starF = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    size_t flen = f < filter.size() ? CpCharLength(filter, f) : 0;
    size_t nlen = CpCharLength(name, n);
    if (flen == 1 && filter[f] == '*') {
      starF = f++;
      starN = n;
    } else if (flen && SameInFilter(filter, f, flen, name, n, nlen)) {
      f += flen;
      n += nlen;
    } else if (starF != std::string_view::npos) {
      f = starF + 1;
      starN += CpCharLength(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (f < filter.size() && filter[f] == '*') f++;
  return f == filter.size();
}

std::vector<AssocEntry*> FiltersForFile(const AssocTable* filters, std::string_view fileName) {
  std::vector<AssocEntry*> list;
  for (AssocEntry* e : SortedAssocEntries(filters))
    if (AssocFilterMatches(AssocEntryKey(e), fileName)) list.push_back(e);
  std::stable_sort(list.begin(), list.end(), [](const AssocEntry* a, const AssocEntry* b) {
    Specificity sa = SpecificityOf(AssocEntryKey(a)), sb = SpecificityOf(AssocEntryKey(b));
    if (sa.literal != sb.literal) return sa.literal > sb.literal;
    return sa.stars < sb.stars;
  });
  return list;
}
