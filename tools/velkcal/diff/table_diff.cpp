// Differences of three-channel tables.
#include "tools/velkcal/diff/table_diff.h"

#include <algorithm>

#include "tools/velkcal/formats/gamma_table.h"

namespace velkcal {

// Measures, channel by channel, how two three-channel tables differ, and words the result for a
// report. CompareChannels reads three vectors from each pointer, so both must point to arrays of
// at least three. The TableDelta it fills is all that TableDeltaLines needs, and a channel without
// a difference gives no line.
TableDelta CompareChannels(const std::vector<uint32_t>* before,
                           const std::vector<uint32_t>* after) {
  TableDelta delta;
  for (int c = 0; c < 3; ++c) {
    ChannelDelta& d = delta.channels[c];
    d.before_entries = before[c].size();
    d.after_entries = after[c].size();
    const size_t n = std::min(d.before_entries, d.after_entries);
    // Below any real size, so the first difference is taken. The strict comparison further down
    // keeps the earliest of equals: differences +3, -5, +5 record -5 at entry 1.
    int64_t most = -1;
    for (size_t i = 0; i < n; ++i) {
      // Widened before subtracting, since unsigned 1188 - 1200 would wrap instead of giving -12.
      const int64_t diff = static_cast<int64_t>(after[c][i]) -
                           static_cast<int64_t>(before[c][i]);
      if (diff == 0) continue;
      ++d.differing;
      const int64_t size = diff < 0 ? -diff : diff;
      if (size > most) {
        most = size;
        d.entry = i;
        d.largest = diff;
        d.before = before[c][i];
        d.after = after[c][i];
      }
    }
  }
  return delta;
}

std::vector<std::string> TableDeltaLines(const TableDelta& delta) {
  std::vector<std::string> lines;
  for (int c = 0; c < 3; ++c) {
    const ChannelDelta& d = delta.channels[c];
    if (d.Same()) continue;
    std::string line = ChannelLabel(c);
    line += ": ";
    if (d.before_entries != d.after_entries) {
      line += std::to_string(d.before_entries) + " -> " +
              std::to_string(d.after_entries) + " entries";
      // Entries beyond the shorter length are not counted as differing.
      if (d.differing > 0) line += "; of the common ones ";
    }
    if (d.differing > 0) {
      const size_t n = std::min(d.before_entries, d.after_entries);
      line += std::to_string(d.differing) + " of " + std::to_string(n) +
              (d.differing == 1 ? " entries differs" : " entries differ") +
              ", largest " + (d.largest > 0 ? "+" : "") +
              std::to_string(d.largest) + " at entry " +
              std::to_string(d.entry) + " (" + std::to_string(d.before) +
              " -> " + std::to_string(d.after) + ")";
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace velkcal
