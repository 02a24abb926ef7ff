#pragma once

#include "sharing/MailAccountEditor.h"

#include <QDialog>
#include <QUrl>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace lumetra {

class MailAccountStore;
class Prompter;
class Session;

// What the setup window needs from the rest of the program.
struct MailSetupServices {
    Prompter* prompter = nullptr;                    // notices: a port refused, a password kept for the run
    std::function<bool(const QString&)> showMessage; // the message window, modal; true for OK
    std::function<void()> showHelp;                  // the help window
    std::function<void(const QUrl&)> openUrl;        // the system's "open"; none: QDesktopServices
};

// TEMailSet1, "EMail Setup": adds, changes and deletes mail accounts, and OK makes the shown values
// the active account. Created at start and only shown and hidden; its table is read again each time it
// is shown, and what was not saved is dropped when it closes.
class MailSetupWindow : public QDialog {
    Q_OBJECT
public:
    MailSetupWindow(Session& session, MailAccountStore& accounts, MailSetupServices services,
                    QWidget* parent = nullptr);

    // The page Go opens and Label12 and Label13 show: POP3 and SMTP servers of common providers.
    static QString serverListAddress();

    // MSetUpBtnClick: shows the window (it reads its table again).
    void present();

    void FormCreate();
    void FormShow();
    void FormClose();
    void AddBtnClick();
    void EditBtnClick();
    void SaveBtnClick();
    void DeleteBtnClick();
    void NextBtnClick();
    void PriorBtnClick();
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();
    void GoBtnClick();
    void EMailBtnClick();
    void PasswordBtnClick();
    void PasswordBtn2Click();
    void POPServerExit();
    void POPPasswordExit();
    void EmailChange();
    void CHKSECUREChange();
    void SyncSecureCheck();
    // Checks the tab shown; on the first empty box says what is missing, focuses it, returns false.
    bool ValidateAccountTab();

    MailAccountEditor& editor() { return editor_; }

    QTabWidget* TabControl1 = nullptr;
    QWidget* TabPOP = nullptr;
    QWidget* TabSMTP = nullptr;
    QLineEdit* AccountName = nullptr;
    QLineEdit* POPServer = nullptr;
    QLineEdit* POPPort = nullptr;
    QLineEdit* POPAccount = nullptr;
    QLineEdit* POPPassword = nullptr;
    QLineEdit* Email = nullptr;
    QPushButton* EMailBtn = nullptr;
    QPushButton* PasswordBtn = nullptr;
    QCheckBox* CHKSECURE = nullptr;
    QPushButton* GoBtn = nullptr;
    QLabel* Label12 = nullptr;
    QLineEdit* SMTPServer = nullptr;
    QLineEdit* SMTPPort = nullptr;
    QComboBox* cboAuthType = nullptr;
    QLineEdit* SMTPAccount = nullptr;
    QLineEdit* SMTPPassword = nullptr;
    QPushButton* PasswordBtn2 = nullptr;
    QLabel* Label13 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* NextBtn = nullptr;
    QPushButton* PriorBtn = nullptr;

Q_SIGNALS:
    // OK made the shown values the active account.
    void activeAccountSet();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildPopTab();
    QWidget* buildSmtpTab();
    // The current record in the boxes, with its own user names and passwords.
    void showRecord();
    // A bound box was left: its text into the record.
    void writeBack(QLineEdit* box, const QString& field);
    void writeBackAll();
    void report(const MailAccountEditor::Outcome& outcome);
    void setSecureChecked(bool checked);
    MailAccountForm form() const;

    Session& session_;
    MailSetupServices services_;
    MailAccountEditor editor_;
    bool showing_ = false; // the boxes are being filled from a record, not typed into
};

} // namespace lumetra
