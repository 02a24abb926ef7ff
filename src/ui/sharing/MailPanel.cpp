/*
 * Shows mail and lets the user answer it: a list of received messages, one opened message with its
 * attachments, and a compose form sharing the same fields. Work on the server goes through one
 * asynchronous request at a time: startRequest records it in inFlight_, the client answers by
 * signal, and the matching handler calls finishRequest before using the result. Selecting a row
 * fetches that message into viewed_, which reply, forward and saving then read, while outgoing_
 * holds what the next mail will carry. session_.EMAIL_MODE decides what the send button does,
 * moving from R (reading) to N (writing) and, after a new message, to S (sent). Attachments are
 * saved on a worker thread, apart from the mail requests.
 */
#include "sharing/MailPanel.h"

#include "app/FileDialogs.h"
#include "app/IoError.h"
#include "app/Named.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "batch/PageOpener.h"
#include "files/SafeFile.h"
#include "sharing/AttachmentNames.h"
#include "store/TableError.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <time.h>

namespace lumetra {

namespace {

// Compared case-sensitively with the cleaned name of a received attachment, and also given to
// packages sent from here by startPackageMail. Changing it on one side alone would stop a package
// from being recognised on arrival.
const QString kPackageName = QStringLiteral("Transfer.Zip");
// Without an AM/PM part, hh counts hours from 00 to 23.
const QString kDateFormat = QStringLiteral("dd MMM yyyy hh:mm:ss");
const QString kNoPassword = QStringLiteral("No password is stored for this account.");
const QString kNotAvailable = QStringLiteral("Mail is not set up yet.");

// ListBox6 mixes entries from two lists, so a row number is not an index into either of them. Each
// item therefore carries its kind and its index within its own list under the two roles below.
enum ItemKind { Received = 0, Outgoing = 1 };
constexpr int KindRole = Qt::UserRole;
constexpr int IndexRole = Qt::UserRole + 1;

// Dates are shown in local time. A message without a valid date gives an empty string, which
// leaves its cell blank.
QString shownDate(const QDateTime& date) {
    return date.isValid() ? date.toLocalTime().toString(kDateFormat) : QString();
}

QString operationFailed(MailClient::Operation operation) {
    switch (operation) {
    case MailClient::Operation::Receive:
        return QStringLiteral("The mail could not be received.");
    case MailClient::Operation::Retrieve:
        return QStringLiteral("The message could not be read.");
    case MailClient::Operation::Delete:
        return QStringLiteral("The message could not be deleted.");
    case MailClient::Operation::Send:
        return QStringLiteral("The message was not sent.");
    }
    return QString();
}

// The reason in words even when the client gave none.
QString reasonOf(const MailError& error) {
    // The client's own words win over the kind. Text made only of blanks counts as none, so the
    // user does not get an empty explanation.
    if (!error.text.trimmed().isEmpty()) {
        return error.text.trimmed();
    }
    switch (error.kind) {
    case MailError::Kind::Connect:
        return QStringLiteral("The server could not be reached.");
    case MailError::Kind::Timeout:
        return QStringLiteral("The server did not answer in time.");
    case MailError::Kind::Login:
        return QStringLiteral("The server refused the user name or password.");
    case MailError::Kind::Untrusted:
        return QStringLiteral("The server's certificate is not trusted.");
    case MailError::Kind::KeyChanged:
        return QStringLiteral("The server now shows another key than the one trusted.");
    case MailError::Kind::NoTls:
        return QStringLiteral("The server offers no encrypted connection.");
    case MailError::Kind::Gone:
        return QStringLiteral("The message is no longer on the server.");
    case MailError::Kind::TooLarge:
        return QStringLiteral("The message is too large to fetch.");
    case MailError::Kind::BadAddress:
        return QStringLiteral("An address is not valid.");
    case MailError::Kind::NoPassword:
        return kNoPassword;
    // Kinds without words of their own end here, so a kind added later still gives a readable
    // reason.
    default:
        return QStringLiteral("The server reported an error.");
    }
}

// Wall-clock time rather than a monotonic clock, because WriteMessageText uses it for the times of
// a file.
timespec now() {
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

// Escaping turns a body such as "<b>" into visible characters instead of markup. The inline style
// allowance in the policy is needed for the pre element's own style attribute: without it pre-wrap
// would be ignored and long lines would not wrap. The declared charset must match the toUtf8 call
// in WriteMessageText.
QString htmlPage(const QString& text) {
    // The text is shown, never run: no script, no style or picture from elsewhere, no form.
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                          "style-src 'unsafe-inline'; form-action 'none'; base-uri 'none'\">\n"
                          "<title>EMail</title></head>\n<body><pre style=\"white-space: pre-wrap\">") +
           text.toHtmlEscaped() + QStringLiteral("</pre></body></html>\n");
}

} // namespace

// What the worker thread hands back to the UI thread. An empty error means success, and only then
// is path meaningful.
struct MailPanel::SaveJob {
    QString path;
    QString error;
};

// The order matters: the controls must exist before they are laid out and connected, and
// setMailClient comes last because it can touch them through finishRequest. The services were
// moved into services_, so the constructor reads them from there and no longer from the parameter.
MailPanel::MailPanel(Session& session, MailPanelServices services, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , services_(std::move(services)) {
    setObjectName(QStringLiteral("PanelEM"));
    // From here on services_.opener is set, which ViewBtnClick relies on when it uses it without a
    // check. The fallback belongs to the panel and lives as long as ownOpener_.
    if (!services_.opener) {
        ownOpener_ = std::make_unique<ShellPageOpener>();
        services_.opener = ownOpener_.get();
    }
    buildControls();
    layOutControls();
    connectControls();
    setMailClient(services_.client);
}

// The client is not deleted here and may outlive the panel. Its signals are cut before the members
// are destroyed, since QObject would drop the connections by itself only later, in its own
// destructor.
MailPanel::~MailPanel() {
    for (const QMetaObject::Connection& connection : std::as_const(clientConnections_)) {
        disconnect(connection);
    }
}

void MailPanel::buildControls() {
    // No rows yet and three columns, in the order in which ListMessages fills them: date, sender,
    // subject.
    StringGrid4 = named<QTableWidget>("StringGrid4", 0, 3);
    StringGrid4->setHorizontalHeaderLabels(
        {QStringLiteral("Date"), QStringLiteral("From"), QStringLiteral("Subject")});
    StringGrid4->setColumnWidth(0, 110);
    StringGrid4->setColumnWidth(1, 200);
    StringGrid4->setColumnWidth(2, 200);
    StringGrid4->horizontalHeader()->setStretchLastSection(true);
    StringGrid4->verticalHeader()->hide();
    StringGrid4->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid4->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid4->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid4->setAlternatingRowColors(true);
    StringGrid4->setWordWrap(false);

    Panel3 = named<QWidget>("Panel3");
    Edit15 = named<QLineEdit>("Edit15");
    Edit18 = named<QLineEdit>("Edit18");
    Edit16 = named<QLineEdit>("Edit16");
    Edit17 = named<QLineEdit>("Edit17");
    Memo4 = named<QPlainTextEdit>("Memo4");
    Memo4->setMinimumHeight(60);
    ListBox6 = named<QListWidget>("ListBox6");
    ListBox6->setMinimumHeight(60);
    Label19 = named<QLabel>("Label19", QStringLiteral("Attachments:"));
    Label24 = named<QLabel>("Label24");
    Label24->hide();
    Label25 = named<QLabel>("Label25", QStringLiteral(" - Receive Mode - "));
    AniIndicator1 = named<QProgressBar>("AniIndicator1");
    // A range of 0 to 0 makes the bar a moving busy indicator, as the client reports no progress
    // in percent to this panel.
    AniIndicator1->setRange(0, 0);
    AniIndicator1->setTextVisible(false);
    AniIndicator1->setFixedWidth(80);
    // The hidden indicator keeps its space, so the row of buttons does not shift when a request
    // starts or ends.
    QSizePolicy keepPlace = AniIndicator1->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    AniIndicator1->setSizePolicy(keepPlace);
    AniIndicator1->hide();

    const auto button = [](const char* name, const char* text, const char* hint) {
        auto* made = named<QPushButton>(name, QString::fromUtf8(text));
        if (*hint) {
            made->setToolTip(QString::fromUtf8(hint));
        }
        return made;
    };
    AttachBtn = button("AttachBtn", "Add", "Add File as Attachment to EMail");
    DellAttBtn = button("DellAttBtn", "Delete", "Delete File Attachnent from List");
    SaveAttBtn = button("SaveAttBtn", "Save", "Save File received as attachment to folder");
    // These three depend on the state of the panel: adding and deleting are switched on when a new
    // message is begun, saving when a shown message has attachments.
    for (QPushButton* off : {AttachBtn, DellAttBtn, SaveAttBtn}) {
        off->setEnabled(false);
    }
    ViewBtn = button("ViewBtn", "View", "View EMail");
    DellMsgBtn = button("DellMsgBtn", "Delete", "Delete Selected EMail Message");
    MSetUpBtn = button("MSetUpBtn", "SetUp", "Setup New EMail Account");
    MRecvBtn = button("MRecvBtn", "Receive", "Receive EMail for Selected EMail Account");
    MSendBtn = button("MSendBtn", "New", "Create New EMail");
    MReplyBtn = button("MReplyBtn", "Reply", "Reply to EMail");
    MFrwdBtn = button("MFrwdBtn", "Forward", "Forward EMail");
    MHelpBtn = button("MHelpBtn", "Help", "");
    MDeleteBtn = button("MDeleteBtn", "Delete", "Delete New EMail Message");
    CMBEMACCNT = hinted(named<QComboBox>("CMBEMACCNT"),
                        QStringLiteral("Select EMail Account to send and receive EMail"));
    CMBEMACCNT->setMinimumContentsLength(14);
    // The width follows the minimum of 14 characters and not the longest account name, so one long
    // name cannot push the buttons aside.
    CMBEMACCNT->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

void MailPanel::layOutControls() {
    // Account and server actions above the list.
    auto* serverBar = new QHBoxLayout;
    serverBar->addWidget(CMBEMACCNT);
    for (QWidget* widget : {MSetUpBtn, MRecvBtn, DellMsgBtn}) {
        serverBar->addWidget(widget);
    }
    serverBar->addWidget(AniIndicator1);
    serverBar->addStretch(1);
    serverBar->addWidget(Label25);
    auto* listPart = new QWidget;
    auto* listLayout = new QVBoxLayout(listPart);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addLayout(serverBar);
    listLayout->addWidget(StringGrid4, 1);

    // The message: labels in a column on the left, the fields as wide as the panel allows.
    auto* composeBar = new QHBoxLayout;
    for (QWidget* widget : {MSendBtn, MReplyBtn, MFrwdBtn, ViewBtn, MDeleteBtn, MHelpBtn}) {
        composeBar->addWidget(widget);
    }
    composeBar->addStretch(1);
    // Passing Panel3 installs this grid as its layout, which is where LayoutMailPanel finds it
    // again.
    auto* fields = new QGridLayout(Panel3);
    fields->setColumnMinimumWidth(0, 115);
    fields->setColumnStretch(1, 1);
    fields->addLayout(composeBar, 0, 0, 1, 2);
    const QList<QPair<QString, QLineEdit*>> lines = {{QStringLiteral("From EMail Address:"), Edit15},
                                                     {QStringLiteral("To EMail Address:"), Edit18},
                                                     {QStringLiteral("Cc:"), Edit16},
                                                     {QStringLiteral("Subject:"), Edit17}};
    // Row 0 holds the buttons, so the four address and subject lines take rows 1 to 4. The message
    // then gets row 5, the attachments row 6 and the date label row 7.
    int row = 1;
    for (const auto& [text, edit] : lines) {
        auto* label = new QLabel(text);
        label->setBuddy(edit);
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
        ++row;
    }
    auto* messagesLabel = new QLabel(QStringLiteral("Messages:"));
    messagesLabel->setBuddy(Memo4);
    fields->addWidget(messagesLabel, row, 0, Qt::AlignTop);
    fields->addWidget(Memo4, row, 1);
    // The message takes whatever height the panel gains; the attachment list below it keeps its own.
    fields->setRowStretch(row, 1);
    ++row;
    // Save and Delete side by side under Add: they act on the list's chosen entry alike.
    auto* attachmentButtons = new QVBoxLayout;
    attachmentButtons->setSpacing(5);
    attachmentButtons->addWidget(Label19);
    AttachBtn->setFixedWidth(90);
    attachmentButtons->addWidget(AttachBtn);
    auto* entryButtons = new QHBoxLayout;
    entryButtons->setSpacing(5);
    for (QPushButton* widget : {SaveAttBtn, DellAttBtn}) {
        widget->setFixedWidth(55);
        entryButtons->addWidget(widget);
    }
    entryButtons->addStretch(1);
    attachmentButtons->addLayout(entryButtons);
    attachmentButtons->addStretch(1);
    fields->addLayout(attachmentButtons, row, 0);
    ListBox6->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The list becomes exactly as tall as the column of buttons beside it. The height is taken
    // from that column's size hint, so this must come after its last widget has been added.
    ListBox6->setFixedHeight(attachmentButtons->sizeHint().height());
    fields->addWidget(ListBox6, row, 1, Qt::AlignTop);
    ++row;
    fields->addWidget(Label24, row, 1);

    auto* splitter = named<QSplitter>("Splitter3", Qt::Vertical);
    splitter->addWidget(listPart);
    splitter->addWidget(Panel3);
    // Extra height is shared 2 to 3 between list and message, the same ratio as the starting sizes
    // of 260 and 390, so the split keeps its proportion when the window grows.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({260, 390});
    splitter->setChildrenCollapsible(false);
    connect(splitter, &QSplitter::splitterMoved, this, &MailPanel::LayoutMailPanel); // Splitter3Resize
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
}

void MailPanel::LayoutMailPanel() {
    // The compose panel's layout places every field from the panel's size; asked for again it settles
    // at once rather than at the next turn of the event loop.
    if (QLayout* fields = Panel3->layout()) {
        fields->activate();
    }
}

void MailPanel::connectControls() {
    connect(MRecvBtn, &QPushButton::clicked, this, &MailPanel::MRecvBtnClick);
    connect(MSendBtn, &QPushButton::clicked, this, &MailPanel::MSendBtnClick);
    connect(MReplyBtn, &QPushButton::clicked, this, &MailPanel::MReplyBtnClick);
    connect(MFrwdBtn, &QPushButton::clicked, this, &MailPanel::MFrwdBtnClick);
    connect(ViewBtn, &QPushButton::clicked, this, &MailPanel::ViewBtnClick);
    connect(MHelpBtn, &QPushButton::clicked, this, &MailPanel::MHelpBtnClick);
    connect(DellMsgBtn, &QPushButton::clicked, this, &MailPanel::DeleteSelectedMessage);
    connect(MDeleteBtn, &QPushButton::clicked, this, &MailPanel::DeleteSelectedMessage);
    connect(AttachBtn, &QPushButton::clicked, this, &MailPanel::AttachBtnClick);
    connect(DellAttBtn, &QPushButton::clicked, this, &MailPanel::DellAttBtnClick);
    connect(SaveAttBtn, &QPushButton::clicked, this, &MailPanel::SaveAttBtnClick);
    connect(MSetUpBtn, &QPushButton::clicked, this, &MailPanel::setupRequested);
    // activated fires for a choice by the user and not for changes made by code, so filling the
    // box in setAccountNames does not announce an account.
    connect(CMBEMACCNT, &QComboBox::activated, this,
            [this](int index) { Q_EMIT accountChosen(CMBEMACCNT->itemText(index)); });
    connect(ListBox6, &QListWidget::itemDoubleClicked, this, &MailPanel::ListBox6DblClick);
    connect(StringGrid4, &QTableWidget::itemSelectionChanged, this, &MailPanel::StringGrid4SelChanged);
    // The grid has no signal for the Delete key, so eventFilter watches its key presses.
    StringGrid4->installEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// The client

void MailPanel::setMailClient(MailClient* client) {
    for (const QMetaObject::Connection& connection : std::as_const(clientConnections_)) {
        disconnect(connection);
    }
    clientConnections_.clear();
    client_ = client;
    // With its connections gone, the former client can no longer answer here. The open request is
    // ended by hand, otherwise inFlight_ would stay set and block later requests.
    if (inFlight_) {
        finishRequest();
    }
    if (!client) {
        return;
    }
    clientConnections_ = {
        connect(client, &MailClient::listed, this, &MailPanel::onListed),
        connect(client, &MailClient::retrieved, this, &MailPanel::onRetrieved),
        connect(client, &MailClient::removed, this, &MailPanel::onRemoved),
        connect(client, &MailClient::sent, this, &MailPanel::onSent),
        connect(client, &MailClient::failed, this, &MailPanel::onFailed),
    };
}

// Tells the user when there is no client, so callers can simply return on false without a message
// of their own.
bool MailPanel::mailAvailable() {
    if (client_) {
        return true;
    }
    warn(kNotAvailable);
    return false;
}

// Busy covers saves as well as server requests. Several saves can run at the same time, hence a
// counter and not a flag.
bool MailPanel::isBusy() const {
    return inFlight_.has_value() || savesRunning_ > 0;
}

// Callers make sure that nothing is in flight. The state is set before the request runs, since the
// handlers drop an answer that does not match inFlight_. The request is kept as a function so that
// onFailed can run it again with the same captured values once a certificate has been trusted.
void MailPanel::startRequest(MailClient::Operation operation, std::function<void()> request) {
    inFlight_ = operation;
    request_ = std::move(request);
    retried_ = false;
    setBusy(true);
    request_();
}

// Ends the current request but may start the next one, so inFlight_ can be set again on return.
// Handlers must work out beforehand whatever depends on wantedRow_.
void MailPanel::finishRequest() {
    inFlight_.reset();
    request_ = nullptr;
    setBusy(false);
    // A row chosen while the server was busy is read now, if it is still the one selected.
    const int wanted = std::exchange(wantedRow_, -1);
    if (wanted >= 0 && wanted == selectedRow() && client_) {
        retrieveRow(wanted);
    }
}

// Only controls that lead to a request or change the mode are switched off. The text fields stay
// editable, which is why SendMail takes a copy of them.
void MailPanel::setBusy(bool busy) {
    for (QWidget* widget :
         std::initializer_list<QWidget*>{MRecvBtn, MSendBtn, MReplyBtn, MFrwdBtn, DellMsgBtn, MDeleteBtn}) {
        widget->setEnabled(!busy);
    }
    AniIndicator1->setVisible(busy);
    // The cursor is set on the viewports because these lie under the mouse, not the frames around
    // them.
    for (QWidget* area : {StringGrid4->viewport(), Memo4->viewport()}) {
        if (busy) {
            area->setCursor(Qt::BusyCursor);
        } else {
            area->unsetCursor();
        }
    }
    // unsetCursor alone would leave the message text with the cursor of its parent, so the text
    // cursor is put back explicitly.
    if (!busy) {
        Memo4->viewport()->setCursor(Qt::IBeamCursor);
    }
}

void MailPanel::onFailed(MailClient::Operation operation, const MailError& error) {
    if (!inFlight_ || *inFlight_ != operation) {
        return; // not an answer to anything asked
    }
    // An untrusted certificate is the one failure that can lead to a second attempt. retried_ is
    // cleared by startRequest and set before the repeat, so a second Untrusted answer to the same
    // request goes on to the warning below instead of asking again in a loop.
    if (error.kind == MailError::Kind::Untrusted && !retried_ && request_) {
        if (askToTrust(error.certificate)) {
            client_->trustCertificate(error.certificate);
            retried_ = true;
            request_();
            return;
        }
        // The user has just declined, so the request ends without a further message.
        finishRequest();
        return;
    }
    finishRequest();
    warn(operationFailed(operation) + QStringLiteral("\n\n") + reasonOf(error));
}

// Returns true only on an explicit Yes; without a prompter nobody can agree and the certificate
// stays untrusted. The fingerprint, subject and dates are filled in by one arg call, so a text
// such as "%5" inside the subject is not mistaken for a placeholder.
bool MailPanel::askToTrust(const ServerCertificate& certificate) {
    const QLocale locale;
    const auto when = [&](const QDateTime& date) {
        return date.isValid() ? locale.toString(date.toLocalTime(), QLocale::LongFormat)
                              : QStringLiteral("-");
    };
    const QString question =
        QStringLiteral("The mail server %1 (port %2) shows a certificate that could not be checked.\n\n"
                       "SHA-256 fingerprint:\n%3\n\nSubject: %4\nValid from: %5\nValid until: %6\n\n"
                       "Trust this certificate for this server? Answer Yes only when the fingerprint is "
                       "the one your mail provider gives.")
            .arg(certificate.host)
            .arg(certificate.port)
            .arg(certificate.sha256Fingerprint, certificate.subject, when(certificate.notBefore),
                 when(certificate.notAfter));
    return services_.prompter && services_.prompter->askYesNo(question);
}

// Without a prompter the text is dropped, so callers must not depend on the user having seen it.
void MailPanel::warn(const QString& text) {
    if (services_.prompter) {
        services_.prompter->warn(text);
    }
}

// ---------------------------------------------------------------------------------------------
// Receive and read

void MailPanel::MRecvBtnClick() {
    session_.REPLYFORWRD_FLG.clear();
    ReceiveMail();
}

void MailPanel::ReceiveMail() {
    for (QPushButton* button : {AttachBtn, DellAttBtn, SaveAttBtn}) {
        button->setEnabled(false);
    }
    msgCount_ = 0;
    if (inFlight_ || !mailAvailable()) {
        return;
    }
    const ActiveMailAccount& account = session_.activeMailAccount;
    if (account.PopServer.trimmed().isEmpty()) {
        warn(QStringLiteral("No EMail account is chosen. Press SetUp to add one."));
        return;
    }
    if (account.PopPassword.isEmpty()) {
        warn(kNoPassword);
        return;
    }
    // The server data and the count are copied into the request, so a repeat after the certificate
    // question uses the same account even if the session has changed meanwhile.
    const MailServer server{account.PopServer.trimmed(), account.PopPort, account.PopUser,
                            account.PopPassword};
    // A negative setting is passed on as 0.
    const int numRead = std::max(0, session_.NUMEMAIL_READ);
    // A row waiting from the old list would point at a different message in the new one.
    wantedRow_ = -1;
    {
        // Removing rows can change the selection; the blocker keeps StringGrid4SelChanged from
        // reacting to that.
        const QSignalBlocker quiet(StringGrid4);
        StringGrid4->setRowCount(0);
    }
    rows_.clear();
    startRequest(MailClient::Operation::Receive,
                 [this, server, numRead] { client_->receive(server, numRead); });
}

void MailPanel::onListed(const QList<MailHeaderRow>& rows, int count) {
    if (inFlight_ != MailClient::Operation::Receive) {
        return;
    }
    finishRequest();
    ListMessages(rows, count);
}

// Table row r shows rows_[r], and the same number is later passed to the client to fetch or delete
// the message. The grid must therefore keep the client's order; sorting it here would act on the
// wrong message.
void MailPanel::ListMessages(const QList<MailHeaderRow>& rows, int count) {
    msgCount_ = count;
    rows_ = rows;
    const QSignalBlocker quiet(StringGrid4);
    StringGrid4->clearSelection();
    StringGrid4->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const MailHeaderRow& header = rows[r];
        const QStringList cells{shownDate(header.date), header.from, header.subject};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(cells[column]);
            StringGrid4->setItem(r, column, item);
        }
    }
    // No row starts out chosen, so filling the list does not fetch a message by itself.
    StringGrid4->setCurrentCell(-1, -1);
    // The set widths suit the design font; a larger one must not cut the dates short.
    if (!rows.isEmpty()) {
        // The first date stands for the whole column, as the valid dates share one format. The
        // column only grows: with a width of 110, a needed 150 widens it to 150, while a needed
        // 100 leaves it alone. An empty date needs just the 14 pixels of margin and changes
        // nothing.
        const int needed = StringGrid4->fontMetrics().horizontalAdvance(StringGrid4->item(0, 0)->text()) + 14;
        StringGrid4->setColumnWidth(0, std::max(StringGrid4->columnWidth(0), needed));
    }
}

// Gives -1 when nothing is selected, the same value that wantedRow_ uses for no row.
int MailPanel::selectedRow() const {
    const QModelIndexList rows = StringGrid4->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void MailPanel::StringGrid4SelChanged() {
    const int row = selectedRow();
    if (row < 0 || !client_) {
        return;
    }
    // Only the latest choice is remembered, so clicking through several rows during one request
    // fetches just the last of them.
    if (inFlight_) {
        wantedRow_ = row;
        return;
    }
    retrieveRow(row);
}

// Saving stays off until the message has arrived; refreshAttachmentList turns it on again if there
// are attachments.
void MailPanel::retrieveRow(int row) {
    SaveAttBtn->setEnabled(false);
    startRequest(MailClient::Operation::Retrieve, [this, row] { client_->retrieve(row); });
}

void MailPanel::onRetrieved(int row, const MailMessage& message) {
    if (inFlight_ != MailClient::Operation::Retrieve) {
        return;
    }
    // Decided before finishRequest, which clears wantedRow_ and may already ask for another row.
    // An answer for a row the user has since left is dropped.
    const bool stillWanted = wantedRow_ < 0 && row == selectedRow();
    finishRequest();
    // Shown only after the request has ended, because showMessage can put a question to the user
    // and the panel should not look busy while waiting for the reply.
    if (stillWanted) {
        showMessage(message);
    }
}

void MailPanel::showMessage(const MailMessage& message) {
    // viewed_ keeps the message for reply, forward and saving, which do not ask the server again.
    // It and showingReceived_ must be set before refreshAttachmentList, which builds the list from
    // them.
    viewed_ = message;
    showingReceived_ = true;
    Memo4->setPlainText(message.body);
    Edit16->setText(message.cc);
    Edit15->setText(message.from);
    Edit18->setText(message.to);
    Edit17->setText(message.subject);
    Label24->setText(shownDate(message.date));
    Label24->show();
    refreshAttachmentList();
    Memo4->moveCursor(QTextCursor::Start);
    // The offer comes unasked only when the package is the sole attachment. If a second file came
    // along, the question is put later, when the user saves or double-clicks the package.
    if (viewed_.attachments.size() == 1 && cleanAttachmentName(viewed_.attachments[0].name) == kPackageName) {
        askToImportPackage();
    }
}

QString MailPanel::packageQuestion() const {
    // The package adds pictures and records to this copy: the user sees who sent it before agreeing.
    return QStringLiteral("Do You want to Add this Photo Album just Sent to your Favorites?") +
           QStringLiteral("\n\nSent by: ") +
           (viewed_.from.isEmpty() ? QStringLiteral("(unknown)") : viewed_.from);
}

void MailPanel::askToImportPackage() {
    if (services_.prompter && services_.prompter->askYesNo(packageQuestion())) {
        // Row 0 and index 0 are the same entry here: received attachments are listed first and
        // showMessage has checked that there is exactly one. Import records that the user has
        // already agreed, so savedAttachment does not ask twice.
        ListBox6->setCurrentRow(0);
        saveReceived(0, AfterSave::Import);
    }
}

void MailPanel::onRemoved(int) {
    if (inFlight_ == MailClient::Operation::Delete) {
        finishRequest();
    }
}

// Shared by both delete buttons and the Delete key. The buttons are off during a request but the
// key is not, so inFlight_ is checked here as well. The row is also compared with rows_, since its
// number is what the client receives.
void MailPanel::DeleteSelectedMessage() {
    const int row = selectedRow();
    if (row < 0 || row >= rows_.size() || inFlight_ || !mailAvailable()) {
        return;
    }
    startRequest(MailClient::Operation::Delete, [this, row] { client_->removeMessage(row); });
}

bool MailPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StringGrid4 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeleteSelectedMessage(); // StringGrid4KeyDown
        // The key counts as handled even when nothing was deleted, so the grid does not see it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Attachments

int MailPanel::receivedIndexOf(int listRow) const {
    const QListWidgetItem* item = ListBox6->item(listRow);
    return item && item->data(KindRole).toInt() == Received ? item->data(IndexRole).toInt() : -1;
}

int MailPanel::outgoingIndexOf(int listRow) const {
    const QListWidgetItem* item = ListBox6->item(listRow);
    return item && item->data(KindRole).toInt() == Outgoing ? item->data(IndexRole).toInt() : -1;
}

// Must run after any change to outgoing_, viewed_.attachments or showingReceived_, because the
// indexes stored in the items are valid only for the lists they were built from.
void MailPanel::refreshAttachmentList() {
    const int selected = ListBox6->currentRow();
    ListBox6->clear();
    const auto add = [this](const QString& text, ItemKind kind, int index) {
        // Giving the list as parent appends the item and makes the list its owner; clear deletes
        // it.
        auto* item = new QListWidgetItem(text, ListBox6);
        item->setData(KindRole, kind);
        item->setData(IndexRole, index);
        item->setToolTip(text);
    };
    if (showingReceived_) {
        for (int i = 0; i < viewed_.attachments.size(); ++i) {
            add(cleanAttachmentName(viewed_.attachments[i].name), Received, i);
        }
    }
    for (int i = 0; i < outgoing_.size(); ++i) {
        const MailAttachment& attachment = outgoing_[i];
        // Files from disk are shown with their full path; entries without one, such as forwarded
        // attachments, are shown by name.
        add(attachment.path.isEmpty() ? attachment.name : attachment.path, Outgoing, i);
    }
    // The choice is kept by row number. After an entry is deleted the one that moved up is chosen,
    // so repeated deleting works; after deleting the last row none is.
    if (selected >= 0 && selected < ListBox6->count()) {
        ListBox6->setCurrentRow(selected);
    }
    // This only switches saving on. Callers that hide the received attachments switch it off
    // themselves.
    if (showingReceived_ && !viewed_.attachments.isEmpty()) {
        SaveAttBtn->setEnabled(true);
    }
}

void MailPanel::SaveAttBtnClick() {
    const int index = receivedIndexOf(ListBox6->currentRow());
    if (ListBox6->count() == 0 || index < 0) {
        return;
    }
    // A package asks about the import once it has been saved, any other file is just saved.
    saveReceived(index, cleanAttachmentName(viewed_.attachments[index].name) == kPackageName
                            ? AfterSave::AskImport
                            : AfterSave::Nothing);
}

void MailPanel::saveReceived(int index, AfterSave after) {
    // A copy, because viewed_ may be replaced by another message while the save is running. An
    // index out of range gives an empty attachment rather than a crash.
    const MailAttachment attachment = viewed_.attachments.value(index);
    const QString folder = session_.paths().dataPath(QStringLiteral("EMailAttm"));
    // A large attachment is written and flushed to disk off the UI thread.
    auto* watcher = new QFutureWatcher<SaveJob>(this);
    ++savesRunning_;
    // Connected before the future is set, so that a very quick save cannot finish unnoticed. With
    // the panel as context and as the watcher's parent, the handler does not run once the panel is
    // gone.
    connect(watcher, &QFutureWatcher<SaveJob>::finished, this, [this, watcher, attachment, after] {
        // Deletion is put off because this code runs inside the watcher's own signal and still
        // reads its result.
        watcher->deleteLater();
        --savesRunning_;
        const SaveJob job = watcher->result();
        if (!job.error.isEmpty()) {
            warn(QStringLiteral("The attachment was not saved.\n\n") + job.error);
            return;
        }
        savedAttachment(job.path, cleanAttachmentName(attachment.name), after);
    });
    // The worker captures only copies and never touches the panel or its widgets, which belong to
    // the UI thread. An IoError is turned into text and reported by the handler above.
    watcher->setFuture(QtConcurrent::run([folder, attachment] {
        SaveJob job;
        try {
            // mkpath also succeeds when the folder already exists.
            if (!QDir().mkpath(folder)) {
                throw IoError(QStringLiteral("Cannot create the folder \"%1\".").arg(folder));
            }
            job.path = saveAttachment(folder, attachment.name, attachment.data);
        } catch (const IoError& error) {
            job.error = error.message();
        }
        return job;
    }));
}

void MailPanel::savedAttachment(const QString& path, const QString& name, AfterSave after) {
    Q_EMIT attachmentSaved(path);
    if (name == kPackageName) {
        bool import = after == AfterSave::Import;
        // Import means the question was answered before saving, and Nothing means none is wanted.
        // The other two cases ask now, even if the user meant to open the file.
        if (after == AfterSave::AskImport || after == AfterSave::OpenInEditor) {
            import = services_.prompter && services_.prompter->askYesNo(packageQuestion());
        }
        if (import) {
            Q_EMIT packageReceived(path);
        }
        return; // a package is no picture for the editor
    }
    if (after == AfterSave::OpenInEditor) {
        Q_EMIT editRequested(path);
    }
}

void MailPanel::ListBox6DblClick() {
    const int row = ListBox6->currentRow();
    if (row < 0) {
        return;
    }
    // A received attachment has to be saved first, because the editor is given a path;
    // savedAttachment asks for the edit afterwards. An outgoing file opens straight from its own
    // path, and an outgoing entry without a path does nothing.
    if (const int received = receivedIndexOf(row); received >= 0) {
        saveReceived(received, AfterSave::OpenInEditor);
    } else if (const int outgoing = outgoingIndexOf(row);
               outgoing >= 0 && !outgoing_[outgoing].path.isEmpty()) {
        Q_EMIT editRequested(outgoing_[outgoing].path);
    }
}

void MailPanel::AttachBtnClick() {
    if (!services_.dialogs) {
        return;
    }
    FileDialogRequest request;
    request.title = QStringLiteral("Add File as Attachment to EMail");
    // "All Files|*.*": every file, also those without a dot in the name.
    request.nameFilters = {QStringLiteral("All Files (*)")};
    const FileDialogAnswer answer = services_.dialogs->openFile(this, request);
    if (!answer.cancelled()) {
        handOver(answer.files.first());
    }
}

void MailPanel::DellAttBtnClick() {
    const int row = ListBox6->currentRow();
    if (const int received = receivedIndexOf(row); received >= 0) {
        // Removes the entry from the copy held here; nothing is deleted on the server, and for an
        // outgoing entry the file on disk stays.
        viewed_.attachments.removeAt(received);
    } else if (const int outgoing = outgoingIndexOf(row); outgoing >= 0) {
        outgoing_.removeAt(outgoing);
    } else {
        return;
    }
    refreshAttachmentList();
}

// Queues a file for the next mail without reading its content. An empty name means the file's own
// name; startPackageMail passes one so that the package travels as kPackageName whatever the file
// is called.
void MailPanel::handOver(const QString& path, const QString& name) {
    const QFileInfo info(path);
    for (const MailAttachment& attachment : std::as_const(outgoing_)) {
        // QFileInfo compares the files themselves, so two spellings of one path count as the same
        // file. Entries without a path are skipped, as they have no file to compare. A file
        // already queued keeps the name it was given first.
        if (!attachment.path.isEmpty() && QFileInfo(attachment.path) == info) {
            return; // already going out
        }
    }
    MailAttachment attachment;
    attachment.path = info.absoluteFilePath();
    attachment.name = name.isEmpty() ? info.fileName() : name;
    // The type is judged by the file name alone, which avoids opening the file.
    attachment.mimeType = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name();
    outgoing_.append(attachment);
    refreshAttachmentList();
}

// True means that the files are now in the compose form, not that they were sent; sending remains
// the user's step.
bool MailPanel::composeWithAttachments(const QStringList& paths) {
    if (!client_) {
        warn(QStringLiteral("Mail is not set up yet: the files were not sent."));
        return false;
    }
    SendPictures(paths);
    return true;
}

void MailPanel::SendPictures(const QStringList& paths) {
    for (const QString& path : paths) {
        handOver(path);
    }
    Q_EMIT showRequested();
}

void MailPanel::attachForSending(const QString& path) {
    if (!mailAvailable()) {
        return;
    }
    // isFile also turns away folders and paths that no longer exist.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        warn(QStringLiteral("There is no saved photo to send."));
        return;
    }
    handOver(path);
    Q_EMIT showRequested();
}

void MailPanel::startPackageMail(const QString& subject, const QString& zipPath) {
    if (!mailAvailable()) {
        return;
    }
    // A message already being written takes the package; otherwise a new one is started (a sent
    // message's panel goes back to receive mode first). Nothing is sent from here.
    if (session_.EMAIL_MODE == QLatin1String("S")) {
        MSendBtnClick();
    }
    // A separate test and not an else: coming from S, the press above has led to R, and this one
    // goes on to N. From R only this press happens, and from N neither does.
    if (session_.EMAIL_MODE == QLatin1String("R")) {
        MSendBtnClick();
    }
    // Filled in after the mode change, because starting a new message clears these fields. A
    // message already being written gets its subject replaced, while its text is kept and added
    // to.
    Edit17->setText(subject);
    Memo4->appendPlainText(subject);
    handOver(zipPath, kPackageName);
    Q_EMIT showRequested();
}

// ---------------------------------------------------------------------------------------------
// Compose and send

void MailPanel::setMode(const QString& mode, const QString& buttonText, const QString& label) {
    session_.EMAIL_MODE = mode;
    MSendBtn->setText(buttonText);
    Label25->setText(label);
}

// One button steps through the modes: in R it opens an empty message, in N it sends, and in S it
// returns to reading. Sending leaves the mode at N until onSent, so after a failure the text and
// attachments are still there for another try.
void MailPanel::MSendBtnClick() {
    const QString mode = session_.EMAIL_MODE;
    if (mode == QLatin1String("R")) {
        session_.REPLYFORWRD_FLG.clear();
        setMode(QStringLiteral("N"), QStringLiteral("Send"), QStringLiteral(" - Compose New - "));
        AttachBtn->setEnabled(true);
        DellAttBtn->setEnabled(true);
        Edit15->setText(session_.FROM_EMAIL);
        Edit16->clear();
        Edit17->clear();
        Edit18->clear();
        Memo4->clear();
        // Only the files handed over for sending go with a new message, never the one read last.
        showingReceived_ = false;
        // Entries without a path, such as those left from a forwarded message, are dropped, while
        // files queued by handOver stay. This lets other parts queue pictures before the message
        // is started.
        outgoing_.removeIf([](const MailAttachment& attachment) { return attachment.path.isEmpty(); });
        refreshAttachmentList();
        // Needed because refreshAttachmentList does not switch saving off.
        SaveAttBtn->setEnabled(false);
        if (session_.USETOEMAIL_FLG) {
            FillRecipientsFromOptions();
        }
        Edit18->setFocus();
    } else if (mode == QLatin1String("N")) {
        MSendBtn->setText(QStringLiteral("Send"));
        SendMail();
    } else if (mode == QLatin1String("S")) {
        session_.REPLYFORWRD_FLG.clear();
        setMode(QStringLiteral("R"), QStringLiteral("New"), QStringLiteral(" - Receive Mode - "));
        Label24->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    }
    Label25->repaint();
}

// Joins the addresses with a semicolon after each one: "one", " " and " two " become "one;two;".
// If the table cannot be read, the user is told and the field is left as it was.
void MailPanel::FillRecipientsFromOptions() {
    QStringList addresses;
    try {
        if (services_.optionRecipients) {
            addresses = services_.optionRecipients();
        }
    } catch (const TableError& error) {
        warn(error.message());
        return;
    }
    QString recipients;
    for (const QString& address : std::as_const(addresses)) {
        if (!address.trimmed().isEmpty()) {
            recipients += address.trimmed() + u';';
        }
    }
    Edit18->setText(recipients);
}

// Turns the message round: its recipient becomes the sender and its sender the recipient. The
// subject and text stay as shown, so the reply starts from the original. Outside mode R only the
// two addresses are filled in.
void MailPanel::MReplyBtnClick() {
    Edit15->setText(viewed_.to);
    Edit18->setText(viewed_.from);
    if (session_.EMAIL_MODE != QLatin1String("R")) {
        return;
    }
    setMode(QStringLiteral("N"), QStringLiteral("Send"), QStringLiteral(" - Compose Reply - "));
    session_.REPLYFORWRD_FLG = QStringLiteral("R");
    // A reply carries no attachments: neither the received ones nor files waiting to be sent.
    showingReceived_ = false;
    outgoing_.clear();
    refreshAttachmentList();
    SaveAttBtn->setEnabled(false);
    Memo4->setFocus();
}

void MailPanel::MFrwdBtnClick() {
    if (session_.EMAIL_MODE != QLatin1String("R")) {
        return;
    }
    Edit18->setText(viewed_.from);
    setMode(QStringLiteral("N"), QStringLiteral("Send"), QStringLiteral(" - Forward Message - "));
    session_.REPLYFORWRD_FLG = QStringLiteral("F");
    // Tested before the flag is cleared below. Received attachments go along only while they are
    // on show, and they are added to files already waiting.
    if (showingReceived_) {
        // Each attachment is copied so that the cleaned name goes out while viewed_ keeps the name
        // as received.
        for (MailAttachment attachment : std::as_const(viewed_.attachments)) {
            attachment.name = cleanAttachmentName(attachment.name);
            outgoing_.append(attachment);
        }
    }
    showingReceived_ = false;
    refreshAttachmentList();
    SaveAttBtn->setEnabled(false);
    Edit18->setFocus();
}

void MailPanel::SendMail() {
    if (inFlight_ || !mailAvailable()) {
        return;
    }
    const ActiveMailAccount& account = session_.activeMailAccount;
    if (account.SmtpServer.trimmed().isEmpty()) {
        warn(QStringLiteral("No EMail account is chosen. Press SetUp to add one."));
        return;
    }
    // Only AuthKind 1 needs a password; with other values the mail goes out without one being
    // asked for.
    const bool authenticate = account.AuthKind == 1;
    if (authenticate && account.SmtpPassword.isEmpty()) {
        warn(kNoPassword);
        return;
    }
    // A snapshot of the form. The fields stay editable during sending, and a repeat after the
    // certificate question must send the same text as the first attempt.
    OutgoingMail mail;
    // The sender comes from the session, so what stands in Edit15 has no effect on the mail.
    mail.from = session_.FROM_EMAIL;
    mail.replyTo = session_.FROM_EMAIL;
    mail.to = Edit18->text();
    mail.subject = Edit17->text();
    mail.cc = Edit16->text();
    mail.body = Memo4->toPlainText();
    mail.attachments = outgoing_;
    const MailServer server{account.SmtpServer.trimmed(), account.SmtpPort, account.SmtpUser,
                            account.SmtpPassword};
    startRequest(MailClient::Operation::Send,
                 [this, server, authenticate, mail] { client_->send(server, authenticate, mail); });
}

void MailPanel::onSent() {
    if (inFlight_ != MailClient::Operation::Send) {
        return;
    }
    finishRequest();
    outgoing_.clear(); // gone out: the next message starts without them
    refreshAttachmentList();
    const QString kind = session_.REPLYFORWRD_FLG;
    // A reply or forward returns straight to R, so the next press starts a new message. A new
    // message goes to S and needs one press more, which leaves the sent text on show until then.
    if (kind == QLatin1String("R")) {
        setMode(QStringLiteral("R"), QStringLiteral("Send"), QStringLiteral(" - Reply Message Sent - "));
    } else if (kind == QLatin1String("F")) {
        setMode(QStringLiteral("R"), QStringLiteral("Send"), QStringLiteral(" - Forward Message Sent - "));
    } else {
        setMode(QStringLiteral("S"), QStringLiteral("Send"), QStringLiteral(" - New Message Sent - "));
    }
    Label25->repaint();
}

// ---------------------------------------------------------------------------------------------
// View and help

void MailPanel::WriteMessageText(const QString& path) {
    SafeFile file(path);
    const timespec time = now();
    file.keepTimesAndMode(0600, time, time);
    file.write(htmlPage(Memo4->toPlainText()).toUtf8());
    file.commit();
}

void MailPanel::ViewBtnClick() {
    // The same file is used for each view, so the page of the previous one is replaced. If writing
    // fails the method stops before opening it, and an old message is not shown as the current
    // one.
    const QString path = session_.paths().dataPath(QStringLiteral("a.htm"));
    try {
        WriteMessageText(path);
    } catch (const IoError& error) {
        warn(error.message());
        return;
    }
    if (!services_.opener->openPage(path)) {
        warn(QStringLiteral("No program could be started to show \"%1\".")
                 .arg(QDir::toNativeSeparators(path)));
    }
}

void MailPanel::MHelpBtnClick() {
    Q_EMIT helpRequested();
}

// Signals are blocked so that rebuilding the list does not look like a choice by the user.
void MailPanel::setAccountNames(const QStringList& names, const QString& current) {
    const QSignalBlocker quiet(CMBEMACCNT);
    CMBEMACCNT->clear();
    for (const QString& name : names) {
        if (!name.isEmpty()) {
            CMBEMACCNT->addItem(name);
        }
    }
    // Looked up by text because skipped empty names shift the positions: from an empty name and
    // "Home", "Home" gets index 0. An empty or unknown current name gives -1, which leaves the box
    // without a choice.
    CMBEMACCNT->setCurrentIndex(current.isEmpty() ? -1 : CMBEMACCNT->findText(current, Qt::MatchExactly));
}

} // namespace lumetra
