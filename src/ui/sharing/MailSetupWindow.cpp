/*
 * Dialog that edits the stored mail accounts on two tabs, one for receiving and one for sending,
 * and can make the account on screen the session's active one. Showing the window opens the editor
 * and fills the boxes from its current record. Six text boxes and the login type write back to
 * that record as they are edited, while user names and passwords reach it through Save. Filling
 * sets a flag that stops the boxes from writing back what was just read. Add, Delete, Prior and
 * Next move the editor and then refill the boxes; OK copies the boxes into the session, and hiding
 * closes the editor.
 */
#include "sharing/MailSetupWindow.h"

#include "app/Named.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "sharing/MailAccountStore.h"
#include "store/TableError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumetra {

namespace {

// The messages of the check on OK begin with eight blanks.
const QString kIndent = QStringLiteral("        ");

// Auto-default is switched off because a dialog's push buttons have it on by default, and Return
// in a text box would then also click one of them.
QPushButton* button(const char* name, const QString& text, const QString& hint) {
    auto* b = hinted(named<QPushButton>(name, text), hint);
    b->setAutoDefault(false);
    return b;
}

// A maxLength of 0 sets no limit and leaves the line edit's own; the port and password boxes use
// that.
QLineEdit* box(const char* name, const QString& hint, int maxLength) {
    auto* edit = hinted(named<QLineEdit>(name), hint);
    if (maxLength > 0) {
        edit->setMaxLength(maxLength);
    }
    return edit;
}

// The layout is made without a parent. The form or box layout it is added to takes it over, and
// the widgets get their parent from there as well.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets) {
    auto* layout = new QHBoxLayout;
    for (QWidget* widget : widgets) {
        layout->addWidget(widget);
    }
    return layout;
}

