#pragma once

#include "app/IoError.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <optional>

namespace lumetra {

// What a worker hands back: the value, or the reason it could not be made.
template <typename T>
struct Outcome {
    std::optional<T> value;
    QString error;
};

// Runs work on a worker thread with the wait cursor up, then done(outcome) on the UI thread, unless
// owner is gone by then.
template <typename T>
void runAside(QObject* owner, std::function<T()> work, std::function<void(Outcome<T>&)> done) {
    auto outcome = std::make_shared<Outcome<T>>();
    auto* watcher = new QFutureWatcher<void>(owner);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, owner, [watcher, outcome, done] {
        QApplication::restoreOverrideCursor();
        watcher->deleteLater();
        done(*outcome);
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    watcher->setFuture(QtConcurrent::run([outcome, work = std::move(work)] {
        try {
            outcome->value.emplace(work());
        } catch (const IoError& error) {
            outcome->error = error.message();
        }
    }));
}

} // namespace lumetra
