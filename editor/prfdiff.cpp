#include "editor/prfdiff.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>

#include "editor/assoctable.h"
#include "platform/prf/initext.h"

namespace {

bool PrfDiffIsAssocApp(const std::string& app) {
  return app == WPS_ASSOC_TYPE_APP || app == WPS_ASSOC_FILTER_APP;
}

// The handles of an association value, read as the editor reads it.
std::vector<HOBJECT> PrfDiffHandles(const std::string& value) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(value.data());
  std::vector<HOBJECT> handles(ParseAssocValue(bytes, ULONG(value.size()), nullptr));
  if (!handles.empty()) ParseAssocValue(bytes, ULONG(value.size()), handles.data());
  return handles;
}

// A display name in quotes: a path's backslashes as they are, a quote and
// bytes outside printable ASCII as in the dump's text.
std::string PrfDiffName(const std::string& name) {
  std::string text = "\"";
  for (unsigned char c : name) {
    if (c == '"' || c < 0x20 || c > 0x7E)
      text += IniQuoteText(std::string(1, char(c))).substr(1, c == '"' ? 2 : 4);
    else
      text += char(c);
  }
  return text + "\"";
}

// A handle as every tool writes one: 0x and upper-case hexadecimal.
std::string PrfDiffObject(HOBJECT h, const PrfDiffNamer& namer) {
  char hex[16];
  snprintf(hex, sizeof hex, "0x%lX", (unsigned long)h);
  std::string text = hex;
  if (!namer) return text;
  std::string name = namer(h);
  if (!name.empty()) return text + " " + PrfDiffName(name);
  return text + " (unknown object)";
}

