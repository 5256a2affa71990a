#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/chunked_list.h"

using lxniccfg::ChunkedList;

// Items stay where they were put while the list grows over several chunks,
// read back in order, and a trimmed list keeps growing after its last item.
TEST(ChunkedList, ItemsKeepTheirPlaceAndOrderAcrossChunksAndTrimming) {
    constexpr int kChunk = static_cast<int>(ChunkedList<std::string>::kChunk);
    ChunkedList<std::string> list;
    std::vector<const std::string *> places;
    for (int i = 0; i < 2 * kChunk + 5; ++i) {
        list.append("item " + std::to_string(i));
        places.push_back(&list[i]);
    }
    list.shrinkToFit();
    // Only the trimmed last chunk may have moved.
    for (int i = 0; i < 2 * kChunk; ++i) EXPECT_EQ(&list[i], places[static_cast<std::size_t>(i)]) << i;
    for (int i = 2 * kChunk + 5; i < 3 * kChunk + 3; ++i) list.append("item " + std::to_string(i));
    ASSERT_EQ(list.count(), 3 * kChunk + 3);
    int i = 0;
    for (const std::string &item : list) EXPECT_EQ(item, "item " + std::to_string(i++));
    EXPECT_EQ(i, list.count());
}
