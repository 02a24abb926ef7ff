#pragma once

#include "app/FileDialogs.h"
#include "app/Prompter.h"
#include "sharing/MailComposer.h"

#include <QStringList>
#include <functional>

// Answers file dialogs from a queue and records what they were asked.
class FakeFileDialogs : public lumetra::FileDialogs {
public:
    QList<QStringList> answers; // one per dialog, empty for Cancel
    QList<lumetra::FileDialogRequest> requests;

    lumetra::FileDialogAnswer next(const lumetra::FileDialogRequest& request) {
        requests.append(request);
        lumetra::FileDialogAnswer answer;
        if (!answers.isEmpty()) {
            answer.files = answers.takeFirst();
        }
        answer.filterIndex = request.filterIndex;
        return answer;
    }
    lumetra::FileDialogAnswer openFiles(QWidget*, const lumetra::FileDialogRequest& r) override {
        return next(r);
    }
    lumetra::FileDialogAnswer openFile(QWidget*, const lumetra::FileDialogRequest& r) override {
        return next(r);
    }
    lumetra::FileDialogAnswer saveFile(QWidget*, const lumetra::FileDialogRequest& r) override {
        return next(r);
    }
};

// Answers questions with a rule and records them.
class FakePrompter : public lumetra::Prompter {
public:
    std::function<bool(const QString&)> answer = [](const QString&) { return true; };
    QStringList questions;
    QStringList warnings;

    bool askYesNo(const QString& text) override {
        questions.append(text);
        return answer(text);
    }
    void warn(const QString& text) override { warnings.append(text); }
    // Questions with named answers: the index to answer (the first answer unless a test says).
    std::function<int(const QString&, const QStringList&)> choose = [](const QString&, const QStringList&) {
        return 0;
    };
    int askChoice(const QString& text, const QStringList& answers) override {
        questions.append(text);
        return choose(text, answers);
    }
    // Text questions: answered from the queue (none left: cancelled).
    QList<std::optional<QString>> texts;
    std::optional<QString> askText(const QString& caption, const QString& prompt, const QString&) override {
        questions.append(caption + QStringLiteral(": ") + prompt);
        return texts.isEmpty() ? std::nullopt : texts.takeFirst();
    }
};

// Takes the files a new mail would carry and records them.
class FakeMailComposer : public lumetra::MailComposer {
public:
    QList<QStringList> composed;
    bool composeWithAttachments(const QStringList& paths) override {
        composed.append(paths);
        return true;
    }
};