// Which items of new (by index) keep their order against old: a longest
// common subsequence of the two, the others having moved; among equally
// long ones, the one that keeps most objects at their place, so that a
// swap reads as the two objects that swapped. oldAt and newAt are the
// items' places in the whole lists. Lists too long to compare that way
// keep none here: their objects count as moved where their place changed.
std::vector<bool> PrfDiffKeptInOrder(const std::vector<HOBJECT>& oldList,
                                     const std::vector<size_t>& oldAt,
                                     const std::vector<HOBJECT>& newList,
                                     const std::vector<size_t>& newAt) {
  size_t n = oldList.size(), m = newList.size();
  std::vector<bool> kept(m, false);
  if (n * m > (size_t(1) << 20)) return kept;
  const uint64_t kMatch = m + 1;  // one more object kept outweighs any places
  auto gain = [&](size_t i, size_t j) { return kMatch + (oldAt[i] == newAt[j] ? 1 : 0); };
  std::vector<std::vector<uint64_t>> best(n + 1, std::vector<uint64_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;) {
      best[i][j] = std::max(best[i + 1][j], best[i][j + 1]);
      if (oldList[i] == newList[j])
        best[i][j] = std::max(best[i][j], gain(i, j) + best[i + 1][j + 1]);
    }
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (oldList[i] == newList[j] && best[i][j] == gain(i, j) + best[i + 1][j + 1]) {
      kept[j] = true;
      ++i, ++j;
    } else if (best[i][j] == best[i + 1][j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return kept;
}

}  // namespace

std::vector<std::string> PrfDiffAssocLines(const std::string& oldValue, const std::string& newValue,
                                           const PrfDiffNamer& namer) {
  std::vector<HOBJECT> oldList = PrfDiffHandles(oldValue), newList = PrfDiffHandles(newValue);
  std::vector<std::string> lines;
  bool newDefault = !newList.empty() && (oldList.empty() || newList[0] != oldList[0]);
  if (newDefault)
    lines.push_back("new default " + PrfDiffObject(newList[0], namer) +
                    (oldList.empty() ? "" : ", was " + PrfDiffObject(oldList[0], namer)));
  else if (newList.empty() && !oldList.empty())
    lines.push_back("no default any more, was " + PrfDiffObject(oldList[0], namer));

  // Objects both hold, occurrence by occurrence; the rest were added or
  // removed.
  std::map<HOBJECT, size_t> inOld, inNew;
  for (HOBJECT h : oldList) ++inOld[h];
  for (HOBJECT h : newList) ++inNew[h];
  std::vector<HOBJECT> oldCommon, newCommon;
  std::vector<size_t> oldAt, newAt;  // their positions in the whole lists
  std::map<HOBJECT, size_t> seen;
  for (size_t i = 0; i < oldList.size(); ++i) {
    HOBJECT h = oldList[i];
    if (seen[h]++ < inNew[h]) {
      oldCommon.push_back(h);
      oldAt.push_back(i);
    } else {
      lines.push_back("removed " + PrfDiffObject(h, namer));
    }
  }
  seen.clear();
  for (size_t j = 0; j < newList.size(); ++j) {
    HOBJECT h = newList[j];
    if (seen[h]++ < inOld[h]) {
      newCommon.push_back(h);
      newAt.push_back(j);
    } else {
      lines.push_back("added " + PrfDiffObject(h, namer));
    }
  }
  std::vector<bool> kept = PrfDiffKeptInOrder(oldCommon, oldAt, newCommon, newAt);
  std::map<HOBJECT, std::vector<size_t>> oldPlaces;
  for (size_t i = 0; i < oldCommon.size(); ++i) oldPlaces[oldCommon[i]].push_back(oldAt[i]);
  seen.clear();
  for (size_t j = 0; j < newCommon.size(); ++j) {
    HOBJECT h = newCommon[j];
    size_t from = oldPlaces[h][seen[h]++];
    // The new default's move is said by its own line; an object at its old
    // place has not moved, whatever moved around it.
    if (kept[j] || from == newAt[j] || (newDefault && newAt[j] == 0)) continue;
    lines.push_back("moved " + PrfDiffObject(h, namer) + " from " + std::to_string(from + 1) +
                    " to " + std::to_string(newAt[j] + 1));
  }
  return lines;
}

std::string PrfDiffText(const std::vector<IniDiffItem>& items, const PrfDiffNamer& namer) {
  std::string out;
  auto objects = [&](const std::string& value) {
    std::string line;
    for (HOBJECT h : PrfDiffHandles(value))
      line += (line.empty() ? "" : ", ") + PrfDiffObject(h, namer);
    out += "        objects " + (line.empty() ? std::string("none") : line) + "\n";
  };
  const IniDiffItem* prev = nullptr;
  for (const IniDiffItem& it : items) {
    if (IniDiffStartsApp(prev, it)) out += "  app " + IniQuoteText(it.app) + "\n";
    prev = &it;
    bool assoc = PrfDiffIsAssocApp(it.app);
    switch (it.kind) {
      case IniDiffKind::kAppsReordered:
        out += "@ the applications in another order\n";
        break;
      case IniDiffKind::kAppAdded:
        out += "+ app " + IniQuoteText(it.app) + "\n";
        break;
      case IniDiffKind::kAppRemoved:
        out += "- app " + IniQuoteText(it.app) + "\n";
        break;
      case IniDiffKind::kKeyAdded:
      case IniDiffKind::kKeyRemoved: {
        bool added = it.kind == IniDiffKind::kKeyAdded;
        const std::string& value = added ? it.newValue : it.oldValue;
        out += std::string(added ? "+" : "-") + "   key " + IniQuoteText(it.key) + " " +
               IniQuoteText(value) + "\n";
        if (assoc) objects(value);
        break;
      }
      case IniDiffKind::kKeyChanged:
        out += "~   key " + IniQuoteText(it.key) + "\n";
        out += "-     " + IniQuoteText(it.oldValue) + "\n";
        out += "+     " + IniQuoteText(it.newValue) + "\n";
        if (assoc)
          for (const std::string& line : PrfDiffAssocLines(it.oldValue, it.newValue, namer))
            out += "        " + line + "\n";
        break;
      case IniDiffKind::kKeysReordered:
        out += "@   the keys in another order\n";
        break;
    }
  }
  return out;
}

std::string PrfDiffCountsText(const IniDiffCounts& c) {
  char text[160];
  snprintf(text, sizeof text, "apps +%zu -%zu ~%zu, keys +%zu -%zu ~%zu", c.appsAdded,
           c.appsRemoved, c.appsChanged, c.keysAdded, c.keysRemoved, c.keysChanged);
  return text;
}
