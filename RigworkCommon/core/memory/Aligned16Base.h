#pragma once
// The base of the objects that physics and vector code touch (bodies, child shapes, joints,
// proxies, collision shapes, lifts, harvestables, shape groups, explosions): whatever allocates
// them with new gets a 16-byte aligned block, on any platform's default alignment. Placement new
// stays available to them.
#include <cstddef>
#include <new>

struct Aligned16Base {
  static constexpr std::align_val_t kAlignment{16};

  static void* operator new(std::size_t uSize) { return ::operator new(uSize, kAlignment); }
  static void* operator new(std::size_t uSize, const std::nothrow_t& tag) noexcept {
    return ::operator new(uSize, kAlignment, tag);
  }
  static void* operator new(std::size_t, void* pPlace) noexcept { return pPlace; }
  static void operator delete(void* p) noexcept { ::operator delete(p, kAlignment); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p, kAlignment); }
  static void operator delete(void*, void*) noexcept {}
};
