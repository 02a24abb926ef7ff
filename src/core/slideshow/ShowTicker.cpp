#include "slideshow/ShowTicker.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace lumetra {

TimerTicker::TimerTicker()
    : timer_(new QTimer) {
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, [this] { tick(); });
}

TimerTicker::~TimerTicker() {
    delete timer_;
}

void TimerTicker::start(qint64 ms) {
    // QTimer counts in int milliseconds; a show's intervals stay far below that, but a bound keeps
    // a stray value from wrapping into a negative, instant timer.
    timer_->start(static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
}

void TimerTicker::stop() {
    timer_->stop();
}

bool TimerTicker::isActive() const {
    return timer_->isActive();
}

qint64 TimerTicker::interval() const {
    return timer_->interval();
}

} // namespace lumetra
