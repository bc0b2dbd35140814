// talverin-assoc: the Workplace Shell's file associations from the command
// line. Lists, shows, finds the users of a program, checks what is broken
// and edits with the dialogs' own rules, through the routines the dialogs
// use. This file: --help, the options and the command table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "msg/globals.h"
#include "msg/msg.h"
#include "platform/prf/prfpaths.h"
#include "platform/stdfiles.h"
#include "platform/wps/drives.h"
#include "tools/talverin-assoc/assoc.h"

namespace assoc {

namespace {

// Reads the command line, picks the command from a table and runs it on the user and system
// profiles. Words become Options first, then FindCommand checks them against the command's row,
// and only then are the profile paths, the code page and the message sink set up and the profiles
// opened. For commands that read, main begins a snapshot and loads the tables; edits go through
// RunEdit, and commands that take their edits from input are called directly. Each step returns an
// exit code, and since kDone is zero, a nonzero one ends the program.
const char kHelp[] =
    "usage: talverin-assoc [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "The file associations of an OS/2 user profile: the types (PMWP_ASSOC_TYPE)\n"
    "and filters (PMWP_ASSOC_FILTER), each with its programs, the first being\n"
    "the default.\n"
    "\n"
    "commands that read:\n"
    "  types                   every type and its programs, one a line\n"
    "  filters                 every filter and its programs, one a line\n"
    "  show NAME               one type or filter, one program a line\n"
    "  uses PROGRAM            every type and filter that lists the program\n"
    "  for FILENAME            the filters that match the file name, most\n"
    "                          specific first (--type TYPE adds the type)\n"
    "  objects                 the program objects one can link, as the add\n"
    "                          dialog lists them, each with its handle\n"
    "  check                   every problem of both tables, one a line, and\n"
    "                          the notes (entries without programs)\n"
    "  export                  the associations as text that names programs by\n"
    "                          title and path, for apply on another system\n"
    "commands that edit:\n"
    "  add-type NAME           adds a type without programs\n"
    "  add-filter NAME         adds a filter without programs (upper-cased)\n"
    "  remove NAME             removes a type or filter\n"
    "  rename NAME NEWNAME     renames a type or filter, its programs kept\n"
    "  link NAME PROGRAM       adds the program to the end of the list\n"
    "  unlink NAME PROGRAM     removes the program from the list\n"
    "  default NAME PROGRAM    makes the program the default: it swaps places\n"
    "                          with the old default\n"
    "  prune                   removes every program that check reports as no\n"
    "                          such object\n"
    "  batch FILE              the edit commands in FILE (- for standard input),\n"
    "                          one a line, quoted as in a shell, as one edit\n"
    "  apply FILE              makes the profiles hold what an export says\n"
    "                          (- for standard input)\n"
    "\n"
    "NAME is a type as stored (case counts) or a filter (case ignored).\n"
    "PROGRAM is the title of a program object, an OS/2 path (C:\\OS2\\E.EXE), or\n"
    "an object handle in hexadecimal (0x3004D) or decimal (196685).\n"
    "\n"
    "options:\n"
    "  --user FILE       the user profile (default: USER_INI, else OS2.INI in\n"
    "                    the data folder)\n"
    "  --system FILE     the system profile (default: SYSTEM_INI, else\n"
    "                    OS2SYS.INI in the data folder)\n"
    "  --root DIR        a mounted OS/2 installation, DIR being drive C:'s root:\n"
    "                    its OS2\\OS2.INI and OS2\\OS2SYS.INI, and C: mapped to DIR\n"
    "  --handles         shows the object handles too\n"
    "  --json            JSON on standard output (types, filters, show, uses,\n"
    "                    for, objects, check)\n"
    "  --type, --filter  NAME is a type, or a filter (when it is both)\n"
    "  --title           PROGRAM is a title, even one that looks like a path or\n"
    "                    a handle\n"
    "  --dry-run         shows what an edit would write and writes nothing\n"
    "  --missing-files   prune also removes programs whose file is missing on a\n"
    "                    mapped drive\n"
    "  --strict          check counts entries without programs as problems\n"
    "  --replace         apply also removes what the file does not list\n"
    "  --partial         apply writes what it can resolve, and says the rest\n"
    "  --                ends the options (for a NAME starting with -)\n"
    "  --version         the program's version\n"
    "\n"
    "Every edit is one save: all of it is written, or nothing.\n"
    "\n"
    "exit status: 0 done (check: no problems; for: a filter matches); 1 refused,\n"
    "nothing written (check: problems found; for: nothing matches); 2 the\n"
    "profiles cannot be read or written, or bad usage.\n";

int Types(const Options& opt) {
  return ListTable(opt, g_types);
}

int Filters(const Options& opt) {
  return ListTable(opt, g_filters);
}

// The columns are the name, the least and most arguments after it, whether it takes --json,
// --handles, --type or --filter, and --title, then its kind and its function. The kind decides how
// main runs it and whether --dry-run is allowed. The help text is not made from this table, so a
// new command needs its lines there too.
const Command kCommands[] = {
    {"types", 0, 0, true, true, false, false, kReads, Types},
    {"filters", 0, 0, true, true, false, false, kReads, Filters},
    {"show", 1, 1, true, true, true, false, kReads, Show},
    {"uses", 1, 1, true, true, false, true, kReads, Uses},
    {"check", 0, 0, true, false, false, false, kReads, Check},
    {"for", 1, 2, true, true, true, false, kReads, For},
    {"objects", 0, 0, true, false, false, false, kReads, Objects},
    {"add-type", 1, 1, false, false, false, false, kEdits, AddType},
    {"add-filter", 1, 1, false, false, false, false, kEdits, AddFilter},
    {"remove", 1, 1, false, false, true, false, kEdits, RemoveEntry},
    {"link", 2, 2, false, false, true, true, kEdits, Link},
    {"unlink", 2, 2, false, false, true, true, kEdits, Unlink},
    {"default", 2, 2, false, false, true, true, kEdits, MakeDefault},
    {"prune", 0, 0, false, false, false, false, kEdits, Prune},
    {"rename", 2, 2, false, false, true, false, kEdits, Rename},
    {"batch", 1, 1, false, false, false, false, kEditsFromInput, Batch},
    {"export", 0, 0, false, false, false, false, kReads, Export},
    {"apply", 1, 1, false, false, false, false, kEditsFromInput, Apply},
};

}  // namespace

// Options and arguments may come in any order; what is not an option is collected in args, the
// command first. Once helped is set the remaining words are unread, so the caller must test it
// before using the options.
int ParseWords(const std::vector<std::string>& words, Options* opt, bool* helped) {
  bool endOfOptions = false;
  size_t argc = words.size();
  for (size_t i = 0; i < argc; i++) {
    std::string a = words[i];
    // A lone "-" is an argument, not an option: batch and apply take it for standard input. An
    // empty word is an argument too, and after "--" so is everything else.
    if (endOfOptions || a.size() < 2 || a[0] != '-') {
      opt->args.push_back(a);
      continue;
    }
    std::string value;
    bool hasValue = false;
    size_t eq = a.find('=');
    // The first equals sign ends the option's name, so "--user=a=b" gives the value "a=b". Short
    // options are not split.
    if (a.starts_with("--") && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasValue = true;
    }
    if (a == "--") {
      endOfOptions = true;
    } else if (a == "--help" || a == "-h") {
      *helped = true;
      // Returns at once, so mistakes after --help go unmentioned, while one before it has already
      // ended the run.
      return kDone;
    } else if (a == "--user" || a == "--system" || a == "--root") {
      // The options that carry a value share this branch. The value stands after the equals sign
      // or is the next word, an empty one is refused, and when an option is repeated the last
      // value holds.
      std::string what = a == "--root" ? " DIR" : " FILE";
      if (!hasValue) {
        // NOLINTNEXTLINE(performance-inefficient-string-concatenation): said once, on the way out
        if (i + 1 >= argc) return Usage(a + " needs a" + what);
        // Moving the index on takes the value out of the loop, which would otherwise read it again
        // as the command or an argument.
        value = words[++i];
        // "--user --dry-run remove X" must not edit for real a file named
        // --dry-run: such a name is given as ./--dry-run or with =.
        if (value.size() > 1 && value[0] == '-')
          // NOLINTNEXTLINE(performance-inefficient-string-concatenation): said once, on the way out
          return Usage(a + " needs a" + what + ", not " + HostShown(value) +
                       " (a file of that name is ./" + HostShown(value) + ")");
      }
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): said once, on the way out
      if (value.empty()) return Usage(a + " needs a" + what);
      (a == "--user" ? opt->user : a == "--system" ? opt->system : opt->root) = value;
    } else if (hasValue) {
      // What is left below are switches, so a value is refused before the name is looked at: an
      // unknown option with a value gets this message too.
      return Usage(a + " takes no value");
    } else if (a == "--json") {
      opt->json = true;
    } else if (a == "--handles") {
      opt->handles = true;
    } else if (a == "--dry-run") {
      opt->dryRun = true;
    } else if (a == "--missing-files") {
      opt->missingFiles = true;
    } else if (a == "--title") {
      opt->title = true;
    } else if (a == "--strict") {
      opt->strict = true;
    } else if (a == "--replace") {
      opt->replace = true;
    } else if (a == "--partial") {
      opt->partial = true;
    } else if (a == "--type" || a == "--filter") {
      int which = a == "--type" ? 1 : 2;
      // Zero means neither was given. Repeating the same one is harmless; the two together are
      // refused, since which holds a single choice.
      if (opt->which && opt->which != which) return Usage("--type and --filter exclude each other");
      opt->which = which;
    } else {
      return Usage("unknown option " + HostShown(a));
    }
  }
  return kDone;
}

