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

// Gives a control its hint (tool tip) and returns it, so a control is made in one expression.
template <class W>
W* hinted(W* widget, const QString& hint) {
    widget->setToolTip(hint);
    return widget;
}

} // namespace lumetra
