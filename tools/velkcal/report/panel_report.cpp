// The sections of the panel report.
#include "tools/velkcal/report/panel_report.h"

#include <cstdio>
#include <functional>

#include "tools/velkcal/diff/diff_render.h"
#include "tools/velkcal/diff/panel_diff.h"
#include "tools/velkcal/formats/gamma_table.h"
#include "tools/velkcal/model/asset_summary.h"
#include "tools/velkcal/plot/table_charts.h"
#include "tools/velkcal/render/fate_text.h"
#include "tools/velkcal/render/mode_report.h"
#include "tools/velkcal/report/html_page.h"
#include "tools/velkcal/support/markup.h"
#include "tools/velkcal/support/session.h"
#include "tools/velkcal/support/version.h"

namespace velkcal {

namespace {

// The break goes between lines, with none after the last, so the result fits a table cell or a pre
// block.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
  return text;
}

// The model that everything but the two colour mode lists is drawn from. Anchors, summary,
// sections and comparison must all use this same choice, or ids and positions would not match.
const PanelModel& Chosen(const ReportInput& in) {
  return in.combine ? *in.merging_on : *in.merging_off;
}

// Whether the colour modes were compared merged: a merge made or broken
// shows only with merging on, so the reader must know which was asked.
std::string MergingWord(const PanelModel& model) {
  return std::string("merging ") + (model.merging ? "on" : "off");
}

// A link of the contents or the summary, its text escaped.
struct Link {
  // The bare anchor name; LinkItem puts the # in front of it.
  std::string id;
  std::string text;
  std::string css_class;
};

std::string LinkItem(const Link& l) {
  return "<li" + HtmlAttribute("class", l.css_class) + "><a href=\"#" +
         XmlEscape(l.id) + "\">" + HtmlText(l.text) + "</a></li>\n";
}

std::string LinkList(const std::vector<Link>& links, const std::string& cls) {
  std::string html = "<ul" + HtmlAttribute("class", cls) + ">\n";
  for (const Link& l : links) html += LinkItem(l);
  return html + "</ul>\n";
}

// The anchors of the page, made once so that the contents, the summary and
// the sections agree; ids are numbers and words of the tool's own, never a
// mode's name, and unique whatever ids a broken file repeats.
class Anchors {
 public:
  // Returns the wanted id when it is free and otherwise the first free numbered one: asked three
  // times for "m-3", it gives "m-3", "m-3-2" and "m-3-3". Each candidate is checked too, so a
  // suffix cannot collide with an id already given out. The result depends on the order of the
  // calls.
  std::string Make(const std::string& wanted) {
    std::string id = wanted;
    for (int n = 2; Taken(id); ++n) id = wanted + "-" + std::to_string(n);
    taken_.push_back(id);
    return id;
  }

