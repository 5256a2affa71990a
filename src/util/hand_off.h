// HandOff: buffers that a producer fills on a worker thread of its own and
// the calling thread consumes, in the order they were filled, so that
// producing and consuming overlap. At most `depth` buffers exist: a producer
// that gets that far ahead waits. Buffers are made only as the producer gets
// ahead, so a deep queue costs memory only while the consumer lags. Without
// a worker (asked for, or when no thread can be started) the calling thread
// produces, and consumes each buffer as soon as it is handed on, with the
// same results.
//
// The consumer runs on the calling thread so that what it builds is
// allocated where the caller's other memory is.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace lxniccfg {

template <class Buffer>
class HandOff {
public:
    using Produce = std::function<void(HandOff &)>;
    using Consume = std::function<void(Buffer &)>;

    // consume is called once for every buffer handed on, and clear() on a
    // buffer before it is filled again; depth is at least 2.
    HandOff(Consume consume, bool worker, std::size_t depth = 4)
        : consume_(std::move(consume)), worker_(worker), depth_(depth < 2 ? 2 : depth),
          wakeAt_(std::min<std::size_t>(kWakeAt, depth_ - 1)) {}

    HandOff(const HandOff &) = delete;
    HandOff &operator=(const HandOff &) = delete;

    // Whether the last run() produced on a worker thread.
    bool threaded() const { return threaded_; }

    // Runs produce, which fills buffers and hands each on with pass(), and
    // consumes them; the last buffer is handed on when produce returns. An
    // exception of either side ends both (nothing more is consumed, and the
    // producer's next pass() throws) and is thrown here once the worker has
    // ended; the producer's first when both threw.
    void run(const Produce &produce) {
        filling_ = std::make_unique<Buffer>();
        made_ = 1;
        // Set before the worker starts, which reads it in pass().
        threaded_ = worker_;
        std::thread worker;
        if (worker_) {
            try {
                worker = std::thread([this, &produce] { produceOnWorker(produce); });
            } catch (const std::system_error &) {
                threaded_ = false;  // no thread to be had: everything happens here
            }
        }
        if (!threaded_) {
            produce(*this);
            consume_(*filling_);
            filling_.reset();
            return;
        }
        consumeHere();
        worker.join();
        filling_.reset();
        full_.clear();
        free_.clear();
        std::exception_ptr error = produceError_ ? produceError_ : consumeError_;
        produceError_ = consumeError_ = nullptr;
        produced_ = stopped_ = false;
        if (error) std::rethrow_exception(error);
    }

    // The buffer being filled.
    Buffer &filling() { return *filling_; }

    // Called by the producer: hands the buffer being filled on and continues
    // with an empty one. The consumer is woken once two buffers are full (one
    // in a queue of two), not for each one, however deep the queue: waking a
    // thread costs more than consuming a small buffer.
    void pass() {
        if (!threaded_) {
            consume_(*filling_);
            filling_->clear();
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopped_) throw Stopped();
        full_.push_back(std::move(filling_));
        if (full_.size() >= wakeAt_) changed_.notify_all();
        if (free_.empty() && made_ < depth_) {
            ++made_;
            lock.unlock();
            filling_ = std::make_unique<Buffer>();
            return;
        }
        if (free_.empty()) {
            changed_.notify_all();
            changed_.wait(lock, [this] { return !free_.empty() || stopped_; });
            if (stopped_) throw Stopped();
        }
        filling_ = std::move(free_.front());
        free_.pop_front();
        lock.unlock();
        filling_->clear();
    }

private:
    // Thrown by pass() into a producer whose consumer has failed.
    struct Stopped {};

    void produceOnWorker(const Produce &produce) {
        std::exception_ptr error;
        try {
            produce(*this);
        } catch (const Stopped &) {
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (error) {
            produceError_ = error;
            stopped_ = true;
        } else if (filling_) {
            full_.push_back(std::move(filling_));
        }
        produced_ = true;
        changed_.notify_all();
    }

    // Consumes full buffers until the producer has ended and none is left.
    // It waits until the producer would wake it or waits for a free buffer,
    // and then consumes as long as there are full ones.
    void consumeHere() {
        std::unique_lock<std::mutex> lock(mutex_);
        auto ready = [this] {
            return produced_ || stopped_ || full_.size() >= wakeAt_ ||
                   (!full_.empty() && free_.empty() && made_ == depth_);
        };
        for (;;) {
            changed_.wait(lock, ready);
            if (stopped_) {
                changed_.wait(lock, [this] { return produced_; });
                return;
            }
            while (!full_.empty()) {
                std::unique_ptr<Buffer> buffer = std::move(full_.front());
                full_.pop_front();
                lock.unlock();
                try {
                    consume_(*buffer);
                } catch (...) {
                    lock.lock();
                    consumeError_ = std::current_exception();
                    stopped_ = true;
                    changed_.notify_all();
                    break;
                }
                lock.lock();
                free_.push_back(std::move(buffer));
                if (free_.size() == 1) changed_.notify_all();  // the producer may be waiting for it
                if (stopped_) break;
            }
            if (produced_ && full_.empty() && !stopped_) return;
        }
    }

    static constexpr std::size_t kWakeAt = 2;

    Consume consume_;
    const bool worker_;
    const std::size_t depth_;
    const std::size_t wakeAt_;  // full buffers that wake the consumer
    bool threaded_ = false;
    std::unique_ptr<Buffer> filling_;  // the producer's
    std::size_t made_ = 0;             // buffers in use, free, full or being filled
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Buffer>> full_;  // to be consumed, oldest first
    std::deque<std::unique_ptr<Buffer>> free_;
    bool produced_ = false;  // the producer has ended
    bool stopped_ = false;   // one side failed: nothing more is produced or consumed
    std::exception_ptr produceError_;
    std::exception_ptr consumeError_;
};

}  // namespace lxniccfg
