#pragma once

#include <QString>
#include <QStringList>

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
    // A file the program needs cannot be read: true to keep it aside and go on, false to quit.
    // Put as a yes/no question unless the user interface offers the two choices by name.
    virtual bool keepDamagedFileAside(const QString& question) { return askYesNo(question); }
};

} // namespace lumetra
