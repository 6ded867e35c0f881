/*
 * Hands each Object an instance number and a slot in one process-wide table, through which a Ref
 * finds its target. The constructor acquires the slot and the destructor releases it. Releasing
 * raises the slot's generation, so a Ref holding the old index and generation reads as null even
 * once another object has taken the slot. Acquire and Release change the table under its mutex,
 * while Resolve reads without taking it.
 */
#include "engine/core/object.h"

#include <array>
#include <atomic>
#include <cassert>
#include <memory>
#include <mutex>
#include <vector>

namespace wm {

namespace {

constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = 4096;  // 16M live handles

struct Slot {
    std::atomic<Object*> object{nullptr};
    std::atomic<uint32_t> generation{1};
};

struct Table {
    std::mutex mutex;
    std::array<std::atomic<Slot*>, kMaxChunks> chunks{};
    uint32_t used = 1;  // index 0 stands for none
    std::vector<uint32_t> freeList;
};

Table& GetTable() {
    static Table* table = new Table();  // outlives every static object that holds a handle
    return *table;
}

Slot& SlotAt(Table& t, uint32_t index) {
    // Index 5000 lies in chunk 1 at position 904: 5000 >> 12 is 1 and 5000 & 4095 is 904. The
    // chunk must already exist.
    return t.chunks[index >> kChunkBits].load(std::memory_order_acquire)[index & (kChunkSize - 1)];
}

std::atomic<int> nextInstanceId{1};

}  // namespace

namespace detail {

uint32_t HandleTable::Acquire(Object* object, uint32_t& generation) {
    Table& t = GetTable();
    std::lock_guard lock(t.mutex);
    uint32_t index;
    if (!t.freeList.empty()) {
        index = t.freeList.back();
        t.freeList.pop_back();
    } else {
        index = t.used++;
        uint32_t chunk = index >> kChunkBits;
        assert(chunk < kMaxChunks && "handle table exhausted");
        if (!t.chunks[chunk].load())
            t.chunks[chunk].store(new Slot[kChunkSize], std::memory_order_release);
    }
    Slot& s = SlotAt(t, index);
    s.object.store(object, std::memory_order_release);
    generation = s.generation.load(std::memory_order_relaxed);
    return index;
}

void HandleTable::Release(uint32_t index) {
    Table& t = GetTable();
    std::lock_guard lock(t.mutex);
    Slot& s = SlotAt(t, index);
    s.object.store(nullptr, std::memory_order_release);
    // Has to happen before the index can be handed out again, or an old Ref would match the next
    // object in the slot.
    s.generation.fetch_add(1, std::memory_order_relaxed);
    t.freeList.push_back(index);
}

Object* HandleTable::Resolve(uint32_t index, uint32_t generation) {
    Table& t = GetTable();
    Slot* chunk = t.chunks[index >> kChunkBits].load(std::memory_order_acquire);
    if (!chunk) return nullptr;
    Slot& s = chunk[index & (kChunkSize - 1)];
    if (s.generation.load(std::memory_order_relaxed) != generation) return nullptr;
    return s.object.load(std::memory_order_acquire);
}

}  // namespace detail

Object::Object() : instanceId(nextInstanceId.fetch_add(1)) {
    handleIndex = detail::HandleTable::Acquire(this, handleGeneration);
}

// Runs after the derived destructors, so the handle still resolves while those execute.
Object::~Object() {
    detail::HandleTable::Release(handleIndex);
}

}  // namespace wm
