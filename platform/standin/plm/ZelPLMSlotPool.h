// Inside of the PLM world: the blocks of the session's small counted objects (session objects
// and their facets). A large selection makes and drops them by the thousand at each message;
// the C library's allocator searches its bins for blocks of their size, where a free list of
// one size hands the last block given back (still in the caches) in a few instructions.
//
// A pool per size (rounded up to 16 bytes, up to kLargest; larger objects are the object
// model's own). Blocks are carved from chunks that are kept for the life of the process and
// used again; the pools are never destroyed, so that objects released at exit still find
// theirs. The session's objects are made and dropped on the host's user-interface thread
// (ZelPLMSessionObject stops the process on a count taken elsewhere, in every build but
// Release), so a pool takes no lock.
//
// Destroyed objects stay poisoned in every build but Release: the destructor has marked the
// object dead, and its block waits in a bounded queue (oldest out first) before it is handed
// out again, so that a call through a lost reference still finds a dead object. Under the
// address sanitizer the pools are not used (ZEL_PLM_SLOT_POOLS): every block is the object
// model's own, so that the sanitizer sees each use after free itself.
#pragma once

#include <cstddef>
#include <new>

#include "ZelBaseUnknown.h"
#include "ZelSanitizedAddresses.h"

// 1 where the session's objects come from the pools: every build but the sanitizer's, whose
// objects keep the object model's own operator new and delete.
#if defined(ZEL_SANITIZED_ADDRESSES)
#define ZEL_PLM_SLOT_POOLS 0
#else
#define ZEL_PLM_SLOT_POOLS 1
#endif

namespace zelplm {

class SlotPools {
 public:
  static constexpr std::size_t kLargest = 256;

  static void* Allocate(std::size_t size) {
    if (size > kLargest) return ZelBaseUnknown::operator new(size);
    return Pools().ForSize(size).Allocate();
  }
  static void Free(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (size > kLargest) return ZelBaseUnknown::operator delete(block, size);
    Pools().ForSize(size).Free(block);
  }

 private:
#if defined(ZEL_POISON_DESTROYED)
  static constexpr std::size_t kDelayed = 1024;
#else
  static constexpr std::size_t kDelayed = 0;
#endif

  // A freed block's link to the next free one sits past the head the object model reads to
  // tell a dead object (its virtual table pointer and mark), and past the reference count.
  static constexpr std::size_t kLinkOffset = 16;
  static constexpr std::size_t kGranule = 16;

  class Pool {
   public:
    void SetSlotSize(std::size_t size) { _SlotSize = size; }

    void* Allocate() {
      if (!_Free) Grow();
      unsigned char* block = _Free;
      _Free = NextOf(block);
      return block;
    }

    void Free(void* given) noexcept {
      auto* block = static_cast<unsigned char*>(given);
      if constexpr (kDelayed > 0) {
        // The oldest delayed block becomes free; the new one takes its place in the queue.
        unsigned char* oldest = _Delayed[_Next];
        _Delayed[_Next] = block;
        _Next = (_Next + 1) % kDelayed;
        block = oldest;
      }
      if (block) {
        NextOf(block) = _Free;
        _Free = block;
      }
    }

   private:
    static unsigned char*& NextOf(unsigned char* block) {
      return *std::launder(reinterpret_cast<unsigned char**>(block + kLinkOffset));
    }

    // A new chunk, twice the last one's slots (up to 4,096), threaded onto the free list in
    // address order.
    void Grow() {
      _ChunkSlots = _ChunkSlots == 0 ? 64 : (_ChunkSlots < 4096 ? _ChunkSlots * 2 : _ChunkSlots);
      auto* chunk = static_cast<unsigned char*>(::operator new(_ChunkSlots * _SlotSize));
      for (std::size_t i = _ChunkSlots; i-- > 0;) {
        unsigned char* block = chunk + i * _SlotSize;
        ::new (block + kLinkOffset) unsigned char*(_Free);
        _Free = block;
      }
    }

    std::size_t _SlotSize = 0;
    std::size_t _ChunkSlots = 0;
    unsigned char* _Free = nullptr;
    unsigned char* _Delayed[kDelayed > 0 ? kDelayed : 1] = {};
    std::size_t _Next = 0;
  };

  struct All {
    All() {
      for (std::size_t i = 0; i < kCount; ++i) _Pools[i].SetSlotSize((i + 1) * kGranule);
    }
    Pool& ForSize(std::size_t size) { return _Pools[(size + kGranule - 1) / kGranule - 1]; }
    static constexpr std::size_t kCount = kLargest / kGranule;
    Pool _Pools[kCount];
  };
  static_assert(kLinkOffset + sizeof(void*) <= sizeof(ZelBaseUnknown), "a counted object holds the free link");

  static All& Pools() {
    static All* pools = new All;
    return *pools;
  }
};

}  // namespace zelplm