// The text can be selected with the mouse, so the address can be copied instead of opened with Go.
QLabel* addressLabel(const char* name) {
    auto* label = named<QLabel>(name, MailSetupWindow::serverListAddress());
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// Both address labels and the Go button take the address from here, so what is shown and what is
// opened stay the same.
QString MailSetupWindow::serverListAddress() {
    return QStringLiteral(
        "https://www.arclab.com/en/kb/email/list-of-smtp-and-pop3-servers-mailserver-list.html");
}

// The tabs have to be built first: GoBtn, EMailBtn, both password buttons, CHKSECURE and the text
// boxes are created there, and the connections below need them to exist.
MailSetupWindow::MailSetupWindow(Session& session, MailAccountStore& accounts, MailSetupServices services,
                                 QWidget* parent)
    : QDialog(parent)
    , session_(session)
    , services_(std::move(services))
    , editor_(accounts) {
    setObjectName(QStringLiteral("TEMailSet1"));
    setWindowTitle(QStringLiteral("EMail Setup"));
    TabControl1 = named<QTabWidget>("TabControl1");
    TabControl1->addTab(buildPopTab(), QStringLiteral("POP 3 Settings"));
    TabControl1->addTab(buildSmtpTab(), QStringLiteral("SMTP 3 Settings"));

    OKBtn = button("OKBtn", QStringLiteral("OK"), QStringLiteral("Select EMail Address to Receive EMail"));
    CancelBtn = button("CancelBtn", QStringLiteral("Cancel"), QStringLiteral("Close EMail Setup Window"));
    HelpBtn = button("HelpBtn", QStringLiteral("Help"), QStringLiteral("Help with EMail Setup"));
    AddBtn = button("AddBtn", QStringLiteral("Add"), QStringLiteral("Add EMail Account"));
    EditBtn = button("EditBtn", QStringLiteral("Edit"), QStringLiteral("Edit EMail Account"));
    SaveBtn = button("SaveBtn", QStringLiteral("Save"), QStringLiteral("Save EMail Account"));
    DeleteBtn = button("DeleteBtn", QStringLiteral("Delete"), QStringLiteral("Delete EMail Account"));
    NextBtn = button("NextBtn", QStringLiteral("Next"), QStringLiteral("Next EMail Account"));
    PriorBtn = button("PriorBtn", QStringLiteral("Prior"), QStringLiteral("Previous EMail Account"));

    auto* records = row({AddBtn, EditBtn, SaveBtn, DeleteBtn, PriorBtn, NextBtn});
    records->addStretch(1);
    auto* closing = row({OKBtn, CancelBtn, HelpBtn});
    closing->insertStretch(0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabControl1, 1);
    layout->addLayout(records);
    layout->addLayout(closing);

    connect(OKBtn, &QPushButton::clicked, this, &MailSetupWindow::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &MailSetupWindow::CancelBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &MailSetupWindow::HelpBtnClick);
    connect(AddBtn, &QPushButton::clicked, this, &MailSetupWindow::AddBtnClick);
    connect(EditBtn, &QPushButton::clicked, this, &MailSetupWindow::EditBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &MailSetupWindow::SaveBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &MailSetupWindow::DeleteBtnClick);
    connect(NextBtn, &QPushButton::clicked, this, &MailSetupWindow::NextBtnClick);
    connect(PriorBtn, &QPushButton::clicked, this, &MailSetupWindow::PriorBtnClick);
    connect(GoBtn, &QPushButton::clicked, this, &MailSetupWindow::GoBtnClick);
    connect(EMailBtn, &QPushButton::clicked, this, &MailSetupWindow::EMailBtnClick);
    connect(PasswordBtn, &QPushButton::clicked, this, &MailSetupWindow::PasswordBtnClick);
    connect(PasswordBtn2, &QPushButton::clicked, this, &MailSetupWindow::PasswordBtn2Click);
    // Only the user's click: a record shown with port 995 and an SMTP port of its own keeps that port.
    connect(CHKSECURE, &QCheckBox::clicked, this, &MailSetupWindow::CHKSECUREChange);
    // textChanged also fires when the program sets the text, so filling the box in showRecord
    // reaches EmailChange too; the showing_ flag tells the two cases apart.
    connect(Email, &QLineEdit::textChanged, this, &MailSetupWindow::EmailChange);

    const std::pair<QLineEdit*, const char*> bound[] = {
        {AccountName, "AccountName"}, {POPServer, "POPServer"},   {POPPort, "POPPort"},
        {Email, "EMailAddress"},      {SMTPServer, "SMTPServer"}, {SMTPPort, "SMTPPort"},
    };
    // editingFinished comes on Return or when the box loses focus, so a field is written once per
    // edit and not per key. The lambda outlives the loop, so it holds its own copies of the
    // pointer and the name.
    for (const auto& [edit, field] : bound) {
        const QString name = QString::fromLatin1(field);
        connect(edit, &QLineEdit::editingFinished, this,
                [this, edit = edit, name] { writeBack(edit, name); });
    }
    // Slots run in the order they were connected, so the POP server is written back before
    // POPServerExit derives an SMTP server from it.
    connect(POPServer, &QLineEdit::editingFinished, this, &MailSetupWindow::POPServerExit);
    connect(POPPassword, &QLineEdit::editingFinished, this, &MailSetupWindow::POPPasswordExit);
    // activated is emitted for the user's choice only. The index set in FormCreate and showRecord
    // therefore does not write SMTPType back to the record.
    connect(cboAuthType, &QComboBox::activated, this, [this] {
        try {
            editor_.setBoundField(QStringLiteral("SMTPType"), cboAuthType->currentText());
        } catch (const TableError& error) {
            services_.prompter->warn(error.message());
        }
    });

    FormCreate();
    resize(560, 400);
}

// Creates the receiving tab's controls, stores them in the members and returns the page for the
// tab control. Adding the rows to the form gives the controls their parent, so the page owns them.
// Port 110 stands in the box until showRecord puts the record's port there.
QWidget* MailSetupWindow::buildPopTab() {
    TabPOP = named<QWidget>("TabPOP");
    AccountName = box("AccountName", QStringLiteral("Enter Name of EMail Account"), 20);
    POPServer = box("POPServer",
                    QStringLiteral("Enter EMail Account POP (Receive) Server Address - Click Go to select "
                                   "from list by Carrier"),
                    50);
    POPPort = box("POPPort", QStringLiteral("Logical Port used to receive EMail"), 0);
    POPPort->setText(QStringLiteral("110"));
    POPAccount = box("POPAccount", QStringLiteral("Name or EMail Address - must match Carrier User ID"), 50);
    POPPassword =
        box("POPPassword", QStringLiteral("Enter Password - Click Edit button if only changing password"), 0);
    POPPassword->setEchoMode(QLineEdit::Password);
    Email = box("Email", QStringLiteral("Enter EMail Address"), 50);
    EMailBtn =
        button("EMailBtn", QStringLiteral("EMail"), QStringLiteral("Add EMail Address to User Account"));
    PasswordBtn = button("PasswordBtn", QStringLiteral("Password"), QStringLiteral("Show or Hide Password"));
    CHKSECURE = hinted(named<QCheckBox>("CHKSECURE", QStringLiteral("Use SSL Connection")),
                       QStringLiteral("Use most of the time"));
    GoBtn = button("GoBtn", QStringLiteral("Go"), QStringLiteral("Click Go to select from list by Carrier"));
    Label12 = addressLabel("Label12");

    auto* form = new QFormLayout(TabPOP);
    form->addRow(QStringLiteral("EMail Account Name:"), AccountName);
    form->addRow(QStringLiteral("Incoming Mail Server (POP):"), row({POPServer, GoBtn}));
    form->addRow(QStringLiteral("Port:"), row({POPPort, CHKSECURE}));
    form->addRow(QStringLiteral("User Account:"), row({POPAccount, EMailBtn}));
    form->addRow(QStringLiteral("Password:"), row({POPPassword, PasswordBtn}));
    form->addRow(QStringLiteral("Your Email Address:"), Email);
    form->addRow(Label12);
    return TabPOP;
}

// Built like the POP tab, with 25 as the port until a record is shown. The login type box stays
// empty here; FormCreate fills it.
QWidget* MailSetupWindow::buildSmtpTab() {
    TabSMTP = named<QWidget>("TabSMTP");
    SMTPServer = box("SMTPServer",
                     QStringLiteral("Enter EMail Account SMTP (Send) Server Address - Click Go to select "
                                    "from list by Carrier"),
                     50);
    SMTPPort = box("SMTPPort", QStringLiteral("Logical Port used to send EMail"), 0);
    SMTPPort->setText(QStringLiteral("25"));
    cboAuthType =
        hinted(named<QComboBox>("cboAuthType"), QStringLiteral("Simple Login used most of the time"));
    SMTPAccount = box("SMTPAccount",
                      QStringLiteral("EMail Address or User ID that matches carrier email or user id"), 50);
    SMTPPassword = box("SMTPPassword", QStringLiteral("Enter Password"), 0);
    SMTPPassword->setEchoMode(QLineEdit::Password);
    PasswordBtn2 =
        button("PasswordBtn2", QStringLiteral("Password"), QStringLiteral("Show or Hide Password"));
    Label13 = addressLabel("Label13");

    auto* form = new QFormLayout(TabSMTP);
    form->addRow(QStringLiteral("Outgoing Mail Server (SMTP):"), SMTPServer);
    form->addRow(QStringLiteral("Port:"), SMTPPort);
    form->addRow(QStringLiteral("Type:"), cboAuthType);
    form->addRow(QStringLiteral("Account:"), SMTPAccount);
    form->addRow(QStringLiteral("Password:"), row({SMTPPassword, PasswordBtn2}));
    form->addRow(Label13);
    return TabSMTP;
}

// show() alone does nothing for a window that is already visible, so raise and activate bring it
// to the front when it is asked for a second time.
void MailSetupWindow::present() {
    show();
    raise();
    activateWindow();
}

// Position and wording of the entries both count: OKBtnClick takes index 0 to mean no login, and
// the text itself is stored as SMTPType and looked up again by showRecord.
void MailSetupWindow::FormCreate() {
    cboAuthType->clear();
    cboAuthType->addItems({QStringLiteral("None"), QStringLiteral("Simple Login")});
    cboAuthType->setCurrentIndex(1);
    session_.EMSETUP_FLG = true;
}

// A spontaneous event comes from the window system, for example on restoring a minimised window.
// Opening the editor again then would replace what the user has typed, so only a show by the
// program counts.
void MailSetupWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

// Minimising must not close the editor or clear the passwords, so spontaneous events are passed
// over here as well.
void MailSetupWindow::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) {
        FormClose();
    }
}

