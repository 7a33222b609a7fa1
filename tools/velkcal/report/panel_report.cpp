// The sections of the panel report.
#include "tools/velkcal/report/panel_report.h"

#include "tools/velkcal/diff/diff_render.h"
#include "tools/velkcal/diff/panel_diff.h"
#include "tools/velkcal/formats/gamma_table.h"
#include "tools/velkcal/model/asset_summary.h"
#include "tools/velkcal/plot/table_charts.h"
#include "tools/velkcal/render/fate_text.h"
#include "tools/velkcal/render/mode_report.h"
#include "tools/velkcal/report/html_page.h"
#include "tools/velkcal/support/session.h"
#include "tools/velkcal/support/version.h"

namespace velkcal {

namespace {

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
  return text;
}

const PanelModel& Chosen(const ReportInput& in) {
  return in.combine ? *in.merging_on : *in.merging_off;
}

void Contents(const ReportInput& in, HtmlPage* page) {
  std::string links =
      "<nav><ul>\n<li><a href=\"#files\">Files and findings</a></li>\n"
      "<li><a href=\"#colour-modes\">Colour modes</a></li>\n"
      "<li><a href=\"#explain\">What became of each display mode</a></li>\n"
      "<li><a href=\"#modes\">Display modes and their tables</a></li>\n";
  if (in.against != nullptr) {
    links += "<li><a href=\"#changes\">Changes</a></li>\n";
  }
  page->Raw(links + "</ul></nav>\n");
}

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
  page->Table({"file", "path", "state", "modes", "default mode"}, rows);
  if (in.checks == nullptr) return;
  for (const FileReport& r : *in.checks) {
    page->Heading(3, std::string(KindName(r.kind)) + " file " +
                         (r.path.empty() ? std::string("(none)") : r.path));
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

void ColourModes(const PanelModel& model, const std::string& title,
                 HtmlPage* page) {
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
      if (source->merged_with) from += ", " + merge.front();
    }
    rows.push_back({{std::to_string(i), "", false},
                    {ColorModeText(l.mode), "", false},
                    {from, "", false},
                    {Assets(l.hardware), "", true},
                    {Assets(l.software), "", true}});
  }
  page->Table(
      {"#", "colour mode", "from", "hardware assets", "software assets"}, rows);
}

void Explain(const ReportInput& in, HtmlPage* page) {
  const PanelModel& model = Chosen(in);
  page->Heading(2, "What became of each display mode", "explain");
  page->Paragraph(std::string("As the service's Init treats them, merging ") +
                  (model.merging ? "on" : "off") + ".");
  std::vector<std::vector<Cell>> rows;
  std::vector<const ModeFate*> all;
  for (const ModeFate& f : model.fates) {
    all.push_back(&f);
    std::vector<std::string> merge = MergeLines(model, f);
    const char* outcome_class = f.outcome == Outcome::kListed    ? ""
                                : f.outcome == Outcome::kDropped ? "warning"
                                                                 : "error";
    rows.push_back(
        {{FateTitle(f), "", false},
         {merge.empty() ? "not offered" : Join(merge), "", merge.size() > 1},
         {OutcomeLine(model, f), outcome_class, false}});
  }
  page->Table({"display mode", "merge", "outcome"}, rows);
  const FateCounts c = CountFates(all);
  page->Paragraph(std::to_string(c.listed) + " listed, " +
                  std::to_string(c.dropped) + " dropped, " +
                  std::to_string(c.failed) + " failed to convert, " +
                  std::to_string(c.merged) + " merged");
}

void Modes(const ReportInput& in, HtmlPage* page) {
  const PanelModel& model = Chosen(in);
  page->Heading(2, "Display modes and their tables", "modes");
  page->Paragraph(
      "Each mode of each file as the database reads it (before any merge), "
      "with its inverse-gamma and gamma tables. Channels 0, 1 and 2 are "
      "drawn as R, G and B.");
  for (const PanelFile* f : {&model.generic, &model.factory, &model.user}) {
    for (const auto& m : f->modes) {
      const std::string title = std::string(KindName(f->kind)) + " mode " +
                                std::to_string(m->mode_info.mode_id) + " \"" +
                                m->mode_info.name + "\"";
      page->BeginSection("mode");
      page->Heading(3, title);
      page->Preformatted(ModeText(*m, 0));
      if (m->features[kFeatureIgc] == nullptr &&
          m->features[kFeatureGc] == nullptr) {
        page->Paragraph("no inverse-gamma or gamma table", "muted");
      } else {
        page->Raw(ChartsSvgElement(title, ModeCharts(*m, PlotOptions())));
      }
      page->EndSection();
    }
  }
}

void Changes(const ReportInput& in, HtmlPage* page) {
  const PanelModel& now = Chosen(in);
  page->Heading(2, "Changes against " + in.against_root, "changes");
  const PanelDelta delta = ComparePanelModels(*in.against, now);
  page->Heading(3, "What the device offers differently");
  page->Preformatted(PanelDeltaText(delta, 0) + PanelDeltaCounts(delta));
  for (const FileDeltas& f : CompareModelFiles(*in.against, now)) {
    page->Heading(3, "The " + f.kind + " file");
    const ModeListDelta& d = f.delta;
    page->Preformatted(
        ModeListDeltaText(d, {}, 0) +
        (f.before_path.empty() ? "none" : f.before_path) + " -> " +
        (f.after_path.empty() ? "none" : f.after_path) + ": " +
        DeltaCounts(d.same, d.changed, d.renamed, d.removed, d.added, "mode"));
  }
}

}  // namespace

std::string PanelReportHtml(const ReportInput& in) {
  const std::string subject = PanelSubject(in.merging_off->panel);
  HtmlPage page("velkcal report: " + subject);
  page.Heading(1, "Calibration of " + subject);
  page.Paragraph("Tree " + in.root + "; velkcal " + kToolVersion +
                     ", libvelk-mode-parser " + LibraryVersion() + ".",
                 "muted");
  Contents(in, &page);
  Files(in, &page);
  page.Heading(2, "Colour modes as the service lists them", "colour-modes");
  ColourModes(*in.merging_off, "Merging off", &page);
  ColourModes(*in.merging_on, "Merging on", &page);
  Explain(in, &page);
  Modes(in, &page);
  if (in.against != nullptr) Changes(in, &page);
  return page.Finish();
}

}  // namespace velkcal
