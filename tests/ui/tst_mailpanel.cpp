/*
 * Drives a MailPanel through its own buttons, fields and list, with fakes standing in for the mail
 * client, the questions, the file dialogs and the page opener. Qt Test builds a fresh panel before
 * each test and each data row and tears it down afterwards; a function ending in _data supplies
 * the rows for its namesake. A test prepares the fake mailbox, clicks, waits until the panel is
 * idle, then compares the widgets, the shared Session and what the fakes recorded. That wait
 * matters, since the client's answers are handled in the event loop and not inside the click.
 */
#include "FakeMailClient.h"
#include "Fakes.h"

#include "app/AppPaths.h"
#include "app/Session.h"
#include "batch/PageOpener.h"
#include "sharing/MailPanel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace lumetra;
using Kind = MailError::Kind;
using Operation = MailClient::Operation;

namespace {

// Stands in for the program that would display a page: it notes the path and reports success, so
// nothing is launched during a run.
class RecordingOpener : public PageOpener {
public:
    QStringList opened;
    bool openPage(const QString& path) override {
        opened.append(path);
        return true;
    }
};

// Gives an empty array when the file cannot be opened, so a missing file looks like an empty one.
// Compare against non-empty content to tell the two apart.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds an attachment as a received message holds it, with the bytes in data and path left unset.
// Files handed over for sending are the opposite case: they are checked by path.
MailAttachment attachment(const QString& name, const QByteArray& data) {
    MailAttachment a;
    a.name = name;
    a.mimeType = QStringLiteral("application/octet-stream");
    a.data = data;
    return a;
}

} // namespace

// A request's answer arrives through the event loop; the panel is idle again once it was handled.
#define SETTLE() QTRY_VERIFY(!panel_->isBusy())

// Holds one panel with everything it depends on. The fakes are plain members that live through the
// whole run, while folder, session and panel are rebuilt for each test.
class MailPanelTest : public QObject {
    Q_OBJECT

private:
    // Folder for all the files of one test; it is removed from disk when this pointer is reset.
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<Session> session_;
    // Not owned here: the client is a child of the panel and goes away with it, so this pointer
    // may be used only between init() and cleanup().
    FakeMailClient* client_ = nullptr;
    FakePrompter prompter_;
    FakeFileDialogs dialogs_;
    RecordingOpener opener_;
    // The panel reads this through a function it is given in init(), so a test can still change
    // the list after the panel was built.
    QStringList optionRecipients_;
    std::unique_ptr<MailPanel> panel_;

    // Where saved attachments are expected, one level below the test's root folder.
    QString attachmentFolder() const { return root_->path() + QStringLiteral("/EMailAttm"); }

    // Writes a small input file into the test's folder and returns its full path. A failed write
    // ends the whole run through qFatal, because the tests that need the file would have nothing
    // to check.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = root_->path() + u'/' + name;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

    // Receive, then select the row: the message is shown once the panel is idle.
    void receiveAndShow(int row) {
        // Takes a grid row, not a message number. With 20 messages and 10 read back the list
        // starts at message 10, so row 4 shows message 14.
        panel_->MRecvBtn->click();
        // QTRY_VERIFY returns from the enclosing function when it times out, which here is this
        // helper and not the test. The failure is recorded, but the caller goes on with its next
        // line.
        QTRY_VERIFY(!panel_->isBusy());
        panel_->StringGrid4->selectRow(row);
        QTRY_VERIFY(!panel_->isBusy());
    }

