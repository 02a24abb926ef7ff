#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace lumetra {

// A label that acts on a click, like a link in a toolbar.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            Q_EMIT clicked();
        }
        QLabel::mouseReleaseEvent(event);
    }
};

} // namespace lumetra
