// ElementChunk: what the definitions loader needs of the parser's events
// (start tags with their attributes, and runs of text), copied into one
// buffer of UTF-16 units, so that the definitions can be built from them on
// one thread while the parser reads on on another. Read back, every name and
// text is NUL-terminated, as the parser hands them over.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "definitions/hardened_handler.h"

namespace lxniccfg {

// The attributes of a start tag read back from a chunk.
class ChunkAttributes {
public:
    std::size_t count() const { return names_.size(); }
    const char16_t *name(std::size_t i) const { return names_[i]; }
    const char16_t *value(std::size_t i) const { return values_[i]; }

private:
    friend class ElementChunk;
    std::vector<const char16_t *> names_;
    std::vector<const char16_t *> values_;
};

class ElementChunk {
public:
    // The units a chunk is usually filled to before it is handed on.
    static constexpr std::size_t kUsualUnits = 32 * 1024;

    std::size_t size() const { return size_; }  // in units
    void clear() { size_ = 0; }

    // Each throws std::length_error for a text of 2^32 units or more, or as
    // many attributes, which a count of two units cannot hold.
    void addStart(const char16_t *name, const ScannedAttributes &attributes);
    void addText(const char16_t *chars, std::size_t length);

    // Calls visitor.startElement(name, const ChunkAttributes &) and
    // visitor.characters(chars, length) for the events in the order they
    // were added.
    template <class Visitor>
    void replay(Visitor &visitor) const;

private:
    enum Event : char16_t { kStart = 1, kText = 2 };

    // The units a chunk is made with: room for a usual chunk and the start
    // tag that fills it, so that a chunk is not moved while it is filled (a
    // larger start tag makes it grow).
    static constexpr std::size_t kFirstCapacity = kUsualUnits + 4 * 1024;
    // Units a text is copied in while it is measured.
    static constexpr std::size_t kSlack = 256;
    // Room for more units after size_.
    char16_t *room(std::size_t more) {
        if (capacity_ - size_ < more) grow(more, size_);
        return units_.get() + size_;
    }
    // Makes room for more units after size_, keeping the first keep.
    void grow(std::size_t more, std::size_t keep);
    static void checkCount(std::size_t count);
    void putCount(std::size_t count);
    void putText(const char16_t *text);
    void putText(const char16_t *chars, std::size_t length);
    std::size_t countAt(std::size_t &at) const;

    std::unique_ptr<char16_t[]> units_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A count or length: two units, low first.
inline std::size_t ElementChunk::countAt(std::size_t &at) const {
    const std::size_t count = units_[at] | (std::size_t{units_[at + 1]} << 16);
    at += 2;
    return count;
}

template <class Visitor>
void ElementChunk::replay(Visitor &visitor) const {
    ChunkAttributes attributes;
    const char16_t *units = units_.get();
    for (std::size_t at = 0; at < size_;) {
        const char16_t event = units[at++];
        if (event == kText) {
            const std::size_t length = countAt(at);
            visitor.characters(units + at, length);
            at += length + 1;
            continue;
        }
        const std::size_t count = countAt(at);
        auto text = [&] {
            const std::size_t length = countAt(at);
            const char16_t *chars = units + at;
            at += length + 1;
            return chars;
        };
        const char16_t *name = text();
        attributes.names_.resize(count);
        attributes.values_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            attributes.names_[i] = text();
            attributes.values_[i] = text();
        }
        visitor.startElement(name, static_cast<const ChunkAttributes &>(attributes));
    }
}

}  // namespace lxniccfg
