// The "EMail Setup" window on real account tables, an in-memory store in the keyring's place.
#include "Fakes.h"
#include "app/AppPaths.h"
#include "app/Session.h"
#include "sharing/MailAccountStore.h"
#include "sharing/MailSetupWindow.h"
#include "store/Table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lumetra;

namespace {

// The text of the form label of the row that holds widget.
QString labelOf(QWidget* widget) {
    // The widget must have a parent. qobject_cast gives null for a missing layout just as for one
    // of another kind, so both cases end in "<no form>", a text that matches none of the expected
    // labels and so explains itself in a failed comparison.
    auto* form = qobject_cast<QFormLayout*>(widget->parentWidget()->layout());
    if (!form) {
        return QStringLiteral("<no form>");
    }
    // Walks the rows from the top and returns at the first one that holds the widget.
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
        QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
        // A row that lacks a label or a field, such as one whose widget spans both columns, has no
        // pair to compare and is passed over.
        if (!field || !label) {
            continue;
        }
        // The field of a row is either the control itself or a layout with several controls side
        // by side. widget() is null for a nested layout, so that case is settled by indexOf, which
        // gives -1 for a control that is not a direct member.
        bool holds = field->widget() == widget;
        if (QLayout* inner = field->layout()) {
            holds = holds || inner->indexOf(widget) >= 0;
        }
        if (holds) {
            return qobject_cast<QLabel*>(label->widget())->text();
        }
    }
    // Empty means that no row holds the widget. The expected labels all have text, so the
    // comparison fails in that case.
    return {};
}

} // namespace

// Runs the real window and account store against a temporary folder, with the services the window
// calls (messages, help, browser, prompts) replaced by recorders. A test fills boxes and clicks
// buttons, then looks at four places: the boxes, the session, the table on disk and the keyring.
// The window is built but not shown by init(), so a test that depends on the boxes being loaded
// calls show() first.
class MailSetupWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // The store is built on the session and the keyring, and the window on the session and the
    // store, so these members are declared, and must be created, in that order.
    std::unique_ptr<Session> session_;
    std::unique_ptr<MemorySecretStore> keyring_;
    std::unique_ptr<MailAccountStore> accounts_;
    std::unique_ptr<MailSetupWindow> window_;
    FakePrompter prompter_;
    QStringList messages_; // what the message window was asked to show
    bool answerOk_ = true; // its answer
    QList<QUrl> opened_;
    int helpShown_ = 0;

    // Path of the account table below the folder that init() also gives to the session as its
    // root. The name has to match the one the store uses, or recordCount() would look at a
    // different table.
    QString file() const { return dir_->filePath(QStringLiteral("EMailCfg.cds")); }

    // The session and the keyring must exist before this is called. The store opens its tables
    // before the window gets it, and the callbacks are all set before the services are moved into
    // the window. They capture this, so the window must not outlive the fixture.
    void makeWindow() {
        accounts_ = std::make_unique<MailAccountStore>(*session_, keyring_.get());
        accounts_->OpenMailAccounts();
        MailSetupServices services;
        services.prompter = &prompter_;
        services.showMessage = [this](const QString& message) {
            messages_.append(message);
            // The answer goes out twice: as the return value and, inverted, as CANCEL_FLG in the
            // session. With answerOk_ false the flag becomes true, which lets the delete test
            // check that the window puts it back.
            session_->CANCEL_FLG = !answerOk_;
            return answerOk_;
        };
        services.showHelp = [this] { ++helpShown_; };
        services.openUrl = [this](const QUrl& url) { opened_.append(url); };
        window_ = std::make_unique<MailSetupWindow>(*session_, *accounts_, std::move(services));
    }

    // setText() alone does not emit editingFinished, which a user causes by leaving the box or
    // pressing Enter. Tests call type() where the reaction to that signal matters, and plain
    // setText() where it must stay out.
    void type(QLineEdit* box, const QString& text) {
        box->setText(text);
        emit box->editingFinished();
    }

    // Fills every box for an account and saves it.
    void saveAccount(const QString& name, const QString& popPassword, const QString& smtpPassword) {
        MailSetupWindow& w = *window_;
        type(w.AccountName, name);
        // For "Alpha" this gives "pop.alpha.test". Finishing the box also fills an empty SMTP
        // server, here with "smtp.alpha.test", so the helper does not set that box itself. The
        // ports and the login type are not touched either: they keep what the test put there.
        type(w.POPServer, QStringLiteral("pop.%1.test").arg(name.toLower()));
        type(w.Email, name + QStringLiteral("@example.test"));
        w.POPAccount->setText(name + QStringLiteral("-user"));
        w.POPPassword->setText(popPassword);
        w.SMTPAccount->setText(name + QStringLiteral("-sender"));
        // The POP password was set without editingFinished, so it is not copied over here, and an
        // empty smtpPassword really leaves this box empty.
        w.SMTPPassword->setText(smtpPassword);
        w.SaveBtn->click();
    }

    // Counts through a table object of its own, opened read-only from the file, so the result is
    // what was saved to disk. A record that is still being entered in the window does not count.
    int recordCount() const {
        Table table(mailAccountSchema());
        table.setFileName(file());
        table.openReadOnly();
        return table.recordCount();
    }

