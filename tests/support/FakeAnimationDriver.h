#pragma once

#include <QAnimationDriver>

#include <algorithm>

// Animation time that moves only when the test says so. Like Qt's own driver, its clock counts from the
// moment animations start running. Install it before the animations under test start; after starting
// one, process events once (its start is queued) before moving the clock.
class FakeAnimationDriver : public QAnimationDriver {
public:
    qint64 elapsed() const override { return now_; }

    // Moves the clock in one jump and lets every animation catch up.
    void advanceBy(qint64 ms) {
        now_ += ms;
        advanceAnimation();
    }

    // Moves the clock in 10-ms steps, as a real driver would, so that each animation sees the values on
    // the way (a transition renders its frames, a fade passes through its opacities).
    void step(qint64 ms) {
        for (qint64 done = 0; done < ms; done += 10) {
            advanceBy(std::min<qint64>(10, ms - done));
        }
    }

protected:
    void start() override {
        now_ = 0;
        QAnimationDriver::start();
    }

private:
    qint64 now_ = 0;
};
