/*
 * Appends parser events to one growing buffer of UTF-16 units. Each event is a tag unit followed
 * by its pieces: a count is two units, low half first, and a text is its two-unit length, its
 * units and a NUL. A start tag holds its attribute count, its name, then each attribute's name and
 * value; a text event holds one text. room reserves space before each write, and size_ moves on
 * only once a piece is complete.
 */
#include "definitions/element_stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "util/dual_string.h"

namespace lxniccfg {

void ElementChunk::grow(std::size_t more, std::size_t keep) {
    // The first growth gives kFirstCapacity and later ones double, unless size_ + more is larger.
    const std::size_t capacity = std::max(capacity_ == 0 ? kFirstCapacity : 2 * capacity_, size_ + more);
    std::unique_ptr<char16_t[]> grown = std::make_unique_for_overwrite<char16_t[]>(capacity);
    if (keep) std::memcpy(grown.get(), units_.get(), keep * sizeof(char16_t));
    units_ = std::move(grown);
    capacity_ = capacity;
}

void ElementChunk::checkCount(std::size_t count) {
    if (count > 0xFFFFFFFFu) throw std::length_error("an event too large for an element chunk");
}

void ElementChunk::putCount(std::size_t count) {
    checkCount(count);
    char16_t *out = room(2);
    out[0] = static_cast<char16_t>(count & 0xFFFF);
    out[1] = static_cast<char16_t>(count >> 16);
    size_ += 2;
}

// Copied while it is measured, in rounds of four units, up to kSlack units;
// a longer text is measured to its end and its rest copied in one piece.
void ElementChunk::putText(const char16_t *text) {
    // The two skipped units take the length, written once it is known; kSlack + 3 covers the last
    // round's four units and the NUL.
    char16_t *out = room(kSlack + 3) + 2;
    std::size_t length = 0;
    if (text) {
        for (; length < kSlack; length += 4) {
            if ((out[length] = text[length]) == 0) break;
            if ((out[length + 1] = text[length + 1]) == 0) { length += 1; break; }
            if ((out[length + 2] = text[length + 2]) == 0) { length += 2; break; }
            if ((out[length + 3] = text[length + 3]) == 0) { length += 3; break; }
        }
        // Reached only when the first kSlack units held no NUL. For example, with 300 units, 256
        // are copied in the loop and the other 44 are measured and copied here.
        if (length == kSlack) {
            const std::size_t whole = length + wideLength(text + length);
            checkCount(whole);
            // keep counts the prefix already copied and its two length units, which size_ does not
            // count yet. out is then set again because grow moves the buffer.
            if (capacity_ - size_ < whole + 3) grow(whole + 3, size_ + 2 + length);
            out = units_.get() + size_ + 2;
            std::memcpy(out + length, text + length, (whole - length) * sizeof(char16_t));
            length = whole;
        }
    }
    out[length] = 0;
    out[-2] = static_cast<char16_t>(length & 0xFFFF);
    out[-1] = static_cast<char16_t>(length >> 16);
    size_ += length + 3;
}

void ElementChunk::putText(const char16_t *chars, std::size_t length) {
    checkCount(length);
    char16_t *out = room(length + 3);
    out[0] = static_cast<char16_t>(length & 0xFFFF);
    out[1] = static_cast<char16_t>(length >> 16);
    std::memcpy(out + 2, chars, length * sizeof(char16_t));
    out[2 + length] = 0;
    size_ += length + 3;
}

void ElementChunk::addStart(const char16_t *name, const ScannedAttributes &attributes) {
    const XMLSize_t count = attributes.count();
    *room(1) = kStart;
    ++size_;
    putCount(count);
    putText(name);
    for (XMLSize_t i = 0; i < count; ++i) {
        putText(attributes.name(i));
        putText(attributes.value(i));
    }
}

void ElementChunk::addText(const char16_t *chars, std::size_t length) {
    *room(1) = kText;
    ++size_;
    putText(chars, length);
}

}  // namespace lxniccfg
