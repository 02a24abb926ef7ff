#pragma once

#include <QDialog>

namespace lumetra {

// A secondary window that is created at start and shown by the feature that owns it.
class SecondaryWindow : public QDialog {
public:
    SecondaryWindow(const QString& name, const QString& caption, QWidget* parent)
        : QDialog(parent) {
        setObjectName(name);
        setWindowTitle(caption);
    }
};

} // namespace lumetra