// Finds the row for the first argument and holds the command line against it. The result is set
// only on success; on any other return the caller must not use it.
int FindCommand(const Options& opt, const Command** found) {
  if (opt.args.empty()) return Usage("a COMMAND is needed");
  const std::string& name = opt.args[0];
  const Command* cmd = nullptr;
  for (const Command& c : kCommands)
    if (name == c.name) cmd = &c;
  if (!cmd) return Usage("unknown command " + HostShown(name));
  // The command's own word is in args as well, hence the added one: "rename A B" has three words
  // against two arguments.
  if (opt.args.size() < cmd->args + 1 || opt.args.size() > cmd->maxArgs + 1) {
    auto count = [](size_t n) {
      return n == 0   ? std::string("no arguments")
             : n == 1 ? std::string("one argument")
                      : std::to_string(n) + " arguments";
    };
    // With equal limits the words read "show takes one argument"; with different ones, "for takes
    // 1 to 2 arguments".
    return Usage(name + " takes " +
                 (cmd->args == cmd->maxArgs
                      ? count(cmd->args)
                      : std::to_string(cmd->args) + " to " + count(cmd->maxArgs)));
  }
  // An option that would have no effect is refused rather than ignored. Some are governed by the
  // table's columns, but --missing-files, --strict, --replace and --partial are tied to a command
  // by its name here, so renaming prune, check or apply in the table means changing this test too.
  if ((opt.json && !cmd->json) || (opt.handles && !cmd->handles) || (opt.which && !cmd->which) ||
      (opt.title && !cmd->title) || (opt.dryRun && cmd->kind == kReads) ||
      (opt.missingFiles && name != "prune") || (opt.strict && name != "check") ||
      ((opt.replace || opt.partial) && name != "apply"))
    return Usage("an option that " + name + " does not take");
  *found = cmd;
  return kDone;
}

}  // namespace assoc