 private:
  bool Taken(const std::string& id) const {
    for (const std::string& t : taken_) {
      if (t == id) return true;
    }
    return false;
  }
  std::vector<std::string> taken_;
};

std::string ModeTitle(const PanelFile& f, const orv::DispMode& m) {
  // The qualifier reaches the three-argument function of the enclosing namespace rather than this
  // local overload.
  return velkcal::ModeTitle(f.kind, m.mode_info.mode_id, m.mode_info.name);
}

// The cast rests on the name alone, so it may be used only with names whose config is a
// GammaPostBlendConfig, as TablesOf does. An entry with the right name but no config is passed
// over. The pointer is borrowed from the asset list and lives no longer than that config.
const velk::GammaPostBlendConfig* TableAsset(
    const std::vector<velk::HwConfigPayload>& assets, const std::string& name) {
  for (const auto& a : assets) {
    if (a.name == name && a.config != nullptr) {
      return static_cast<const velk::GammaPostBlendConfig*>(a.config.get());
    }
  }
  return nullptr;
}

// Either pointer is null when the mode has no such asset, and both are borrowed from the listed
// mode.
AssetTables TablesOf(const ListedMode& m) {
  return {TableAsset(m.hardware, velk::kPostBlendIgc),
          TableAsset(m.hardware, velk::kPostBlendGc)};
}

// Gives the first listed mode with the key, or null, as when a colour mode exists on only one side
// of a comparison.
const ListedMode* ListedWithKey(const PanelModel& model,
                                const velk::ColorMode& key) {
  for (const ListedMode& l : model.color_modes) {
    if (SameKey(l.mode, key)) return &l;
  }
  return nullptr;
}

// Everything the page links to, worked out before it is written.
struct Plan {
  // Hands out every id below, which keeps them unique across the whole page and not just within
  // one list.
  Anchors anchors;
  // Matches merging_off's colour modes by position, as on_ids does merging_on's.
  std::vector<std::string> off_ids;  // per colour mode, merging off
  std::vector<std::string> on_ids;
  // The outer index is that of FileAt, the inner one the mode's position in its file.
  std::vector<std::vector<std::string>> mode_ids;  // per file, per mode
  std::vector<Link> mode_links;
  // With --against.
  bool against = false;
  // Kept with the ids made from it, so that links and sections come from one and the same
  // comparison.
  PanelDelta delta;
  // Unchanged entries hold "", which keeps the positions equal to those of delta.modes.
  std::vector<std::string> change_ids;  // per entry of delta.modes
  // Unlike change_ids this holds changed modes only: with the modes same, changed, same, added
  // there are two ids, so it must be walked with a counter of its own.
  std::vector<std::vector<std::string>> file_change_ids;  // per file, mode
  std::vector<Link> change_links;
};

// The generic, factory and user file as 0, 1 and 2, the order of
// PanelDelta::files.
const PanelFile* FileAt(const PanelModel& m, int i) {
  // Any index other than 0 and 1 gives the user file, so callers keep to 0, 1 and 2.
  return i == 0 ? &m.generic : i == 1 ? &m.factory : &m.user;
}

// Shows two sources in turn: the table comes from the chosen model, the findings below it from the
// separate checks.
void Files(const ReportInput& in, HtmlPage* page) {
  page->Heading(2, "Files and findings", "files");
  const PanelModel& model = Chosen(in);
  std::vector<std::vector<Cell>> rows;
  for (const PanelFile* f : {&model.generic, &model.factory, &model.user}) {
    std::string path = f->path.empty() ? "none" : f->path;
    std::string state = FileStateName(f->state);
    if (f->state == FileState::kUnusable) state += ": " + f->problem;
    rows.push_back(
        {{KindName(f->kind), "", false},
         {path, "", false},
         {state, f->state == FileState::kUnusable ? "error" : "", false},
         {std::to_string(f->modes.size()), "", false},
         {f->default_mode ? std::to_string(*f->default_mode)
                          : std::string("none"),
          "", false}});
  }
  // The widths are percentages and add up to 100; the path and the state, which may carry a
  // problem text, get most of it.
  page->Table({"file", "path", "state", "modes", "default mode"}, rows, {},
              {9, 38, 37, 7, 9});
  // The checks are optional; without them the section ends at the table.
  if (in.checks == nullptr) return;
  for (const FileReport& r : *in.checks) {
    page->Heading(3, std::string(KindName(r.kind)) + " file " +
                         (r.path.empty() ? std::string("(none)") : r.path));
    // A missing or unreadable file is dealt with before the findings are looked at, since an empty
    // list would otherwise show it as a file with no findings.
    if (r.missing) {
      page->Paragraph("not there: the service reads no modes from it", "muted");
      continue;
    }
    if (!r.read_error.empty()) {
      page->Paragraph("cannot be read: " + r.read_error, "error");
      continue;
    }
    if (r.findings.empty()) {
      page->Paragraph("no findings", "ok");
      continue;
    }
    std::vector<Cell> items;
    for (const Finding& f : r.findings) {
      items.push_back({"line " + std::to_string(f.line) + ": " +
                           (f.error ? "error" : "warning") + ": " + f.text,
                       f.error ? "error" : "warning", false});
    }
    page->List(items);
  }
}

std::string Assets(const std::vector<velk::HwConfigPayload>& assets) {
  std::vector<std::string> lines;
  for (const auto& a : assets) lines.push_back(AssetText(a));
  return lines.empty() ? "none" : Join(lines);
}

// Called once for each merging setting. Row i takes ids[i] as its anchor, so the ids must be the
// ones MakePlan made for this very model.
void ColourModes(const PanelModel& model, const std::string& title,
                 const std::vector<std::string>& ids, HtmlPage* page) {
  page->Heading(3, title + ": " + std::to_string(model.color_modes.size()) +
                       " colour modes");
  for (const std::string& w : model.warnings) {
    page->Paragraph("warning: " + w, "warning");
  }
  std::vector<std::vector<Cell>> rows;
  for (size_t i = 0; i < model.color_modes.size(); ++i) {
    const ListedMode& l = model.color_modes[i];
    const ModeFate* source = model.SourceOf(i);
    std::string from = source != nullptr ? FateTitle(*source) : "not known";
    if (source != nullptr) {
      std::vector<std::string> merge = MergeLines(model, *source);
      // Only a merged mode adds its first merge line, which must exist then, because front() of an
      // empty vector is undefined. The failed attempts of an unmerged mode are left to the Explain
      // table.
      if (source->merged_with) from += ", " + merge.front();
    }
    rows.push_back({{std::to_string(i), "", false},
                    {ColorModeText(l.mode), "", false},
                    {from, "", false},
                    {Assets(l.hardware), "", true},
                    {Assets(l.software), "", true}});
  }
  page->Table(
      {"#", "colour mode", "from", "hardware assets", "software assets"}, rows,
      ids, {4, 14, 16, 46, 20});
}

void Explain(const ReportInput& in, HtmlPage* page) {
  const PanelModel& model = Chosen(in);
  page->Heading(2, "What became of each display mode", "explain");
  page->Paragraph(std::string("As the service's Init treats them, merging ") +
                  (model.merging ? "on" : "off") + ".");
  std::vector<std::vector<Cell>> rows;
  // Pointers into model.fates, in the form CountFates takes; the model must stay unchanged while
  // they are in use.
  std::vector<const ModeFate*> all;
  for (const ModeFate& f : model.fates) {
    all.push_back(&f);
    std::vector<std::string> merge = MergeLines(model, f);
    const char* outcome_class = f.outcome == Outcome::kListed    ? ""
                                : f.outcome == Outcome::kDropped ? "warning"
                                                                 : "error";
    // The merge cell keeps its line breaks only when there are several lines, as Join's breaks
    // would otherwise collapse into blanks.
    rows.push_back(
        {{FateTitle(f), "", false},
         {merge.empty() ? "not offered" : Join(merge), "", merge.size() > 1},
         {OutcomeLine(model, f), outcome_class, false}});
  }
  page->Table({"display mode", "merge", "outcome"}, rows, {}, {26, 34, 40});
  const FateCounts c = CountFates(all);
  page->Paragraph(std::to_string(c.listed) + " listed, " +
                  std::to_string(c.dropped) + " dropped, " +
                  std::to_string(c.failed) + " failed to convert, " +
                  std::to_string(c.merged) + " merged");
}

// Walks files and modes in the same order as MakePlan, so that each section gets the id its link
// in the contents points to.
void Modes(const ReportInput& in, const Plan& plan, HtmlPage* page) {
  const PanelModel& model = Chosen(in);
  PlotOptions options;
  options.gamma = in.gamma;
  page->Heading(2, "Display modes and their tables", "modes");
  page->Paragraph(
      "Each mode of each file as the database reads it (before any merge), "
      "with its inverse-gamma and gamma tables. Channels 0, 1 and 2 are "
      "drawn as R, G and B.");
  for (int i = 0; i < 3; ++i) {
    const PanelFile* f = FileAt(model, i);
    for (size_t k = 0; k < f->modes.size(); ++k) {
      const auto& m = f->modes[k];
      const std::string title = ModeTitle(*f, *m);
      page->BeginSection("mode", plan.mode_ids[static_cast<size_t>(i)][k]);
      page->Heading(3, title);
      page->Preformatted(ModeText(*m, 0));
      // The note appears only when both tables are absent; one of them is enough for charts.
      if (m->features[kFeatureIgc] == nullptr &&
          m->features[kFeatureGc] == nullptr) {
        page->Paragraph("no inverse-gamma or gamma table", "muted");
      } else {
        // Goes through Raw because the SVG element is markup already, and Paragraph would escape
        // it into visible text.
        page->Raw(ChartsSvgElement(title, ModeCharts(*m, options)));
      }
      page->EndSection();
    }
  }
}

// The old and the new tables overlaid, and their difference.
void ChangeCharts(
    const std::string& title, const PlotOptions& base,
    const std::function<std::vector<CurveChart>(const PlotOptions&)>& charts,
    HtmlPage* page) {
  // The chart function runs twice on copies of the base options, which differ only in the
  // difference flag, so the caller's options stay as they were and both pictures show the same
  // tables.
  PlotOptions overlay = base;
  page->Raw(
      ChartsSvgElement(title + ": new, with the old dashed", charts(overlay)));
  PlotOptions difference = base;
  difference.difference = true;
  page->Raw(ChartsSvgElement(title + ": new minus old", charts(difference)));
}

bool HasTables(const orv::DispMode& m) {
  return m.features[kFeatureIgc] != nullptr ||
         m.features[kFeatureGc] != nullptr;
}

// An entry for either table is enough; what changed in it is not looked at.
bool TablesChanged(const ModeDelta& d) {
  for (const FeatureDelta& f : d.features) {
    if (f.type == kFeatureIgc || f.type == kFeatureGc) return true;
  }
  return false;
}

// Reports on two levels: first the colour modes the device offers, then the display modes of each
// file. The old side is in.against, the new side the chosen model, both already compared in
// plan.delta. Needs in.against to be set.
void Changes(const ReportInput& in, const Plan& plan, HtmlPage* page) {
  const PanelModel& now = Chosen(in);
  const PanelDelta& delta = plan.delta;
  page->Heading(2, "Changes against " + in.against_root, "changes");
  page->Heading(3, "What the device offers differently");
  page->Paragraph(MergingWord(now) + ": " + PanelDeltaCounts(delta) + ".");
  if (!delta.colour_modes_compared) {
    std::string why = ColourModesNotComparedText(delta);
    // The last character is cut off, so the text must end in one that can go, such as a line
    // break.
    page->Paragraph(why.substr(0, why.size() - 1), "error");
  }
  for (size_t i = 0; i < delta.modes.size(); ++i) {
    const ColorModeDelta& d = delta.modes[i];
    if (d.kind == DeltaKind::kSame) continue;
    // A delta holding just this entry lets the shared text renderer describe one change at a time,
    // each inside its own section.
    PanelDelta one;
    one.modes = {d};
    page->BeginSection("change", plan.change_ids[i]);
    page->Heading(4, "colour mode " + d.key + ": " + DeltaKindName(d.kind));
    page->Preformatted(PanelDeltaText(one, 0));
    bool tables = false;
    for (const AssetDelta& a : d.assets) tables = tables || a.table;
    // Each side is looked up with its own mode, as the comparison keeps keys and not pointers to
    // the listed modes. Charts need a changed mode found on both sides with a table among its
    // asset changes; an added or removed mode gets text only.
    const ListedMode* old_mode = ListedWithKey(*in.against, d.before_mode);
    const ListedMode* new_mode = ListedWithKey(now, d.after_mode);
    if (d.kind == DeltaKind::kChanged && tables && old_mode != nullptr &&
        new_mode != nullptr) {
      // The options keep the address of old_tables, so both locals must live until ChangeCharts
      // returns. The lambda may capture by reference because it is called only within that call.
      const AssetTables old_tables = TablesOf(*old_mode);
      const AssetTables new_tables = TablesOf(*new_mode);
      PlotOptions options;
      options.gamma = in.gamma;
      options.against_assets = &old_tables;
      options.against_title = "the same in " + in.against_root;
      ChangeCharts(
          "colour mode " + ColorModeText(d.after_mode), options,
          [&](const PlotOptions& o) { return AssetCharts(new_tables, o); },
          page);
    }
    page->EndSection();
  }
  // The file index serves three lists at once: delta.files, file_change_ids and the order of
  // FileAt.
  for (size_t i = 0; i < delta.files.size(); ++i) {
    const FileDeltas& f = delta.files[i];
    page->Heading(3, "The " + f.kind + " file");
    // A file that could not be compared gets the reason alone; the continue also skips the paths
    // and counts at the end.
    if (!f.Compared()) {
      page->Paragraph(FileNotComparedText(f, in.against_root, in.root),
                      "error");
      continue;
    }
    const PanelFile& before = *FileAt(*in.against, static_cast<int>(i));
    const PanelFile& after = *FileAt(now, static_cast<int>(i));
    // Counts changed modes only. The loop must skip exactly the entries MakePlan skipped, or each
    // later section would carry the anchor of another change.
    size_t k = 0;
    for (const ModeDelta& d : f.delta.modes) {
      if (d.kind == DeltaKind::kSame) continue;
      ModeListDelta one;
      one.modes = {d};
      page->BeginSection("change", plan.file_change_ids[i][k++]);
      page->Preformatted(ModeListDeltaText(one, {}, 0));
      // An added mode has no old side and a removed one no new side, so either pointer may be
      // null.
      const orv::DispMode* a = ModeWithId(before.modes, d.mode_id);
      const orv::DispMode* b = ModeWithId(after.modes, d.mode_id);
      // The charts are drawn from the new mode, so it must still have a table; when a change took
      // away both, the text alone reports it.
      if (a != nullptr && b != nullptr && HasTables(*b) && TablesChanged(d)) {
        PlotOptions options;
        options.gamma = in.gamma;
        options.against = a;
        options.against_title = "the same in " + in.against_root;
        ChangeCharts(
            ModeTitle(after, *b), options,
            [&](const PlotOptions& o) { return ModeCharts(*b, o); }, page);
      }
      page->EndSection();
    }
    // The empty list delta leaves only the changes of the file itself to print, followed by the
    // old and new paths and the counts, with "none" for a side without a file.
    page->Preformatted(ModeListDeltaText(ModeListDelta(), f.file_changes, 0) +
                       (f.before_path.empty() ? "none" : f.before_path) +
                       " -> " + (f.after_path.empty() ? "none" : f.after_path) +
                       ": " + FileDeltaCounts(f));
  }
}

// The anchors of every colour mode, display mode and change.
void MakePlan(const ReportInput& in, Plan* plan) {
  // The fixed names are reserved first, while nothing is taken, so they come back unchanged. The
  // headings and the contents write them as literals, so the results need not be kept.
  for (const char* fixed :
       {"summary", "files", "colour-modes", "explain", "modes", "changes"}) {
    plan->anchors.Make(fixed);
  }
  // Both lists are on the page, so the setting is part of the id and colour mode 0 has a separate
  // anchor in each.
  for (size_t i = 0; i < in.merging_off->color_modes.size(); ++i) {
    plan->off_ids.push_back(
        plan->anchors.Make("colour-mode-off-" + std::to_string(i)));
  }
  for (size_t i = 0; i < in.merging_on->color_modes.size(); ++i) {
    plan->on_ids.push_back(
        plan->anchors.Make("colour-mode-on-" + std::to_string(i)));
  }
  const PanelModel& model = Chosen(in);
  plan->mode_ids.resize(3);
  for (int i = 0; i < 3; ++i) {
    const PanelFile* f = FileAt(model, i);
    for (const auto& m : f->modes) {
      // Built from the mode id and not the position; when a file repeats an id, the second mode
      // gets the suffix "-2" from Make.
      const std::string id =
          plan->anchors.Make(std::string("mode-") + KindName(f->kind) + "-" +
                             std::to_string(m->mode_info.mode_id));
      plan->mode_ids[static_cast<size_t>(i)].push_back(id);
      plan->mode_links.push_back({id, ModeTitle(*f, *m), ""});
    }
  }
  // The change anchors are made only for a comparison; otherwise plan->against stays false and the
  // lists stay empty.
  if (in.against == nullptr) return;
  plan->against = true;
  plan->delta = ComparePanelModels(*in.against, model);
  for (size_t i = 0; i < plan->delta.modes.size(); ++i) {
    const ColorModeDelta& d = plan->delta.modes[i];
    // The empty entry is pushed before the unchanged mode is skipped, so that change_ids keeps one
    // entry per mode.
    plan->change_ids.push_back(
        d.kind == DeltaKind::kSame
            ? ""
            : plan->anchors.Make("change-colour-mode-" + std::to_string(i)));
    if (d.kind == DeltaKind::kSame) continue;
    plan->change_links.push_back(
        {plan->change_ids.back(),
         "colour mode " + d.key + ": " + DeltaKindName(d.kind), ""});
  }
  // Sized for all files up front, so a file without changes has an empty list and the index still
  // fits.
  plan->file_change_ids.resize(plan->delta.files.size());
  for (size_t i = 0; i < plan->delta.files.size(); ++i) {
    const FileDeltas& f = plan->delta.files[i];
    for (const ModeDelta& d : f.delta.modes) {
      if (d.kind == DeltaKind::kSame) continue;
      const std::string id = plan->anchors.Make("change-" + f.kind + "-" +
                                                std::to_string(d.mode_id));
      plan->file_change_ids[i].push_back(id);
      // As the diff says it, the new name beside the old one.
      plan->change_links.push_back({id, f.kind + " " + ModeHeading(d), ""});
    }
  }
}

// A list of the contents, folded away behind its count when it is long:
// a thousand links would bury the sections after them.
constexpr size_t kUnfoldedLinks = 50;

// Up to 50 links are shown open; from 51 on the list is folded, and its summary line gives the
// count and the noun.
std::string ContentsList(const std::vector<Link>& links,
                         const std::string& noun) {
  if (links.size() <= kUnfoldedLinks) return LinkList(links, "");
  return "<details><summary>" + std::to_string(links.size()) + " " + noun +
         "</summary>\n" + LinkList(links, "") + "</details>\n";
}

// Links to anchors that are written further down, so the plan must be complete by now. The literal
// targets must stay equal to the ids the section headings use.
void Contents(const ReportInput& in, const Plan& plan, HtmlPage* page) {
  auto colour_links = [](const PanelModel& m,
                         const std::vector<std::string>& ids) {
    std::vector<Link> links;
    // Needs one id for each colour mode, so the model and the ids must be passed as a matching
    // pair.
    for (size_t i = 0; i < m.color_modes.size(); ++i) {
      links.push_back(
          {ids[i],
           std::to_string(i) + ": " + ColorModeText(m.color_modes[i].mode),
           ""});
    }
    return links;
  };
  std::string html =
      "<nav><ul>\n"
      "<li><a href=\"#summary\">Summary</a></li>\n"
      "<li><a href=\"#files\">Files and findings</a></li>\n"
      "<li><a href=\"#colour-modes\">Colour modes</a>\n<ul>\n"
      "<li>merging off\n" +
      ContentsList(colour_links(*in.merging_off, plan.off_ids),
                   "colour modes") +
      "</li>\n<li>merging on\n" +
      ContentsList(colour_links(*in.merging_on, plan.on_ids), "colour modes") +
      "</li>\n</ul></li>\n"
      "<li><a href=\"#explain\">What became of each display mode</a></li>\n"
      "<li><a href=\"#modes\">Display modes and their tables</a>\n" +
      ContentsList(plan.mode_links, "display modes") + "</li>\n";
  if (plan.against) {
    html += "<li><a href=\"#changes\">Changes</a>\n" +
            (plan.change_links.empty()
                 ? std::string()
                 : ContentsList(plan.change_links, "changes")) +
            "</li>\n";
  }
  page->Raw(html + "</ul></nav>\n");
}

// What a reviewer reads first: the findings, and what changed.
void Summary(const ReportInput& in, const Plan& plan, HtmlPage* page) {
  const PanelModel& model = Chosen(in);
  page->Heading(2, "Summary", "summary");
  std::vector<Link> findings;
  if (in.checks != nullptr) {
    for (const FileReport& r : *in.checks) {
      int errors = 0;
      int warnings = 0;
      // The conditional picks the counter itself, so each finding raises one of the two.
      for (const Finding& f : r.findings) ++(f.error ? errors : warnings);
      std::string text = std::string(KindName(r.kind)) + " file: ";
      std::string cls;
      // Tests in the same order as Files, so that the summary and the section agree on a file's
      // state.
      if (r.missing) {
        text += "not there";
        cls = "muted";
      } else if (!r.read_error.empty()) {
        text += "cannot be read";
        cls = "error";
      } else if (errors + warnings == 0) {
        text += "no findings";
        cls = "ok";
      } else {
        text += std::to_string(errors) +
                (errors == 1 ? " error, " : " errors, ") +
                std::to_string(warnings) +
                (warnings == 1 ? " warning" : " warnings");
        cls = errors > 0 ? "error" : "warning";
      }
      // Each file's line leads to the whole findings section, as the headings of the single files
      // have no ids.
      findings.push_back({"files", text, cls});
    }
  }
  for (const std::string& w : model.warnings) {
    findings.push_back({"colour-modes", "warning: " + w, "warning"});
  }
  std::vector<const ModeFate*> all;
  for (const ModeFate& f : model.fates) all.push_back(&f);
  const FateCounts c = CountFates(all);
  // The most serious result sets the class: one failed and three dropped modes show as an error,
  // dropped modes alone as a warning.
  findings.push_back(
      {"explain",
       MergingWord(model) + ": " + std::to_string(model.color_modes.size()) +
           " colour modes listed; " + std::to_string(c.dropped) +
           " display modes dropped, " + std::to_string(c.failed) +
           " failed to convert, " + std::to_string(c.merged) + " merged",
       c.failed > 0    ? "error"
       : c.dropped > 0 ? "warning"
                       : ""});
  page->Paragraph("Findings:");
  page->Raw(LinkList(findings, "summary"));
  if (!plan.against) return;
  // The counts are given even when nothing changed, with "none; " in front of them.
  page->Paragraph("Changes since " + in.against_root + ", " +
                  MergingWord(Chosen(in)) + ": " +
                  (plan.delta.Same() ? std::string("none; ") : std::string()) +
                  PanelDeltaCounts(plan.delta) + ".");
  // Listed in full here, however many there are; only the contents fold a long list.
  if (!plan.change_links.empty()) {
    page->Raw(LinkList(plan.change_links, "summary"));
  }
}

}  // namespace

