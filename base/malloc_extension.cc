/*
 * Provides a do-nothing allocator extension whose operations report false, 0 or an empty string.
 * The single instance is made on the first call to instance(), under a once-guard, and the same
 * pointer is returned from then on. The operations touch no shared state, so calling them needs no
 * lock.
 */
#include "base/malloc_extension.h"

#include <new>

#include "base/call_once.h"

namespace {

OnceType g_instance_once;
// Raw bytes, so nothing is constructed at load time; the alignas makes them fit for the placement
// new below.
alignas(MallocExtension) unsigned char g_instance_storage[sizeof(MallocExtension)];
MallocExtension* g_instance = nullptr;

// Built in static storage: the lock layer may ask for the instance from
// places where the heap should not be used.
void CreateInstance() { g_instance = new (g_instance_storage) MallocExtension; }

}  // namespace

MallocExtension::~MallocExtension() = default;

MallocExtension* MallocExtension::instance() {
  CallOnce(&g_instance_once, &CreateInstance);
  return g_instance;
}

bool MallocExtension::VerifyAllMemory() { return false; }
bool MallocExtension::VerifyNewMemory(const void*) { return false; }
bool MallocExtension::VerifyMallocMemory(const void*) { return false; }

void MallocExtension::GetStats(char* buffer, int buffer_length) {
  // With a length of 0 there is no room even for the terminator, so nothing is written.
  if (buffer != nullptr && buffer_length > 0) buffer[0] = '\0';
}

bool MallocExtension::GetNumericProperty(const char*, size_t*) { return false; }
bool MallocExtension::SetNumericProperty(const char*, size_t) { return false; }
void MallocExtension::MarkThreadIdle() {}
void MallocExtension::MarkThreadBusy() {}
void MallocExtension::ReleaseFreeMemory() {}
void MallocExtension::ReleaseToSystem(size_t) {}
void MallocExtension::SetMemoryReleaseRate(double) {}
double MallocExtension::GetMemoryReleaseRate() { return 0; }
size_t MallocExtension::GetEstimatedAllocatedSize(size_t) { return 0; }
size_t MallocExtension::GetAllocatedSize(const void*) { return 0; }
