// SPDX-License-Identifier: MIT
// Preloaded into a process, makes its C++ allocations fail from the one
// numbered by FAILING_NEW_AFTER on (0: the first), as they do when memory
// runs out; the C library's own allocations are left alone.
#include <stdlib.h>

#include <atomic>
#include <new>

namespace {

std::atomic<long> Calls{0};

long Allowed() {
  static const long allowed = [] {
    const char* text = getenv("FAILING_NEW_AFTER");
    return text != nullptr ? atol(text) : -1;
  }();
  return allowed;
}

}  // namespace

void* operator new(std::size_t size) {
  const long allowed = Allowed();
  if (allowed >= 0 && Calls.fetch_add(1) >= allowed) throw std::bad_alloc();
  void* memory = malloc(size != 0 ? size : 1);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* operator new[](std::size_t size) { return operator new(size); }

void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, std::size_t) noexcept { free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { free(memory); }
