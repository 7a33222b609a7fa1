// velkcal curves export|import: a mode's inverse-gamma or gamma table out to
// CSV or CAL text, and such a file back in as a new app mode, so that curves
// measured and fitted with other tools never need hand-edited hex.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "tools/velkcal/commands/commands.h"
#include "tools/velkcal/commands/user_save.h"
#include "tools/velkcal/formats/curves/curve_checks.h"
#include "tools/velkcal/formats/curves/curve_file.h"
#include "tools/velkcal/formats/curves/curve_fit.h"
#include "tools/velkcal/formats/gamma_table.h"
#include "tools/velkcal/model/curve_target.h"
#include "tools/velkcal/model/mode_lookup.h"
#include "tools/velkcal/support/files.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

namespace {

// Becomes the first line of the details text that the help of both curves commands shares.
const char kChannelNote[] =
    "Channels 0, 1 and 2 of a table (c0, c1, c2) are R, G and B.";

// The choices every curves command shares: the table and its code range.
struct TableOptions {
  TableKind kind;
  // The code that stands for 1.0 in normalised values. It starts as the range of the table kind
  // and is replaced by --range, so it can lie above or below what the kind itself has; RunImport
  // takes the smaller of the two when it fits the curve.
  uint32_t code_range;
};

// False after the usage error.
bool ReadTableOptions(const Session& session, TableOptions* options) {
  const std::string* table = session.args().Value("table");
  if (table == nullptr || !TableKindFromName(*table, &options->kind)) {
    UsageFailure(session, "--table must be igc or gc");
    return false;
  }
  // The default has to be taken after the table kind is known, since each kind brings its own
  // range.
  options->code_range = options->kind.code_range;
  const std::string* range = session.args().Value("range");
  int value = 0;
  if (range != nullptr) {
    // Zero is refused along with negative numbers, because normalised values are codes divided by
    // this range. The check also makes the cast to an unsigned type below lossless.
    if (!ParseInt(*range, &value) || value < 1) {
      UsageFailure(session,
                   "--range needs the largest code, a positive number");
      return false;
    }
    options->code_range = static_cast<uint32_t>(value);
  }
  return true;
}

// The table of the found mode as three channels of one length; null after
// printing why when the mode has none that can be used.
const orv::DispFeature* UsableTable(const FoundMode& found,
                                    const TableKind& kind, GammaTable* table) {
  // The feature type doubles as the index into the mode's features, and an empty slot is null. The
  // pointer returned at the end is this one, so it is of use only while the found mode is alive.
  const orv::DispFeature* f = found.mode->features[kind.type];
  const std::string subject = found.Title();
  const std::string what = std::string(kind.name) + " table (feature " +
                           std::to_string(kind.type) + ")";
  if (f == nullptr) {
    Fail(subject, "has no " + what);
    return nullptr;
  }
  if (!DecodeGammaTable(*f, table)) {
    Fail(subject, "its " + what + " payload is too short for a table");
    return nullptr;
  }
  const size_t n = table->channels[0].size();
  // Callers rely on this check: they take the size of channel 0 as the entry count of the whole
  // table and index all three channels with it.
  if (n == 0 || table->channels[1].size() != n ||
      table->channels[2].size() != n) {
    Fail(subject, "its " + what + " holds " + ChannelSummary(table->channels) +
                      ", not three channels of one length");
    return nullptr;
  }
  return f;
}

// The creation time of an exported file, from SOURCE_DATE_EPOCH when it is
// set so that a build can reproduce the file.
std::string CreatedNow() {
  std::time_t now = std::time(nullptr);
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  // A variable that is set but empty counts as not set, and the current time stays. Otherwise its
  // value is read as decimal seconds since the start of 1970.
  if (epoch != nullptr && epoch[0] != '\0') {
    now = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
  }
  std::tm tm{};
  // UTC keeps the text independent of the time zone of the machine. With SOURCE_DATE_EPOCH=0 the
  // result in the C locale is "Thu Jan 01 00:00:00 1970".
  gmtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof(buf), "%a %b %d %H:%M:%S %Y", &tm);
  return buf;
}

// A warning: on standard error, or with --json in the document.
void Warn(const Session& session, const std::string& subject,
          const std::string& text, std::vector<std::string>* warnings) {
  // The list is filled in both output modes, and the caller decides whether to pass it on.
  // RunImport does so only for JSON, since the text form has printed each warning already.
  warnings->push_back(subject + ": " + text);
  if (!session.json()) {
    std::fprintf(stderr, "velkcal: %s: warning: %s\n", subject.c_str(),
                 text.c_str());
  }
}

