// A table's slots start zeroed whether they come from the heap or, when
// large, from the system, and keep what was written when the table moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "util/zeroed_array.h"

using namespace lxniccfg;

TEST(ZeroedArray, StartsZeroedAndKeepsItsItemsWhenMoved) {
    // 1,000 items come from the heap, 100,000 (800 KB) from the system.
    for (const std::size_t count : {std::size_t{1000}, std::size_t{100000}}) {
        SCOPED_TRACE(count);
        ZeroedArray<std::uint64_t> table(count);
        ASSERT_EQ(table.size(), count);
        ASSERT_NE(table.data(), nullptr);
        std::uint64_t sum = 0;
        for (const std::uint64_t item : table) sum |= item;
        EXPECT_EQ(sum, 0u);
        for (std::size_t i = 0; i < count; i += 97) table[i] = i + 1;

        ZeroedArray<std::uint64_t> moved(std::move(table));
        EXPECT_TRUE(table.empty());
        ZeroedArray<std::uint64_t> assigned(10);
        assigned = std::move(moved);
        EXPECT_TRUE(moved.empty());
        ASSERT_EQ(assigned.size(), count);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < count; ++i) wrong += assigned[i] != (i % 97 == 0 ? i + 1 : 0);
        EXPECT_EQ(wrong, 0u);
    }
    EXPECT_TRUE(ZeroedArray<std::uint32_t>().empty());
}
