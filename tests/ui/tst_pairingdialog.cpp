// The pairing question and the questions whose text comes from another copy.
#include "sharing/PairingDialog.h"
#include "sharing/PeerQuestion.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace lumetra;

namespace {

// Markup with an image that names a local file. Read as rich text, the tags would disappear from
// view and the name would turn bold, so the tests compare both the text format and the whole
// string.
const QString HOSTILE = QStringLiteral("PictoriaApp1:<b>Eve</b><img src=\"file:///etc/passwd\"> 12");

} // namespace

// Neither kind of question blocks its caller. PairingDialog::ask() returns a dialog that reports
// through its answered signal, and askPeerQuestion() returns a box that calls the function it was
// given, so each test opens a question, acts on it and then looks at the answer.
class PairingDialogTest : public QObject {
    Q_OBJECT

    QWidget* parent_ = nullptr;

private Q_SLOTS:
    void init() { parent_ = new QWidget; }
    void cleanup() { delete parent_; }

    void showsProfileAsWrittenAndTheCodeLarge() {
        PairingDialog* dialog =
            PairingDialog::ask(parent_, QStringLiteral("fp1"), HOSTILE, QStringLiteral("042917"));
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->ProfileLabel->textFormat(), Qt::PlainText);
        QCOMPARE(dialog->ProfileLabel->text(), HOSTILE);
        // The six digits are shown as two groups of three. The leading zero of 042917 has to
        // survive, so the code must be handled as text and not as a number.
        QCOMPARE(dialog->CodeLabel->text(), QStringLiteral("042 917"));
        // Measured against the dialog's own font, so the check does not depend on the platform's
        // default size.
        QVERIFY(dialog->CodeLabel->font().pointSizeF() >= 2 * dialog->font().pointSizeF());
        QCOMPARE(dialog->AcceptBtn->text(), QStringLiteral("Accept"));
        QCOMPARE(dialog->RefuseBtn->text(), QStringLiteral("Refuse"));
        // As the default button, Refuse is what the Enter key presses; the "enter" row of
        // answers() relies on this.
        QVERIFY(dialog->RefuseBtn->isDefault());
    }

    // Only a click on Accept may give true. The last row passes "close", which answers() handles
    // in its final else branch.
    void answers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accept") << "accept" << true;
        QTest::newRow("refuse") << "refuse" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("enter") << "enter" << false;
        QTest::newRow("closed") << "close" << false;
    }
    void answers() {
        QFETCH(QString, how);
        QFETCH(bool, accepted);
        // The dialog is deleted after its answer, and a QPointer turns null when that happens. A
        // plain pointer would dangle by the last check.
        QPointer<PairingDialog> dialog =
            PairingDialog::ask(parent_, QStringLiteral("fp1"), HOSTILE, QStringLiteral("111222"));
        QSignalSpy answered(dialog.data(), &PairingDialog::answered);
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        if (how == QLatin1String("accept")) {
            dialog->AcceptBtn->click();
        } else if (how == QLatin1String("refuse")) {
            dialog->RefuseBtn->click();
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(dialog.data(), Qt::Key_Escape);
        } else if (how == QLatin1String("enter")) {
            QTest::keyClick(dialog.data(), Qt::Key_Return);
        } else {
            dialog->close();
        }
        // Exactly one answer: a button click also ends the dialog, and that must not count as a
        // second refusal.
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered[0][0].toString(), QStringLiteral("fp1"));
        QCOMPARE(answered[0][1].toBool(), accepted);
        QTRY_VERIFY(dialog.isNull()); // gone once answered
    }

    // Several copies may ask at once; a second request of one copy reuses its open question.
    void severalAtOnce() {
        PairingDialog* first = PairingDialog::ask(
            parent_, QStringLiteral("fp1"), QStringLiteral("PictoriaApp1:Ann 1"), QStringLiteral("111111"));
        PairingDialog* second = PairingDialog::ask(
            parent_, QStringLiteral("fp2"), QStringLiteral("PictoriaApp1:Carl 2"), QStringLiteral("222222"));
        QVERIFY(first != second);
        QVERIFY(first->isVisible() && second->isVisible());
        // The first argument decides which question is meant. This third request repeats fp1 with
        // a new code, so the open dialog comes back and its label changes from 111 111 to 333 333.
        PairingDialog* again = PairingDialog::ask(
            parent_, QStringLiteral("fp1"), QStringLiteral("PictoriaApp1:Ann 1"), QStringLiteral("333333"));
        QCOMPARE(again, first);
        QCOMPARE(first->CodeLabel->text(), QStringLiteral("333 333"));
        QSignalSpy firstAnswer(first, &PairingDialog::answered);
        QSignalSpy secondAnswer(second, &PairingDialog::answered);
        second->AcceptBtn->click();
        QCOMPARE(firstAnswer.size(), 0);
        QCOMPARE(secondAnswer.size(), 1);
        QVERIFY(first->isVisible());
    }

    void peerQuestionsArePlainText_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void peerQuestionsArePlainText() {
        QFETCH(bool, yes);
        const QString text = QStringLiteral("Do You want to Add this Photo Album or Slide Show ") + HOSTILE +
                             QStringLiteral(" just Sent ?");
        // Empty means not answered yet, which a plain bool could not tell apart from No.
        std::optional<bool> answer;
        QPointer<QMessageBox> box = askPeerQuestion(parent_, text, [&answer](bool a) { answer = a; });
        QVERIFY(box->isVisible());
        QVERIFY(!box->isModal());
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), text);
        QVERIFY(!answer.has_value()); // returns at once
        // The answer must arrive during click() itself, as the next line looks for it without
        // running the event loop.
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        QVERIFY(answer.has_value());
        QCOMPARE(*answer, yes);
        QTRY_VERIFY(box.isNull());
    }

    // Not a check: with LUMETRA_SHOTS set, a picture of the question for a person to look at.
    void screenshot() {
        const QByteArray out = qgetenv("LUMETRA_SHOTS");
        if (out.isEmpty()) {
            QSKIP("LUMETRA_SHOTS not set");
        }
        PairingDialog* dialog =
            PairingDialog::ask(parent_, QStringLiteral("fp1"), HOSTILE, QStringLiteral("042917"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // save() returns false when the picture cannot be written, for example into a folder that
        // does not exist, and the test then fails.
        QVERIFY(dialog->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/PairingDialog.png")));
    }

    void closingAPeerQuestionIsNo() {
        std::optional<bool> answer;
        QPointer<QMessageBox> box =
            askPeerQuestion(parent_, QStringLiteral("x"), [&answer](bool a) { answer = a; });
        QVERIFY(QTest::qWaitForWindowExposed(box.data()));
        // Escape has to call the function with false, not drop the question without a word; an
        // answer still empty here would fail the test.
        QTest::keyClick(box.data(), Qt::Key_Escape);
        QVERIFY(answer.has_value());
        QVERIFY(!*answer);
    }
};

// Widgets need the QApplication that QTEST_MAIN creates. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PairingDialogTest)
#include "tst_pairingdialog.moc"
