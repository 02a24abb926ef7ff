#pragma once

#include "mail/MailClient.h"
#include "mail/MailTypes.h"
#include "sharing/MailComposer.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace lumetra {

class FileDialogs;
class PageOpener;
class Prompter;
class Session;

// What the mail panel needs from the rest of the program.
struct MailPanelServices {
    // Talks to the servers; none: every action that needs one says mail is not set up yet.
    MailClient* client = nullptr;
    Prompter* prompter = nullptr;
    FileDialogs* dialogs = nullptr;
    // The ten recipient addresses of the options (ToEMail1 to ToEMail10), read when a new mail starts.
    std::function<QStringList()> optionRecipients;
    // Shows the message page of View; none: the desktop's handler.
    PageOpener* opener = nullptr;
};

// PanelEM: a small mail client for the active account. Receive lists the newest messages, a row shows
// one with its attachments, New / Reply / Forward compose, Send sends, Delete marks the selected
// message deleted on the server. All server work goes through MailClient and comes back as signals;
// while a request is out, Receive and the other server actions wait and the busy indicator runs.
//
// The message being written is kept apart from the one being read: files handed over for sending
// (editor, Batch tab, package mail, Add) are what a new message carries; a received message's
// attachments go out only with Forward; a reply carries none.
class MailPanel : public QWidget, public MailComposer {
    Q_OBJECT
public:
    MailPanel(Session& session, MailPanelServices services, QWidget* parent = nullptr);
    ~MailPanel() override;

    void setMailClient(MailClient* client);
    // LayoutMailPanel: the compose panel's fields placed from its current size (also run when the
    // splitter above it moves).
    void LayoutMailPanel();
    // SetEMAccounts: the account list, empty names left out; current is selected when listed, else
    // nothing is. Emits nothing.
    void setAccountNames(const QStringList& names, const QString& current = QString());

    // SendPictures (the Batch tab's "Send"): the files are attached to the next message and the
    // panel asks to be shown. composeWithAttachments does the same and says whether it took them.
    void SendPictures(const QStringList& paths);
    bool composeWithAttachments(const QStringList& paths) override;
    // The editor's "Send": the photo is attached to the next message; the mode does not change.
    void attachForSending(const QString& path);
    // The toolbar's "EMail", after the package was written: a message is being composed (started
    // when none is), with subject as its subject and as a line of its text, and the package attached
    // under the name "Transfer.Zip", which a receiving copy unpacks.
    void startPackageMail(const QString& subject, const QString& zipPath);

    // Handlers and operations.
    void MRecvBtnClick();
    void ReceiveMail();
    void ListMessages(const QList<MailHeaderRow>& rows, int count);
    void StringGrid4SelChanged();
    void SaveAttBtnClick();
    void ListBox6DblClick();
    void AttachBtnClick();
    void DellAttBtnClick();
    void MSendBtnClick();
    void FillRecipientsFromOptions();
    void MReplyBtnClick();
    void MFrwdBtnClick();
    void SendMail();
    void DeleteSelectedMessage();
    void ViewBtnClick();
    void MHelpBtnClick();
    // Writes the text of Memo4 as a page that runs no script and loads nothing; readable by the user
    // only. Throws IoError.
    void WriteMessageText(const QString& path);

    int FMsgCount() const { return msgCount_; }
    // True while a request to the server is out or an attachment is being saved.
    bool isBusy() const;
    // What the next Send sends: the files handed over, and on Forward the forwarded attachments.
    const QList<MailAttachment>& outgoingAttachments() const { return outgoing_; }

    QTableWidget* StringGrid4 = nullptr;
    QWidget* Panel3 = nullptr;
    QLineEdit* Edit15 = nullptr; // sender
    QLineEdit* Edit18 = nullptr; // recipients
    QLineEdit* Edit16 = nullptr; // copy recipients
    QLineEdit* Edit17 = nullptr; // subject
    QPlainTextEdit* Memo4 = nullptr;
    QListWidget* ListBox6 = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* Label24 = nullptr; // date of the message shown
    QLabel* Label25 = nullptr; // the panel's state
    QProgressBar* AniIndicator1 = nullptr;
    QPushButton* AttachBtn = nullptr;
    QPushButton* DellAttBtn = nullptr;
    QPushButton* SaveAttBtn = nullptr;
    QPushButton* ViewBtn = nullptr;
    QPushButton* DellMsgBtn = nullptr;
    QPushButton* MSetUpBtn = nullptr;
    QPushButton* MRecvBtn = nullptr;
    QPushButton* MSendBtn = nullptr;
    QPushButton* MReplyBtn = nullptr;
    QPushButton* MFrwdBtn = nullptr;
    QPushButton* MHelpBtn = nullptr;
    QComboBox* CMBEMACCNT = nullptr;
    QPushButton* MDeleteBtn = nullptr;

Q_SIGNALS:
    // CMBEMACCNTChange: the user chose this account.
    void accountChosen(const QString& name);
    // MSetUpBtnClick: the setup window is wanted.
    void setupRequested();
    void helpRequested();
    // Files were handed over: the Cloud / EMail tab should come forward.
    void showRequested();
    // ListBox6DblClick: open this file in the editor and show the editor.
    void editRequested(const QString& path);
    // A received "Transfer.Zip" was saved and the user agreed to add what it holds.
    void packageReceived(const QString& zipPath);
    // A received attachment was written to this file.
    void attachmentSaved(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class AfterSave { Nothing, AskImport, Import, OpenInEditor };
    struct SaveJob;

    void buildControls();
    void layOutControls();
    void connectControls();
    void connectClient();
    bool mailAvailable();
    // Sends request now and again once if the user trusts the server's certificate.
    void startRequest(MailClient::Operation operation, std::function<void()> request);
    void finishRequest();
    void setBusy(bool busy);
    void onListed(const QList<MailHeaderRow>& rows, int count);
    void onRetrieved(int row, const MailMessage& message);
    void onRemoved(int row);
    void onSent();
    void onFailed(MailClient::Operation operation, const MailError& error);
    bool askToTrust(const ServerCertificate& certificate);
    int selectedRow() const;
    void retrieveRow(int row);
    void showMessage(const MailMessage& message);
    QString packageQuestion() const;
    void askToImportPackage();
    void saveReceived(int index, AfterSave after);
    void savedAttachment(const QString& path, const QString& name, AfterSave after);
    void handOver(const QString& path, const QString& name = QString());
    void refreshAttachmentList();
    void setMode(const QString& mode, const QString& buttonText, const QString& label);
    void warn(const QString& text);
    int receivedIndexOf(int listRow) const;
    int outgoingIndexOf(int listRow) const;

    Session& session_;
    MailPanelServices services_;
    std::unique_ptr<PageOpener> ownOpener_;
    QPointer<MailClient> client_;
    QList<QMetaObject::Connection> clientConnections_;

    int msgCount_ = 0;             // FMsgCount
    QList<MailHeaderRow> rows_;    // the rows listed, oldest first
    MailMessage viewed_;           // the message shown
    bool showingReceived_ = false; // ListBox6 lists viewed_'s attachments before the outgoing ones
    QList<MailAttachment> outgoing_;

    std::optional<MailClient::Operation> inFlight_;
    std::function<void()> request_; // the request in flight, to send again after a trust decision
    bool retried_ = false;
    int wantedRow_ = -1; // a row selected while another request was out
    int savesRunning_ = 0;
};

} // namespace lumetra
