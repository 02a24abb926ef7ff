#pragma once

#include <QString>
#include <QWidget>

namespace lumetra {

// Creates a child widget that carries its name, so tests and readers find every control by it.
template <class W, class... Args>
W* named(const char* name, Args&&... args) {
    auto* widget = new W(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace lumetra
