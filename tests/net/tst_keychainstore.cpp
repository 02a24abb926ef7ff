// The desktop keyring behind SecretStore, for real: gnome-keyring in a D-Bus session of the test's own
// (with-keyring.sh starts both). Skips when that could not be started.
#include "app/AppPaths.h"
#include "app/Session.h"
#include "secrets/KeychainSecretStore.h"
#include "sharing/MailAccountEditor.h"
#include "sharing/MailAccountStore.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace lumetra;

// A macro: QSKIP must run in the test function itself to end it.
#define REQUIRE_KEYRING()                                                                                    \
    if (qEnvironmentVariable("LUMETRA_KEYRING") != QLatin1String("1"))                                       \
    QSKIP("no dbus-run-session or gnome-keyring-daemon: run through with-keyring.sh")

namespace {

// Turns a status into fixed text for printf-style output. The words matter beyond logging:
// withoutBusTheKeyringIsAnErrorNotAnEmptyEntry() compares the child's output with "Unavailable",
// so renaming a literal here breaks that test.
const char* statusName(SecretStore::Status status) {
    switch (status) {
    case SecretStore::Status::Ok:
        return "Ok";
    case SecretStore::Status::NotFound:
        return "NotFound";
    case SecretStore::Status::Unavailable:
        return "Unavailable";
    case SecretStore::Status::Failed:
        return "Failed";
    }
    // The switch has no default label, so a compiler can warn when an enumerator is added without
    // a name. This line covers a value outside the four cases.
    return "?";
}

// The child run without a bus: one write and one read, their statuses on stdout.
int probe() {
    KeychainSecretStore store(QStringLiteral("LumetraTest"));
    const SecretStore::Result written = store.write(QStringLiteral("mail/probe/pop"), QStringLiteral("x"));
    const SecretStore::Result read = store.read(QStringLiteral("mail/probe/pop"));
    // The parent test matches the start of this line literally, including the order of the two
    // statuses and the blank between them. The error text is free-form and therefore comes last.
    std::printf("write=%s read=%s error=%s\n", statusName(written.status), statusName(read.status),
                qPrintable(read.error));
    // The exit code says nothing about the statuses. The parent judges the printed line instead.
    return 0;
}

} // namespace

class KeychainStoreTest : public QObject {
    Q_OBJECT

