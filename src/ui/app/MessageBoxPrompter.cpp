#include "app/MessageBoxPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace lumetra {

bool MessageBoxPrompter::askYesNo(const QString& text) {
    return QMessageBox::warning(parent_, QApplication::applicationName(), text,
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::No;
}

void MessageBoxPrompter::warn(const QString& text) {
    QMessageBox::warning(parent_, QApplication::applicationName(), text, QMessageBox::Ok);
}

bool MessageBoxPrompter::keepDamagedFileAside(const QString& question) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), question, QMessageBox::NoButton,
                    parent_);
    box.setTextFormat(Qt::PlainText); // the text carries file names and system messages
    QPushButton* keep = box.addButton(QStringLiteral("Keep Aside"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(quit);
    box.exec();
    return box.clickedButton() == keep;
}

} // namespace lumetra