// If the table cannot be opened, the user is warned and the boxes are left as they are, since
// there is no record to show.
void MailSetupWindow::FormShow() {
    try {
        editor_.open();
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
        return;
    }
    showRecord();
}

void MailSetupWindow::FormClose() {
    editor_.close();
    // Nothing typed stays behind in a hidden window.
    POPPassword->clear();
    SMTPPassword->clear();
}

// Fills the boxes from the editor's current record. showing_ must be set before the first setText
// and cleared after the last: meanwhile writeBack does nothing, and EmailChange knows that the new
// address comes from the record and not from the keyboard.
void MailSetupWindow::showRecord() {
    showing_ = true;
    const auto text = [this](const char* field) { return editor_.recordValue(QString::fromLatin1(field)); };
    AccountName->setText(text("AccountName"));
    POPServer->setText(text("POPServer"));
    POPPort->setText(text("POPPort"));
    Email->setText(text("EMailAddress"));
    SMTPServer->setText(text("SMTPServer"));
    SMTPPort->setText(text("SMTPPort"));
    // A stored type that is not in the list gives index -1: the box shows no choice, and OK treats
    // it as a login because only index 0 means none.
    cboAuthType->setCurrentIndex(cboAuthType->findText(text("SMTPType")));
    EmailChange(); // the user names of this record, also when the address reads the same
    const MailAccountEditor::Passwords passwords = editor_.recordPasswords();
    POPPassword->setText(passwords.pop);
    SMTPPassword->setText(passwords.smtp);
    // A new record starts unchecked, whatever the record before it showed. The sync that follows
    // checks the box again if the new record's port is 995.
    if (editor_.inserting()) {
        setSecureChecked(false);
    }
    SyncSecureCheck();
    showing_ = false;
}

