// ZeroedArray: a fixed number of trivially copyable items, all bits zero at
// first: the slots of a hash table. A large one (256 KB or more) is taken
// from the system with its pages present (platform::PresentZeroedPages)
// rather than zeroed on the heap page by page; a smaller one, or one the
// system refuses, comes from the heap.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/platform.h"

namespace lxniccfg {

template <class T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    static constexpr std::size_t kFromSystemBytes = 256 * 1024;

    ZeroedArray() = default;
    explicit ZeroedArray(std::size_t count) : count_(count) {
        if (count * sizeof(T) >= kFromSystemBytes) {
            pages_ = platform::PresentZeroedPages(count * sizeof(T));
            items_ = static_cast<T *>(pages_.data());
        }
        if (!items_ && count > 0) {
            heap_ = std::make_unique<T[]>(count);  // value-initialised: zero
            items_ = heap_.get();
        }
    }
    ZeroedArray(ZeroedArray &&other) noexcept
        : pages_(std::move(other.pages_)), heap_(std::move(other.heap_)),
          items_(std::exchange(other.items_, nullptr)), count_(std::exchange(other.count_, 0)) {}
    ZeroedArray &operator=(ZeroedArray &&other) noexcept {
        if (this != &other) {
            pages_ = std::move(other.pages_);
            heap_ = std::move(other.heap_);
            items_ = std::exchange(other.items_, nullptr);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T *data() { return items_; }
    const T *data() const { return items_; }
    T &operator[](std::size_t i) { return items_[i]; }
    const T &operator[](std::size_t i) const { return items_[i]; }
    const T *begin() const { return items_; }
    const T *end() const { return items_ + count_; }

private:
    platform::PresentZeroedPages pages_;
    std::unique_ptr<T[]> heap_;
    T *items_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace lxniccfg
