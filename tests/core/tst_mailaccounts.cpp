// The account table, the active account and where passwords are kept, with an in-memory store in the
// keyring's place.
#include "app/AppPaths.h"
#include "app/Session.h"
#include "sharing/MailAccountEditor.h"
#include "sharing/MailAccountStore.h"
#include "sharing/MemorySecretStore.h"
#include "sharing/PasswordScrambler.h"
#include "store/Table.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lumetra;

namespace {

// A record as an older program wrote it: scrambled passwords in the fields.
struct OldRecord {
    QString name;
    // Held in plain text here; writeTable() scrambles it on the way into the field.
    QString popPassword;
    QString smtpPassword;
    // Records given without a type get this one, which counts as a login and so yields AuthKind 1.
    QString smtpType = QStringLiteral("Simple Login");
};

} // namespace

// Gives each test its own directory, session and keyring content. A test usually writes a table,
// sets the keyring's state, calls openAccounts() and then works through the store or an editor.
// Results are checked in three places: the session's active account, the keyring entries and the
// fields in the file.
class MailAccountsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Session> session_;
    // A plain member, not a pointer: init() assigns a new value to it, so the address passed to
    // the store stays valid. Being declared before accounts_, it is also destroyed after it.
    MemorySecretStore keyring_{true};
    std::unique_ptr<MailAccountStore> accounts_;
    PasswordScrambler scrambler_;

    // Has to be the file the store opens under the session's root path, or the records written by
    // a test would not be seen.
    QString file() const { return dir_->filePath(QStringLiteral("EMailCfg.cds")); }

    void writeTable(const QList<OldRecord>& records) {
        Table table(mailAccountSchema());
        table.setFileName(file());
        table.createEmpty();
        for (const OldRecord& r : records) {
            table.append();
            table.setValue(QStringLiteral("AccountName"), r.name);
            table.setValue(QStringLiteral("POPServer"), QStringLiteral("pop.%1.test").arg(r.name.toLower()));
            table.setValue(QStringLiteral("POPPort"), 995);
            // The explicit QString matters if QStringBuilder is switched on: + then yields an
            // expression object, not a string.
            table.setValue(QStringLiteral("POPAccount"), QString(r.name + QStringLiteral("-user")));
            // An empty password scrambles to an empty field, which stands for no password.
            table.setValue(QStringLiteral("POPPassword"), scrambler_.ConvertPassword(r.popPassword));
            table.setValue(QStringLiteral("EMailAddress"), QString(r.name + QStringLiteral("@example.test")));
            table.setValue(QStringLiteral("SMTPServer"),
                           QStringLiteral("smtp.%1.test").arg(r.name.toLower()));
            table.setValue(QStringLiteral("SMTPPort"), 465);
            table.setValue(QStringLiteral("SMTPType"), r.smtpType);
            table.setValue(QStringLiteral("SMTPAccount"), QString(r.name + QStringLiteral("-sender")));
            table.setValue(QStringLiteral("SMTPPassword"), scrambler_.ConvertPassword(r.smtpPassword));
            table.post();
        }
        table.close();
    }

    // Every record of the file as "name:POPPassword field:SMTPPassword field", in name order.
    QStringList storedFields() const {
        // A table of its own reads the file again, so the result shows what was really stored and
        // not what an editor still holds. That lets tests call this while an editor is open.
        Table table(mailAccountSchema());
        table.setFileName(file());
        table.openReadOnly();
        // Sorting makes the result independent of the order in which records were added.
        table.setOrdering(QStringLiteral("AccountName"));
        QStringList rows;
        for (table.first(); !table.eof(); table.next()) {
            // A record whose two password fields are empty reads as "Home::".
            rows.append(table.value(QStringLiteral("AccountName")).toString() + u':' +
                        table.value(QStringLiteral("POPPassword")).toString() + u':' +
                        table.value(QStringLiteral("SMTPPassword")).toString());
        }
        return rows;
    }

    // Builds what a user would type, with the same derived values as writeTable(), so saving an
    // existing name changes little but the passwords. The values are positional and must follow
    // the order of MailAccountForm's members. The ports are text because save() is what checks
    // them.
    static MailAccountForm form(const QString& name, const QString& popPassword,
                                const QString& smtpPassword) {
        return {name,
                QStringLiteral("pop.%1.test").arg(name.toLower()),
                QStringLiteral("995"),
                name + QStringLiteral("-user"),
                popPassword,
                name + QStringLiteral("@example.test"),
                QStringLiteral("smtp.%1.test").arg(name.toLower()),
                QStringLiteral("465"),
                QStringLiteral("Simple Login"),
                name + QStringLiteral("-sender"),
                smtpPassword};
    }

    // Call it after writing the table and setting the keyring's state, because opening already
    // loads the first account with its passwords. Without a file the store starts with no
    // accounts.
    void openAccounts() {
        accounts_ = std::make_unique<MailAccountStore>(*session_, &keyring_);
        accounts_->OpenMailAccounts();
    }

    // Keys have the form "mail/Home/pop" or "mail/Home/smtp". Only the value is returned, so tests
    // use contains() to tell a missing entry from an empty one.
    QString kept(const QString& key) { return keyring_.read(key).value; }

