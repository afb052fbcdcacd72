// SPDX-License-Identifier: MIT
#include "cli/out_of_memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Far more than an exception and its unwinding take.
constexpr std::size_t kSetAside = 64 * 1024;

std::atomic<void*> SetAside{nullptr};

// A failed allocation: give the memory back so that the exception can be
// made, then fail as operator new would.
void GiveBackAndFail() {
  std::free(SetAside.exchange(nullptr));
  throw std::bad_alloc();
}

}  // namespace

namespace cli {

bool SetAsideMemoryToTellItsLack() {
  if (SetAside.load() == nullptr) {
    void* memory = std::malloc(kSetAside);
    if (memory == nullptr) return false;
    void* expected = nullptr;
    if (!SetAside.compare_exchange_strong(expected, memory)) std::free(memory);
  }
  std::set_new_handler(GiveBackAndFail);
  return true;
}

}  // namespace cli
