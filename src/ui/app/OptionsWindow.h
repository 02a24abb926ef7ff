#pragma once

#include "app/BackupRestore.h"
#include "app/OptionsStore.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace lumetra {

class FileDialogs;
class StyleCatalog;
class Table;

// What the Options window needs from the rest of the program.
struct OptionsServices {
    OptionsStore* store = nullptr;
    const StyleCatalog* styles = nullptr;
    FileDialogs* dialogs = nullptr;
    Prompter* prompter = nullptr;
    std::function<QList<DataFile>()> dataFiles;  // the tables backup and restore carry
    std::function<QStringList()> slideShowNames; // the names in the main window's show chooser
    std::function<QStringList()> albumNames;     // the names in its album chooser
    std::function<void()> setOptions;            // the main window's SetOptions
    std::function<void()> showHelp;              // help for this window
    Table* albumTable = nullptr;                 // written out by Edit15
    std::function<void()> findPeers;             // ConnectBtnClick: FindList
    // CMBUSERSChange: the peer behind the chosen entry (its certificate fingerprint) is checked.
    std::function<void(const QString& fingerprint)> choosePeer;
    std::function<QString()> lanPassword;               // the LAN password in use
    std::function<void(const QString&)> setLanPassword; // a new one, kept in the keyring
};

// TSetOptn1, "Lumetra Options": styles, start-up and LAN choices, mail addresses, backup and restore.
class OptionsWindow : public QDialog {
    Q_OBJECT
public:
    OptionsWindow(Session& session, OptionsServices services, QWidget* parent = nullptr);

    // Fills the fields from the options record (OpenOptions before the window opens).
    void fillFromRecord(const OptionsRecord& record);
    // The values the window adds to the options record.
    OptionsForm form() const;
    // Applies a style's look to the whole program; false when it has none.
    bool applyStyle(const QString& name);

    void OKBtnClick();
    void BackupDataFiles();
    void RestoreDataFiles();

    QTabWidget* TabControl1 = nullptr;
    QWidget* TabStyles = nullptr;
    QWidget* TabOptions = nullptr;
    QWidget* TabEMail = nullptr;
    QWidget* TabBackup = nullptr;
    QListWidget* ListBox1 = nullptr; // styles
    QComboBox* CMBSLS = nullptr;
    QComboBox* CMBPHOTOALB = nullptr;
    QLineEdit* Edit14 = nullptr; // start-up thumbnail folder
    QSpinBox* SPNJPGQUAL = nullptr;
    QComboBox* CMBUSERS = nullptr;
    QPushButton* ConnectBtn = nullptr;
    QLineEdit* Edit12 = nullptr; // folder for received pictures
    QCheckBox* CHKRMTSAVE = nullptr;
    QLineEdit* Edit13 = nullptr;      // user name on the LAN
    QLineEdit* EditLanPass = nullptr; // the password copies that share photos have in common
    QSpinBox* ALBCOUNT = nullptr;
    QSpinBox* VIDCOUNT = nullptr;
    QSpinBox* MUSCOUNT = nullptr;
    QLineEdit* Edit15 = nullptr; // copy of the album table
    QCheckBox* CHKQKSTOF = nullptr;
    QList<QLineEdit*> emailEdits; // Edit1 (from), Edit2 to Edit11 (to)
    QCheckBox* CHKTOEMAIL = nullptr;
    QCheckBox* CHKHORZGRID = nullptr;
    QCheckBox* CHKVERTGRID = nullptr;
    QSpinBox* SpinBox1 = nullptr;
    QRadioButton* RDBACKREST1 = nullptr;
    QRadioButton* RDBACKREST2 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label10 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QString WKFOLDER; // folder of the last backup or restore

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildStylesTab();
    QWidget* buildOptionsTab();
    QWidget* buildEMailTab();
    QWidget* buildBackupTab();
    void chooseFolder(QLineEdit* edit, const QString& title);
    void saveAlbumCopy();
    QString chosenFolder(const QString& path) const;

    Session& session_;
    OptionsServices services_;
};

} // namespace lumetra
