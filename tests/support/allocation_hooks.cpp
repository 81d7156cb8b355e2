/*
 * Routes the global operator new forms through one allocate function, which asks the observer in a
 * thread-local pointer before it takes memory. The throwing forms turn a null result into
 * std::bad_alloc, while the nothrow forms hand it back. ObserveAllocations swaps that pointer and
 * later restores the one it replaced, so observers on a thread nest and must end in the reverse of
 * the order they began in. The deletes do not consult the observer.
 */
#include "tests/support/allocation_hooks.hpp"

#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

thread_local hushmark::testing::AllocationObserver* t_observer = nullptr;

void* allocate(std::size_t size, std::size_t alignment) noexcept {
  // Asked before the size is adjusted, so the observer sees the bytes requested: a request for 0
  // is reported as 0. With no observer installed the request goes straight on.
  if (t_observer != nullptr && !t_observer->allow(size)) return nullptr;
  // malloc(0) may return null, which the callers would take for a failure.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
#if defined(_WIN32)
  return _aligned_malloc(size, alignment);
#else
  // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 100 bytes at
  // alignment 64 become (100 + 63) / 64 * 64 = 128.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
#endif
}

// The aligned forms pair with the aligned deletes; the Windows C library frees them apart.
void free_aligned(void* p) noexcept {
#if defined(_WIN32)
  _aligned_free(p);
#else
  std::free(p);
#endif
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  if (void* p = allocate(size, alignment)) return p;
  throw std::bad_alloc();
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

std::size_t as_size(std::align_val_t alignment) {
  return static_cast<std::size_t>(alignment);
}

}  // namespace

namespace hushmark::testing {

ObserveAllocations::ObserveAllocations(AllocationObserver& observer) : previous_(t_observer) {
  t_observer = &observer;
}

ObserveAllocations::~ObserveAllocations() {
  end();
}

void ObserveAllocations::end() {
  // Without this check the destructor, running after an early end(), would put previous_ back a
  // second time and drop an observer installed in between.
  if (ended_) return;
  ended_ = true;
  t_observer = previous_;
}

}  // namespace hushmark::testing

void* operator new(std::size_t size) {
  return allocate_or_throw(size, kPlain);
}
void* operator new[](std::size_t size) {
  return allocate_or_throw(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, as_size(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, as_size(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, as_size(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, as_size(alignment));
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  free_aligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  free_aligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  free_aligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  free_aligned(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  free_aligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  free_aligned(p);
}
