// The replaced global allocation functions and the window that reads them.
//
// Block sizes come from malloc_usable_size, so no header is added to any
// block and the library sees the same allocator as without the benchmark.
#include "bench/heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace velk::bench {

namespace {

// Plain globals: one thread allocates while counting is on, and the
// counters must work before any static constructor has run.
std::atomic<bool> g_counting{false};
int64_t g_live = 0;
int64_t g_peak = 0;
int64_t g_allocated = 0;
int64_t g_requested = 0;
int64_t g_allocations = 0;

void Count(void* p, std::size_t requested) {
  if (p == nullptr || !g_counting.load(std::memory_order_relaxed)) return;
  const auto size = static_cast<int64_t>(malloc_usable_size(p));
  g_live += size;
  g_allocated += size;
  g_requested += static_cast<int64_t>(requested);
  ++g_allocations;
  if (g_live > g_peak) g_peak = g_live;
}

void Uncount(void* p) {
  if (p == nullptr || !g_counting.load(std::memory_order_relaxed)) return;
  g_live -= static_cast<int64_t>(malloc_usable_size(p));
}

void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  Count(p, size);
  return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  const auto a = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + a - 1) / a * a;
  void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded);
  if (p == nullptr) throw std::bad_alloc();
  Count(p, size);
  return p;
}

void Release(void* p) {
  Uncount(p);
  std::free(p);
}

}  // namespace

HeapWindow::HeapWindow() : open_(true) {
  g_live = 0;
  g_peak = 0;
  g_allocated = 0;
  g_requested = 0;
  g_allocations = 0;
  g_counting.store(true, std::memory_order_relaxed);
}

HeapWindow::~HeapWindow() { Close(); }

HeapFigures HeapWindow::Close() {
  if (open_) {
    g_counting.store(false, std::memory_order_relaxed);
    figures_.peak_bytes = g_peak;
    figures_.live_bytes = g_live;
    figures_.allocated_bytes = g_allocated;
    figures_.requested_bytes = g_requested;
    figures_.allocations = g_allocations;
    open_ = false;
  }
  return figures_;
}

}  // namespace velk::bench

// The replaceable allocation functions. Every form funnels into the three
// helpers above; the nothrow forms turn the exception into a null result.
void* operator new(std::size_t size) { return velk::bench::Allocate(size); }
void* operator new[](std::size_t size) { return velk::bench::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return velk::bench::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return velk::bench::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) {
  return velk::bench::AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return velk::bench::AllocateAligned(size, align);
}
void operator delete(void* p) noexcept { velk::bench::Release(p); }
void operator delete[](void* p) noexcept { velk::bench::Release(p); }
void operator delete(void* p, std::size_t) noexcept { velk::bench::Release(p); }
void operator delete[](void* p, std::size_t) noexcept {
  velk::bench::Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  velk::bench::Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  velk::bench::Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  velk::bench::Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  velk::bench::Release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  velk::bench::Release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  velk::bench::Release(p);
}
