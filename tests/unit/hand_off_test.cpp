// Buffers a producer hands on are consumed in order, each once, whether the
// consumer keeps up or not; an exception of either side ends both and
// reaches the caller.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "util/hand_off.h"

using namespace lxniccfg;

namespace {

struct Numbers {
    std::vector<int> values;
    void clear() { values.clear(); }
};

// Hands on 0 to count - 1, a buffer of seven numbers at a time.
void ProduceNumbers(HandOff<Numbers> &handOff, int count) {
    for (int i = 0; i < count; ++i) {
        handOff.filling().values.push_back(i);
        if (i % 7 == 6) handOff.pass();
    }
}

}  // namespace

TEST(HandOff, ConsumesEveryBufferInOrder) {
    // A consumer that falls behind makes the producer wait for free buffers;
    // a producer that falls behind makes the consumer wait. The consumer is
    // woken at two full buffers, of three or of sixteen.
    for (const bool worker : {false, true}) {
        for (const auto &[slowConsumer, depth] : {std::pair{0, 3}, std::pair{1, 3}, std::pair{0, 16}, std::pair{1, 16}}) {
            SCOPED_TRACE(testing::Message() << "worker " << worker << ", slow consumer " << slowConsumer
                                            << ", depth " << depth);
            std::vector<int> seen;
            HandOff<Numbers> handOff(
                [&](Numbers &n) {
                    if (slowConsumer) std::this_thread::sleep_for(std::chrono::microseconds(300));
                    seen.insert(seen.end(), n.values.begin(), n.values.end());
                },
                worker, static_cast<std::size_t>(depth));
            handOff.run([&](HandOff<Numbers> &h) {
                for (int i = 0; i < 300; ++i) {
                    if (!slowConsumer && i % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
                    h.filling().values.push_back(i);
                    if (i % 7 == 6) h.pass();
                }
            });
            EXPECT_EQ(handOff.threaded(), worker);
            std::vector<int> expected;
            for (int i = 0; i < 300; ++i) expected.push_back(i);
            EXPECT_EQ(seen, expected);
            // The same object runs again from the start.
            seen.clear();
            handOff.run([](HandOff<Numbers> &h) { ProduceNumbers(h, 20); });
            EXPECT_EQ(seen.size(), 20u);
        }
    }
}

TEST(HandOff, AnExceptionOfEitherSideEndsBothAndReachesTheCaller) {
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker);
        // The consumer fails on its third buffer: nothing more is consumed,
        // and the producer stops.
        int consumed = 0;
        int passed = 0;
        HandOff<Numbers> failing(
            [&](Numbers &n) {
                if (!n.values.empty() && n.values[0] == 14) throw std::runtime_error("bad buffer");
                ++consumed;
            },
            worker, 2);
        EXPECT_THROW(failing.run([&](HandOff<Numbers> &h) {
            for (int i = 0; i < 7000; ++i) {
                h.filling().values.push_back(i);
                if (i % 7 == 6) {
                    h.pass();
                    ++passed;
                }
            }
        }),
                     std::runtime_error);
        EXPECT_EQ(consumed, 2);
        EXPECT_LT(passed, 1000);

        // The producer fails: its exception is the one thrown.
        HandOff<Numbers> fine([](Numbers &) {}, worker);
        EXPECT_THROW(fine.run([](HandOff<Numbers> &h) {
            ProduceNumbers(h, 100);
            throw std::logic_error("parse failed");
        }),
                     std::logic_error);
    }
}