// Plans all anchors first, then writes the page from top to bottom, because the summary and the
// contents link to sections that follow them. Both merging models must be set, as both are listed
// whatever in.combine says; the checks and the model to compare against may be null.
std::string PanelReportHtml(const ReportInput& in) {
  const std::string subject = PanelSubject(in.merging_off->panel);
  Plan plan;
  MakePlan(in, &plan);
  HtmlPage page("velkcal report: " + subject);
  page.Heading(1, "Calibration of " + subject);
  std::string gamma;
  // A gamma of 0 or less adds no note. For 2.2 the line gains "; reference curves for gamma 2.2".
  // The fixed text is 29 characters and %g gives at most 12 for a positive number, so the buffer
  // of 48 holds it.
  if (in.gamma > 0) {
    char buf[48];
    std::snprintf(buf, sizeof(buf), "; reference curves for gamma %g",
                  in.gamma);
    gamma = buf;
  }
  page.Paragraph("Tree " + in.root + "; velkcal " + kToolVersion +
                     ", libvelk-mode-parser " + LibraryVersion() + gamma + ".",
                 "muted");
  // What a reviewer reads first, before the contents, however long those
  // are.
  Summary(in, plan, &page);
  Contents(in, plan, &page);
  Files(in, &page);
  // The heading is written here and not in ColourModes, which runs twice, so that both lists share
  // one anchor.
  page.Heading(2, "Colour modes as the service lists them", "colour-modes");
  ColourModes(*in.merging_off, "Merging off", plan.off_ids, &page);
  ColourModes(*in.merging_on, "Merging on", plan.on_ids, &page);
  Explain(in, &page);
  Modes(in, plan, &page);
  // The same condition under which MakePlan filled in the delta and the change ids that Changes
  // reads.
  if (in.against != nullptr) Changes(in, plan, &page);
  return page.Finish();
}

}  // namespace velkcal
