#pragma once

#include "slideshow/ShowTicker.h"

namespace lumetra {

// A show ticker on a clock the test moves: advance(ms) fires every tick that falls due in that time,
// each restart by the show counting from the tick that made it.
class ManualTicker : public ShowTicker {
public:
    void start(qint64 ms) override {
        interval_ = ms;
        sinceStart_ = 0;
        active_ = true;
        ++starts_;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    qint64 interval() const override { return interval_; }

    // Moves the clock on; returns the number of ticks fired.
    int advance(qint64 ms) {
        int fired = 0;
        while (active_ && sinceStart_ + ms >= interval_) {
            ms -= interval_ - sinceStart_;
            sinceStart_ = 0;
            ++fired;
            tick(); // may restart or stop the ticker
        }
        if (active_) {
            sinceStart_ += ms;
        }
        return fired;
    }
    // Fires the next tick now, whatever its interval.
    void fire() {
        sinceStart_ = 0;
        tick();
    }
    // Time left until the next tick.
    qint64 remaining() const { return interval_ - sinceStart_; }
    int starts() const { return starts_; }

private:
    qint64 interval_ = 0;
    qint64 sinceStart_ = 0;
    bool active_ = false;
    int starts_ = 0;
};

} // namespace lumetra
