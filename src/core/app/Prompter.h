#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lumetra {

// Questions and notices to the user from code that has no window. The user interface answers with
// message boxes; tests answer from a script.
class Prompter {
public:
    virtual ~Prompter() = default;
    // A warning with Yes and No; true unless the answer is No.
    virtual bool askYesNo(const QString& text) = 0;
    // A warning with OK.
    virtual void warn(const QString& text) = 0;
    // A question with named answers: the index of the answer chosen. Put as a yes/no question
    // (Yes: the first answer, No: the last) unless the user interface offers the answers by name.
    virtual int askChoice(const QString& text, const QStringList& answers) {
        return askYesNo(text) ? 0 : static_cast<int>(answers.size()) - 1;
    }
    // A line of text (a caption, a prompt, the text offered): none when the user cancels. Without a
    // way to ask, nothing is given.
    virtual std::optional<QString> askText(const QString& caption, const QString& prompt,
                                           const QString& preset) {
        Q_UNUSED(caption);
        Q_UNUSED(prompt);
        Q_UNUSED(preset);
        return std::nullopt;
    }
    // A file the program needs cannot be read: true to keep it aside and go on, false to quit.
    // Put as a yes/no question unless the user interface offers the two choices by name.
    virtual bool keepDamagedFileAside(const QString& question) { return askYesNo(question); }

    // Questions prompted by another copy on the LAN. They come while the user is busy with something
    // else, and several may come at once: the user interface asks without blocking and calls answered
    // later. Put as yes/no questions answered at once unless the user interface does better.
    //
    // A yes/no question whose text holds words from the peer.
    virtual void askLater(const QString& text, std::function<void(bool)> answered) {
        answered(askYesNo(text));
    }
    // First contact: the peer (fingerprint, profile text) and the code both screens show.
    virtual void askPairing(const QString& fingerprint, const QString& profile, const QString& code,
                            std::function<void(bool)> answered) {
        Q_UNUSED(fingerprint);
        answered(askYesNo(QStringLiteral("Pair with %1 on the LAN?\n\nCode: %2\n\nAnswer Yes only when the "
                                         "other screen shows the same code.")
                              .arg(profile, code)));
    }
};

} // namespace lumetra
