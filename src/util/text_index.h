// TextIndex: positions in a list, looked up by a text that the list itself
// holds (a property's id, an enumeration's id). It keeps no copy of the
// texts, only a 32-bit hash and the position per entry, in one open-addressed
// table of 8 bytes a slot, at most three quarters full: an index of many
// thousand entries costs 11 to 22 bytes each. A probe passes over the other
// entries by their hash alone, without reading their texts.
// The first position added under a text is the one found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "util/zeroed_array.h"

namespace lxniccfg {

class TextIndex {
public:
    static uint32_t hash(std::string_view text) {
        return static_cast<uint32_t>(std::hash<std::string_view>()(text));
    }

    // Makes room for count entries, so that adding them does not grow the table.
    void reserve(std::size_t count) {
        if (!roomFor(count)) rehash(count + count / 3 + 1);
    }

    // Adds position under key unless the key is there already; textAt gives
    // the text of a position added before.
    template <class TextAt>
    bool add(std::string_view key, uint32_t position, const TextAt &textAt) {
        if (!roomFor(count_ + 1)) rehash(slots_.empty() ? 16 : slots_.size() * 2);
        const uint32_t h = hash(key);
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            Slot &slot = slots_[i];
            if (slot.positionPlusOne == 0) {
                slot = {h, position + 1};
                ++count_;
                return true;
            }
            if (slot.hash == h && textAt(slot.positionPlusOne - 1) == key) return false;
        }
    }

    // Adds positions 0 to count - 1 in order, as add() would one by one:
    // keyAt(i) gives the text of position i, or nothing to leave it out;
    // onTaken(i, first) is told of a position whose text was there already,
    // under position first. For many texts at once this is faster than
    // add(): the table grows once, and each text is hashed and its slot
    // fetched a few texts before it is added, so that the cache misses of a
    // large table overlap.
    template <class KeyAt, class TextAt, class OnTaken>
    void addAll(uint32_t count, const KeyAt &keyAt, const TextAt &textAt, const OnTaken &onTaken) {
        reserve(count_ + count);
        constexpr std::size_t kAhead = 8;
        std::array<Slot, kAhead> ahead;  // hashed, slot fetched, not yet added
        std::size_t first = 0, waiting = 0;
        uint32_t next = 0;  // the next position to look at
        auto hashNext = [&] {
            for (; next < count; ++next) {
                if (const std::optional<std::string_view> key = keyAt(next)) {
                    const Slot entry{hash(*key), next + 1};
                    __builtin_prefetch(&slots_[entry.hash & mask()], 1);
                    ahead[(first + waiting) % kAhead] = entry;
                    ++waiting;
                    ++next;
                    return;
                }
            }
        };
        while (waiting < kAhead && next < count) hashNext();
        while (waiting > 0) {
            const Slot entry = ahead[first];
            first = (first + 1) % kAhead;
            --waiting;
            for (std::size_t i = entry.hash & mask();; i = (i + 1) & mask()) {
                Slot &slot = slots_[i];
                if (slot.positionPlusOne == 0) {
                    slot = entry;
                    ++count_;
                    break;
                }
                if (slot.hash == entry.hash &&
                    textAt(slot.positionPlusOne - 1) == textAt(entry.positionPlusOne - 1)) {
                    onTaken(entry.positionPlusOne - 1, slot.positionPlusOne - 1);
                    break;
                }
            }
            hashNext();
        }
    }

    // The position of key, or -1.
    template <class TextAt>
    int64_t find(std::string_view key, const TextAt &textAt) const {
        if (slots_.empty()) return -1;
        const uint32_t h = hash(key);
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            const Slot &slot = slots_[i];
            if (slot.positionPlusOne == 0) return -1;
            if (slot.hash == h && textAt(slot.positionPlusOne - 1) == key) return slot.positionPlusOne - 1;
        }
    }

    bool empty() const { return count_ == 0; }

private:
    struct Slot {
        uint32_t hash;
        uint32_t positionPlusOne;  // 0: empty
    };

    std::size_t mask() const { return slots_.size() - 1; }
    bool roomFor(std::size_t count) const { return count * 4 <= slots_.size() * 3; }

    void rehash(std::size_t atLeast) {
        std::size_t size = 16;
        while (size < atLeast) size *= 2;
        ZeroedArray<Slot> old = std::move(slots_);
        slots_ = ZeroedArray<Slot>(size);
        for (const Slot &slot : old) {
            if (slot.positionPlusOne == 0) continue;
            std::size_t i = slot.hash & mask();
            while (slots_[i].positionPlusOne != 0) i = (i + 1) & mask();
            slots_[i] = slot;
        }
    }

    ZeroedArray<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace lxniccfg