    KeychainSecretStore store_{QStringLiteral("LumetraTest")};

private Q_SLOTS:
    void secretsReadBackExactly_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("ascii") << QStringLiteral("s3cret-Pass");
        QTest::newRow("accents") << QStringLiteral("pässwörd-Ærø");
        QTest::newRow("cjk and emoji") << QStringLiteral("密码🔑パスワード");
        QTest::newRow("blanks, quotes, backslash") << QStringLiteral("  a \"b\" \\c 'd'  ");
    }

    void secretsReadBackExactly() {
        REQUIRE_KEYRING();
        QFETCH(QString, value);
        // The row name becomes part of the key, so the rows don't share an entry and awkward keys
        // get tested too. The last row, for example, uses "mail/Exact blanks, quotes,
        // backslash/pop".
        const QString key = QStringLiteral("mail/Exact %1/pop").arg(QTest::currentDataTag());
        QCOMPARE(store_.write(key, value).status, SecretStore::Status::Ok);
        const SecretStore::Result read = store_.read(key);
        QCOMPARE(read.status, SecretStore::Status::Ok);
        QCOMPARE(read.value, value);
        // Removing the entry tests remove() and also leaves the keyring without this key, so a
        // repeated run starts from the same state.
        QCOMPARE(store_.remove(key).status, SecretStore::Status::Ok);
        QCOMPARE(store_.read(key).status, SecretStore::Status::NotFound);
    }

    void writeReplacesAndMissingIsNotFound() {
        REQUIRE_KEYRING();
        const QString key = QStringLiteral("mail/Replace/smtp");
        // This needs a keyring that does not hold the key yet. The removals at the end of the test
        // restore that state for another run in the same session.
        QCOMPARE(store_.read(key).status, SecretStore::Status::NotFound);
        QVERIFY(store_.write(key, QStringLiteral("first")).ok());
        QVERIFY(store_.write(key, QStringLiteral("second")).ok());
        QCOMPARE(store_.read(key).value, QStringLiteral("second"));
        // Another service's entry of the same key is not this one.
        KeychainSecretStore other(QStringLiteral("LumetraOther"));
        // The same key was just written through store_, so a hit here would mean that the service
        // name is not part of the lookup.
        QCOMPARE(other.read(key).status, SecretStore::Status::NotFound);
        QVERIFY(store_.remove(key).ok());
        QVERIFY(store_.remove(key).ok()); // removing what is gone leaves it gone
    }

    // An account saved, renamed, migrated from an old table and deleted, with the real keyring.
    void accountPasswordsLiveInTheKeyring() {
        REQUIRE_KEYRING();
        QTemporaryDir dir;
        AppPaths paths;
        paths.rootPath = dir.path();
        Session session(paths);
        // The account code works on the same store_ that the test reads directly, so the checks
        // below see what it really put into the keyring. The locals are destroyed in reverse
        // order, which ends the editor and the account store before the session and the folder.
        MailAccountStore accounts(session, &store_);
        accounts.OpenMailAccounts();
        MailAccountEditor editor(accounts);
        editor.open();
        MailAccountForm form{QStringLiteral("Home"),
                             QStringLiteral("pop.example.net"),
                             QStringLiteral("995"),
                             QStringLiteral("me@example.net"),
                             QStringLiteral("pöp-Pass ✓"),
                             QStringLiteral("me@example.net"),
                             QStringLiteral("smtp.example.net"),
                             QStringLiteral("465"),
                             QStringLiteral("Simple Login"),
                             QStringLiteral("me"),
                             QStringLiteral("smtp-Pass")};
        QVERIFY(editor.save(form).done);
        QCOMPARE(store_.read(QStringLiteral("mail/Home/pop")).value, QStringLiteral("pöp-Pass ✓"));
        // The password went to the keyring under "mail/Home/pop", and the record's own field has
        // to stay blank, or the table would hold a second copy.
        QCOMPARE(editor.recordValue(QStringLiteral("POPPassword")), QString());
        // Loading goes the other way: the password is fetched from the keyring into the session's
        // active account.
        QVERIFY(accounts.LoadActiveAccount(QStringLiteral("Home")));
        QCOMPARE(session.activeMailAccount.PopPassword, QStringLiteral("pöp-Pass ✓"));

        // A record of an older table, its password scrambled in the field: a post moves it.
        editor.edit();
        // The rename alone must carry the POP password from "mail/Home/pop" to "mail/Work/pop", as
        // the edit does not touch that password.
        editor.setBoundField(QStringLiteral("AccountName"), QStringLiteral("Work"));
        // Writing straight to the table bypasses the form and imitates an old record. The keyring
        // still holds "smtp-Pass" for this account, so finding "old-Smtp" later shows that the
        // value in the field won.
        editor.table().setValue(QStringLiteral("SMTPPassword"),
                                accounts.scrambler().ConvertPassword(QStringLiteral("old-Smtp")));
        // No save is called for this edit. Moving on with next() is what posts the pending record,
        // and with it the rename and the scrambled password.
        QVERIFY(editor.next().error.isEmpty());
        QCOMPARE(store_.read(QStringLiteral("mail/Work/pop")).value, QStringLiteral("pöp-Pass ✓"));
        QCOMPARE(store_.read(QStringLiteral("mail/Work/smtp")).value, QStringLiteral("old-Smtp"));
        // A rename must not leave the passwords behind under the old account name.
        QCOMPARE(store_.read(QStringLiteral("mail/Home/pop")).status, SecretStore::Status::NotFound);
        QCOMPARE(store_.read(QStringLiteral("mail/Home/smtp")).status, SecretStore::Status::NotFound);
        // next() moved off the edited record, so the test returns to it before checking that the
        // scrambled field was cleared.
        editor.table().first();
        QCOMPARE(editor.recordValue(QStringLiteral("SMTPPassword")), QString());

        QVERIFY(editor.remove().done);
        QCOMPARE(store_.read(QStringLiteral("mail/Work/pop")).status, SecretStore::Status::NotFound);
        QCOMPARE(store_.read(QStringLiteral("mail/Work/smtp")).status, SecretStore::Status::NotFound);
        editor.close();
    }

    // Needs no REQUIRE_KEYRING(), because the child is pointed at a bus that does not exist
    // whether or not a keyring runs here.
    void withoutBusTheKeyringIsAnErrorNotAnEmptyEntry() {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The dead address goes into the child's environment alone. This process keeps its own
        // bus, which the other tests need.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe")});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        qInfo("without a bus: %s", qPrintable(out));
        // Checked separately from the statuses, so that a child that crashed or printed nothing is
        // told apart from one that reported the wrong status.
        QVERIFY2(out.startsWith(QLatin1String("write=")), qPrintable(out));
        // A read answered with NotFound would look like an account without a password, so both
        // calls have to report Unavailable.
        QVERIFY2(out.startsWith(QLatin1String("write=Unavailable read=Unavailable")), qPrintable(out));
    }

    // Last: a locked keyring stays locked (unlocking asks the user).
    void lockedKeyringRefusesWritesAndFindsNothing() {
        REQUIRE_KEYRING();
        const QString key = QStringLiteral("mail/Locked/pop");
        // The entry must exist before the lock, otherwise the failing read below would prove
        // nothing.
        QVERIFY(store_.write(key, QStringLiteral("before")).ok());
        const int locked = QProcess::execute(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
             QStringLiteral("org.freedesktop.Secret.Service.Lock"),
             QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
        // QProcess::execute() returns a negative number when the program cannot start or crashes.
        // Going on after a failed lock would test an open keyring.
        QCOMPARE(locked, 0);
        const SecretStore::Result written = store_.write(key, QStringLiteral("after"));
        // Just the refusal is required here, not a particular status. The exact one is logged
        // below.
        QVERIFY2(!written.ok(), qPrintable(written.error));
        // The entry is there but cannot be read: "not found", which the account code must not take
        // for a password that reads back.
        const SecretStore::Result read = store_.read(key);
        qInfo("locked: write %s (%s), read %s", statusName(written.status), qPrintable(written.error),
              statusName(read.status));
        QVERIFY(!read.ok());
    }
};

int main(int argc, char** argv) {
    // Handled before QTest sees the arguments, since qExec() would reject "--probe" as an unknown
    // option.
    if (argc > 1 && qstrcmp(argv[1], "--probe") == 0) {
        QCoreApplication app(argc, argv);
        return probe();
    }
    QCoreApplication app(argc, argv);
    KeychainStoreTest test;
    // qExec() returns a non-zero value when tests fail, and this becomes the exit code that a test
    // runner looks at.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychainstore.moc"
