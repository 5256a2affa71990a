// Adding many texts at once finds what adding them one by one finds: the
// first position of each text, the others reported as taken.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/text_index.h"

using namespace lxniccfg;

TEST(TextIndex, AddingAllAtOnceFindsWhatAddingOneByOneFinds) {
    // 3,000 positions, enough for the table to be fetched ahead: every fifth
    // has no text, and every seventh repeats the text of the position 100
    // before it (or has none with it).
    std::vector<std::optional<std::string>> texts;
    for (int i = 0; i < 3000; ++i) {
        if (i % 5 == 0) texts.emplace_back();
        else if (i % 7 == 0 && i >= 100) texts.push_back(texts[static_cast<std::size_t>(i - 100)]);
        else texts.push_back("text " + std::to_string(i));
    }
    const auto count = static_cast<uint32_t>(texts.size());
    const auto textAt = [&](uint32_t i) { return std::string_view(*texts[i]); };
    const auto keyAt = [&](uint32_t i) -> std::optional<std::string_view> {
        if (!texts[i]) return std::nullopt;
        return std::string_view(*texts[i]);
    };
    using Taken = std::vector<std::pair<uint32_t, uint32_t>>;

    TextIndex oneByOne;
    Taken expected;
    for (uint32_t i = 0; i < count; ++i) {
        if (texts[i] && !oneByOne.add(*texts[i], i, textAt))
            expected.emplace_back(i, static_cast<uint32_t>(oneByOne.find(*texts[i], textAt)));
    }
    ASSERT_GT(expected.size(), 300u);

    TextIndex atOnce;
    Taken taken;
    atOnce.addAll(count, keyAt, textAt, [&](uint32_t i, uint32_t first) { taken.emplace_back(i, first); });
    EXPECT_EQ(taken, expected);
    for (uint32_t i = 0; i < count; ++i) {
        if (!texts[i]) continue;
        EXPECT_EQ(atOnce.find(*texts[i], textAt), oneByOne.find(*texts[i], textAt)) << *texts[i];
    }
    EXPECT_EQ(atOnce.find("text 5", textAt), -1);  // a position without a text is left out

    // Added again, every text is there already, under its first position.
    Taken again;
    atOnce.addAll(count, keyAt, textAt, [&](uint32_t i, uint32_t first) { again.emplace_back(i, first); });
    Taken expectedAgain;
    for (uint32_t i = 0; i < count; ++i) {
        if (texts[i]) expectedAgain.emplace_back(i, static_cast<uint32_t>(oneByOne.find(*texts[i], textAt)));
    }
    EXPECT_EQ(again, expectedAgain);
}