    // What the click does depends on the mode: in receive mode it opens a new message, while
    // composing it sends, and after a new message was sent it goes back to receive mode. When
    // nothing was requested the wait ends at once.
    void clickSendAndSettle() {
        panel_->MSendBtn->click();
        QTRY_VERIFY(!panel_->isBusy());
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and, for data-driven ones, before each row, so
    // no row sees the mode, mailbox or files of another.
    void init() {
        root_ = std::make_unique<QTemporaryDir>();
        AppPaths paths;
        paths.rootPath = root_->path();
        // The data folders must exist before the panel works, as attachments and the viewed page
        // are written below this root.
        paths.createDataFolders();
        session_ = std::make_unique<Session>(paths);
        session_->FROM_EMAIL = QStringLiteral("me@example.org");
        ActiveMailAccount& account = session_->activeMailAccount;
        account.AccountName = QStringLiteral("Home");
        account.PopServer = QStringLiteral("localhost");
        account.PopPort = 11995;
        account.PopUser = QStringLiteral("alice");
        // A stored password is needed for the default case: with an empty one the panel warns and
        // sends no request, as noPasswordNoLogin checks.
        account.PopPassword = QStringLiteral("s3cret-Pass");
        account.SmtpServer = QStringLiteral("localhost");
        account.SmtpPort = 11465;
        account.SmtpUser = QStringLiteral("alice");
        account.SmtpPassword = QStringLiteral("s3cret-Pass");
        // With 1 the send logs in and needs the SMTP password; theMailCarriesTheFields sets 0 to
        // send without a login.
        account.AuthKind = 1;
        // The prompter outlives the single test, so a new one is assigned to drop old warnings and
        // questions and the answer function a former test installed.
        prompter_ = FakePrompter();
        opener_.opened.clear();
        // Ten empty slots, so a test can set any index from 0 to 9 without growing the list.
        optionRecipients_ = QStringList(10, QString());
        auto* client = new FakeMailClient;
        // Three messages, numbered from 1 in their texts: mailbox[0] is "Message 1" and mailbox[2]
        // is "Message 3".
        client->fill(3);
        MailPanelServices services;
        services.client = client;
        services.prompter = &prompter_;
        services.dialogs = &dialogs_;
        services.opener = &opener_;
        // Captures this, not a copy of the list, so the panel gets the recipients as they are at
        // the moment it asks.
        services.optionRecipients = [this] { return optionRecipients_; };
        panel_ = std::make_unique<MailPanel>(*session_, std::move(services));
        // From here on the panel owns the client, and deleting the panel deletes both. Do not
        // delete client_ separately.
        client->setParent(panel_.get());
        client_ = client;
        panel_->resize(700, 600);
    }

    // The order counts: the panel works on the session by reference and owns the client, so it
    // goes first, and the folder is removed last, once nobody uses its files.
    void cleanup() {
        panel_.reset();
        session_.reset();
        root_.reset();
    }

    // Texts and hints are compared character by character, so a changed spelling in the panel
    // needs the same change here. The three attachment buttons start disabled because no message
    // is being composed or shown yet.
    void controlsStartAsDesigned_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("AttachBtn") << "AttachBtn"
                                   << "Add"
                                   << "Add File as Attachment to EMail" << false;
        QTest::newRow("DellAttBtn") << "DellAttBtn"
                                    << "Delete"
                                    << "Delete File Attachnent from List" << false;
        QTest::newRow("SaveAttBtn") << "SaveAttBtn"
                                    << "Save"
                                    << "Save File received as attachment to folder" << false;
        QTest::newRow("ViewBtn") << "ViewBtn"
                                 << "View"
                                 << "View EMail" << true;
        QTest::newRow("DellMsgBtn") << "DellMsgBtn"
                                    << "Delete"
                                    << "Delete Selected EMail Message" << true;
        QTest::newRow("MSetUpBtn") << "MSetUpBtn"
                                   << "SetUp"
                                   << "Setup New EMail Account" << true;
        QTest::newRow("MRecvBtn") << "MRecvBtn"
                                  << "Receive"
                                  << "Receive EMail for Selected EMail Account" << true;
        QTest::newRow("MSendBtn") << "MSendBtn"
                                  << "New"
                                  << "Create New EMail" << true;
        QTest::newRow("MReplyBtn") << "MReplyBtn"
                                   << "Reply"
                                   << "Reply to EMail" << true;
        QTest::newRow("MFrwdBtn") << "MFrwdBtn"
                                  << "Forward"
                                  << "Forward EMail" << true;
        QTest::newRow("MHelpBtn") << "MHelpBtn"
                                  << "Help"
                                  << "" << true;
        QTest::newRow("MDeleteBtn") << "MDeleteBtn"
                                    << "Delete"
                                    << "Delete New EMail Message" << true;
    }
    void controlsStartAsDesigned() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        QFETCH(bool, enabled);
        // Found by object name and not through the member, so the names given to the buttons are
        // checked too. The QVERIFY below keeps a wrong name from ending in a null pointer access.
        auto* button = panel_->findChild<QPushButton*>(name);
        QVERIFY(button);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->toolTip(), hint);
        QCOMPARE(button->isEnabled(), enabled);
    }

    void listAndLabelsStartAsDesigned() {
        QCOMPARE(panel_->objectName(), QStringLiteral("PanelEM"));
        for (const char* name : {"StringGrid4", "Panel3", "Edit15", "Edit16", "Edit17", "Edit18", "Memo4",
                                 "ListBox6", "Label24", "Label25", "AniIndicator1", "CMBEMACCNT"}) {
            // The name is passed as the failure message; without it a failure inside the loop
            // would not tell which widget is absent.
            QVERIFY2(panel_->findChild<QWidget*>(QString::fromLatin1(name)), name);
        }
        QTableWidget* grid = panel_->StringGrid4;
        QCOMPARE(grid->columnCount(), 3);
        const QStringList headers{QStringLiteral("Date"), QStringLiteral("From"), QStringLiteral("Subject")};
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(grid->horizontalHeaderItem(c)->text(), headers[c]);
        }
        QCOMPARE(grid->columnWidth(0), 110);
        QCOMPARE(grid->columnWidth(1), 200);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(grid->alternatingRowColors());
        QCOMPARE(grid->rowCount(), 0);
        QCOMPARE(panel_->Label25->text(), QStringLiteral(" - Receive Mode - "));
        // Uses isHidden() because the tests do not show the panel: isVisible() would be false for
        // its children whatever their own state, whereas isHidden() tells whether the widget
        // itself was hidden.
        QVERIFY(panel_->Label24->isHidden());
        QVERIFY(panel_->AniIndicator1->isHidden());
        QCOMPARE(panel_->CMBEMACCNT->toolTip(),
                 QStringLiteral("Select EMail Account to send and receive EMail"));
        // The mode is kept in the Session, not in the panel alone, so other holders of the session
        // see it as well.
        QCOMPARE(session_->EMAIL_MODE, QStringLiteral("R"));
    }

    // EMAIL_MODE: each row is a run of clicks from the start; "send" clicks MSendBtn and waits for
    // the server's answer.
    void modeFollowsTheTable_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("kind");
        // After the steps come the expected EMAIL_MODE, the text of MSendBtn, the text of Label25
        // and REPLYFORWRD_FLG.
        QTest::newRow("start") << QStringList{} << "R"
                               << "New"
                               << " - Receive Mode - "
                               << "";
        // The first "send" from receive mode sends nothing; it opens an empty message and turns
        // the button from New into Send.
        QTest::newRow("new") << QStringList{"send"} << "N"
                             << "Send"
                             << " - Compose New - "
                             << "";
        QTest::newRow("reply") << QStringList{"reply"} << "N"
                               << "Send"
                               << " - Compose Reply - "
                               << "R";
        QTest::newRow("forward") << QStringList{"forward"} << "N"
                                 << "Send"
                                 << " - Forward Message - "
                                 << "F";
        // Two clicks go from R to N and then to S. The mode S is reached by new messages; a sent
        // reply or forward ends in R instead.
        QTest::newRow("new sent") << QStringList{"send", "send"} << "S"
                                  << "Send"
                                  << " - New Message Sent - "
                                  << "";
        // The mode is R again but the button still reads Send, unlike at the start. The reply flag
        // stays set until a new message is begun.
        QTest::newRow("reply sent") << QStringList{"reply", "send"} << "R"
                                    << "Send"
                                    << " - Reply Message Sent - "
                                    << "R";
        QTest::newRow("forward sent") << QStringList{"forward", "send"} << "R"
                                      << "Send"
                                      << " - Forward Message Sent - "
                                      << "F";
        // The third click leaves S and restores the starting state: R, New and the receive label.
        // The whole round is R, N, S, R.
        QTest::newRow("back to receive") << QStringList{"send", "send", "send"} << "R"
                                         << "New"
                                         << " - Receive Mode - "
                                         << "";
        // In mode R the next click begins a new message even though the button reads Send, and it
        // clears the flag left by the reply.
        QTest::newRow("new after a reply was sent") << QStringList{"reply", "send", "send"} << "N"
                                                    << "Send"
                                                    << " - Compose New - "
                                                    << "";
        // Reply and Forward change neither mode, label nor flag while a message is being composed,
        // so a draft is not turned into an answer.
        QTest::newRow("reply while composing") << QStringList{"send", "reply"} << "N"
                                               << "Send"
                                               << " - Compose New - "
                                               << "";
        QTest::newRow("forward while composing") << QStringList{"send", "forward"} << "N"
                                                 << "Send"
                                                 << " - Compose New - "
                                                 << "";
        // Receiving refreshes the list but leaves mode, button and label as they were.
        QTest::newRow("receive keeps the mode") << QStringList{"send", "receive"} << "N"
                                                << "Send"
                                                << " - Compose New - "
                                                << "";
    }
    void modeFollowsTheTable() {
        QFETCH(QStringList, steps);
        QFETCH(QString, mode);
        QFETCH(QString, button);
        QFETCH(QString, label);
        QFETCH(QString, kind);
        for (const QString& step : steps) {
            if (step == QLatin1String("send")) {
                // Filled in ahead of each click, so whichever click really sends finds a recipient
                // in the field.
                panel_->Edit18->setText(QStringLiteral("you@example.org"));
                clickSendAndSettle();
            } else if (step == QLatin1String("reply")) {
                // Works with no message received or selected, and needs no waiting: the mode has
                // changed by the time click() returns.
                panel_->MReplyBtn->click();
            } else if (step == QLatin1String("forward")) {
                panel_->MFrwdBtn->click();
            } else if (step == QLatin1String("receive")) {
                panel_->MRecvBtn->click();
                SETTLE();
            }
        }
        QCOMPARE(session_->EMAIL_MODE, mode);
        QCOMPARE(panel_->MSendBtn->text(), button);
        QCOMPARE(panel_->Label25->text(), label);
        QCOMPARE(session_->REPLYFORWRD_FLG, kind);
        QVERIFY(prompter_.warnings.isEmpty());
    }

    // Beginning a new message makes no request, so its effects are checked straight after the
    // click, without waiting.
    void newEnablesAddAndDeleteAndFillsTheSender() {
        // Old text is put in first; with empty fields the check that New clears them would pass
        // without proving anything.
        panel_->Edit17->setText(QStringLiteral("old"));
        panel_->Memo4->setPlainText(QStringLiteral("old"));
        panel_->MSendBtn->click();
        QVERIFY(panel_->AttachBtn->isEnabled());
        QVERIFY(panel_->DellAttBtn->isEnabled());
        QCOMPARE(panel_->Edit15->text(), QStringLiteral("me@example.org"));
        QVERIFY(panel_->Edit17->text().isEmpty());
        QVERIFY(panel_->Memo4->toPlainText().isEmpty());
        // A receive turns them off again.
        panel_->MRecvBtn->click();
        // Checked before the wait: the click itself turns the buttons off, not the server's
        // answer.
        QVERIFY(!panel_->AttachBtn->isEnabled());
        QVERIFY(!panel_->DellAttBtn->isEnabled());
        SETTLE();
    }

    // The column first is the number of the first message listed, count minus numRead but at least
    // 1. 50 messages with 10 back start at 40, while 3 with 10 back would give -7 and so start at
    // 1.
    void listsTheNewestMessages_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("numRead");
        QTest::addColumn<int>("first");
        QTest::newRow("50 messages, 10 back") << 50 << 10 << 40;
        QTest::newRow("3 messages, 10 back") << 3 << 10 << 1;
        QTest::newRow("11 messages, 10 back") << 11 << 10 << 1;
        QTest::newRow("empty mailbox") << 0 << 10 << 1;
    }
    void listsTheNewestMessages() {
        QFETCH(int, count);
        QFETCH(int, numRead);
        QFETCH(int, first);
        // Replaces the three messages from init(), and must come before the click that lists them.
        client_->fill(count);
        session_->NUMEMAIL_READ = numRead;
        panel_->MRecvBtn->click();
        // The event loop has not run since the click, so the answer cannot have arrived and the
        // busy state is sure to be seen.
        QVERIFY(!panel_->MRecvBtn->isEnabled()); // no second receive while listing
        QVERIFY(!panel_->AniIndicator1->isHidden());
        SETTLE();
        QVERIFY(panel_->MRecvBtn->isEnabled());
        QCOMPARE(client_->numReads, QList<int>{numRead});
        QCOMPARE(client_->popServers.first().user, QStringLiteral("alice"));
        QCOMPARE(client_->popServers.first().password, QStringLiteral("s3cret-Pass"));
        // The count is that of the whole mailbox, not of the rows listed: 50 here, although the
        // grid has 11 rows.
        QCOMPARE(panel_->FMsgCount(), count);
        // Both ends are included, so 10 back gives 11 rows: 50 - 40 + 1. The empty mailbox is set
        // apart because 0 - 1 + 1 happens to be 0 but has no first message to compare.
        const int rows = count == 0 ? 0 : count - first + 1;
        QCOMPARE(panel_->StringGrid4->rowCount(), rows); // no empty row after the last message
        for (int r = 0; r < rows; ++r) {
            // Message numbers start at 1 and the mailbox index at 0, hence the - 1: for first =
            // 40, row 0 is mailbox[39], which is "Message 40".
            const MailMessage& m = client_->mailbox[first + r - 1];
            QCOMPARE(panel_->StringGrid4->item(r, 0)->text(),
                     m.date.toLocalTime().toString("dd MMM yyyy hh:mm:ss"));
            QCOMPARE(panel_->StringGrid4->item(r, 1)->text(), m.from);
            QCOMPARE(panel_->StringGrid4->item(r, 2)->text(), m.subject);
        }
        if (rows > 0) {
            // Rows are read on selection. The list of retrieves holds exactly one entry
            // afterwards, so the receive did not fetch a message by itself.
            panel_->StringGrid4->selectRow(0);
            SETTLE();
            // The fake records the place in the list, not the message number: it is 0 even when
            // the row stands for message 40.
            QCOMPARE(client_->retrieves, QList<int>{0});
            QCOMPARE(panel_->Memo4->toPlainText(), QStringLiteral("Body of message %1").arg(first));
            QCOMPARE(panel_->Edit17->text(), QStringLiteral("Message %1").arg(first));
        }
        QVERIFY(prompter_.warnings.isEmpty());
    }

    void aShownMessageFillsTheFields() {
        // Set before the message is fetched. Index 1 is the second message, and with three in the
        // mailbox all are listed, so it is also row 1.
        client_->mailbox[1].attachments = {attachment(QStringLiteral("a.jpg"), "A"),
                                           attachment(QStringLiteral("b.pdf"), "B")};
        receiveAndShow(1);
        QCOMPARE(panel_->Edit15->text(), QStringLiteral("sender2@example.org"));
        QCOMPARE(panel_->Edit18->text(), QStringLiteral("me@example.org"));
        QCOMPARE(panel_->Edit16->text(), QStringLiteral("copy2@example.org"));
        QCOMPARE(panel_->Edit17->text(), QStringLiteral("Message 2"));
        QCOMPARE(panel_->Memo4->toPlainText(), QStringLiteral("Body of message 2"));
        QCOMPARE(panel_->ListBox6->count(), 2);
        QCOMPARE(panel_->ListBox6->item(0)->text(), QStringLiteral("a.jpg"));
        QVERIFY(panel_->SaveAttBtn->isEnabled());
        QVERIFY(!panel_->Label24->isHidden());
        // The date is shown in local time, so the expected text is converted the same way and
        // holds in any time zone.
        QCOMPARE(panel_->Label24->text(),
                 client_->mailbox[1].date.toLocalTime().toString("dd MMM yyyy hh:mm:ss"));
    }

    void aRowChosenWhileBusyIsReadAfterwards() {
        client_->fill(5);
        panel_->MRecvBtn->click();
        SETTLE();
        panel_->StringGrid4->selectRow(0);
        // No event loop runs between the two calls, so the panel is still waiting for row 0 when
        // row 3 is chosen.
        panel_->StringGrid4->selectRow(3); // before the first answer came
        SETTLE();
        // The first request is not dropped: both rows are fetched in turn, and the fields end up
        // with the one chosen last, row 3 or "Message 4".
        QCOMPARE(client_->retrieves, QList<int>({0, 3}));
        QCOMPARE(panel_->Edit17->text(), QStringLiteral("Message 4"));
    }

    // What goes out: the files handed over for sending and, by Forward only, the message's own.
    void attachmentsGoOutAsComposed_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("names");
        // The names stand in sending order: files handed over come first, then the message's own.
        QTest::newRow("new keeps handed-over files only") << "new" << QStringList{"photo.jpg"};
        // Reply drops the waiting photo too, not just the files of the message being answered.
        QTest::newRow("reply carries none") << "reply" << QStringList{};
        QTest::newRow("forward carries all") << "forward" << QStringList{"photo.jpg", "a.jpg", "b.pdf"};
    }
    void attachmentsGoOutAsComposed() {
        QFETCH(QString, action);
        QFETCH(QStringList, names);
        const QString photo = file(QStringLiteral("photo.jpg"), "JPEG");
        // The spy must exist before the call below, as it records signals from its creation on.
        QSignalSpy shown(panel_.get(), &MailPanel::showRequested);
        panel_->attachForSending(photo); // the editor's Send, before anything was read
        QCOMPARE(shown.count(), 1);
        QCOMPARE(session_->EMAIL_MODE, QStringLiteral("R")); // the mode does not change
        client_->mailbox[2].attachments = {attachment(QStringLiteral("a.jpg"), "A"),
                                           attachment(QStringLiteral("b.pdf"), "B")};
        receiveAndShow(2);
        QCOMPARE(panel_->ListBox6->count(), 3); // the message's two and the photo waiting
        if (action == QLatin1String("new")) {
            panel_->MSendBtn->click();
        } else if (action == QLatin1String("reply")) {
            panel_->MReplyBtn->click();
        } else {
            panel_->MFrwdBtn->click();
        }
        // From the three entries New leaves 1, Reply 0 and Forward 3.
        QCOMPARE(panel_->ListBox6->count(), names.size());
        // Overwrites whatever the chosen action put into the recipient field, so all three actions
        // send to the same address.
        panel_->Edit18->setText(QStringLiteral("you@example.org"));
        clickSendAndSettle();
        QCOMPARE(client_->sentMail.size(), 1);
        QStringList sentNames;
        for (const MailAttachment& a : client_->sentMail.first().attachments) {
            sentNames.append(a.name);
            // A handed-over file travels as a path to the original on disk, while the attachments
            // of a received message travel as bytes in data.
            if (a.name == QLatin1String("photo.jpg")) {
                QCOMPARE(a.path, photo);
            } else {
                QCOMPARE(a.data, a.name == QLatin1String("a.jpg") ? QByteArray("A") : QByteArray("B"));
            }
        }
        QCOMPARE(sentNames, names);
        QCOMPARE(panel_->ListBox6->count(), 0); // sent: the next message starts without them
    }

    // The session is changed after New was clicked, which shows that account settings are read
    // when the mail is sent and not when it is begun.
    void theMailCarriesTheFields() {
        panel_->MSendBtn->click();
        // Typed after the click on New, since that click empties the subject and body and sets the
        // recipients.
        panel_->Edit18->setText(QStringLiteral("a@x.org; b@y.org"));
        panel_->Edit16->setText(QStringLiteral("c@z.org"));
        panel_->Edit17->setText(QStringLiteral("Hello"));
        panel_->Memo4->setPlainText(QStringLiteral("line 1\nline 2"));
        session_->activeMailAccount.AuthKind = 0;
        session_->activeMailAccount.SmtpPassword.clear(); // no login: no password needed
        clickSendAndSettle();
        QCOMPARE(client_->sentMail.size(), 1);
        const OutgoingMail& mail = client_->sentMail.first();
        QCOMPARE(mail.from, QStringLiteral("me@example.org"));
        QCOMPARE(mail.replyTo, QStringLiteral("me@example.org"));
        // The recipients reach the client as one string, just as typed; the panel does not split
        // them or tidy the separators.
        QCOMPARE(mail.to, QStringLiteral("a@x.org; b@y.org"));
        QCOMPARE(mail.cc, QStringLiteral("c@z.org"));
        QCOMPARE(mail.subject, QStringLiteral("Hello"));
        QCOMPARE(mail.body, QStringLiteral("line 1\nline 2"));
        // One send, made without a login, follows from AuthKind 0. This is also why the empty
        // password raises no warning here.
        QCOMPARE(client_->authentications, QList<bool>{false});
        QCOMPARE(client_->smtpServers.first().port, 11465);
    }

    void recipientsComeFromTheOptions_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("recipients");
        QStringList onlySecond(10);
        // Index 1 is the second recipient, as the slots count from 0.
        onlySecond[1] = QStringLiteral("x@y");
        QTest::newRow("only ToEMail2") << onlySecond << "x@y;";
        QStringList several(10);
        // Blanks around an address are trimmed and slots holding nothing but blanks are skipped.
        // Each address kept is followed by a semicolon, the last one included, which gives
        // "a@b;z@q;".
        several[0] = QStringLiteral(" a@b ");
        several[2] = QStringLiteral("   ");
        several[9] = QStringLiteral("z@q");
        QTest::newRow("first and last, blanks skipped") << several << "a@b;z@q;";
        QTest::newRow("none") << QStringList(10) << "";
    }
    void recipientsComeFromTheOptions() {
        QFETCH(QStringList, stored);
        QFETCH(QString, recipients);
        optionRecipients_ = stored;
        session_->USETOEMAIL_FLG = true;
        panel_->MSendBtn->click();
        QCOMPARE(panel_->Edit18->text(), recipients);
    }

    // The counterpart to recipientsComeFromTheOptions: an address is stored, but with the flag off
    // New leaves the field empty.
    void noOptionRecipientsUnlessAsked() {
        optionRecipients_[0] = QStringLiteral("x@y");
        session_->USETOEMAIL_FLG = false;
        panel_->MSendBtn->click();
        QVERIFY(panel_->Edit18->text().isEmpty());
    }

    void noPasswordNoLogin_data() {
        QTest::addColumn<bool>("sending");
        QTest::newRow("receive") << false;
        QTest::newRow("send") << true;
    }
    void noPasswordNoLogin() {
        QFETCH(bool, sending);
        if (sending) {
            session_->activeMailAccount.SmtpPassword.clear();
            // The first click only opens a message and needs no password; it is the second that
            // tries to send and is stopped.
            panel_->MSendBtn->click();
            panel_->MSendBtn->click();
            // The refused send leaves the message in compose mode, so it can be tried again once a
            // password is stored.
            QCOMPARE(session_->EMAIL_MODE, QStringLiteral("N"));
        } else {
            session_->activeMailAccount.PopPassword.clear();
            panel_->MRecvBtn->click();
        }
        QCOMPARE(prompter_.warnings, QStringList{QStringLiteral("No password is stored for this account.")});
        // The password is looked at before the client is asked, so no request is counted and there
        // is nothing to wait for.
        QCOMPARE(client_->requests, 0);
        QVERIFY(!panel_->isBusy());
        QVERIFY(panel_->MRecvBtn->isEnabled());
    }

    // A failure names its reason and leaves the panel as usable as before.
    void failuresAreShownAndThePanelStaysUsable_data() {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("login") << int(Operation::Receive) << int(Kind::Login)
                               << "-ERR [AUTH] Authentication failed.";
        QTest::newRow("connect") << int(Operation::Receive) << int(Kind::Connect)
                                 << "Could not resolve host: nowhere.invalid";
        QTest::newRow("too large") << int(Operation::Retrieve) << int(Kind::TooLarge)
                                   << "The message has 70 MB, more than the 64 MiB fetched.";
        // An empty reason means the client adds no text of its own, as in the "key changed" row,
        // and the panel's own wording is checked instead.
        QTest::newRow("gone") << int(Operation::Retrieve) << int(Kind::Gone) << "";
        QTest::newRow("delete refused")
            << int(Operation::Delete) << int(Kind::Server) << "-ERR Message is deleted.";
        QTest::newRow("recipient refused") << int(Operation::Send) << int(Kind::Server)
                                           << "550 5.1.1 <nobody@x.org>: Recipient address rejected";
        QTest::newRow("key changed") << int(Operation::Send) << int(Kind::KeyChanged) << "";
    }
    void failuresAreShownAndThePanelStaysUsable() {
        QFETCH(int, operation);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        const auto op = Operation(operation);
        // Retrieve and Delete need a listed message to act on. This step must come before the
        // failure is queued, so that the preparation itself succeeds.
        if (op != Operation::Receive && op != Operation::Send) {
            receiveAndShow(0);
        }
        // Queued for a single use: the second try further down goes through without the list being
        // cleared.
        client_->failures[op].append({Kind(kind), reason, {}});
        switch (op) {
        case Operation::Receive:
            panel_->MRecvBtn->click();
            break;
        case Operation::Retrieve:
            // Row 0 is already shown, so another row has to be chosen to start a new fetch.
            panel_->StringGrid4->selectRow(1);
            break;
        case Operation::Delete:
            panel_->DellMsgBtn->click();
            break;
        case Operation::Send:
            // The first click opens the message and the second one sends it. The recipient goes in
            // between, because New sets that field itself.
            panel_->MSendBtn->click();
            panel_->Edit18->setText(QStringLiteral("nobody@x.org"));
            panel_->MSendBtn->click();
            break;
        }
        SETTLE();
        QCOMPARE(prompter_.warnings.size(), 1);
        const QString shown = prompter_.warnings.first();
        // With a reason given, the warning must end in it, word for word. Without one it must
        // still have at least two line breaks, so it is more than a bare headline.
        QVERIFY2(reason.isEmpty() ? shown.count(u'\n') >= 2 : shown.endsWith(reason), qPrintable(shown));
        QVERIFY(panel_->MRecvBtn->isEnabled());
        QVERIFY(panel_->AniIndicator1->isHidden());
        QCOMPARE(panel_->StringGrid4->viewport()->cursor().shape(), Qt::ArrowCursor);
        if (op == Operation::Send) {
            // Not sent: still composing, and a second try goes out.
            QCOMPARE(session_->EMAIL_MODE, QStringLiteral("N"));
            QCOMPARE(panel_->Label25->text(), QStringLiteral(" - Compose New - "));
            // The recipient is not typed again: the failed send left the fields as they were.
            clickSendAndSettle();
            QCOMPARE(client_->sentMail.size(), 1);
            QCOMPARE(panel_->Label25->text(), QStringLiteral(" - New Message Sent - "));
        } else {
            panel_->MRecvBtn->click();
            SETTLE();
            // All three messages are listed again, also after the refused delete.
            QCOMPARE(panel_->StringGrid4->rowCount(), 3);
        }
    }

    // Both delete buttons and the key in the grid must lead to the same request and leave the same
    // list.
    void deleteMarksTheSelectedMessageAndKeepsTheList_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("DellMsgBtn") << "DellMsgBtn";
        QTest::newRow("MDeleteBtn") << "MDeleteBtn";
        QTest::newRow("Delete key") << "key";
    }
    void deleteMarksTheSelectedMessageAndKeepsTheList() {
        QFETCH(QString, how);
        client_->fill(20);
        // The session keeps its own setting of 10 back here: 20 - 10 makes message 10 the first
        // row, so row 4 is 14 and the list has 11 rows.
        receiveAndShow(4); // message 10 + 4
        if (how == QLatin1String("key")) {
            QTest::keyClick(panel_->StringGrid4, Qt::Key_Delete);
        } else {
            panel_->findChild<QPushButton*>(how)->click();
        }
        SETTLE();
        // Deleting passes the message number, unlike fetching, which passes the place in the list.
        // Mixing them up would give 4 here instead of 14.
        QCOMPARE(client_->removedNumbers, QList<int>{14});
        // The row stays until the next receive, so the numbers of the rows below it still match.
        QCOMPARE(panel_->StringGrid4->rowCount(), 11);
        QCOMPARE(panel_->StringGrid4->item(4, 2)->text(), QStringLiteral("Message 14"));
        QVERIFY(prompter_.warnings.isEmpty());
    }

    void nothingSelectedNothingDeleted() {
        panel_->MRecvBtn->click();
        SETTLE();
        panel_->DellMsgBtn->click();
        // The one request is the receive. The list comes up with no row selected, so the delete
        // asks for nothing.
        QCOMPARE(client_->requests, 1);
    }

    // Attachment names come from the sender, so they may hold folder parts, leading dots, line
    // breaks or nothing at all. Whatever the name, the file has to land directly in the attachment
    // folder.
    void hostileAttachmentNamesStayInTheFolder() {
        const QStringList names{QStringLiteral("../../outside.sh"), QStringLiteral("..\\..\\outside.exe"),
                                QStringLiteral(".profile"),         QString(),
                                QStringLiteral("a\r\nb.txt"),       QStringLiteral("/etc/passwd")};
        QList<MailAttachment> attachments;
        for (const QString& name : names) {
            // The content repeats the name, so a file can be matched to its attachment after
            // renaming. The "!" keeps the unnamed one from being empty, which readAll could not
            // tell from a missing file.
            attachments.append(attachment(name, name.toUtf8() + "!"));
        }
        client_->mailbox[0].attachments = attachments;
        receiveAndShow(0);
        QSignalSpy saved(panel_.get(), &MailPanel::attachmentSaved);
        QSignalSpy packages(panel_.get(), &MailPanel::packageReceived);
        for (int i = 0; i < names.size(); ++i) {
            panel_->ListBox6->setCurrentRow(i);
            panel_->SaveAttBtn->click();
            // Each save has to finish before the next row is chosen, so that the signals come in
            // the order of names.
            SETTLE();
        }
        QCOMPARE(saved.count(), names.size());
        QStringList written;
        for (int i = 0; i < saved.count(); ++i) {
            const QString path = saved.at(i).first().toString();
            QCOMPARE(QFileInfo(path).absolutePath(), attachmentFolder());
            QCOMPARE(readAll(path), names[i].toUtf8() + "!");
            written.append(QFileInfo(path).fileName());
        }
        // The last part of a path is kept for both kinds of slash, the leading dot is dropped, CR
        // and LF are removed, and an empty name becomes "attachment".
        QCOMPARE(written,
                 QStringList({"outside.sh", "outside.exe", "profile", "attachment", "ab.txt", "passwd"}));
        // Hidden files are listed as well, so a ".profile" left in the root folder would be
        // noticed.
        QCOMPARE(QDir(root_->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(packages.count(), 0);
        QVERIFY(prompter_.questions.isEmpty());
    }

    void savingTwiceKeepsTheFirstFile() {
        client_->mailbox[0].attachments = {attachment(QStringLiteral("photo.jpg"), "one")};
        receiveAndShow(0);
        QSignalSpy saved(panel_.get(), &MailPanel::attachmentSaved);
        panel_->ListBox6->setCurrentRow(0);
        panel_->SaveAttBtn->click();
        SETTLE();
        panel_->SaveAttBtn->click();
        SETTLE();
        QCOMPARE(saved.count(), 2);
        // A name already taken gets a number before its extension instead of replacing the earlier
        // file, and the signal carries the new name.
        QCOMPARE(QFileInfo(saved.at(1).first().toString()).fileName(), QStringLiteral("photo (2).jpg"));
        QCOMPARE(readAll(attachmentFolder() + QStringLiteral("/photo.jpg")), QByteArray("one"));
    }

    void aDoubleClickOpensTheSavedFileInTheEditor() {
        client_->mailbox[0].attachments = {attachment(QStringLiteral("photo.png"), "PNG")};
        receiveAndShow(0);
        QSignalSpy edit(panel_.get(), &MailPanel::editRequested);
        panel_->ListBox6->setCurrentRow(0);
        // Calls the handler directly instead of simulating mouse events on the list, so the row
        // has to be made current first.
        panel_->ListBox6DblClick();
        SETTLE();
        QCOMPARE(edit.count(), 1);
        // The editor gets the path of a saved copy, so the attachment is already on disk when the
        // signal is sent.
        QCOMPARE(edit.first().first().toString(), attachmentFolder() + QStringLiteral("/photo.png"));
        QCOMPARE(readAll(edit.first().first().toString()), QByteArray("PNG"));
    }

    // The single "Transfer.Zip" question names the sender; only Yes saves and hands the package on.
    void aMailedPackageIsOfferedOnce_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("asked");
        QTest::newRow("yes") << QStringList{"Transfer.Zip"} << true << true;
        QTest::newRow("no") << QStringList{"Transfer.Zip"} << false << true;
        // The question is asked when the package is the sole attachment; one more file beside it
        // and the mail is treated like any other.
        QTest::newRow("with another file") << QStringList{"Transfer.Zip", "x.jpg"} << true << false;
        // The name is compared with its case, so "transfer.zip" does not count as a package.
        QTest::newRow("other name") << QStringList{"transfer.zip"} << true << false;
    }
    void aMailedPackageIsOfferedOnce() {
        QFETCH(QStringList, names);
        QFETCH(bool, yes);
        QFETCH(bool, asked);
        for (const QString& name : names) {
            client_->mailbox[1].attachments.append(attachment(name, "PK\x03\x04 package"));
        }
        // Captures by value, because the prompter keeps this function after the test has returned,
        // until init() replaces the prompter.
        prompter_.answer = [yes](const QString&) { return yes; };
        QSignalSpy packages(panel_.get(), &MailPanel::packageReceived);
        receiveAndShow(1);
        SETTLE();
        if (!asked) {
            QVERIFY(prompter_.questions.isEmpty());
            QCOMPARE(packages.count(), 0);
            return;
        }
        QCOMPARE(prompter_.questions.size(), 1);
        QCOMPARE(prompter_.questions.first(),
                 QStringLiteral("Do You want to Add this Photo Album just Sent to your Favorites?\n\n"
                                "Sent by: sender2@example.org"));
        if (yes) {
            QCOMPARE(packages.count(), 1);
            const QString zip = packages.first().first().toString();
            // The package is saved under its own name before it is handed on, so the receiver of
            // the signal can open the path at once.
            QCOMPARE(zip, attachmentFolder() + QStringLiteral("/Transfer.Zip"));
            QCOMPARE(readAll(zip), QByteArray("PK\x03\x04 package"));
        } else {
            QCOMPARE(packages.count(), 0);
            // Answering No writes nothing, not even a copy for later.
            QVERIFY(QDir(attachmentFolder()).isEmpty());
        }
    }

    // The message text is put into the page as plain text, so markup in it is displayed and not
    // carried out.
    void viewWritesAPrivatePageThatRunsNothing() {
        panel_->Memo4->setPlainText(
            QStringLiteral("<script>alert(1)</script>\n<img src=\"http://example.org/x.png\"> & Grüße"));
        panel_->ViewBtn->click();
        const QString page = root_->path() + QStringLiteral("/a.htm");
        QCOMPARE(opener_.opened, QStringList{page});
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(page).constData(), &status), 0);
        // The mask removes the file type bits from st_mode and leaves the permissions: 0600 lets
        // the owner read and write and gives no access to group and others.
        QCOMPARE(status.st_mode & 0777, 0600u);
        const QString html = QString::fromUtf8(readAll(page));
        // A default of 'none' tells the browser to load nothing that a later directive does not
        // allow. Only the start of the policy is compared, so directives after it may change.
        QVERIFY(html.contains(
            QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';")));
        QVERIFY(html.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
        // Quotes and ampersand are escaped as well, and the umlauts come back intact when the page
        // is read as UTF-8.
        QVERIFY(html.contains(
            QStringLiteral("&lt;img src=&quot;http://example.org/x.png&quot;&gt; &amp; Grüße")));
        QVERIFY(!html.contains(QStringLiteral("<script")));
        QVERIFY(!html.contains(QStringLiteral("<img")));
    }

    void anUntrustedServerIsAskedAboutThenTried_data() {
        QTest::addColumn<bool>("trust");
        QTest::newRow("trusted") << true;
        QTest::newRow("refused") << false;
    }
    void anUntrustedServerIsAskedAboutThenTried() {
        QFETCH(bool, trust);
        ServerCertificate certificate;
        certificate.host = QStringLiteral("localhost");
        certificate.port = 11995;
        certificate.sha256Fingerprint = QStringLiteral("AB:CD:EF:01");
        certificate.subject = QStringLiteral("CN=localhost");
        certificate.notBefore = QDateTime(QDate(2026, 12, 14), QTime(0, 0), Qt::UTC);
        certificate.notAfter = QDateTime(QDate(2026, 12, 16), QTime(0, 0), Qt::UTC);
        certificate.publicKeyPin = "sha256//AAAA";
        // Makes the fake refuse its next request with this certificate, which brings up the
        // question.
        client_->untrusted = certificate;
        prompter_.answer = [trust](const QString&) { return trust; };
        panel_->MRecvBtn->click();
        SETTLE();
        QCOMPARE(prompter_.questions.size(), 1);
        const QString question = prompter_.questions.first();
        // The question must let the user compare the server by hand, so host, port, fingerprint
        // and subject all have to appear in it.
        for (const QString& part : {QStringLiteral("localhost"), QStringLiteral("11995"),
                                    QStringLiteral("AB:CD:EF:01"), QStringLiteral("CN=localhost")}) {
            QVERIFY2(question.contains(part), qPrintable(question));
        }
        // Formatted with the same locale and time zone as the running test, so the check does not
        // depend on the machine's settings.
        QVERIFY(
            question.contains(QLocale().toString(certificate.notAfter.toLocalTime(), QLocale::LongFormat)));
        if (trust) {
            QCOMPARE(client_->trusted.size(), 1);
            QCOMPARE(client_->trusted.first().publicKeyPin, certificate.publicKeyPin);
            // The refused request and its repetition. The user does not have to click Receive
            // again, and the list is filled by the second one.
            QCOMPARE(client_->requests, 2); // tried again once
            QCOMPARE(panel_->StringGrid4->rowCount(), 3);
        } else {
            // After No the client is told nothing and nothing is repeated, which leaves one
            // request and an empty list.
            QVERIFY(client_->trusted.isEmpty());
            QCOMPARE(client_->requests, 1);
            QCOMPARE(panel_->StringGrid4->rowCount(), 0);
        }
        QVERIFY(panel_->MRecvBtn->isEnabled());
    }

    void aSecondUntrustedAnswerIsAnError() {
        ServerCertificate certificate;
        certificate.host = QStringLiteral("localhost");
        certificate.publicKeyPin = "sha256//AAAA";
        client_->untrusted = certificate;
        // The client keeps refusing (another certificate each time): asked once, then the reason.
        prompter_.answer = [this, certificate](const QString&) {
            // Runs between the question and the repeated request: Yes is given for the pin ending
            // in AAAA, but the server then shows BBBB, so the second request is refused too.
            client_->untrusted = certificate;
            client_->untrusted.publicKeyPin = "sha256//BBBB";
            return true;
        };
        panel_->MRecvBtn->click();
        SETTLE();
        QCOMPARE(prompter_.questions.size(), 1);
        // The repetition happens once. A second refusal ends in a warning, which keeps the panel
        // from asking in an endless loop.
        QCOMPARE(client_->requests, 2);
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY(panel_->MRecvBtn->isEnabled());
    }

    void aPackageMailIsComposed_data() {
        QTest::addColumn<QStringList>("before");
        // Only the number of entries is used, one click on MSendBtn each: none leaves mode R, two
        // reach S and one stays in N.
        QTest::newRow("from receive mode") << QStringList{};
        QTest::newRow("after a sent message") << QStringList{"send", "send"};
        QTest::newRow("while composing") << QStringList{"send"};
    }
    void aPackageMailIsComposed() {
        QFETCH(QStringList, before);
        for (int i = 0; i < before.size(); ++i) {
            panel_->Edit18->setText(QStringLiteral("you@example.org"));
            clickSendAndSettle();
        }
        // One of the rows has already sent a mail, so the count is compared with this value and
        // not with zero.
        const int sentBefore = static_cast<int>(client_->sentMail.size());
        const QString zip = file(QStringLiteral("Transfer2.Zip"), "PK");
        QSignalSpy shown(panel_.get(), &MailPanel::showRequested);
        const QString subject = QStringLiteral("Send Slide Show - Summer");
        panel_->startPackageMail(subject, zip);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(static_cast<int>(client_->sentMail.size()), sentBefore); // nothing was sent by it
        QCOMPARE(session_->EMAIL_MODE, QStringLiteral("N"));
        QCOMPARE(panel_->Edit17->text(), subject);
        QVERIFY(panel_->Memo4->toPlainText().split(u'\n').contains(subject));
        // The package is added at the end, after files that may be waiting already, and the list
        // shows its full path.
        QCOMPARE(panel_->ListBox6->item(panel_->ListBox6->count() - 1)->text(), zip);
        panel_->Edit18->setText(QStringLiteral("you@example.org"));
        clickSendAndSettle();
        const MailAttachment& sent = client_->sentMail.last().attachments.last();
        // The mail names the package "Transfer.Zip" whatever the file is called on disk, since
        // that is the exact name the receiving panel looks for. The path still points to the
        // original file.
        QCOMPARE(sent.name, QStringLiteral("Transfer.Zip"));
        QCOMPARE(sent.path, zip);
    }

    void batchFilesAreHandedOverInOrder() {
        // Given as b before a, so sorting by name anywhere on the way would show up in the order.
        const QStringList paths{file(QStringLiteral("b.png"), "b"), file(QStringLiteral("a.png"), "a")};
        QSignalSpy shown(panel_.get(), &MailPanel::showRequested);
        // Goes through the base class, the way a caller that knows nothing of the panel would hand
        // files over.
        MailComposer& composer = *panel_;
        QVERIFY(composer.composeWithAttachments(paths));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(panel_->ListBox6->count(), 2);
        QCOMPARE(panel_->ListBox6->item(0)->text(), paths[0]);
        // Add and Delete in a new message.
        panel_->MSendBtn->click();
        dialogs_.answers = {{file(QStringLiteral("notes"), "n")}};
        panel_->AttachBtn->click();
        // Looks at the latest request, because init() does not renew dialogs_ and older ones may
        // still be in its list.
        QCOMPARE(dialogs_.requests.last().nameFilters, QStringList{QStringLiteral("All Files (*)")});
        QCOMPARE(panel_->ListBox6->count(), 3);
        // Row 0 is b.png, so a.png and the added file remain, in their former order.
        panel_->ListBox6->setCurrentRow(0);
        panel_->DellAttBtn->click();
        QCOMPARE(panel_->ListBox6->count(), 2);
        panel_->Edit18->setText(QStringLiteral("you@example.org"));
        clickSendAndSettle();
        QStringList sent;
        for (const MailAttachment& a : client_->sentMail.first().attachments) {
            sent.append(a.name);
        }
        QCOMPARE(sent, QStringList({"a.png", "notes"}));
    }

    void withoutAClientMailIsSaidToBeNotSetUp() {
        // The fake stays alive as a child of the panel, so its request count can still be read
        // below.
        panel_->setMailClient(nullptr);
        panel_->MRecvBtn->click();
        // The return value tells the batch caller that the files were not taken over, in addition
        // to the warning the user sees.
        QVERIFY(!static_cast<MailComposer&>(*panel_).composeWithAttachments(
            {file(QStringLiteral("x.png"), "x")}));
        panel_->attachForSending(file(QStringLiteral("y.png"), "y"));
        QCOMPARE(prompter_.warnings,
                 QStringList({QStringLiteral("Mail is not set up yet."),
                              QStringLiteral("Mail is not set up yet: the files were not sent."),
                              QStringLiteral("Mail is not set up yet.")}));
        // Refused files are not kept waiting, so they cannot slip into a later mail once a client
        // is set.
        QCOMPARE(panel_->ListBox6->count(), 0);
        QCOMPARE(client_->requests, 0);
        QVERIFY(!panel_->isBusy());
    }

    void accountsAndSetUpAreHandedOut() {
        QSignalSpy chosen(panel_.get(), &MailPanel::accountChosen);
        QSignalSpy setup(panel_.get(), &MailPanel::setupRequested);
        QSignalSpy help(panel_.get(), &MailPanel::helpRequested);
        // The unnamed account is left out of the box, which gives 2 entries out of 3, and with no
        // name passed along none is selected.
        panel_->setAccountNames({QStringLiteral("Home"), QString(), QStringLiteral("Work")});
        QCOMPARE(panel_->CMBEMACCNT->count(), 2);
        QCOMPARE(panel_->CMBEMACCNT->currentIndex(), -1);
        panel_->setAccountNames({QStringLiteral("Home"), QStringLiteral("Work")}, QStringLiteral("Work"));
        QCOMPARE(panel_->CMBEMACCNT->currentText(), QStringLiteral("Work"));
        // Filling the box and preselecting an account from code does not count as a choice;
        // otherwise loading the accounts would trigger a switch.
        QCOMPARE(chosen.count(), 0);
        // QComboBox emits activated when the user picks an entry and not when code changes the
        // index, so the signal is raised by hand. Index 0 has to yield "Home" although "Work" is
        // the current entry.
        QMetaObject::invokeMethod(panel_->CMBEMACCNT, "activated", Q_ARG(int, 0));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("Home"));
        panel_->MSetUpBtn->click();
        QCOMPARE(setup.count(), 1);
        panel_->MHelpBtn->click();
        QCOMPARE(help.count(), 1);
    }
};

// Supplies main() with the application object the widgets need and runs the private slots of the
// class. The moc output is included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(MailPanelTest)
#include "tst_mailpanel.moc"