const char* FormatName(CurveFormat format) {
  switch (format) {
    case CurveFormat::kCal:
      return "cal";
    case CurveFormat::kCsv:
      return "csv";
    case CurveFormat::kCsvNormalised:
      return "csv normalised";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so a
  // compiler can point out an enumerator that was added without a name here.
  return "";
}

// Checks the options first, then finds the mode, then checks its table against the code range, and
// writes the file last. Each earlier return leaves the output path untouched.
int RunExport(Session& session) {
  const Args& args = session.args();
  TableOptions options;
  // ReadTableOptions has printed the usage error by now, so only the status is passed on. The same
  // holds for the other helpers here that return false or null.
  if (!ReadTableOptions(session, &options)) return kExitUsage;
  CurveFormat format;
  // The format name and the --normalised flag are judged together, because they select one of
  // three formats between them. The format variable has no value until this call succeeds.
  if (!CurveFormatFromName(args.ValueOr("format", "csv"),
                           args.Flag("normalised"), &format)) {
    return UsageFailure(session, "--format must be csv or cal");
  }
  const std::string* out = args.Value("output");
  if (out == nullptr) {
    return UsageFailure(session, "-o FILE is needed ('-' for standard output)");
  }
  // Standard output can carry either the table or the JSON document; both together could be parsed
  // as neither.
  if (*out == "-" && session.json()) {
    return UsageFailure(session,
                        "--json prints to standard output: -o needs a file");
  }
  FoundMode found = FindPanelMode(session);
  // The lookup brings its own exit code, which is returned as it is, so the reason for the failure
  // decides the status.
  if (!found.mode) return found.exit_code;
  GammaTable table;
  if (UsableTable(found, options.kind, &table) == nullptr) return kExitFinding;

  // Counts the codes beyond the range and finds the largest code of all three channels. For codes
  // 0, 512 and 1023 with --range 1000, above becomes 1 and highest 1023, and the message then asks
  // for a range of at least 1023.
  size_t above = 0;
  uint32_t highest = 0;
  for (const std::vector<uint32_t>& channel : table.channels) {
    for (uint32_t v : channel) {
      above += v > options.code_range ? 1 : 0;
      highest = std::max(highest, v);
    }
  }
  // Such a file would not read back: its outputs run past 1, and the
  // import refuses them.
  if (above > 0) {
    return Fail(*out, std::to_string(above) +
                          " codes of the table are above the code range " +
                          std::to_string(options.code_range) +
                          " (--range), up to " + std::to_string(highest) +
                          "; give a range of at least " +
                          std::to_string(highest) + ": nothing written");
  }
  std::vector<std::string> warnings;
  CurveHeader header;
  const size_t n = table.channels[0].size();
  // The description names the panel, the mode, the table and the entry count, so that the origin
  // travels with the data in a format that has room for it.
  header.description = PanelSubject(session.panel()) + ", " + found.Title() +
                       ", " + options.kind.name + " (feature " +
                       std::to_string(options.kind.type) + "), " +
                       std::to_string(n) + " entries";
  header.code_range = options.code_range;
  header.created = CreatedNow();
  header.feature_type = options.kind.type;
  std::string reason;
  // The name "-" goes to the writer unchanged; this function treats it specially only in the usage
  // check above and in the message below.
  if (!WriteWholeFile(*out, WriteCurveFile(table.channels, header, format),
                      &reason)) {
    return Fail(*out, "cannot write: " + reason);
  }
  if (session.json()) {
    // With --json the output is always a named file here, as "-" was refused at the start, so
    // "path" never holds the dash.
    Json doc = JsonDocument("curves export");
    doc["path"] = *out;
    doc["mode"] = found.ToJson();
    doc["feature_type"] = options.kind.type;
    doc["file_format"] = FormatName(format);
    doc["entries"] = n;
    doc["code_range"] = options.code_range;
    doc["warnings"] = warnings;
    PrintJson(doc);
  } else {
    // The file holds no word of what it is; the message says it, on
    // standard error when the table itself goes to standard output.
    std::fprintf(*out == "-" ? stderr : stdout,
                 "%s: %s, %s, %zu entries, codes 0 to %u (%s)\n",
                 *out == "-" ? "standard output" : out->c_str(),
                 found.Title().c_str(), options.kind.name, n,
                 options.code_range,
                 format == CurveFormat::kCal   ? "CAL"
                 : format == CurveFormat::kCsv ? "CSV, raw codes"
                                               : "CSV, normalised");
  }
  return kExitOk;
}

// The table a file is to replace, and the other one of its mode, for the
// checks of the file.
CurveTarget TargetOf(const TableOptions& options, const GammaTable& current) {
  // The largest code the mode's table holds now, over all three channels, lets the checks compare
  // the new range with the present contents. Channel 0 gives the entry count for all, which
  // UsableTable has made sure of.
  uint32_t peak = 0;
  for (const std::vector<uint32_t>& channel : current.channels) {
    for (uint32_t v : channel) peak = std::max(peak, v);
  }
  return CurveTargetFor(options.kind, options.code_range,
                        current.channels[0].size(), peak);
}

// The option that names the mode to copy: --mode, or its older name
// --from-mode; "" after the usage error of both or neither.
std::string ImportModeOption(const Session& session) {
  const bool mode = session.args().Value("mode") != nullptr;
  const bool old_name = session.args().Value("from-mode") != nullptr;
  // Equal flags mean both options or neither. The value of mode then tells the two cases apart for
  // the message.
  if (mode == old_name) {
    UsageFailure(session, mode
                              ? "give --mode once (--from-mode is its old name)"
                              : "--mode ID is needed");
    return "";
  }
  return mode ? "mode" : "from-mode";
}

// Works in stages: the options, the curve file, the mode to copy, the checks, the fitting, and
// last the save. Up to the final call only memory is changed, so any earlier return leaves the
// user storage as it was.
int RunImport(Session& session) {
  const Args& args = session.args();
  // Needs no check of the count, since the command is declared with exactly one positional
  // argument.
  const std::string& file = args.positional()[0];
  int exit_code = kExitOk;
  if (!NeedUserPanel(session, &exit_code)) return exit_code;
  TableOptions options;
  if (!ReadTableOptions(session, &options)) return kExitUsage;
  const std::string* name = args.Value("name");
  if (name == nullptr) return UsageFailure(session, "--name NAME is needed");
  if (!AppModeNameFits(session, *name, &exit_code)) return exit_code;
  const std::string mode_option = ImportModeOption(session);
  if (mode_option.empty()) return kExitUsage;
  int id = 0;
  // The dereference is sound because ImportModeOption returns only the name of an option that was
  // given. The number is parsed just to refuse a bad id before any file is read; the lookup
  // further down gets the option name instead.
  if (!ParseInt(*args.Value(mode_option), &id)) {
    return UsageFailure(session, "--" + mode_option + " needs a mode id");
  }
  if (args.Flag("raw") && args.Flag("normalised")) {
    return UsageFailure(session, "give --raw or --normalised, not both");
  }
  // kUnknown leaves the scale to be settled from the file itself while it is read and judged.
  const CurveScale wanted = args.Flag("raw")          ? CurveScale::kRaw
                            : args.Flag("normalised") ? CurveScale::kNormalised
                                                      : CurveScale::kUnknown;
  const bool force = args.Flag("force");

  std::string content;
  std::string error;
  if (!ReadRegularFile(file, &content, &error)) {
    return Fail(file, "cannot read: " + error);
  }
  CurveRows rows;
  CurveError bad;
  if (!ReadCurveFile(content, options.code_range, wanted, &rows, &bad)) {
    std::string where = file;
    if (bad.line > 0) where += ":" + std::to_string(bad.line);
    return Fail(where, bad.reason);
  }

  FoundMode found = FindPanelMode(session, mode_option);
  if (!found.mode) return found.exit_code;
  GammaTable old_table;
  // Fetched as a pointer that can be written through, since the new curve goes into this feature
  // later on. It may still be null here; the UsableTable call that follows refuses that case
  // before anything uses it.
  orv::DispFeature* feature = found.mode->features[options.kind.type];
  if (UsableTable(found, options.kind, &old_table) == nullptr) {
    return kExitFinding;
  }
  const size_t n = old_table.channels[0].size();
  // Judges the rows as they were read, before any fitting, so that clamping and rounding cannot
  // hide a value that is out of range.
  CurveVerdict verdict = JudgeCurve(rows, TargetOf(options, old_table));
  // Comes before the test of --force and ignores it: as long as the scale is open, there is no
  // telling whether a number is a code or a fraction of the range.
  if (!verdict.unknown_scale.empty()) {
    return Fail(file, verdict.unknown_scale + "; nothing saved");
  }
  if (!verdict.faults.empty() && !force) {
    // Every fault at once, so that one run shows all that is wrong: a line
    // each, or in the one JSON error.
    std::string why;
    // In JSON mode the faults are joined into the one error text, each followed by "; ". In text
    // mode they go out line by line and why stays empty, so the closing message does not repeat
    // them.
    for (const std::string& f : verdict.faults) {
      if (session.json()) {
        why += f + "; ";
      } else {
        std::fprintf(stderr, "velkcal: %s: %s\n", file.c_str(), f.c_str());
      }
    }
    return Fail(file, why + "not a curve of the " + options.kind.name +
                          " table: nothing saved");
  }
  std::vector<std::string> warnings;
  // Faults can only be left here when --force was given, and they are then reported as warnings.
  // The notes that follow are warnings with or without it.
  for (const std::string& f : verdict.faults) {
    Warn(session, file, f, &warnings);
  }
  for (const std::string& note : verdict.notes) {
    Warn(session, file, note, &warnings);
  }
  // Never a code above the largest the table takes, also with --force.
  FittedTable fitted = FitToTable(
      rows, n, std::min(options.code_range, options.kind.code_range));
  // Looks at the fitted codes and not at the rows of the file, so the warning describes the
  // entries that will be saved, after resampling and rounding.
  for (const Fall& f : FindFalls(fitted.channels)) {
    Warn(session, file,
         std::string("channel ") + ChannelName(f.channel) +
             " is not monotonic: entry " + std::to_string(f.entry) + " is " +
             std::to_string(f.code) + ", below the " +
             std::to_string(f.before) + " before it",
         &warnings);
  }
  // Compares with old_table, the copy decoded earlier, code by code over the three channels. One
  // entry that changes in every channel counts as 3, which is why the message sets the number
  // against 3 * n.
  size_t changed = 0;
  for (int c = 0; c < 3; ++c) {
    for (size_t i = 0; i < n; ++i) {
      changed += fitted.channels[c][i] != old_table.channels[c][i] ? 1 : 0;
    }
  }
  // Changes the feature of the found mode in memory, and this altered mode is what SaveAsAppMode
  // receives. It has to succeed first, or the copy would be saved with its old curve.
  if (!WriteGammaChannels(fitted.channels, feature)) {
    return Fail(found.Title(), "its table payload cannot take the new curve");
  }
  // Names the reason for resampling. A file of 33 rows for a table of 257 entries reads "33 rows
  // resampled to 257 entries", with the changes out of 771 codes. When the row count equals the
  // entry count and the fit resampled all the same, the inputs must differ, and the text says so.
  std::string what =
      found.Title() + " with its " + options.kind.name + " from " + file +
      " (" + std::to_string(rows.input.size()) + " rows" +
      (fitted.resampled
           ? std::string(rows.input.size() == n ? " at other inputs, resampled"
                                                : " resampled") +
                 " to " + std::to_string(n) + " entries"
           : "") +
      "; " + std::to_string(changed) + " of " + std::to_string(3 * n) +
      " codes differ)";
  Json details = Json::object();
  details["source"] = found.ToJson();
  details["feature_type"] = options.kind.type;
  details["rows"] = rows.input.size();
  details["entries"] = n;
  details["resampled"] = fitted.resampled;
  details["clamped"] = fitted.clamped;
  details["scale"] = rows.scale == CurveScale::kRaw ? "raw" : "normalised";
  // Tells whether --force made a difference: it stays false when the option was given for a curve
  // without faults.
  details["forced"] = force && !verdict.faults.empty();
  details["codes_changed"] = changed;
  // Printed before the save is tried, so this line describes the mode that is handed over and is
  // no sign that it was stored.
  if (!session.json()) std::printf("%s\n", what.c_str());
  // The text form said the warnings as they came; the JSON document
  // carries them.
  return SaveAsAppMode(session, found.mode.get(), *name, false, details,
                       session.json() ? warnings : std::vector<std::string>());
}

}  // namespace

