// Compiled only by the layering test, which expects this include to fail.
#include <QWidget>

int probe() {
    QWidget widget;
    return widget.width();
}
