/*
 * Compares two parsed profiles and lists what turns the first into the second. The same two steps
 * run at both levels: names are paired by occurrence, then a walk over the pairs reports removed,
 * added and common entries through callbacks. The application walk starts a key walk for each pair
 * of applications. The resulting list is flat, and its order carries meaning: the counting code
 * finds the start of each changed application by comparing neighbours, so it needs the items as
 * they were produced.
 */
#include "platform/prf/inidiff.h"

#include <functional>
#include <map>
#include <string_view>
#include <utility>

namespace {

// For each item of a, the index of the item of b it matches, or -1; and
// the other way round. The nth item of a name matches the nth of b.
struct IniMatch {
  std::vector<long> aToB, bToA;
};

IniMatch IniMatchNames(const std::vector<std::string_view>& a,
                       const std::vector<std::string_view>& b) {
  IniMatch m;
  m.aToB.assign(a.size(), -1);
  m.bToA.assign(b.size(), -1);
  // Keyed by name and occurrence number: the names x, y, x give (x,0) at 0, (y,0) at 1 and (x,1)
  // at 2. If the other list holds x once, its single x pairs with index 0 and index 2 stays
  // unmatched.
  std::map<std::pair<std::string_view, size_t>, size_t> inB;
  std::map<std::string_view, size_t> seen;
  for (size_t j = 0; j < b.size(); ++j) inB[{b[j], seen[b[j]]++}] = j;
  // The occurrence numbers must start again at 0 for a, or no name found in b would pair up
  // correctly.
  seen.clear();
  for (size_t i = 0; i < a.size(); ++i) {
    auto it = inB.find({a[i], seen[a[i]]++});
    if (it == inB.end()) continue;
    m.aToB[i] = long(it->second);
    m.bToA[it->second] = long(i);
  }
  return m;
}

// Walks two matched sequences in the files' order: b's, with what only a
// holds where it stood in a. True when the items both hold come in another
// order.
bool IniWalk(const IniMatch& m, const std::function<void(size_t)>& removed,
             const std::function<void(size_t)>& added,
             const std::function<void(size_t, size_t)>& both) {
  // Take a = x, y, z and b = y, x, w. x matches 1, then y matches 0, which is a step back and sets
  // reordered; z is removed, and w is added by the final loop.
  size_t nextB = 0;
  long lastB = -1;
  bool reordered = false;
  for (size_t i = 0; i < m.aToB.size(); ++i) {
    long j = m.aToB[i];
    if (j < 0) {
      removed(i);
      continue;
    }
    // Reports the additions standing before the match. nextB only moves forward, so a match
    // further back reports nothing a second time.
    for (; nextB <= size_t(j) && nextB < m.bToA.size(); ++nextB)
      if (m.bToA[nextB] < 0) added(nextB);
    // Comparing with the previous match is enough: a sequence is ascending exactly when no element
    // is smaller than its predecessor.
    if (j < lastB) reordered = true;
    lastB = j;
    both(i, size_t(j));
  }
  for (; nextB < m.bToA.size(); ++nextB)
    if (m.bToA[nextB] < 0) added(nextB);
  return reordered;
}

// The names are views into the profile's arena, so f must stay unchanged while they or a match map
// built on them are in use.
std::vector<std::string_view> IniAppNames(const IniFile& f) {
  std::vector<std::string_view> names;
  for (const IniApp& app : f.apps) names.push_back(IniText(f, app.name));
  return names;
}

std::vector<std::string_view> IniKeyNames(const IniFile& f, const IniApp& app) {
  std::vector<std::string_view> names;
  for (const IniKey& key : app.keys) names.push_back(IniText(f, key.name));
  return names;
}

}  // namespace

