// A headless host whose waits take real time and whose card ticks come from
// the real producer thread (SDL's audio device, or the clock), for tests and
// benchmarks of the threaded tick source. "A key" is waiting from keyAt on.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/manual_host.h"
#include "platform/tick_producer.h"

class RealTimeHost : public ManualHost {
public:
    using Clock = std::chrono::steady_clock;

    TickProducer producer;
    Clock::time_point keyAt = Clock::time_point::max();

    ::TickBackend& Ticks() override { return producer; }
    void PlacePortDevices() override { producer.PlaceCard(); }
    bool KeyWaiting() override { return Clock::now() >= keyAt; }
    bool WaitKeyOrWake(int) override {
        ReleaseTickHold();
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait_until(hold, keyAt, [this] { return woken_; });
        woken_ = false;
        return KeyWaiting();
    }
    void Wake() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            woken_ = true;
        }
        wake_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool woken_ = false;
};
