#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace lumetra {

// A Yes/No warning whose text holds words from another copy (an album or show name, a profile text):
// shown as plain text, so "<b>" or "<img>" in a name is read, not rendered. Never modal: the answer
// comes to answered (true for Yes; closing the box is No), and the box deletes itself.
QMessageBox* askPeerQuestion(QWidget* parent, const QString& text, std::function<void(bool)> answered);

} // namespace lumetra