// Takes the two user names from the record, not from the address. On a changed address showRecord
// gets here twice, through textChanged and by its own call, with the same result.
void MailSetupWindow::EmailChange() {
    // The boxes follow the record shown; typing an address leaves what was typed in them. (Filling
    // them with the active account's names would give one account's login to another's server.)
    if (!showing_) {
        return;
    }
    POPAccount->setText(editor_.recordValue(QStringLiteral("POPAccount")));
    SMTPAccount->setText(editor_.recordValue(QStringLiteral("SMTPAccount")));
}

// Hands one box's text to the editor. It does nothing while a record is being shown, as the text
// then came from that record, or when no table is open. An error is caught here because exceptions
// must not pass through Qt's event loop; the typed text stays in the box.
void MailSetupWindow::writeBack(QLineEdit* edit, const QString& field) {
    if (showing_ || !editor_.isOpen()) {
        return;
    }
    try {
        editor_.setBoundField(field, edit->text());
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
    }
}

// Catches text whose editingFinished has not come yet, before the editor leaves the record. User
// names and passwords are not among these fields: they go to the editor through form() on Save.
void MailSetupWindow::writeBackAll() {
    writeBack(AccountName, QStringLiteral("AccountName"));
    writeBack(POPServer, QStringLiteral("POPServer"));
    writeBack(POPPort, QStringLiteral("POPPort"));
    writeBack(Email, QStringLiteral("EMailAddress"));
    writeBack(SMTPServer, QStringLiteral("SMTPServer"));
    writeBack(SMTPPort, QStringLiteral("SMTPPort"));
}

// Error and notices are tested separately, so one outcome can bring up two warnings. Several
// notices are joined into one message, a line each.
void MailSetupWindow::report(const MailAccountEditor::Outcome& outcome) {
    if (!outcome.error.isEmpty()) {
        services_.prompter->warn(outcome.error);
    }
    if (!outcome.notices.isEmpty()) {
        services_.prompter->warn(outcome.notices.join(u'\n'));
    }
}

// setChecked emits no clicked, so CHKSECUREChange does not run and the ports stay as they are. The
// blocker keeps the box's other signals, such as toggled, quiet too.
void MailSetupWindow::setSecureChecked(bool checked) {
    const QSignalBlocker quiet(CHKSECURE);
    CHKSECURE->setChecked(checked);
}

// Compares the exact text. 110 clears the box and 995 checks it; another port, say 2110, says
// nothing about SSL here and leaves the box as it was.
void MailSetupWindow::SyncSecureCheck() {
    if (POPPort->text() == QLatin1String("110")) {
        setSecureChecked(false);
    } else if (POPPort->text() == QLatin1String("995")) {
        setSecureChecked(true);
    }
}

