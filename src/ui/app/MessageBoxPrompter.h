/*
 * Declares the Prompter that answers through message boxes and dialogs, all opened over the one
 * window given at construction.
 */
#pragma once

#include "app/Prompter.h"

class QWidget;

namespace lumetra {

// Questions and notices as warning message boxes over a window.
class MessageBoxPrompter : public Prompter {
public:
    explicit MessageBoxPrompter(QWidget* parent)
        : parent_(parent) {}
    bool askYesNo(const QString& text) override;
    void warn(const QString& text) override;
    bool keepDamagedFileAside(const QString& question) override;
    int askChoice(const QString& text, const QStringList& answers) override;
    std::optional<QString> askText(const QString& caption, const QString& prompt,
                                   const QString& preset) override;
    void askLater(const QString& text, std::function<void(bool)> answered) override;
    void askPairing(const QString& fingerprint, const QString& profile, const QString& code,
                    std::function<void(bool)> answered) override;

private:
    // Not owned: it is only passed on as the parent of each dialog, so the window must still exist
    // whenever a question is asked.
    QWidget* parent_;
};

} // namespace lumetra
