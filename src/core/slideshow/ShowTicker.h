#pragma once

#include <QtGlobal>

#include <functional>

class QTimer;

namespace lumetra {

// What drives a show: a repeating tick whose interval the show sets for each picture. Setting a new
// interval starts the count again from that moment, so the next tick comes interval ms after it.
// The product uses a QTimer; tests use a ticker whose time they move by hand.
class ShowTicker {
public:
    virtual ~ShowTicker() = default;

    void setOnTick(std::function<void()> onTick) { onTick_ = std::move(onTick); }
    // (Re)starts the count: the next tick after ms milliseconds, then every ms until changed.
    virtual void start(qint64 ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual qint64 interval() const = 0;

protected:
    void tick() {
        if (onTick_) {
            onTick_();
        }
    }

private:
    std::function<void()> onTick_;
};

// The product's ticker: a QTimer on the thread that creates it.
class TimerTicker : public ShowTicker {
public:
    TimerTicker();
    ~TimerTicker() override;

    void start(qint64 ms) override;
    void stop() override;
    bool isActive() const override;
    qint64 interval() const override;

private:
    QTimer* timer_;
};

} // namespace lumetra
