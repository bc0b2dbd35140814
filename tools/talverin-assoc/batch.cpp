// batch: edit commands from a file, one a line in the command line's own
// syntax, applied as one save and one backup, or not at all.
#include <string>
#include <vector>

#include "tools/talverin-assoc/assoc.h"

namespace assoc {

namespace {

struct BatchLine {
  int line;
  Options opt;
  const Command* cmd;
};

// The batch's commands, read and checked once, before its first run.
std::vector<BatchLine> g_lines;

// Each line's edit on the tables of the one run; the first refusal ends it.
int RunLines(const Options&) {
  for (const BatchLine& l : g_lines) {
    SayPrefix p("line " + std::to_string(l.line) + ": ");
    if (int rc = l.cmd->run(l.opt)) return rc;
  }
  return kDone;
}

// A line as an edit of the batch: its options are its own, but those of
// the whole run (the profiles, --dry-run, the output) belong to the batch.
int ParseLine(const WordLine& words, BatchLine* out) {
  SayPrefix p("line " + std::to_string(words.line) + ": ");
  out->line = words.line;
  bool helped = false;
  if (int rc = ParseWords(words.words, &out->opt, &helped)) return rc;
  const Options& o = out->opt;
  if (helped || !o.user.empty() || !o.system.empty() || !o.root.empty() || o.json || o.handles ||
      o.dryRun || o.strict)
    return Usage("an option of the whole batch (give it to batch itself, or not at all)");
  if (int rc = FindCommand(o, &out->cmd)) return rc;
  if (out->cmd->kind != kEdits)
    return Usage("batch takes edit commands, one a line; " + HostShown(o.args[0]) + " is none");
  return kDone;
}

}  // namespace

int Batch(const Options& opt) {
  std::vector<WordLine> commands;
  if (int rc = ReadCommands(opt.args[1], &commands)) return rc;
  g_lines.clear();
  ULONG links = 0;
  for (const WordLine& words : commands) {
    BatchLine line;
    if (int rc = ParseLine(words, &line)) return rc;
    links += line.cmd->run == Link;
    g_lines.push_back(line);
  }
  // Room for what the lines may add in the one run.
  Options whole = opt;
  whole.spareEntries = (ULONG)g_lines.size() + ASSOC_SPARE;
  whole.spareHandles = links + ASSOC_SPARE;
  for (BatchLine& l : g_lines) l.opt.spareHandles = whole.spareHandles;
  return RunEdit(whole, RunLines);
}

}  // namespace assoc
