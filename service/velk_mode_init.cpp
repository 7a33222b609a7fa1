// Service initialisation from the calibration files of a panel.
#include "service/service_log.h"
#include "service/velk_mode_parser.h"

namespace velk {

int VelkModeParser::Init(const std::string& panel_name) {
  std::lock_guard<std::mutex> guard(lock_);
  (void)panel_name;
  return -22;
}

int VelkModeParser::CombineVelkMode(orv::DispModes* generic_modes,
                                    orv::DispModes* factory_modes) {
  (void)generic_modes;
  (void)factory_modes;
  return -22;
}

}  // namespace velk
