// The command-line framework of velkcal: each command declares its options
// and positional arguments once; the parser, the --help text and the usage
// errors all come from that declaration.
#ifndef VELK_TOOLS_VELKCAL_SUPPORT_CLI_H_
#define VELK_TOOLS_VELKCAL_SUPPORT_CLI_H_

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace velkcal {

// Exit statuses of every command.
constexpr int kExitOk = 0;
constexpr int kExitFinding = 1;  // a finding, a refused operation, a bad file
constexpr int kExitUsage = 2;    // the command line itself is wrong

struct OptionDecl {
  std::string name;         // long name without the dashes: "root"
  char short_name;          // one-letter alias ('o' for -o), or 0
  std::string value;        // placeholder of the value ("DIR"); empty: a flag
  std::string help;         // one line
  bool repeatable = false;  // may be given more than once ("--root A --root B")
};

struct CommandDecl {
  std::string name;     // "modes", "user save"
  std::string args;     // synopsis of the positional arguments: "FILE..."
  std::string summary;  // one line for the command list
  std::string details;  // further lines of --help, may be empty
  std::vector<OptionDecl> options;  // --verbose and --help are added
  size_t min_args = 0;
  size_t max_args = 0;
  std::string example;  // one command line that runs on the example panel
};

constexpr size_t kUnbounded = static_cast<size_t>(-1);

// The options every command shares.
OptionDecl RootOption();
// --root of the commands that also take it twice (OLD NEW); `purpose` ends
// the help line ("to compare two trees").
OptionDecl TwoRootsOption(const std::string& purpose);
OptionDecl PanelOption();
OptionDecl JsonOption();

// The result of parsing one command's arguments.
class Args {
 public:
  bool Flag(const std::string& name) const { return values_.count(name) != 0; }
  // The value given for an option, or null when it was not given.
  const std::string* Value(const std::string& name) const;
  // Every value given for a repeatable option, in the order given.
  std::vector<std::string> Values(const std::string& name) const;
  std::string ValueOr(const std::string& name,
                      const std::string& fallback) const;
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  friend class Parser;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
};

enum class Parsed { kRun, kHelp, kUsageError };

// Parses `argv` (the words after the command's name) against `decl`. With
// kHelp, `message` holds the help text; with kUsageError, a one-line reason.
Parsed ParseArguments(const CommandDecl& decl,
                      const std::vector<std::string>& argv, Args* args,
                      std::string* message);

// The full --help text of a command.
std::string HelpText(const CommandDecl& decl);

// A strict decimal 32-bit integer ("12", "-1"); false for anything else.
bool ParseInt(const std::string& text, int* value);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_SUPPORT_CLI_H_
