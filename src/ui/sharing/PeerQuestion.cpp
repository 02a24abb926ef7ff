#include "sharing/PeerQuestion.h"

#include <QApplication>
#include <QMessageBox>

namespace lumetra {

QMessageBox* askPeerQuestion(QWidget* parent, const QString& text, std::function<void(bool)> answered) {
    auto* box = new QMessageBox(QMessageBox::Warning, QApplication::applicationName(), text,
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)](int) {
        if (answered) {
            answered(box->clickedButton() == box->button(QMessageBox::Yes));
        }
    });
    box->show();
    return box;
}

} // namespace lumetra
