// Saving and restoring the library's process-wide state around a call.
#include "tools/velkcal/model/library_scope.h"

#include "platform/fs.h"
#include "platform/properties.h"
#include "tools/velkcal/model/panel_model.h"

namespace velkcal {

LibraryScope::LibraryScope(const std::string& root)
    : previous_root_(velk::platform::Sysroot()), logs_(false) {
  char value[PROPERTY_VALUE_MAX] = {};
  property_get(kCombineProperty, value, nullptr);
  previous_combine_ = value;
  velk::platform::SetSysroot(root);
}

LibraryScope::~LibraryScope() {
  // An absent property reads as "": both are "not set" to the combiner.
  property_set(kCombineProperty,
               previous_combine_.empty() ? nullptr : previous_combine_.c_str());
  velk::platform::SetSysroot(previous_root_);
}

}  // namespace velkcal
