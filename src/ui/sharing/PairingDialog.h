#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace lumetra {

// The question on first contact with another copy: its profile text and the six-digit code both
// screens show. The user accepts only when the other screen shows the same code. Never modal: several
// copies may ask at once, and the program goes on meanwhile.
class PairingDialog : public QDialog {
    Q_OBJECT
public:
    PairingDialog(const QString& fingerprint, const QString& profile, const QString& code,
                  QWidget* parent = nullptr);

    // Opens the question for this peer (or brings its open one forward with the new code) and returns
    // at once; answered() follows. The dialog deletes itself when answered.
    static PairingDialog* ask(QWidget* parent, const QString& fingerprint, const QString& profile,
                              const QString& code);

    const QString& fingerprint() const { return fingerprint_; }
    // "123 456": the code as shown, in two groups of three for reading aloud.
    static QString shownCode(const QString& code);

    QLabel* ProfileLabel = nullptr;
    QLabel* CodeLabel = nullptr;
    QLabel* HintLabel = nullptr;
    QPushButton* AcceptBtn = nullptr;
    QPushButton* RefuseBtn = nullptr;

Q_SIGNALS:
    // Once per dialog: Accept, or Refuse (also closing it or Escape).
    void answered(const QString& fingerprint, bool accepted);

public:
    void done(int result) override;

private:
    void setCode(const QString& code);

    QString fingerprint_;
    bool answered_ = false;
};

} // namespace lumetra