// Replaces both ports, custom ones included: checked gives 995 and 465, unchecked 110 and 25.
// setText emits no editingFinished, so both are written back by hand.
void MailSetupWindow::CHKSECUREChange() {
    const bool secure = CHKSECURE->isChecked();
    POPPort->setText(secure ? QStringLiteral("995") : QStringLiteral("110"));
    SMTPPort->setText(secure ? QStringLiteral("465") : QStringLiteral("25"));
    writeBack(POPPort, QStringLiteral("POPPort"));
    writeBack(SMTPPort, QStringLiteral("SMTPPort"));
}

// Suggests an SMTP server only while that box is empty. The first lower-case "pop" is replaced:
// "pop.host" has it at 0, so nothing is kept before it, "smtp" is put in and ".host" follows,
// giving "smtp.host". A name without it, "POP.host" included, suggests nothing.
void MailSetupWindow::POPServerExit() {
    if (!SMTPServer->text().isEmpty()) {
        return;
    }
    const QString pop = POPServer->text();
    const qsizetype at = pop.indexOf(QLatin1String("pop"), 0, Qt::CaseSensitive);
    if (at < 0) {
        return;
    }
    SMTPServer->setText(pop.left(at) + QStringLiteral("smtp") + pop.mid(at + 3));
    writeBack(SMTPServer, QStringLiteral("SMTPServer"));
}

// An SMTP password that is already there is kept. The copy stands only in the box until Save or OK
// reads it.
void MailSetupWindow::POPPasswordExit() {
    if (SMTPPassword->text().isEmpty()) {
        SMTPPassword->setText(POPPassword->text());
    }
}

void MailSetupWindow::PasswordBtnClick() {
    POPPassword->setEchoMode(POPPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                            : QLineEdit::Password);
}

void MailSetupWindow::PasswordBtn2Click() {
    SMTPPassword->setEchoMode(SMTPPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                              : QLineEdit::Password);
}

// Trimming serves only the test for a blank address; the text is copied as typed. Both user names
// are replaced, and the record gets them on Save.
void MailSetupWindow::EMailBtnClick() {
    if (Email->text().trimmed().isEmpty()) {
        return;
    }
    POPAccount->setText(Email->text());
    SMTPAccount->setText(Email->text());
}

// Edits to the current record are handed over before append moves to a new one. If append is not
// done, the boxes keep their contents, so nothing typed is lost.
void MailSetupWindow::AddBtnClick() {
    writeBackAll();
    const MailAccountEditor::Outcome outcome = editor_.append();
    report(outcome);
    if (!outcome.done) {
        return;
    }
    showRecord();
    Email->setFocus();
}

void MailSetupWindow::EditBtnClick() {
    try {
        editor_.edit();
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
    }
    POPServer->setFocus();
}

// The order of this list decides which field each text lands in. All eleven are strings, so two
// swapped entries would still compile and store, say, a password as a user name.
MailAccountForm MailSetupWindow::form() const {
    return {AccountName->text(),        POPServer->text(),   POPPort->text(),     POPAccount->text(),
            POPPassword->text(),        Email->text(),       SMTPServer->text(),  SMTPPort->text(),
            cboAuthType->currentText(), SMTPAccount->text(), SMTPPassword->text()};
}

// No writeBackAll is needed, as form() carries the text of all the boxes. On success the record is
// read back into them; otherwise they keep what was typed, so the user can correct it and save
// again.
void MailSetupWindow::SaveBtnClick() {
    const MailAccountEditor::Outcome outcome = editor_.save(form());
    report(outcome);
    if (outcome.done) {
        showRecord();
    }
}

void MailSetupWindow::DeleteBtnClick() {
    const QString question = QStringLiteral("Are You sure You want to Delete the Current Record ?");
    session_.MESSAGEWIN_MSG = question;
    // Without a way to ask, the answer counts as no: nothing is deleted unless showMessage returns
    // true.
    if (!services_.showMessage || !services_.showMessage(question)) {
        session_.CANCEL_FLG = false;
        return;
    }
    report(editor_.remove());
    if (editor_.isOpen() && editor_.table().isEmpty()) {
        // As when the window opens on an empty table: a new record to type into.
        editor_.edit();
    }
    showRecord();
}

// Whether to show the record depends on the error and not on done, so a move that only brings
// notices still refills the boxes. After an error they keep the user's text.
void MailSetupWindow::NextBtnClick() {
    writeBackAll();
    const MailAccountEditor::Outcome outcome = editor_.next();
    report(outcome);
    if (outcome.error.isEmpty()) {
        showRecord();
    }
}

