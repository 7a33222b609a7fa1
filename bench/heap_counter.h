// Heap accounting for the benchmarks: the benchmark executable replaces the
// global operator new and delete, so every C++ allocation of the library,
// of TinyXML-2 and of the standard library is seen here.
//
// Counting is off until a HeapWindow is opened; while one is open, the
// counters hold the bytes and blocks allocated since it opened, the bytes
// still live (net of frees) and the highest that figure reached.
#ifndef VELK_BENCH_HEAP_COUNTER_H_
#define VELK_BENCH_HEAP_COUNTER_H_

#include <cstdint>

namespace velk::bench {

struct HeapFigures {
  int64_t peak_bytes = 0;       // highest live bytes above the start
  int64_t live_bytes = 0;       // live bytes above the start at the end
  int64_t allocated_bytes = 0;  // bytes of every allocation, as allocated
  // The bytes asked for: a block of the allocator may hold a few more than
  // asked, by where it came from, so that only these are the same from one
  // call to the next whatever the heap has been through.
  int64_t requested_bytes = 0;
  int64_t allocations = 0;  // number of allocations
};

// Counts the allocations made between construction and Close(). Windows do
// not nest; one thread allocates while a window is open.
class HeapWindow {
 public:
  HeapWindow();
  ~HeapWindow();
  HeapWindow(const HeapWindow&) = delete;
  HeapWindow& operator=(const HeapWindow&) = delete;

  // Stops counting and returns the figures (again on later calls).
  HeapFigures Close();

 private:
  bool open_;
  HeapFigures figures_;
};

}  // namespace velk::bench

#endif  // VELK_BENCH_HEAP_COUNTER_H_
