/*
 * Keeps heap blocks behind stable handles and records each live block twice, by handle and by
 * current address. One mutex guards both indexes, and allocating, resizing and freeing change them
 * together. The lock covers the bookkeeping only: an address that was handed out can go stale as
 * soon as another call resizes or frees its block.
 */
#include "engine/files/MemBlock.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>

struct ZylMemBlock {
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

namespace {

// Live blocks by handle and by address. Both sets are small (a few blocks at a time).
struct Registry {
    std::mutex lock;
    std::set<ZylMemBlock*> handles;
    std::map<const void*, ZylMemBlock*> byAddress;
};

// The static is built on first use, so a call made during program start-up still finds a
// constructed registry.
Registry& Blocks() {
    static Registry registry;
    return registry;
}

// The caller must hold r.lock. The handle is compared as a pointer and not dereferenced, so an
// unknown one can be asked about.
bool Known(Registry& r, HZYLMEM handle) {
    return handle != nullptr && r.handles.count(handle) != 0;
}

}  // namespace

HZYLMEM ZylMemAlloc(uint32_t size) {
    if (size == 0) {
        return nullptr;
    }
    auto* block = new (std::nothrow) ZylMemBlock;
    if (block == nullptr) {
        return nullptr;
    }
    block->data = static_cast<uint8_t*>(std::calloc(size, 1));
    if (block->data == nullptr) {
        delete block;
        return nullptr;
    }
    block->size = size;
    Registry& r = Blocks();
    std::lock_guard<std::mutex> guard(r.lock);
    try {
        r.handles.insert(block);
        r.byAddress[block->data] = block;
    } catch (const std::bad_alloc&) {
        // The map insertion may have thrown after the set took the handle; erasing a handle that
        // was not inserted does nothing.
        r.handles.erase(block);
        std::free(block->data);
        delete block;
        return nullptr;
    }
    return block;
}

void* ZylMemLock(HZYLMEM handle) {
    Registry& r = Blocks();
    std::lock_guard<std::mutex> guard(r.lock);
    return Known(r, handle) ? handle->data : nullptr;
}

void ZylMemUnlock(HZYLMEM) {}

HZYLMEM ZylMemHandle(const void* address) {
    Registry& r = Blocks();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.byAddress.find(address);
    return it == r.byAddress.end() ? nullptr : it->second;
}

bool ZylMemReAlloc(HZYLMEM handle, uint32_t size) {
    if (size == 0) {
        return false;
    }
    Registry& r = Blocks();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!Known(r, handle)) {
        return false;
    }
    // On failure realloc leaves the old storage in place, so both indexes still describe it.
    auto* data = static_cast<uint8_t*>(std::realloc(handle->data, size));
    if (data == nullptr) {
        return false;
    }
    if (size > handle->size) {
        std::memset(data + handle->size, 0, size - handle->size);
    }
    // The map node moves to the new address without a new allocation, so this cannot fail.
    auto node = r.byAddress.extract(handle->data);
    node.key() = data;
    r.byAddress.insert(std::move(node));
    // The old address served as the map key above, so the block is updated only after its node has
    // moved.
    handle->data = data;
    handle->size = size;
    return true;
}

uint32_t ZylMemSize(HZYLMEM handle) {
    Registry& r = Blocks();
    std::lock_guard<std::mutex> guard(r.lock);
    return Known(r, handle) ? handle->size : 0;
}

void ZylMemFree(HZYLMEM handle) {
    Registry& r = Blocks();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!Known(r, handle)) {
        return;
    }
    // Both entries go first, because the map is searched by the address that is freed next.
    r.byAddress.erase(handle->data);
    r.handles.erase(handle);
    std::free(handle->data);
    delete handle;
}
