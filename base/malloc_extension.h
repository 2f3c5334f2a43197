// The allocator-extension interface. The system runs on the C library's
// allocator, so the process-wide instance is a default whose operations
// report nothing and change nothing.
#ifndef BASE_MALLOC_EXTENSION_H_
#define BASE_MALLOC_EXTENSION_H_

#include <cstddef>

class MallocExtension {
 public:
  virtual ~MallocExtension();

  // The process-wide instance, created on first use.
  static MallocExtension* instance();

  // Heap checks: false (nothing verified).
  virtual bool VerifyAllMemory();
  virtual bool VerifyNewMemory(const void* p);
  virtual bool VerifyMallocMemory(const void* p);

  // Writes a human-readable summary into `buffer` (empty here).
  virtual void GetStats(char* buffer, int buffer_length);
  // Named statistics and settings: none is known, so false.
  virtual bool GetNumericProperty(const char* property, size_t* value);
  virtual bool SetNumericProperty(const char* property, size_t value);

  // Hints from threads that go to sleep and wake up (the lock layer's
  // per-thread semaphore gives them); ignored.
  virtual void MarkThreadIdle();
  virtual void MarkThreadBusy();

  // Returning memory to the system: nothing to release.
  virtual void ReleaseFreeMemory();
  virtual void ReleaseToSystem(size_t num_bytes);
  virtual void SetMemoryReleaseRate(double rate);
  virtual double GetMemoryReleaseRate();

  // Sizes of blocks: unknown, so 0.
  virtual size_t GetEstimatedAllocatedSize(size_t size);
  virtual size_t GetAllocatedSize(const void* p);
};

#endif  // BASE_MALLOC_EXTENSION_H_
