/*
 * Caches the page size in an atomic whose constant-initialised zero means "not read yet", so even
 * initialisers that run earlier can rely on it.
 */
#include "util/memory/page_size.h"

#include <unistd.h>

#include <atomic>

namespace {

std::atomic<int> g_page_size{0};

int ReadPageSize() {
  const int size = static_cast<int>(sysconf(_SC_PAGESIZE));
  g_page_size.store(size, std::memory_order_relaxed);
  return size;
}

[[maybe_unused]] const int g_page_size_at_load = ReadPageSize();

}  // namespace

int SystemPageSize() {
  const int size = g_page_size.load(std::memory_order_relaxed);
  return size != 0 ? size : ReadPageSize();
}