private Q_SLOTS:
    // Qt Test calls this before each test function, and for a function with data before each row.
    // The new folder and keyring make every run start without accounts. The prompter and the
    // recorder lists are members that live on, so they are emptied by hand. makeWindow() comes
    // last because it needs the new session and keyring.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths paths;
        paths.rootPath = dir_->path();
        session_ = std::make_unique<Session>(paths);
        keyring_ = std::make_unique<MemorySecretStore>(true);
        prompter_.warnings.clear();
        messages_.clear();
        opened_.clear();
        answerOk_ = true;
        helpShown_ = 0;
        makeWindow();
    }

    // Takes things down in the reverse order of makeWindow(): the window before the store it was
    // given. Both must be gone before the next init() replaces the session and the keyring they
    // were built on.
    void cleanup() {
        window_.reset();
        accounts_.reset();
    }

    void controlsCarryTheirLabelsHintsAndTexts_data() {
        // The column names must be the same as those in the QFETCH calls. "name" is the object
        // name to search for, "label" the label of the form row, and "text" the content of a box,
        // the caption of a button or the current entry of a list. Controls in one row have the
        // same label: POPPort and CHKSECURE both expect "Port:".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("text");
        QTest::newRow("AccountName") << "AccountName"
                                     << "EMail Account Name:"
                                     << "Enter Name of EMail Account"
                                     << "";
        QTest::newRow("POPServer") << "POPServer"
                                   << "Incoming Mail Server (POP):"
                                   << "Enter EMail Account POP (Receive) Server Address - Click Go to select "
                                      "from list by Carrier"
                                   << "";
        // The expected "110", like "25" for SMTPPort below, is what the boxes hold on an empty
        // account table before anything is typed.
        QTest::newRow("POPPort") << "POPPort"
                                 << "Port:"
                                 << "Logical Port used to receive EMail"
                                 << "110";
        QTest::newRow("POPAccount") << "POPAccount"
                                    << "User Account:"
                                    << "Name or EMail Address - must match Carrier User ID"
                                    << "";
        QTest::newRow("POPPassword") << "POPPassword"
                                     << "Password:"
                                     << "Enter Password - Click Edit button if only changing password"
                                     << "";
        QTest::newRow("Email") << "Email"
                               << "Your Email Address:"
                               << "Enter EMail Address"
                               << "";
        QTest::newRow("EMailBtn") << "EMailBtn"
                                  << "User Account:"
                                  << "Add EMail Address to User Account"
                                  << "EMail";
        QTest::newRow("PasswordBtn") << "PasswordBtn"
                                     << "Password:"
                                     << "Show or Hide Password"
                                     << "Password";
        QTest::newRow("CHKSECURE") << "CHKSECURE"
                                   << "Port:"
                                   << "Use most of the time"
                                   << "Use SSL Connection";
        QTest::newRow("GoBtn") << "GoBtn"
                               << "Incoming Mail Server (POP):"
                               << "Click Go to select from list by Carrier"
                               << "Go";
        QTest::newRow("SMTPServer") << "SMTPServer"
                                    << "Outgoing Mail Server (SMTP):"
                                    << "Enter EMail Account SMTP (Send) Server Address - Click Go to select "
                                       "from list by Carrier"
                                    << "";
        QTest::newRow("SMTPPort") << "SMTPPort"
                                  << "Port:"
                                  << "Logical Port used to send EMail"
                                  << "25";
        QTest::newRow("cboAuthType") << "cboAuthType"
                                     << "Type:"
                                     << "Simple Login used most of the time"
                                     << "Simple Login";
        QTest::newRow("SMTPAccount") << "SMTPAccount"
                                     << "Account:"
                                     << "EMail Address or User ID that matches carrier email or user id"
                                     << "";
        QTest::newRow("SMTPPassword") << "SMTPPassword"
                                      << "Password:"
                                      << "Enter Password"
                                      << "";
        QTest::newRow("PasswordBtn2") << "PasswordBtn2"
                                      << "Password:"
                                      << "Show or Hide Password"
                                      << "Password";
    }

    void controlsCarryTheirLabelsHintsAndTexts() {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, hint);
        QFETCH(QString, text);
        // findChild goes by object name, so renaming a control in the window breaks its row here.
        // The check that follows stops the test before a null pointer is used.
        auto* control = window_->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(labelOf(control), label);
        QCOMPARE(control->toolTip(), hint);
        // The kind of control decides what its text is. For password boxes text() gives the real
        // content whatever the echo mode, so an empty expectation means truly empty.
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            QCOMPARE(edit->text(), text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            QCOMPARE(button->text(), text);
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            QCOMPARE(list->currentText(), text);
            // The list has two entries with "None" first, so "Simple Login" is index 1, and index
            // 0 in the later OK test means "None".
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->itemText(0), QStringLiteral("None"));
        }
    }

    void windowTabsAndButtonsAreNamed() {
        MailSetupWindow& w = *window_;
        QCOMPARE(w.objectName(), QStringLiteral("TEMailSet1"));
        QCOMPARE(w.windowTitle(), QStringLiteral("EMail Setup"));
        QCOMPARE(w.TabControl1->tabText(0), QStringLiteral("POP 3 Settings"));
        QCOMPARE(w.TabControl1->tabText(1), QStringLiteral("SMTP 3 Settings"));
        // Each entry holds the object name, the caption and the hint of one button.
        const QList<std::tuple<const char*, const char*, const char*>> buttons = {
            {"OKBtn", "OK", "Select EMail Address to Receive EMail"},
            {"CancelBtn", "Cancel", "Close EMail Setup Window"},
            {"HelpBtn", "Help", "Help with EMail Setup"},
            {"AddBtn", "Add", "Add EMail Account"},
            {"EditBtn", "Edit", "Edit EMail Account"},
            {"SaveBtn", "Save", "Save EMail Account"},
            {"DeleteBtn", "Delete", "Delete EMail Account"},
            {"NextBtn", "Next", "Next EMail Account"},
            {"PriorBtn", "Prior", "Previous EMail Account"},
        };
        for (const auto& [name, text, hint] : buttons) {
            auto* button = w.findChild<QPushButton*>(QString::fromLatin1(name));
            // The button's name goes into the failure message, since the line number is the same
            // for all entries.
            QVERIFY2(button, name);
            QCOMPARE(button->text(), QString::fromLatin1(text));
            QCOMPARE(button->toolTip(), QString::fromLatin1(hint));
        }
        QVERIFY(MailSetupWindow::serverListAddress().startsWith(QStringLiteral("https://")));
        QCOMPARE(w.Label12->text(), MailSetupWindow::serverListAddress());
        QCOMPARE(w.Label13->text(), MailSetupWindow::serverListAddress());
        // The flag is already expected here, although this test never shows the window.
        QVERIFY(session_->EMSETUP_FLG);
        QCOMPARE(w.POPPassword->echoMode(), QLineEdit::Password);
        // Each button flips the echo mode of its own box: PasswordBtn that of the POP password,
        // there and back, PasswordBtn2 that of the SMTP password.
        w.PasswordBtn->click();
        QCOMPARE(w.POPPassword->echoMode(), QLineEdit::Normal);
        w.PasswordBtn->click();
        QCOMPARE(w.POPPassword->echoMode(), QLineEdit::Password);
        w.PasswordBtn2->click();
        QCOMPARE(w.SMTPPassword->echoMode(), QLineEdit::Normal);

        w.GoBtn->click();
        // Comparing the whole list proves that one click on Go asks for exactly one page.
        QCOMPARE(opened_, QList<QUrl>{QUrl(MailSetupWindow::serverListAddress())});
        w.HelpBtn->click();
        QCOMPARE(helpShown_, 1);
        QVERIFY(session_->FRMCLOUD_FLG);
    }

    // Each click on OK reports just the first unfilled box, so the lists must keep the order in
    // which the window checks. The loop fills a box after its message has come, which lets the
    // next click reach the next box. After "x" in AccountName, for example, the second click
    // complains about POPServer.
    void okChecksTheShownTabBoxByBox() {
        MailSetupWindow& w = *window_;
        w.show();
        // Eight blanks, which the window puts before these messages both on screen and in
        // MESSAGEWIN_MSG.
        const QString eight = QStringLiteral("        ");
        const QList<std::pair<QLineEdit*, QString>> pop = {
            {w.AccountName, QStringLiteral("You must Enter a Name for the EMail Account.")},
            {w.POPServer, QStringLiteral("You must Enter Enter POP3 Server Address for the EMail Account.")},
            {w.POPAccount,
             QStringLiteral(
                 "You must Enter User Account Name - usually EMail Address for the EMail Account.")},
            {w.POPPassword, QStringLiteral("You must Enter a Password for the POP User Account.")},
            {w.Email, QStringLiteral("You must Enter a EMail Address for the EMail Account.")},
        };
        for (const auto& [box, message] : pop) {
            box->setText(QStringLiteral("   ")); // blanks only count as empty
            w.OKBtn->click();
            // takeLast() also removes the message, so an empty list after the loop means that the
            // final OK raised no objection.
            QCOMPARE(messages_.takeLast(), eight + message);
            QCOMPARE(session_->MESSAGEWIN_MSG, eight + message);
            QVERIFY(w.isVisible());
            // Plain setText() keeps editingFinished out, so no value is carried over to the SMTP
            // boxes.
            box->setText(QStringLiteral("x"));
        }
        // The SMTP boxes are still empty, but only the tab shown is checked.
        w.OKBtn->click();
        QVERIFY(messages_.isEmpty());
        QVERIFY(!w.isVisible());

        // Showing the window again drops the unsaved entries, so the POP boxes are empty once
        // more. The first message is still about the SMTP server, because the SMTP tab is now in
        // front.
        w.show();
        w.TabControl1->setCurrentWidget(w.TabSMTP);
        const QList<std::pair<QLineEdit*, QString>> smtp = {
            {w.SMTPServer, QStringLiteral("You must Enter SMTP Server Address for the EMail Account.")},
            {w.SMTPAccount, QStringLiteral("You must Enter User Account for the EMail Account.")},
            {w.SMTPPassword, QStringLiteral("You must Enter a Password for the EMail Account.")},
        };
        for (const auto& [box, message] : smtp) {
            w.OKBtn->click();
            QCOMPARE(messages_.takeLast(), eight + message);
            QVERIFY(w.isVisible());
            box->setText(QStringLiteral("x"));
        }
    }

    void okMakesTheBoxesTheActiveAccountWithoutSaving() {
        MailSetupWindow& w = *window_;
        QSignalSpy set(&w, &MailSetupWindow::activeAccountSet);
        w.show();
        w.AccountName->setText(QStringLiteral("Trial"));
        w.POPServer->setText(QStringLiteral("pop.trial.test"));
        // OK does not refuse a port it cannot use, as Save does, but falls back to the default:
        // "abc" becomes 110, and 40000, above the limit of 32767, becomes 25.
        w.POPPort->setText(QStringLiteral("abc"));
        w.POPAccount->setText(QStringLiteral("tri"));
        // Characters outside ASCII must reach the session unchanged.
        w.POPPassword->setText(QStringLiteral("pöp ✓"));
        w.Email->setText(QStringLiteral("tri@trial.test"));
        w.SMTPServer->setText(QStringLiteral("smtp.trial.test"));
        w.SMTPPort->setText(QStringLiteral("40000"));
        w.SMTPAccount->setText(QStringLiteral("tri-s"));
        w.SMTPPassword->setText(QStringLiteral("smtp-pw"));
        w.cboAuthType->setCurrentIndex(0);
        w.OKBtn->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(set.count(), 1);
        const ActiveMailAccount& a = session_->activeMailAccount;
        QCOMPARE(a.AccountName, QStringLiteral("Trial"));
        QCOMPARE(a.PopPort, 110);
        QCOMPARE(a.SmtpPort, 25);
        QCOMPARE(a.PopPassword, QStringLiteral("pöp ✓"));
        QCOMPARE(a.SmtpUser, QStringLiteral("tri-s"));
        QCOMPARE(a.AuthKind, 0);
        QCOMPARE(session_->FROM_EMAIL, QStringLiteral("tri@trial.test"));
        // OK only fills the session: no record in the table and no entry in the keyring.
        QCOMPARE(recordCount(), 0);
        QCOMPARE(keyring_->size(), 0);
        // What was not saved is gone when the window shows again, passwords included.
        w.show();
        QCOMPARE(w.AccountName->text(), QString());
        QCOMPARE(w.POPPassword->text(), QString());
    }

    void popServerGivesTheSmtpServer_data() {
        QTest::addColumn<QString>("pop");
        QTest::addColumn<QString>("smtpBefore");
        QTest::addColumn<QString>("smtpAfter");
        // The first "pop" in lower case is replaced wherever it stands, and the rest is kept, so
        // "pop3" becomes "smtp3". Without a match, as with "POP", the SMTP box stays empty instead
        // of taking over the POP address.
        QTest::newRow("prefix and suffix") << "mail.pop.example.test"
                                           << ""
                                           << "mail.smtp.example.test";
        QTest::newRow("pop and a digit") << "pop3.example.test"
                                         << ""
                                         << "smtp3.example.test";
        QTest::newRow("capitals only") << "POP.example.test"
                                       << ""
                                       << "";
        QTest::newRow("first of two") << "pop.pop.test"
                                      << ""
                                      << "smtp.pop.test";
        // A server that is already there is not overwritten.
        QTest::newRow("smtp filled") << "pop.example.test"
                                     << "out.example.test"
                                     << "out.example.test";
    }

    void popServerGivesTheSmtpServer() {
        QFETCH(QString, pop);
        QFETCH(QString, smtpBefore);
        QFETCH(QString, smtpAfter);
        MailSetupWindow& w = *window_;
        w.show();
        // Set without editingFinished, so this text is in the box but has not gone into the
        // record.
        w.SMTPServer->setText(smtpBefore);
        type(w.POPServer, pop);
        QCOMPARE(w.SMTPServer->text(), smtpAfter);
        // A derived server must land in the record as well as in the box, or Save would miss it.
        // In the filled case nothing is derived, and as the text above never reached the record,
        // an empty value is expected there.
        QCOMPARE(w.editor().recordValue(QStringLiteral("SMTPServer")),
                 smtpBefore.isEmpty() ? smtpAfter : QString());
    }

    void sslBoxSetsPortsAndFollowsThePopPort() {
        MailSetupWindow& w = *window_;
        w.show();
        QVERIFY(!w.CHKSECURE->isChecked());
        // click() acts like the user: ticking sets 995 and 465, clearing sets 110 and 25, and the
        // new values go into the record too.
        w.CHKSECURE->click();
        QCOMPARE(w.POPPort->text(), QStringLiteral("995"));
        QCOMPARE(w.SMTPPort->text(), QStringLiteral("465"));
        QCOMPARE(w.editor().recordValue(QStringLiteral("SMTPPort")), QStringLiteral("465"));
        w.CHKSECURE->click();
        QCOMPARE(w.POPPort->text(), QStringLiteral("110"));
        QCOMPARE(w.SMTPPort->text(), QStringLiteral("25"));

        // setChecked() emits no clicked signal, unlike click(). SyncSecureCheck() must leave the
        // tick with 996 in the port box and remove it with 110, so the tick does not depend on
        // exactly 995.
        w.POPPort->setText(QStringLiteral("996"));
        w.CHKSECURE->setChecked(true);
        w.SyncSecureCheck();
        QVERIFY(w.CHKSECURE->isChecked());
        w.POPPort->setText(QStringLiteral("110"));
        w.SyncSecureCheck();
        QVERIFY(!w.CHKSECURE->isChecked());

        // A saved account on 995 with an SMTP port of its own keeps it when shown.
        saveAccount(QStringLiteral("Own"), QStringLiteral("p"), QStringLiteral("s"));
        // The account is saved by now, so this changes the same record, and the second Save stores
        // both ports. Hiding and showing the window then loads them afresh. If ticking the box
        // during loading acted like a click, 587 would turn into 465.
        type(w.POPPort, QStringLiteral("995"));
        type(w.SMTPPort, QStringLiteral("587"));
        w.SaveBtn->click();
        w.hide();
        w.show();
        QVERIFY(w.CHKSECURE->isChecked());
        QCOMPARE(w.SMTPPort->text(), QStringLiteral("587"));
    }

    void boxHelpersCopyAddressAndPassword() {
        MailSetupWindow& w = *window_;
        w.show();
        // An address of blanks only counts as empty, so the button must not wipe the user name
        // with it.
        w.Email->setText(QStringLiteral("   "));
        w.POPAccount->setText(QStringLiteral("keep"));
        w.EMailBtn->click();
        QCOMPARE(w.POPAccount->text(), QStringLiteral("keep"));
        w.Email->setText(QStringLiteral("me@example.test"));
        QCOMPARE(w.POPAccount->text(), QStringLiteral("keep")); // typing an address changes no user name
        w.EMailBtn->click();
        QCOMPARE(w.POPAccount->text(), QStringLiteral("me@example.test"));
        QCOMPARE(w.SMTPAccount->text(), QStringLiteral("me@example.test"));

        w.POPPassword->setText(QStringLiteral("first"));
        // Leaving the POP password box copies its text only while the SMTP password is empty. The
        // first pass copies "first"; the second finds the box filled and leaves it.
        emit w.POPPassword->editingFinished();
        QCOMPARE(w.SMTPPassword->text(), QStringLiteral("first"));
        w.POPPassword->setText(QStringLiteral("second"));
        emit w.POPPassword->editingFinished();
        QCOMPARE(w.SMTPPassword->text(), QStringLiteral("first"));
    }

    void eachRecordShowsItsOwnNamesAndPasswords() {
        MailSetupWindow& w = *window_;
        w.show();
        saveAccount(QStringLiteral("Alpha"), QStringLiteral("alpha-pop"), QStringLiteral("alpha-smtp"));
        QVERIFY(prompter_.warnings.isEmpty());
        // Add must clear what Alpha left in the boxes, passwords included, and put the default
        // port and login type in place.
        w.AddBtn->click();
        QCOMPARE(w.AccountName->text(), QString());
        QCOMPARE(w.POPPassword->text(), QString());
        QCOMPARE(w.POPPort->text(), QStringLiteral("110"));
        QCOMPARE(w.cboAuthType->currentText(), QStringLiteral("Simple Login"));
        saveAccount(QStringLiteral("Beta"), QString(), QString());
        QCOMPARE(recordCount(), 2);
        // The entries are named after the account and the protocol, "mail/Alpha/pop" for instance.
        // An empty password leaves no entry at all, as Beta shows.
        QCOMPARE(keyring_->read(QStringLiteral("mail/Alpha/pop")).value, QStringLiteral("alpha-pop"));
        QVERIFY(!keyring_->contains(QStringLiteral("mail/Beta/pop")));

        // Showing the window again starts at the first record, so what follows is read back from
        // the store and not left over from typing.
        w.hide();
        w.show();
        QCOMPARE(w.AccountName->text(), QStringLiteral("Alpha"));
        QCOMPARE(w.POPAccount->text(), QStringLiteral("Alpha-user"));
        QCOMPARE(w.POPPassword->text(), QStringLiteral("alpha-pop"));
        w.NextBtn->click();
        QCOMPARE(w.AccountName->text(), QStringLiteral("Beta"));
        QCOMPARE(w.POPAccount->text(), QStringLiteral("Beta-user"));
        QCOMPARE(w.SMTPAccount->text(), QStringLiteral("Beta-sender"));
        // Beta has no passwords, so moving there must empty both boxes. Text left over from Alpha
        // could otherwise be saved under Beta's name.
        QCOMPARE(w.POPPassword->text(), QString());
        QCOMPARE(w.SMTPPassword->text(), QString());
        w.PriorBtn->click();
        QCOMPARE(w.SMTPPassword->text(), QStringLiteral("alpha-smtp"));
        // The first account saved became the active one; saving Beta did not touch it.
        QCOMPARE(session_->activeMailAccount.AccountName, QStringLiteral("Alpha"));
        QCOMPARE(session_->activeMailAccount.PopPassword, QStringLiteral("alpha-pop"));
    }

    void saveRefusesBadPortsAndTakenNames() {
        MailSetupWindow& w = *window_;
        w.show();
        saveAccount(QStringLiteral("Alpha"), QStringLiteral("p"), QStringLiteral("s"));
        w.AddBtn->click();
        // saveAccount() leaves the ports alone, so "abc" is still in the box when it clicks Save.
        w.POPPort->setText(QStringLiteral("abc"));
        saveAccount(QStringLiteral("Gamma"), QStringLiteral("p"), QStringLiteral("s"));
        QCOMPARE(prompter_.warnings.takeLast(),
                 QStringLiteral("The POP port must be a whole number from 1 to 32767."));
        w.POPPort->setText(QStringLiteral("110"));
        // The record begun with Add is still open, so this tries to store a second account as
        // "Alpha".
        saveAccount(QStringLiteral("Alpha"), QStringLiteral("p"), QStringLiteral("s"));
        QCOMPARE(prompter_.warnings.takeLast(),
                 QStringLiteral("An EMail Account named \"Alpha\" exists already: choose another name."));
        QCOMPARE(recordCount(), 1);
    }

    void deleteAsksThenRemovesRecordAndPasswords() {
        MailSetupWindow& w = *window_;
        // The spy is set up before the first save, so its count covers the whole test: one signal
        // for the save, none for the refused delete and one for the real delete.
        QSignalSpy changed(accounts_.get(), &MailAccountStore::accountsChanged);
        w.show();
        saveAccount(QStringLiteral("Alpha"), QStringLiteral("p"), QStringLiteral("s"));
        QCOMPARE(changed.count(), 1);
        answerOk_ = false;
        w.DeleteBtn->click();
        QCOMPARE(messages_.takeLast(),
                 QStringLiteral("Are You sure You want to Delete the Current Record ?"));
        // The message callback set this flag to true when it answered no. The window must clear it
        // again, or the refusal would linger in the session.
        QVERIFY(!session_->CANCEL_FLG);
        QCOMPARE(recordCount(), 1);
        answerOk_ = true;
        w.DeleteBtn->click();
        QCOMPARE(recordCount(), 0);
        QCOMPARE(keyring_->size(), 0);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(accounts_->accountNames(), QStringList());
        // Alpha, as the first account saved, had become the active one, so deleting it must clear
        // the active account as well.
        QCOMPARE(session_->activeMailAccount.AccountName, QString());
        // The emptied table offers a new record, as when the window opens on an empty table.
        QVERIFY(w.editor().inserting());
        QCOMPARE(w.cboAuthType->currentText(), QStringLiteral("Simple Login"));
        QCOMPARE(w.AccountName->text(), QString());
    }

    void keyringFailureIsToldAndThePasswordKeptForTheRun() {
        MailSetupWindow& w = *window_;
        keyring_->setUnavailable(true);
        w.show();
        // Only the POP password has text, so exactly one warning is due and not a second one for
        // SMTP.
        saveAccount(QStringLiteral("Alpha"), QStringLiteral("pop-pw"), QString());
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY(prompter_.warnings[0].startsWith(
            QStringLiteral("The keyring could not keep the POP password (The keyring cannot be reached.)")));
        // A keyring that fails does not stop the record itself from being saved.
        QCOMPARE(recordCount(), 1);
        w.hide();
        w.show();
        // The keyring is still unreachable, so the password can only come from memory.
        QCOMPARE(w.POPPassword->text(), QStringLiteral("pop-pw"));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included at the end
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(MailSetupWindowTest)
#include "tst_mailsetupwindow.moc"
