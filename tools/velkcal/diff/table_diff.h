// How two versions of a three-channel table differ: per channel the entries
// that differ and the largest difference with the entry where it occurs.
#ifndef VELK_TOOLS_VELKCAL_DIFF_TABLE_DIFF_H_
#define VELK_TOOLS_VELKCAL_DIFF_TABLE_DIFF_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velkcal {

struct ChannelDelta {
  size_t before_entries = 0;
  size_t after_entries = 0;
  size_t differing = 0;  // entries of the common length that differ
  size_t entry = 0;      // where the largest difference occurs
  int64_t largest = 0;   // after minus before there
  uint32_t before = 0;
  uint32_t after = 0;
  bool Same() const {
    return differing == 0 && before_entries == after_entries;
  }
};

struct TableDelta {
  ChannelDelta channels[3];
  bool Same() const {
    return channels[0].Same() && channels[1].Same() && channels[2].Same();
  }
};

TableDelta CompareChannels(const std::vector<uint32_t>* before,
                           const std::vector<uint32_t>* after);

// One line per channel that differs: "R (c0): 1 of 257 entries differs,
// largest +12 at entry 40 (1200 -> 1212)"; channels 0, 1, 2 are R, G, B.
std::vector<std::string> TableDeltaLines(const TableDelta& delta);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_DIFF_TABLE_DIFF_H_