// The commands are function-local statics, so the pointers in the returned list stay valid until
// the program ends, however often this is called.
std::vector<const Command*> CurvesCommands() {
  // Has to stand before the two commands, because both build their help text from it when they are
  // initialised, on the first call.
  static const std::string details =
      std::string(kChannelNote) +
      "\nThe code range is the largest code of the table: 4095 for inverse "
      "gamma\n(12-bit), 1023 for gamma (10-bit); normalised values are code / "
      "range.\nThe mode is looked for in the panel's generic, factory and user "
      "file, "
      "in\nthat order, unless --from names one. FILE is read or written as "
      "given, not\nunder --root.";
  // Takes no positional argument: the file to write comes from -o alone, and RunExport insists on
  // it.
  static const Command export_command = {
      {"curves export",
       "",
       "write a mode's inverse-gamma or gamma table as CSV or CAL text",
       details + "\n\nCSV is plain: the header \"index,R,G,B\" and rows "
                 "of raw codes, or with\n--normalised \"input,R,G,B\" and "
                 "values from 0 to 1, no other line; the\nmessage says the "
                 "code range. CAL is the CGATS-style text (RGB_I RGB_R\n"
                 "RGB_G RGB_B) that display calibration tools read and write, "
                 "with the code\nrange and the feature type as keywords.",
       {RootOption(),
        PanelOption(),
        {"mode", 0, "ID", "the mode's id"},
        {"from", 0, "KIND", "generic, factory or user: where --mode looks"},
        {"table", 0, "TABLE", "igc (inverse gamma) or gc (gamma)"},
        {"format", 0, "FORMAT", "csv (default) or cal"},
        {"normalised", 0, "", "CSV with values from 0 to 1"},
        {"range", 0, "CODE", "the largest code (default 4095 igc, 1023 gc)"},
        {"output", 'o', "FILE", "the file to write ('-' standard output)"},
        JsonOption()},
       0,
       0,
       "velkcal curves export --root examples/device --panel demo --mode 2 "
       "--table igc --format cal -o cinema_igc.cal"},
      RunExport};
  // Asks for exactly one positional argument, the bounds 1 and 1, and RunImport relies on that
  // when it takes the first one unchecked.
  static const Command import_command = {
      {"curves import",
       "FILE",
       "save a mode with a table read from CSV or CAL text as a new app mode",
       details +
           "\n\nThe new mode is a copy of --mode with the table replaced: "
           "resampled to\nthe mode's entry count when the file has another "
           "number of rows or rows at\nother inputs than the entries' (a file "
           "coarser than the table is warned\nabout), rounded to codes. A file "
           "that cannot mean this table is refused\nand nothing is saved: "
           "values outside 0 to 1 in a normalised file or\noutside the code "
           "range in a raw one, fractions in a raw file, a\nCODE_RANGE, "
           "FEATURE_TYPE or description naming the other table, inputs\nthat "
           "do not run from 0 to 1, a peak below half the code range, a\n"
           "channel of one code at every row, a --range beyond the table's\n"
           "largest code or below the codes it holds now. --force saves it "
           "all\n"
           "the same (clamped, rounded, held flat) and warns. CAL is "
           "normalised; a\nCSV header \"index\" means raw codes, \"input\" "
           "values from 0 to 1; else the\ndata decides, and --raw or "
           "--normalised where it cannot. A channel that\nfalls is warned "
           "about. The mode is saved through the user storage, as\n`user "
           "save` does.",
       {RootOption(),
        PanelOption(),
        {"mode", 0, "ID", "the mode to copy"},
        {"from-mode", 0, "ID", "the old name of --mode"},
        {"from", 0, "KIND", "generic, factory or user: where --mode looks"},
        {"table", 0, "TABLE", "igc (inverse gamma) or gc (gamma)"},
        {"name", 0, "NAME", "the new mode's name (needed)"},
        {"range", 0, "CODE", "the largest code (default 4095 igc, 1023 gc)"},
        {"raw", 0, "", "the file holds raw codes"},
        {"normalised", 0, "", "the file holds values from 0 to 1"},
        {"force", 0, "", "save a curve that fails the checks, with warnings"},
        DryRunOption(),
        JsonOption()},
       1,
       1,
       "velkcal curves import cinema_igc.cal --root /tmp/demo --panel demo "
       "--mode 2 --table igc --name \"Cinema measured\""},
      RunImport};
  return {&export_command, &import_command};
}

}  // namespace velkcal
