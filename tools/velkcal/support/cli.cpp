// Parsing of one command's arguments and its --help text.
#include "tools/velkcal/support/cli.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace velkcal {

// Turns a command's declaration into parsed arguments or help text. ParseArguments builds a
// Parser, which walks the words once, looks options up in the declared list plus --verbose and
// --help, and files their values into Args under the long name, whichever spelling was used; other
// words become positional. AllOptions feeds both the parser and HelpText, so the help lists
// exactly the options that are accepted.
OptionDecl RootOption() {
  return {"root", 0, "DIR",
          "filesystem root the device paths lie under (default /)"};
}

OptionDecl TwoRootsOption(const std::string& purpose) {
  OptionDecl root = RootOption();
  root.repeatable = true;
  root.help += "; twice (OLD NEW) " + purpose;
  return root;
}

OptionDecl PanelOption() {
  return {"panel", 0, "NAME",
          "panel name of the calibration files (default: none, the "
          "panel-independent names)"};
}

OptionDecl JsonOption() { return {"json", 0, "", "print JSON"}; }

const std::string* Args::Value(const std::string& name) const {
  auto it = values_.find(name);
  // Run creates an entry only by pushing a value, so a name that is present has a non-empty list
  // and front() is valid. A flag stores one empty string.
  return it == values_.end() ? nullptr : &it->second.front();
}

std::vector<std::string> Args::Values(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>() : it->second;
}

std::string Args::ValueOr(const std::string& name,
                          const std::string& fallback) const {
  const std::string* v = Value(name);
  return v != nullptr ? *v : fallback;
}

namespace {

std::vector<OptionDecl> AllOptions(const CommandDecl& decl) {
  std::vector<OptionDecl> all = decl.options;
  all.push_back({"verbose", 0, "", "show the library's log lines on stderr"});
  all.push_back({"help", 'h', "", "show this help"});
  return all;
}

}  // namespace

// Keeps the parse state of one command line.
class Parser {
 public:
  Parser(const CommandDecl& decl, Args* args)
      : decl_(decl), options_(AllOptions(decl)), args_(args) {}

  Parsed Run(const std::vector<std::string>& argv, std::string* message) {
    bool options_done = false;
    for (size_t i = 0; i < argv.size(); ++i) {
      const std::string& word = argv[i];
      // A negative number ("-3") is an argument, not an option.
      bool negative_number = word.size() >= 2 && word[0] == '-' &&
                             word[1] >= '0' && word[1] <= '9';
      // A lone "-" is shorter than two characters and so counts as an argument, as does every word
      // after "--".
      if (options_done || word.size() < 2 || word[0] != '-' ||
          negative_number) {
        args_->positional_.push_back(word);
        continue;
      }
      if (word == "--") {
        options_done = true;
        continue;
      }
      std::string name = word;
      std::string value;
      bool has_value = false;
      const OptionDecl* opt = nullptr;
      if (word.compare(0, 2, "--") == 0) {
        name = word.substr(2);
        // Only the first '=' splits: --root=a=b gives the name root and the value a=b.
        size_t eq = name.find('=');
        if (eq != std::string::npos) {
          value = name.substr(eq + 1);
          name = name.substr(0, eq);
          has_value = true;
        }
        opt = FindLong(name);
      } else if (word.size() == 2) {
        // Longer words with a single dash leave opt null, so bundled flags and attached values
        // such as -ofile are refused as unknown.
        opt = FindShort(word[1]);
      }
      if (opt == nullptr) {
        *message = "unknown option " + word;
        return Parsed::kUsageError;
      }
      if (opt->value.empty()) {
        if (has_value) {
          *message = "option --" + opt->name + " takes no value";
          return Parsed::kUsageError;
        }
      } else if (!has_value) {
        if (i + 1 >= argv.size()) {
          *message =
              "option --" + opt->name + " needs a value (" + opt->value + ")";
          return Parsed::kUsageError;
        }
        // The next word is taken whatever it looks like, so --root --json makes "--json" the root.
        // The increment keeps the loop from reading it again.
        value = argv[++i];
      }
      // The key is the declared long name, so -h followed by --help counts as given twice.
      if (args_->values_.count(opt->name) != 0 && !opt->repeatable) {
        *message = "option --" + opt->name + " given twice";
        return Parsed::kUsageError;
      }
      args_->values_[opt->name].push_back(value);
    }
    // Help is answered before the arguments are counted, so it works without the required ones; an
    // option error anywhere on the line still wins.
    if (args_->Flag("help")) {
      *message = HelpText(decl_);
      return Parsed::kHelp;
    }
    size_t n = args_->positional_.size();
    if (n < decl_.min_args) {
      *message = decl_.args.empty() ? "missing argument"
                                    : "missing argument: " + decl_.args;
      return Parsed::kUsageError;
    }
    // With max_args 1 and the arguments a b, n is 2 and positional_[1] names b, the first surplus
    // one. kUnbounded is the largest size_t, so n cannot exceed it.
    if (n > decl_.max_args) {
      *message = "unexpected argument " + args_->positional_[decl_.max_args];
      return Parsed::kUsageError;
    }
    return Parsed::kRun;
  }

 private:
  const OptionDecl* FindLong(const std::string& name) const {
    for (const OptionDecl& o : options_) {
      if (o.name == name) return &o;
    }
    return nullptr;
  }
  const OptionDecl* FindShort(char c) const {
    for (const OptionDecl& o : options_) {
      if (o.short_name != 0 && o.short_name == c) return &o;
    }
    return nullptr;
  }

  const CommandDecl& decl_;
  // FindLong and FindShort return pointers into this vector, so it must not change while Run holds
  // one.
  std::vector<OptionDecl> options_;
  Args* args_;
};

Parsed ParseArguments(const CommandDecl& decl,
                      const std::vector<std::string>& argv, Args* args,
                      std::string* message) {
  Parser parser(decl, args);
  return parser.Run(argv, message);
}

std::string HelpText(const CommandDecl& decl) {
  std::string text = "usage: velkcal " + decl.name + " [options]";
  if (!decl.args.empty()) text += " " + decl.args;
  text += "\n\n" + decl.summary + "\n";
  if (!decl.details.empty()) text += "\n" + decl.details + "\n";
  text += "\noptions:\n";
  for (const OptionDecl& o : AllOptions(decl)) {
    std::string left = "  ";
    if (o.short_name != 0) {
      left += std::string("-") + o.short_name + ", ";
    }
    left += "--" + o.name;
    if (!o.value.empty()) left += " " + o.value;
    // Pads the option column to 22 characters: "  --root DIR" has 12 and gets ten spaces. A longer
    // entry is kept whole.
    if (left.size() < 22) left.resize(22, ' ');
    text += left + " " + o.help + "\n";
  }
  if (!decl.example.empty()) text += "\nexample:\n  " + decl.example + "\n";
  return text;
}

bool ParseInt(const std::string& text, int* value) {
  // The longest int, -2147483648, has 11 characters. The limit also refuses longer zero-padded
  // numbers.
  if (text.empty() || text.size() > 11) return false;
  size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0 || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace velkcal
