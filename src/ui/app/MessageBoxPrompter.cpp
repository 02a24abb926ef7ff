/*
 * Puts the program's questions and notices to the user in dialogs over one parent window. Most
 * calls block in exec() and turn the clicked button into a plain result, so that closing a box
 * gives the declining or last answer. askLater and askPairing instead take a callback that
 * receives the answer.
 */
#include "app/MessageBoxPrompter.h"

#include "sharing/PairingDialog.h"
#include "sharing/PeerQuestion.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace lumetra {

// Texts carry file names, addresses and servers' answers: shown as written, never as markup.
bool MessageBoxPrompter::askYesNo(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent_);
    box.setTextFormat(Qt::PlainText);
    // Escape and the close box count as No: Qt takes the only button with the No role as the
    // escape button.
    return box.exec() != QMessageBox::No;
}

void MessageBoxPrompter::warn(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text, QMessageBox::Ok, parent_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool MessageBoxPrompter::keepDamagedFileAside(const QString& question) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), question, QMessageBox::NoButton,
                    parent_);
    box.setTextFormat(Qt::PlainText); // the text carries file names and system messages
    QPushButton* keep = box.addButton(QStringLiteral("Keep Aside"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    // Closing the box counts as Quit, so a file is kept aside only on an explicit click or Enter
    // on the default button.
    box.setEscapeButton(quit);
    box.exec();
    return box.clickedButton() == keep;
}

int MessageBoxPrompter::askChoice(const QString& text, const QStringList& answers) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text, QMessageBox::NoButton,
                    parent_);
    box.setTextFormat(Qt::PlainText); // the text carries file names
    QList<QPushButton*> buttons;
    for (const QString& answer : answers) {
        buttons.append(box.addButton(answer, QMessageBox::AcceptRole));
    }
    if (!buttons.isEmpty()) {
        // Escape picks the last answer, so callers should list the harmless or declining one last.
        box.setEscapeButton(buttons.last());
    }
    box.exec();
    const int chosen = static_cast<int>(buttons.indexOf(static_cast<QPushButton*>(box.clickedButton())));
    // The result is an index into answers: clicking the second of three gives 1. A button not in
    // the list gives the last index, and an empty list gives -1, as Qt then shows its own OK
    // button.
    return chosen >= 0 ? chosen : static_cast<int>(answers.size()) - 1;
}

void MessageBoxPrompter::askLater(const QString& text, std::function<void(bool)> answered) {
    askPeerQuestion(parent_, text, std::move(answered));
}

void MessageBoxPrompter::askPairing(const QString& fingerprint, const QString& profile, const QString& code,
                                    std::function<void(bool)> answered) {
    PairingDialog* dialog = PairingDialog::ask(parent_, fingerprint, profile, code);
    // The lambda owns the callback, and the dialog as context ends the connection when it is
    // destroyed.
    QObject::connect(dialog, &PairingDialog::answered, dialog,
                     [answered = std::move(answered)](const QString&, bool accepted) { answered(accepted); });
}

std::optional<QString> MessageBoxPrompter::askText(const QString& caption, const QString& prompt,
                                                   const QString& preset) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, caption, prompt, QLineEdit::Normal, preset, &ok);
    // Cancel gives nullopt, while an empty text confirmed with OK comes back as an empty string.
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

} // namespace lumetra
