#pragma once

#include <chrono>
#include <mutex>

namespace lumetra {

// The time of the file being played, in seconds of the file. It is set from the sound handed to the
// audio device (or started on the system clock when there is no sound) and runs on between settings
// at the current speed; paused, it stands still.
class MediaClock {
public:
    using Clock = std::chrono::steady_clock;

    double get() const {
        std::lock_guard lock(mutex_);
        if (!running_) {
            return base_;
        }
        return base_ + std::chrono::duration<double>(Clock::now() - since_).count() * rate_;
    }
    // rate: seconds of the file per second of play (2 at double speed, 0 while the device plays silence).
    void set(double seconds, double rate) {
        std::lock_guard lock(mutex_);
        base_ = seconds;
        rate_ = rate;
        since_ = Clock::now();
    }
    void setRate(double rate) {
        std::lock_guard lock(mutex_);
        rebase();
        rate_ = rate;
    }
    void setRunning(bool running) {
        std::lock_guard lock(mutex_);
        rebase();
        running_ = running;
    }
    bool running() const {
        std::lock_guard lock(mutex_);
        return running_;
    }

private:
    void rebase() {
        const auto now = Clock::now();
        if (running_) {
            base_ += std::chrono::duration<double>(now - since_).count() * rate_;
        }
        since_ = now;
    }

    mutable std::mutex mutex_;
    double base_ = 0;
    double rate_ = 1;
    bool running_ = false;
    Clock::time_point since_ = Clock::now();
};

} // namespace lumetra
