// Checking a file, or a panel's set of files.
#include "tools/velkcal/check/panel_check.h"

#include "platform/fs.h"
#include "tools/velkcal/check/service_view.h"
#include "tools/velkcal/formats/calibration/file_check.h"
#include "tools/velkcal/model/panel_model.h"
#include "tools/velkcal/support/files.h"

namespace velkcal {

namespace {

// Warnings do not count: only an error in the text explains why the library would refuse the file.
bool HasError(const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    if (f.error) return true;
  }
  return false;
}

// Sorts the whole list again after adding, so text findings and service findings end up in one
// order instead of two blocks.
void Append(std::vector<Finding>* to, std::vector<Finding> more) {
  to->insert(to->end(), more.begin(), more.end());
  SortFindings(to);
}

}  // namespace

FileReport CheckOneFile(const std::string& path, const std::string& host_path,
                        FileKind kind, LogCapture* logs) {
  FileReport report;
  report.path = path;
  report.kind = kind;
  std::string content;
  if (!ReadRegularFile(host_path, &content, &report.read_error)) return report;
  report.findings = CheckCalibration(content, kind);
  // The text findings must be in the report already, since their errors decide whether a refusal
  // by the library still needs a finding of its own.
  Append(&report.findings,
         ServiceFindingsAlone(path, content, kind, HasError(report.findings),
                              logs));
  return report;
}

bool CheckPanel(const std::string& panel, LogCapture* logs,
                std::vector<FileReport>* reports, std::string* error) {
  PanelModel model;
  ModelOptions options;
  options.combine = true;
  if (!BuildPanelModel(panel, options, logs, &model, error)) return false;
  // Without both files read nothing could merge, and an unmerged generic mode would say nothing
  // about that mode.
  const bool both = model.generic.state == FileState::kRead &&
                    model.factory.state == FileState::kRead;
  for (const PanelFile* file : {&model.generic, &model.factory, &model.user}) {
    FileReport report;
    report.kind = file->kind;
    // A missing file still gets a report, under its last candidate path, or an empty path when
    // there are no candidates.
    if (file->state == FileState::kMissing) {
      report.missing = true;
      report.path = file->candidates.empty() ? "" : file->candidates.back();
      reports->push_back(report);
      continue;
    }
    report.path = file->path;
    std::string content;
    // The model keeps device paths, so the path is mapped to the host before reading. A failure
    // here ends this file's report, not the check of the others.
    if (!ReadRegularFile(velk::platform::HostPath(file->path.c_str()), &content,
                         &report.read_error)) {
      reports->push_back(report);
      continue;
    }
    report.findings = CheckCalibration(content, file->kind);
    if (file->state == FileState::kRead) {
      Append(&report.findings,
             ServiceFindings(model, file->kind, content, both));
    } else if (!HasError(report.findings)) {
      Append(&report.findings, RefusalFindings(*file));
    }
    reports->push_back(report);
  }
  return true;
}

}  // namespace velkcal
