#include "app/MessageBoxPrompter.h"

#include <QApplication>
#include <QMessageBox>

namespace lumetra {

bool MessageBoxPrompter::askYesNo(const QString& text) {
    return QMessageBox::warning(parent_, QApplication::applicationName(), text,
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::No;
}

void MessageBoxPrompter::warn(const QString& text) {
    QMessageBox::warning(parent_, QApplication::applicationName(), text, QMessageBox::Ok);
}

} // namespace lumetra
