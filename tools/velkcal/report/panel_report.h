// The panel on one page: the report of `velkcal report`, rendered from the
// models of a panel (merging off and on) and the checker's findings of its
// files, with optionally the changes against an older tree.
#ifndef VELK_TOOLS_VELKCAL_REPORT_PANEL_REPORT_H_
#define VELK_TOOLS_VELKCAL_REPORT_PANEL_REPORT_H_

#include <string>
#include <vector>

#include "tools/velkcal/check/panel_check.h"
#include "tools/velkcal/model/panel_model.h"

namespace velkcal {

struct ReportInput {
  std::string root;  // the tree, as given on the command line
  const PanelModel* merging_off = nullptr;
  const PanelModel* merging_on = nullptr;
  // Which of the two the explain table and the changes follow.
  bool combine = false;
  const std::vector<FileReport>* checks = nullptr;
  // The same panel under an older tree, with the same merging; may be null.
  const PanelModel* against = nullptr;
  std::string against_root;
  // The exponent of the reference curves of the charts; 0 for the identity.
  double gamma = 0;
};

// The whole HTML document.
std::string PanelReportHtml(const ReportInput& input);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_REPORT_PANEL_REPORT_H_
