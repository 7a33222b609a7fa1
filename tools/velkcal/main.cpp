// velkcal: what the library makes of a panel's calibration files, why, and
// safe edits of the user file; built only from the library's public
// interfaces.
//
//   velkcal COMMAND [options] [arguments]
#include <cstdio>
#include <string>
#include <vector>

#include "tools/velkcal/commands.h"

namespace {

using velkcal::Command;

std::vector<const Command*> AllCommands() {
  std::vector<const Command*> all = {
      &velkcal::ModesCommand(), &velkcal::ExplainCommand(),
      &velkcal::CheckCommand(), &velkcal::DumpCommand(),
      &velkcal::PlotCommand(),  &velkcal::DiffCommand()};
  for (const Command* c : velkcal::UserCommands()) all.push_back(c);
  for (const Command* c : velkcal::CurvesCommands()) all.push_back(c);
  return all;
}

std::string Overview() {
  std::string text =
      "usage: velkcal COMMAND [options] [arguments]\n\n"
      "Shows what the colour-mode library makes of a panel's calibration "
      "files,\nwhy, and edits the user file through the library.\n\n"
      "commands:\n";
  for (const Command* c : AllCommands()) {
    std::string left = "  " + c->decl.name;
    if (left.size() < 16) left.resize(16, ' ');
    text += left + " " + c->decl.summary + "\n";
  }
  text +=
      "\n'velkcal COMMAND --help' describes a command. Exit status: 0 "
      "success,\n1 a finding or a refused operation, 2 a usage error.\n";
  return text;
}

int UsageError(const std::string& command, const std::string& reason) {
  std::fprintf(stderr, "velkcal%s%s: %s\n", command.empty() ? "" : " ",
               command.c_str(), reason.c_str());
  std::fprintf(stderr, "Try 'velkcal %s%s--help'.\n", command.c_str(),
               command.empty() ? "" : " ");
  return velkcal::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty()) return UsageError("", "no command given");
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    std::fputs(Overview().c_str(), stdout);
    return velkcal::kExitOk;
  }
  // A command is one or two words ("modes", "user save").
  const Command* command = nullptr;
  size_t used = 0;
  for (const Command* c : AllCommands()) {
    const std::string& name = c->decl.name;
    size_t space = name.find(' ');
    if (space == std::string::npos) {
      if (words[0] == name) {
        command = c;
        used = 1;
      }
    } else if (words.size() >= 2 && words[0] == name.substr(0, space) &&
               words[1] == name.substr(space + 1)) {
      command = c;
      used = 2;
    }
  }
  if (command == nullptr) {
    // A group of two-word commands ("user", "curves") named on its own.
    std::string subs;
    for (const Command* c : AllCommands()) {
      const std::string& name = c->decl.name;
      size_t space = name.find(' ');
      if (space != std::string::npos && name.compare(0, space, words[0]) == 0 &&
          space == words[0].size()) {
        subs += (subs.empty() ? "" : ", ") + name.substr(space + 1);
      }
    }
    if (!subs.empty()) {
      if (words.size() >= 2 && (words[1] == "--help" || words[1] == "-h")) {
        std::fputs(Overview().c_str(), stdout);
        return velkcal::kExitOk;
      }
      return UsageError(words[0], words.size() < 2
                                      ? "missing sub-command (" + subs + ")"
                                      : "unknown sub-command " + words[1]);
    }
    return UsageError("", "unknown command " + words[0]);
  }
  std::vector<std::string> rest(words.begin() + static_cast<long>(used),
                                words.end());
  velkcal::Args args;
  std::string message;
  switch (velkcal::ParseArguments(command->decl, rest, &args, &message)) {
    case velkcal::Parsed::kHelp:
      std::fputs(message.c_str(), stdout);
      return velkcal::kExitOk;
    case velkcal::Parsed::kUsageError:
      return UsageError(command->decl.name, message);
    case velkcal::Parsed::kRun:
      break;
  }
  velkcal::Session session(args);
  if (!session.Start()) return velkcal::kExitFinding;
  return command->run(session);
}