std::vector<IniDiffItem> IniDiff(const IniFile& a, const IniFile& b) {
  std::vector<IniDiffItem> items;
  auto item = [&](IniDiffKind kind, std::string_view app, std::string_view key,
                  std::string_view oldValue, std::string_view newValue, bool whole = false) {
    // Copies the texts, so the result does not depend on the two profiles staying alive.
    items.push_back({kind, std::string(app), std::string(key), std::string(oldValue),
                     std::string(newValue), whole});
  };
  auto wholeApp = [&](const IniFile& f, const IniApp& app, IniDiffKind appKind,
                      IniDiffKind keyKind) {
    std::string_view name = IniText(f, app.name);
    item(appKind, name, "", "", "");
    for (const IniKey& key : app.keys) {
      std::string_view value = IniText(f, key.value);
      // A removed key has just an old value and an added one just a new value; the final true
      // marks the key as belonging to a whole application.
      item(keyKind, name, IniText(f, key.name), keyKind == IniDiffKind::kKeyRemoved ? value : "",
           keyKind == IniDiffKind::kKeyAdded ? value : "", true);
    }
  };

  IniMatch apps = IniMatchNames(IniAppNames(a), IniAppNames(b));
  bool reordered = IniWalk(
      apps,
      [&](size_t i) { wholeApp(a, a.apps[i], IniDiffKind::kAppRemoved, IniDiffKind::kKeyRemoved); },
      [&](size_t j) { wholeApp(b, b.apps[j], IniDiffKind::kAppAdded, IniDiffKind::kKeyAdded); },
      [&](size_t i, size_t j) {
        const IniApp& appA = a.apps[i];
        const IniApp& appB = b.apps[j];
        std::string_view name = IniText(a, appA.name);
        IniMatch keys = IniMatchNames(IniKeyNames(a, appA), IniKeyNames(b, appB));
        bool keysReordered = IniWalk(
            keys,
            [&](size_t k) {
              const IniKey& key = appA.keys[k];
              item(IniDiffKind::kKeyRemoved, name, IniText(a, key.name), IniText(a, key.value), "");
            },
            [&](size_t k) {
              const IniKey& key = appB.keys[k];
              item(IniDiffKind::kKeyAdded, name, IniText(b, key.name), "", IniText(b, key.value));
            },
            [&](size_t ka, size_t kb) {
              std::string_view va = IniText(a, appA.keys[ka].value);
              std::string_view vb = IniText(b, appB.keys[kb].value);
              if (va != vb)
                item(IniDiffKind::kKeyChanged, name, IniText(a, appA.keys[ka].name), va, vb);
            });
        // Known only after the key walk, so this item follows the key items of its application. It
        // is the only item when nothing but the order changed.
        if (keysReordered) item(IniDiffKind::kKeysReordered, name, "", "", "");
      });
  if (reordered)
    items.insert(items.begin(), IniDiffItem{IniDiffKind::kAppsReordered, "", "", "", ""});
  return items;
}

bool IniDiffStartsApp(const IniDiffItem* prev, const IniDiffItem& item) {
  auto ofCommonApp = [](const IniDiffItem& it) {
    return !it.ofWholeApp && it.kind != IniDiffKind::kAppsReordered &&
           it.kind != IniDiffKind::kAppAdded && it.kind != IniDiffKind::kAppRemoved;
  };
  // Two successive changed keys of one application give true, then false. After an added or
  // removed application the next common item is a start again.
  return ofCommonApp(item) && !(prev && ofCommonApp(*prev) && prev->app == item.app);
}

IniDiffCounts IniDiffCount(const std::vector<IniDiffItem>& items) {
  IniDiffCounts c;
  const IniDiffItem* prev = nullptr;
  for (const IniDiffItem& it : items) {
    c.appsAdded += it.kind == IniDiffKind::kAppAdded;
    c.appsRemoved += it.kind == IniDiffKind::kAppRemoved;
    // Counts an application once, at its first item, however many of its keys differ.
    c.appsChanged += IniDiffStartsApp(prev, it);
    c.keysAdded += it.kind == IniDiffKind::kKeyAdded;
    c.keysRemoved += it.kind == IniDiffKind::kKeyRemoved;
    c.keysChanged += it.kind == IniDiffKind::kKeyChanged;
    prev = &it;
  }
  return c;
}