private Q_SLOTS:
    // Qt Test calls this before each test function and, for a function with data, before each row,
    // so rows do not see each other's files.
    void init() {
        // Assigning a new directory deletes the one of the previous test; cleanup() has by then
        // released the session that used it.
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths paths;
        paths.rootPath = dir_->path();
        session_ = std::make_unique<Session>(paths);
        // Drops the entries of the previous test and also ends an unavailable state it may have
        // set.
        keyring_ = MemorySecretStore(true);
    }

    void cleanup() {
        // The store was built on the session, so it has to go first.
        accounts_.reset();
        session_.reset();
    }

    // The pair of alphabets is fixed for good: this pins it.
    void scrambleIsTheFixedSubstitution_data() {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("scrambled");
        QTest::addColumn<QString>("restored");
        QTest::newRow("empty") << QString() << QString() << QString();
        // Each character is replaced by itself, wherever it stands: all three s become 8.
        QTest::newRow("alphabet only") << QStringLiteral("s3cret-Pass") << QStringLiteral("8uhT./xCX88")
                                       << QStringLiteral("s3cret-Pass");
        QTest::newRow("ends of the alphabet")
            << QStringLiteral("Zz~!") << QStringLiteral("+y';") << QStringLiteral("Zz~!");
        // The restored text has its own column because the scramble loses characters: the blank
        // has no counterpart, so "Secret-Pass 9!" comes back as "Secret-Pass9!".
        QTest::newRow("blank dropped") << QStringLiteral("Secret-Pass 9!") << QStringLiteral("v.hT./xCX881;")
                                       << QStringLiteral("Secret-Pass9!");
        // Quote, backslash, é and the check mark are left out without an error, and only a, b and
        // c remain.
        QTest::newRow("outside the alphabet dropped")
            << QStringLiteral("a\"b\\cé✓") << QStringLiteral("X5h") << QStringLiteral("abc");
    }

    void scrambleIsTheFixedSubstitution() {
        QFETCH(QString, plain);
        QFETCH(QString, scrambled);
        QFETCH(QString, restored);
        const PasswordScrambler scrambler;
        // Compared with fixed text in both directions. A round trip alone would still pass if both
        // alphabets were changed, while existing files would become unreadable.
        QCOMPARE(scrambler.ConvertPassword(plain), scrambled);
        QCOMPARE(scrambler.UnConvertPassword(scrambled), restored);
    }

    // The codes 33 to 126 are 94 characters; without the double quote and the backslash, 92
    // remain.
    void alphabetsArePermutationsOfNinetyTwoPrintables() {
        const PasswordScrambler scrambler;
        QSet<QChar> plain;
        QSet<QChar> converted;
        QString all;
        // The alphabets are indexed from 1, so element 0 is not part of them.
        for (int i = 1; i <= 92; ++i) {
            const QChar c = scrambler.ALPHA_ARR[i];
            QVERIFY(c.unicode() > 32 && c.unicode() < 127);
            plain.insert(c);
            converted.insert(scrambler.ALPHCNV_ARR[i]);
            all.append(c);
        }
        QCOMPARE(plain.size(), 92);
        // The same 92 characters on both sides mean that no two characters share a replacement,
        // which is what makes the scramble reversible.
        QCOMPARE(converted, plain);
        QCOMPARE(scrambler.UnConvertPassword(scrambler.ConvertPassword(all)), all);
    }

    void namesListEveryNamedAccountInOrder() {
        // Written out of order and with an unnamed record in between, so the list can only be
        // right if it is sorted and leaves the unnamed one out.
        writeTable({{QStringLiteral("Work"), {}, {}}, {QString(), {}, {}}, {QStringLiteral("Home"), {}, {}}});
        openAccounts();
        QCOMPARE(accounts_->accountNames(), (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
        // The first record in name order is active from the start (the unnamed one sorts first).
        QCOMPARE(session_->activeMailAccount.AccountName, QString());
        QVERIFY(accounts_->LoadActiveAccount(QStringLiteral("Work")));
        QCOMPARE(session_->activeMailAccount.PopServer, QStringLiteral("pop.work.test"));
        QCOMPARE(session_->FROM_EMAIL, QStringLiteral("Work@example.test"));
        // Names are matched in exact case, and a failed load leaves the active account as it was.
        QVERIFY(!accounts_->LoadActiveAccount(QStringLiteral("work")));
        QCOMPARE(session_->activeMailAccount.AccountName, QStringLiteral("Work"));
    }

    // Only the exact text "None" switches the login off; unknown or empty text counts as a login.
    void authKindIsOneUnlessNone_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kind");
        QTest::newRow("None") << QStringLiteral("None") << 0;
        QTest::newRow("Simple Login") << QStringLiteral("Simple Login") << 1;
        QTest::newRow("other text") << QStringLiteral("Login") << 1;
        QTest::newRow("empty") << QString() << 1;
    }

    void authKindIsOneUnlessNone() {
        QFETCH(QString, type);
        QFETCH(int, kind);
        writeTable({{QStringLiteral("A"), QStringLiteral("p"), QStringLiteral("s"), type}});
        openAccounts();
        QCOMPARE(session_->activeMailAccount.AuthKind, kind);
    }

    void oldScrambledTableIsReadAndNoPasswordCrossesAccounts() {
        // Beta has no passwords, so anything left over from Alpha after the switch would show.
        writeTable({{QStringLiteral("Alpha"), QStringLiteral("alpha-Pop1"), QStringLiteral("alpha-Smtp1")},
                    {QStringLiteral("Beta"), QString(), QString()}});
        openAccounts();
        // A reference into the session, so the checks further down see the values of the account
        // loaded later.
        const ActiveMailAccount& active = session_->activeMailAccount;
        QCOMPARE(active.AccountName, QStringLiteral("Alpha"));
        QCOMPARE(active.PopPassword, QStringLiteral("alpha-Pop1"));
        QCOMPARE(active.SmtpPassword, QStringLiteral("alpha-Smtp1"));
        // With a password at hand there is nothing to report, so the notice is empty.
        QCOMPARE(accounts_->activePasswordNotice(MailAccountStore::Server::Pop), QString());

        QVERIFY(accounts_->LoadActiveAccount(QStringLiteral("Beta")));
        QCOMPARE(active.PopPassword, QString());
        QCOMPARE(active.SmtpPassword, QString());
        QCOMPARE(accounts_->activePasswordNotice(MailAccountStore::Server::Pop),
                 QStringLiteral("No password is stored for this account."));
        QCOMPARE(accounts_->activePasswordNotice(MailAccountStore::Server::Smtp),
                 QStringLiteral("No password is stored for this account."));
    }

    void keyringThatCannotBeReadIsSaidSo() {
        writeTable({{QStringLiteral("Alpha"), QString(), QString()}});
        // The entry goes in while the keyring still works. It then exists but cannot be reached,
        // which is a different case from no entry at all.
        keyring_.write(QStringLiteral("mail/Alpha/pop"), QStringLiteral("x"));
        // Must precede openAccounts(), which already reads the passwords of the first account.
        keyring_.setUnavailable(true);
        openAccounts();
        QCOMPARE(session_->activeMailAccount.PopPassword, QString());
        // The notice gives the keyring's own reason after the general sentence, so the user can
        // tell a failure from a password that was never entered.
        QVERIFY(accounts_->activePasswordNotice(MailAccountStore::Server::Pop)
                    .startsWith(QStringLiteral("No password is stored for this account. The keyring could "
                                               "not be read: The keyring cannot be reached.")));
    }

    void saveKeepsPasswordsInTheKeyringAndEmptyFields() {
        openAccounts();
        MailAccountEditor editor(*accounts_);
        editor.open();
        QVERIFY(editor.inserting()); // an empty table starts with a new record
        // The scrambler would reduce "pöp ✓ pass" to "pppass". Getting it back whole shows that a
        // new password does not pass through the old scheme.
        const MailAccountEditor::Outcome saved = editor.save(
            form(QStringLiteral("Home"), QStringLiteral("pöp ✓ pass"), QStringLiteral("smtp-Pass")));
        QVERIFY2(saved.done, qPrintable(saved.error));
        QVERIFY(saved.notices.isEmpty());
        // The password fields stay empty in the file; the keyring holds the only stored copy.
        QCOMPARE(storedFields(), QStringList{QStringLiteral("Home::")});
        QCOMPARE(kept(QStringLiteral("mail/Home/pop")), QStringLiteral("pöp ✓ pass"));
        QCOMPARE(kept(QStringLiteral("mail/Home/smtp")), QStringLiteral("smtp-Pass"));
        QVERIFY(!editor.recordValue(QStringLiteral("LastUpdated")).isEmpty());
        // Nothing was active: the first saved account becomes the active one.
        QCOMPARE(session_->activeMailAccount.AccountName, QStringLiteral("Home"));
        QCOMPARE(session_->activeMailAccount.PopPassword, QStringLiteral("pöp ✓ pass"));
        editor.close();
    }

    void savingMovesAnOldScrambledPasswordIntoTheKeyring() {
        writeTable({{QStringLiteral("Alpha"), QStringLiteral("alpha-Pop1"), QStringLiteral("alpha-Smtp1")}});
        openAccounts();
        MailAccountEditor editor(*accounts_);
        editor.open();
        // The editor shows the old password unscrambled, so the user can save the form without
        // typing it again.
        const MailAccountEditor::Passwords shown = editor.recordPasswords();
        QCOMPARE(shown.pop, QStringLiteral("alpha-Pop1"));
        // The passwords are the same as before, yet saving must still move them.
        QVERIFY(editor.save(form(QStringLiteral("Alpha"), shown.pop, shown.smtp)).done);
        QCOMPARE(kept(QStringLiteral("mail/Alpha/pop")), QStringLiteral("alpha-Pop1"));
        QCOMPARE(kept(QStringLiteral("mail/Alpha/smtp")), QStringLiteral("alpha-Smtp1"));
        // The old fields are emptied, so the scrambled passwords do not remain in the file beside
        // the keyring entries.
        QCOMPARE(storedFields(), QStringList{QStringLiteral("Alpha::")});
        editor.close();
    }

    void withoutKeyringAPasswordIsKeptForTheRunAndTheFieldUntouched() {
        const QString oldField = scrambler_.ConvertPassword(QStringLiteral("alpha-Pop1"));
        writeTable({{QStringLiteral("Alpha"), QStringLiteral("alpha-Pop1"), QString()}});
        // Set before opening, so neither the load nor the save can use the keyring.
        keyring_.setUnavailable(true);
        openAccounts();
        MailAccountEditor editor(*accounts_);
        editor.open();
        const MailAccountEditor::Outcome saved = editor.save(
            form(QStringLiteral("Alpha"), QStringLiteral("new-Pop2"), QStringLiteral("new-Smtp2")));
        QVERIFY(saved.done);
        // One notice for each of the two passwords that could not be stored; the save itself still
        // succeeds.
        QCOMPARE(saved.notices.size(), 2);
        QVERIFY(saved.notices[0].contains(QStringLiteral("kept only until Lumetra closes")));
        // The new password is not written to the file, and the old field is not emptied either,
        // since no other stored copy exists. The SMTP field was empty and stays so.
        QCOMPARE(storedFields(), QStringList{QStringLiteral("Alpha:") + oldField + u':'});
        // This run uses the new passwords; the saved account is the active one.
        QCOMPARE(session_->activeMailAccount.PopPassword, QStringLiteral("new-Pop2"));
        QCOMPARE(session_->activeMailAccount.SmtpPassword, QStringLiteral("new-Smtp2"));
        // For the rest of the run the kept password comes before the old one in the field, in the
        // editor as in the session.
        QCOMPARE(editor.recordPasswords().pop, QStringLiteral("new-Pop2"));
        editor.close();
    }

    void savingAnotherAccountLeavesTheActiveOne() {
        writeTable({{QStringLiteral("Alpha"), QStringLiteral("alpha-Pop1"), QStringLiteral("alpha-Smtp1")},
                    {QStringLiteral("Beta"), QString(), QString()}});
        openAccounts();
        // Created after opening, so only signals from the editor's work are counted.
        QSignalSpy changed(accounts_.get(), &MailAccountStore::accountsChanged);
        MailAccountEditor editor(*accounts_);
        editor.open();
        // Leaving a record posts it first if something has to be written, so moving on can change
        // the file and the keyring.
        QVERIFY(editor.next().done);
        QCOMPARE(editor.recordValue(QStringLiteral("AccountName")), QStringLiteral("Beta"));
        // Moving on posted Alpha, which moved its old scrambled passwords into the keyring.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(kept(QStringLiteral("mail/Alpha/smtp")), QStringLiteral("alpha-Smtp1"));
        QCOMPARE(storedFields(), (QStringList{QStringLiteral("Alpha::"), QStringLiteral("Beta::")}));
        QVERIFY(editor.save(form(QStringLiteral("Beta"), QStringLiteral("beta-Pop"), QString())).done);
        QCOMPARE(changed.count(), 2);
        // Beta was saved, but an account that is already active is not replaced by the one just
        // saved.
        QCOMPARE(session_->activeMailAccount.AccountName, QStringLiteral("Alpha"));
        QCOMPARE(session_->activeMailAccount.PopPassword, QStringLiteral("alpha-Pop1"));
        QCOMPARE(kept(QStringLiteral("mail/Beta/pop")), QStringLiteral("beta-Pop"));
        // An empty password creates no entry at all, rather than an entry with an empty value.
        QVERIFY(!keyring_.contains(QStringLiteral("mail/Beta/smtp")));
        QVERIFY(editor.prior().done);
        QCOMPARE(changed.count(), 2); // moving past an unchanged record writes nothing
        editor.close();
    }

    void renameMovesTheEntriesAndDeleteRemovesThem() {
        openAccounts();
        MailAccountEditor editor(*accounts_);
        editor.open();
        QVERIFY(
            editor.save(form(QStringLiteral("Old"), QStringLiteral("pop-1"), QStringLiteral("smtp-1"))).done);
        // The save above would have been signalled too; starting here leaves the rename as the
        // first change counted.
        QSignalSpy changed(accounts_.get(), &MailAccountStore::accountsChanged);
        // Changes the open record only. Nothing is stored until the record is posted by the move
        // below.
        editor.setBoundField(QStringLiteral("AccountName"), QStringLiteral("New"));
        QVERIFY(editor.next().done); // the pending rename is posted, the passwords follow it
        QCOMPARE(changed.count(), 1);
        QCOMPARE(accounts_->accountNames(), QStringList{QStringLiteral("New")});
        // Keys contain the account name, so a rename has to write new entries and remove the old
        // ones, or passwords would stay behind under a name no account has.
        QVERIFY(!keyring_.contains(QStringLiteral("mail/Old/pop")));
        QVERIFY(!keyring_.contains(QStringLiteral("mail/Old/smtp")));
        QCOMPARE(kept(QStringLiteral("mail/New/pop")), QStringLiteral("pop-1"));
        QCOMPARE(kept(QStringLiteral("mail/New/smtp")), QStringLiteral("smtp-1"));
        // The active account follows the rename; otherwise the session would keep a name that can
        // no longer be loaded.
        QCOMPARE(session_->activeMailAccount.AccountName, QStringLiteral("New"));

        // Puts the cursor on the renamed record for certain, after next() was called with no
        // further record to go to.
        editor.table().first();
        QVERIFY(editor.remove().done);
        // Zero entries shows that the delete took both passwords and that the rename left none
        // behind.
        QCOMPARE(keyring_.size(), 0);
        QCOMPARE(accounts_->accountNames(), QStringList());
        QCOMPARE(changed.count(), 2);
        // The deleted account is no longer the active one.
        QCOMPARE(session_->activeMailAccount.AccountName, QString());
        QCOMPARE(session_->activeMailAccount.PopPassword, QString());
        editor.close();
    }

    void deletingTheActiveAccountMakesTheFirstActive() {
        writeTable({{QStringLiteral("Alpha"), QStringLiteral("a"), QStringLiteral("a")},
                    {QStringLiteral("Beta"), QStringLiteral("b"), QStringLiteral("b")}});
        openAccounts();
        // Makes the second account active, so that a fallback to the first can be told from no
        // change at all.
        QVERIFY(accounts_->LoadActiveAccount(QStringLiteral("Beta")));
        MailAccountEditor editor(*accounts_);
        editor.open();
        // The editor has its own position, separate from the active account, so it must be moved
        // to Beta before the delete.
        QVERIFY(editor.next().done);
        QVERIFY(editor.remove().done);
        QCOMPARE(session_->activeMailAccount.AccountName, QStringLiteral("Alpha"));
        // The password is loaded along with the name, so nothing of Beta's remains in use.
        QCOMPARE(session_->activeMailAccount.PopPassword, QStringLiteral("a"));
        editor.close();
    }

    // Each row has one fault only, with the other values valid, so the expected message can come
    // from just one check. Ports are allowed from 1 to 32767, and 32768 tests the first value
    // above.
    void badPortsAndDuplicateNamesAreNotSaved_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("popPort");
        QTest::addColumn<QString>("smtpPort");
        QTest::addColumn<QString>("message");
        const QString pop = QStringLiteral("The POP port must be a whole number from 1 to 32767.");
        const QString smtp = QStringLiteral("The SMTP port must be a whole number from 1 to 32767.");
        QTest::newRow("letters") << "New"
                                 << "abc"
                                 << "25" << pop;
        QTest::newRow("zero") << "New"
                              << "0"
                              << "25" << pop;
        QTest::newRow("too big") << "New"
                                 << "110"
                                 << "32768" << smtp;
        QTest::newRow("negative") << "New"
                                  << "110"
                                  << "-25" << smtp;
        // The ports are valid here, so the clash with the existing account is what stops the save.
        QTest::newRow("name taken") << "Alpha"
                                    << "110"
                                    << "25"
                                    << QStringLiteral("An EMail Account named \"Alpha\" exists already: "
                                                      "choose another name.");
    }

    void badPortsAndDuplicateNamesAreNotSaved() {
        QFETCH(QString, name);
        QFETCH(QString, popPort);
        QFETCH(QString, smtpPort);
        QFETCH(QString, message);
        writeTable({{QStringLiteral("Alpha"), {}, {}}});
        openAccounts();
        // Taken after opening, so the comparison at the end covers only what the editor did.
        const QStringList before = storedFields();
        MailAccountEditor editor(*accounts_);
        editor.open();
        // A new record is needed: saving "Alpha" on its own record would be an ordinary edit and
        // not a duplicate.
        QVERIFY(editor.append().done);
        MailAccountForm account = form(name, QStringLiteral("p"), QStringLiteral("s"));
        account.POPPort = popPort;
        account.SMTPPort = smtpPort;
        const MailAccountEditor::Outcome outcome = editor.save(account);
        QVERIFY(!outcome.done);
        QCOMPARE(outcome.error, message);
        // Closed before the file is read again, so a refused record that was posted on closing
        // would be found as well.
        editor.close();
        QCOMPARE(storedFields(), before);
        // A refused save must not leave passwords behind, so the checks have to come before
        // anything goes to the keyring.
        QCOMPARE(keyring_.size(), 0);
        // The upper limit itself is accepted; an empty text means no error.
        QCOMPARE(MailAccountEditor::portError(QStringLiteral("32767"), MailAccountStore::Server::Pop),
                 QString());
    }
};

// Needs no display, as the accounts are handled without any window.
QTEST_GUILESS_MAIN(MailAccountsTest)
#include "tst_mailaccounts.moc"