void MailSetupWindow::PriorBtnClick() {
    writeBackAll();
    const MailAccountEditor::Outcome outcome = editor_.prior();
    report(outcome);
    if (outcome.error.isEmpty()) {
        showRecord();
    }
}

// Checks the tab in front only, in the order of its table, and stops at the first box that is
// blank after trimming: the user gets its message and the focus goes there. Ports are not checked,
// since OKBtnClick replaces unusable ones.
bool MailSetupWindow::ValidateAccountTab() {
    struct Check {
        QLineEdit* box;
        const char* message;
    };
    const Check pop[] = {
        {AccountName, "You must Enter a Name for the EMail Account."},
        {POPServer, "You must Enter Enter POP3 Server Address for the EMail Account."},
        {POPAccount, "You must Enter User Account Name - usually EMail Address for the EMail Account."},
        {POPPassword, "You must Enter a Password for the POP User Account."},
        {Email, "You must Enter a EMail Address for the EMail Account."},
    };
    const Check smtp[] = {
        {SMTPServer, "You must Enter SMTP Server Address for the EMail Account."},
        {SMTPAccount, "You must Enter User Account for the EMail Account."},
        {SMTPPassword, "You must Enter a Password for the EMail Account."},
    };
    const bool popShown = TabControl1->currentWidget() == TabPOP;
    // Generic because the two tables differ in length, five entries and three, and so in type;
    // taken by reference, each keeps its size for the loop.
    const auto check = [this](const auto& checks) {
        for (const Check& c : checks) {
            if (c.box->text().trimmed().isEmpty()) {
                session_.MESSAGEWIN_MSG = kIndent + QString::fromLatin1(c.message);
                if (services_.showMessage) {
                    services_.showMessage(session_.MESSAGEWIN_MSG);
                }
                c.box->setFocus();
                return false;
            }
        }
        return true;
    };
    return popShown ? check(pop) : check(smtp);
}

// Makes the account on screen the active one from the boxes as they stand, without calling the
// editor's save. If the check fails, the window stays open and the session is unchanged.
void MailSetupWindow::OKBtnClick() {
    if (!ValidateAccountTab()) {
        return;
    }
    ActiveMailAccount& account = session_.activeMailAccount;
    // Not a port (letters, or outside 1..32767): the protocol's usual one.
    const auto port = [](const QString& text, int fallback) {
        // "995" with blanks around it gives 995; "abc" fails to convert and "70000" is above the
        // limit, so both give the fallback, 110 for POP and 25 for SMTP.
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        return ok && value >= 1 && value <= 32767 ? value : fallback;
    };
    account.AccountName = AccountName->text();
    account.PopServer = POPServer->text();
    account.PopPort = port(POPPort->text(), 110);
    account.PopUser = POPAccount->text();
    account.PopPassword = POPPassword->text();
    account.SmtpServer = SMTPServer->text();
    account.SmtpPort = port(SMTPPort->text(), 25);
    account.SmtpUser = SMTPAccount->text();
    account.SmtpPassword = SMTPPassword->text();
    session_.FROM_EMAIL = Email->text();
    // "None" is the only choice without a login.
    account.AuthKind = cboAuthType->currentIndex() == 0 ? 0 : 1;
    // Emitted once the account is complete, so a listener can read it from the session. accept()
    // has to come after the copying: it hides the window, and FormClose then clears the password
    // boxes.
    emit activeAccountSet();
    accept();
}

// Leaves the active account alone. Hiding the window runs FormClose, which closes the editor and
// clears the passwords.
void MailSetupWindow::CancelBtnClick() {
    reject();
}

// The flag is set before the help is called for, so the handler already finds it set; it is set
// without a handler too.
void MailSetupWindow::HelpBtnClick() {
    session_.FRMCLOUD_FLG = true;
    if (services_.showHelp) {
        services_.showHelp();
    }
}

// With no handler supplied, the desktop's own handler opens the address.
void MailSetupWindow::GoBtnClick() {
    const QUrl address(serverListAddress());
    if (services_.openUrl) {
        services_.openUrl(address);
    } else {
        QDesktopServices::openUrl(address);
    }
}

} // namespace lumetra
