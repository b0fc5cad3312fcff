// Relocatable memory blocks: the storage of memory files and of audio handed to the clipboard.
// A block is known by a handle that stays the same for its whole life, while its address may
// change when it is enlarged. The handle is found again from the block's current address, so an
// object that was given only the address (a memory file) can enlarge the block, and the owner
// finds the enlarged block through the handle it kept.
#pragma once

#include <cstdint>

struct ZylMemBlock;
using HZYLMEM = ZylMemBlock*;

// A new zero-filled block of size bytes (at least 1), or null when memory is short.
HZYLMEM ZylMemAlloc(uint32_t size);
// The block's current address; null for a null or unknown handle.
void* ZylMemLock(HZYLMEM handle);
// Kept for symmetry with ZylMemLock; the address stays valid until the block is enlarged or freed.
void ZylMemUnlock(HZYLMEM handle);
// The handle of the block that starts at address, or null when no live block starts there.
HZYLMEM ZylMemHandle(const void* address);
// Enlarges or shrinks the block to exactly size bytes (at least 1), keeping its contents and
// zero-filling the added bytes. The block may move; the handle stays. Returns false, leaving the
// block as it was, when memory is short or the handle is unknown.
bool ZylMemReAlloc(HZYLMEM handle, uint32_t size);
// Size of the block in bytes, 0 for a null or unknown handle.
uint32_t ZylMemSize(HZYLMEM handle);
// Frees the block; null and unknown handles are ignored.
void ZylMemFree(HZYLMEM handle);
