// velkcal: what the library makes of a panel's calibration files, why, and
// safe edits of the user file; built only from the library's public
// interfaces.
//
//   velkcal COMMAND [options] [arguments]
//
// The tool is laid out in layers, one folder each; a file uses only its own
// folder and the layers below it:
//   commands/   one file per command: parses its options, calls the layers below
//   report/     the HTML panel report, built from the views under it
//   check/ diff/ plot/   the views of a model: findings, differences, charts
//   render/     the text and JSON forms of a model's modes and fates
//   model/      the panel as the library reads it: files, storages, Init replayed
//   formats/    what the files say: the calibration text checked against its
//               format (calibration/), curve files (curves/), gamma tables
//   support/    arguments, file access, bytes, JSON output, markup escaping,
//               log capture, the session and the version
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/velkcal/commands/commands.h"
#include "tools/velkcal/support/version.h"

namespace {

using velkcal::Command;

// Gathers every command in the order the help lists them; FindCommand and SubCommands search the
// same list. It is rebuilt on each call and holds pointers, so the commands must outlive it.
std::vector<const Command*> AllCommands() {
  std::vector<const Command*> all = {
      &velkcal::ModesCommand(), &velkcal::ExplainCommand(),
      &velkcal::CheckCommand(), &velkcal::DumpCommand(),
      &velkcal::PlotCommand(),  &velkcal::DiffCommand(),
      &velkcal::ReportCommand()};
  for (const Command* c : velkcal::UserCommands()) all.push_back(c);
  for (const Command* c : velkcal::CurvesCommands()) all.push_back(c);
  return all;
}

// One line for each command whose name starts with `prefix`. An empty prefix takes them all, while
// "user " with its space takes only the sub-commands of that group.
std::string CommandList(const std::string& prefix) {
  std::string text;
  for (const Command* c : AllCommands()) {
    if (c->decl.name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string left = "  " + c->decl.name;
    // Pads short names to a common column: "  modes" has 7 characters and gets 9 spaces. A longer
    // name is not cut, it just moves its summary to the right.
    if (left.size() < 16) left.resize(16, ' ');
    text += left + " " + c->decl.summary + "\n";
  }
  return text;
}

std::string Overview() {
  return "usage: velkcal COMMAND [options] [arguments]\n\n"
         "Shows what the colour-mode library makes of a panel's calibration "
         "files,\nwhy, and edits the user file through the library.\n\n"
         "commands:\n" +
         CommandList("") +
         "\n'velkcal help COMMAND' (or 'velkcal COMMAND --help') describes a "
         "command;\n'velkcal --version' prints the versions. Exit status: 0 "
         "success, 1 a\nfinding or a refused operation, 2 a usage error. With "
         "--json, every\ncommand prints one JSON document, a failure too.\n\n"
         "example:\n  velkcal check --root examples/device --panel demo\n";
}

std::string UserOverview() {
  return "usage: velkcal user SUB-COMMAND [options] [arguments]\n\n"
         "Changes the panel's user file through the library's user storage.\n"
         "Every change takes --dry-run, which prints what would change and "
         "writes\nnothing.\n\nsub-commands:\n" +
         CommandList("user ") +
         "\n'velkcal help user SUB-COMMAND' describes one.\n\nexample:\n"
         "  velkcal user list --root examples/device --panel demo\n";
}

// The sub-commands of a group ("list, save, ..." of "user"), "" when
// `group` is not one.
std::string SubCommands(const std::string& group) {
  std::string subs;
  for (const Command* c : AllCommands()) {
    const std::string& name = c->decl.name;
    size_t space = name.find(' ');
    // Comparing the position of the space makes the group match as a whole word: "use" has 3
    // letters, but the space in "user save" is at 4. One-word names have no space and drop out.
    if (space == group.size() && name.compare(0, space, group) == 0) {
      subs += (subs.empty() ? "" : ", ") + name.substr(space + 1);
    }
  }
  return subs;
}

// Looks at the raw words, because some usage errors occur before ParseArguments has run and must
// still be printed as JSON.
bool WantsJson(const std::vector<std::string>& words) {
  return std::find(words.begin(), words.end(), "--json") != words.end();
}

// Reports a usage error in the form asked for and returns the exit status, so callers can return
// its result directly. `command` is empty while no command is known, which also drops the space
// before it.
int UsageError(const std::string& command, const std::string& reason,
               bool json) {
  if (json) {
    velkcal::PrintJsonError(command, "", reason, velkcal::kExitUsage);
    return velkcal::kExitUsage;
  }
  std::fprintf(stderr, "velkcal%s%s: %s\n", command.empty() ? "" : " ",
               command.c_str(), reason.c_str());
  std::fprintf(stderr, "Try 'velkcal help%s%s'.\n", command.empty() ? "" : " ",
               command.c_str());
  return velkcal::kExitUsage;
}

// The command named by the first one or two words ("modes", "user save");
// `used` is the number of words it takes.
const Command* FindCommand(const std::vector<std::string>& words,
                           size_t* used) {
  // A two-word name matches only when both words are there, so "user" alone finds nothing here and
  // main treats it as a group. `used` is not written when nothing matches.
  for (const Command* c : AllCommands()) {
    const std::string& name = c->decl.name;
    size_t space = name.find(' ');
    if (space == std::string::npos) {
      if (!words.empty() && words[0] == name) {
        *used = 1;
        return c;
      }
    } else if (words.size() >= 2 && words[0] == name.substr(0, space) &&
               words[1] == name.substr(space + 1)) {
      *used = 2;
      return c;
    }
  }
  return nullptr;
}

// The bare word counts too, so "velkcal user help" works like "velkcal user --help".
bool IsHelp(const std::string& word) {
  return word == "--help" || word == "-h" || word == "help";
}

// `velkcal help [COMMAND]`.
int Help(const std::vector<std::string>& topic) {
  if (topic.empty()) {
    std::fputs(Overview().c_str(), stdout);
    return velkcal::kExitOk;
  }
  if (topic.size() == 1 && topic[0] == "user") {
    std::fputs(UserOverview().c_str(), stdout);
    return velkcal::kExitOk;
  }
  // Comes after the test for "user", which has a longer text of its own; other groups get this
  // general form.
  if (topic.size() == 1 && !SubCommands(topic[0]).empty()) {
    std::fputs(("usage: velkcal " + topic[0] +
                " SUB-COMMAND [options] [arguments]\n\nsub-commands:\n" +
                CommandList(topic[0] + " ") + "\n'velkcal help " + topic[0] +
                " SUB-COMMAND' describes one.\n")
                   .c_str(),
               stdout);
    return velkcal::kExitOk;
  }
  size_t used = 0;
  const Command* c = FindCommand(topic, &used);
  // The whole topic has to name the command: "help modes extra" finds "modes" but uses one word of
  // two, so it is refused.
  if (c == nullptr || used != topic.size()) {
    std::string name;
    for (const std::string& w : topic) name += (name.empty() ? "" : " ") + w;
    return UsageError("help", "no command " + name, false);
  }
  std::fputs(velkcal::HelpText(c->decl).c_str(), stdout);
  return velkcal::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  // Determined before anything can fail, since the first usage error may come on the next line.
  const bool json = WantsJson(words);
  if (words.empty()) return UsageError("", "no command given", json);
  if (words[0] == "--version") {
    std::printf("velkcal %s (libvelk-mode-parser %s)\n", velkcal::kToolVersion,
                velkcal::LibraryVersion().c_str());
    return velkcal::kExitOk;
  }
  if (IsHelp(words[0])) {
    return Help(std::vector<std::string>(words.begin() + 1, words.end()));
  }
  size_t used = 0;
  const Command* command = FindCommand(words, &used);
  if (command == nullptr) {
    // A group of two-word commands ("user", "curves") named on its own.
    const std::string subs = SubCommands(words[0]);
    if (!subs.empty()) {
      // "velkcal user --help" ends here, because FindCommand matched no command for these two
      // words.
      if (words.size() >= 2 && IsHelp(words[1])) return Help({words[0]});
      return UsageError(words[0],
                        words.size() < 2 ? "missing sub-command (" + subs + ")"
                                         : "unknown sub-command " + words[1],
                        json);
    }
    return UsageError("", "unknown command " + words[0], json);
  }
  // Drops the one or two words of the command's name, leaving its options and arguments.
  std::vector<std::string> rest(words.begin() + static_cast<long>(used),
                                words.end());
  velkcal::Args args;
  std::string message;
  // `message` has two uses: the help text, which goes to standard output with success, or the
  // reason for a usage error.
  switch (velkcal::ParseArguments(command->decl, rest, &args, &message)) {
    case velkcal::Parsed::kHelp:
      std::fputs(message.c_str(), stdout);
      return velkcal::kExitOk;
    case velkcal::Parsed::kUsageError:
      return UsageError(command->decl.name, message, json);
    case velkcal::Parsed::kRun:
      break;
  }
  velkcal::Session session(command->decl.name, args);
  // The command runs only in a session that has started; a failed start ends with the status of a
  // finding, not of a usage error.
  if (!session.Start()) return velkcal::kExitFinding;
  return command->run(session);
}