int main(int argc, char** argv) {
  PlatOpenStandardFiles();
  using namespace assoc;
  Options opt;
  // Looks for --version ahead of all other parsing, so it works beside bad options and without a
  // command. It is found even where another option's value would stand, but not after "--".
  for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++) {
    if (strcmp(argv[i], "--version") == 0) {
      printf("talverin-assoc %s\n", TALVERIN_VERSION);
      return kDone;
    }
  }
  bool helped = false;
  if (int rc = ParseWords(std::vector<std::string>(argv + 1, argv + argc), &opt, &helped))
    return rc;
  // Tested before FindCommand, which would refuse a command line holding nothing but --help.
  if (helped) {
    fputs(kHelp, stdout);
    return kDone;
  }
  const Command* cmd = nullptr;
  if (int rc = FindCommand(opt, &cmd)) return rc;

  // --root settles both profiles, so giving either one as well is refused instead of choosing
  // between them.
  if (!opt.root.empty()) {
    if (!opt.user.empty() || !opt.system.empty())
      return Usage("--root names both profiles: give it without --user and --system");
    std::string error;
    if (!WpsUseRoot(opt.root.c_str(), &error)) {
      Say(HostShown(error));
      return kFailed;
    }
  }
  // The options reach the profile routines through the environment, so they must be set before the
  // code page is set up and the profiles are opened. The final 1 overwrites a variable that is
  // already there, which lets the option win.
  if (!opt.user.empty()) setenv("USER_INI", opt.user.c_str(), 1);
  if (!opt.system.empty()) setenv("SYSTEM_INI", opt.system.c_str(), 1);
  // With the profiles known, so is the drive map that finds CONFIG.SYS.
  std::string warning;
  SetUpCodePage(&warning);
  // A warning is said but does not stop the run.
  if (!warning.empty()) Say(warning);

  // From here on the data routines' messages go through Report, which counts them. This must come
  // before the tables are loaded: LoadTable tells a failed read from a table that is not there by
  // that count.
  MsgSetSink(Report);

  // An edit that could not be saved is turned away before a profile is opened. Commands that read
  // and dry runs go on, as they write nothing.
  if (cmd->kind != kReads && !opt.dryRun && PrfReadOnlyRequested())
    return Usage("the profiles are opened read-only (TALVERIN_READONLY), so " + opt.args[0] +
                 " writes nothing; --dry-run shows what it would do");
  // A dry run only looks: the store can write nothing at all, and shows
  // the edit on a profile that cannot be written as on any other.
  if (opt.dryRun) setenv("TALVERIN_READONLY", "1", 1);
  // All kinds of command pass this check, dry runs included: both profiles must exist, be readable
  // and be different files.
  if (int rc = OpenProfiles()) return rc;
  switch (cmd->kind) {
    case kEdits:
      // The command's function is handed over, not called here. This path never reaches the
      // snapshot or LoadTables below.
      return RunEdit(opt, cmd->run);
    case kEditsFromInput:
      // Batch and Apply start without a snapshot or loaded tables from main, so they cannot count
      // on either.
      return cmd->run(opt);
    case kReads:
      break;
  }
  // What a command that only reads shows is one version of the profiles,
  // each looked at once.
  PrfBeginSnapshot();
  // Done for all commands that read, even Objects, which does not use the tables, so a table that
  // cannot be read ends those as well. A profile that simply has no such table passes, and its
  // pointer stays null.
  if (int rc = LoadTables(opt)) return rc;
  return cmd->run(opt);
}
