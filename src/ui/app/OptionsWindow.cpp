/*
 * Lets the user preview styles, edit start-up, LAN and mail settings, and back up or restore the
 * data files in one tabbed dialog. fillFromRecord loads saved values, and showEvent refreshes
 * lists, counters and the LAN password at each show. OKBtnClick acts on the current tab: settings
 * go partly into the shared Session and partly through form() to the options store, while the
 * Backup tab copies files and leaves the window open. Double clicks on the folder fields are
 * handled apart, in eventFilter.
 */
#include "app/OptionsWindow.h"

#include "app/FileDialogs.h"
#include "app/Helpers.h"
#include "app/Named.h"
#include "app/StyleCatalog.h"
#include "filetypes/DialogFilters.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumetra {

namespace {

// Caption and pattern pairs separated by bars. chooseFolder preselects the last filter, so the
// entry for all pictures must stay at the end.
const QString kPictureFilter = QStringLiteral(
    "Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|Gif | *.gif;|Tif | *.tif;|Wmf | "
    "*.wmf;|All Picture Files | *.bmp;*.ico;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.wmf");

} // namespace

// The tabs are built before anything reads their controls: the grid check boxes set at the end are
// created by buildEMailTab. The services must be stored before that too, because buildStylesTab
// already asks for the style names. The store, dialogs, prompter and dataFiles services are used
// without a test and must be set; the other callbacks may be empty.
OptionsWindow::OptionsWindow(Session& session, OptionsServices services, QWidget* parent)
    : QDialog(parent)
    , session_(session)
    , services_(std::move(services)) {
    setObjectName(QStringLiteral("TSetOptn1"));
    setWindowTitle(QStringLiteral("Lumetra Options"));
    TabControl1 = named<QTabWidget>("TabControl1");
    TabControl1->addTab(buildStylesTab(), QStringLiteral("Styles"));
    TabControl1->addTab(buildOptionsTab(), QStringLiteral("Options"));
    TabControl1->addTab(buildEMailTab(), QStringLiteral("EMail"));
    TabControl1->addTab(buildBackupTab(), QStringLiteral("Backup"));

    OKBtn = named<QPushButton>("OKBtn", QStringLiteral("OK"));
    OKBtn->setToolTip(QStringLiteral("Save Options for Tab or run Backup/Restore"));
    CancelBtn = named<QPushButton>("CancelBtn", QStringLiteral("Cancel"));
    CancelBtn->setToolTip(QStringLiteral("Close Options Window"));
    HelpBtn = named<QPushButton>("HelpBtn", QStringLiteral("Help"));
    HelpBtn->setToolTip(QStringLiteral("Help with Options"));
    // Keeps Enter in a field from choosing OK as the dialog's automatic default button.
    OKBtn->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OKBtn);
    buttons->addStretch(1);
    buttons->addWidget(CancelBtn);
    buttons->addStretch(1);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabControl1, 1);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &OptionsWindow::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] {
        session_.FRMOPTIONS_FLG = true;
        if (services_.showHelp) {
            services_.showHelp();
        }
    });

    // FormCreate
    CHKVERTGRID->setChecked(session_.VGRIDLINES_FLG);
    CHKHORZGRID->setChecked(session_.HGRIDLINES_FLG);
    TabControl1->setCurrentWidget(TabOptions);
    resize(620, 560);
}

QWidget* OptionsWindow::buildStylesTab() {
    TabStyles = named<QWidget>("TabStyles");
    ListBox1 = named<QListWidget>("ListBox1");
    ListBox1->setToolTip(QStringLiteral("Select Style for Window"));
    // Without a catalog the list stays empty, and OK on this tab then does nothing because no item
    // is current.
    if (services_.styles) {
        ListBox1->addItems(services_.styles->names());
    }
    connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A preview: the name is kept only on OK.
        applyStyle(item->text());
    });
    auto* layout = new QVBoxLayout(TabStyles);
    layout->addWidget(ListBox1);
    return TabStyles;
}

QWidget* OptionsWindow::buildOptionsTab() {
    TabOptions = named<QWidget>("TabOptions");
    CMBSLS = named<QComboBox>("CMBSLS");
    CMBSLS->setToolTip(QStringLiteral("Select Startup Slide Show as current"));
    CMBPHOTOALB = named<QComboBox>("CMBPHOTOALB");
    CMBPHOTOALB->setToolTip(QStringLiteral("Select Startup Photo Album as current"));
    Edit14 = hinted(named<QLineEdit>("Edit14"), QStringLiteral("Select Folder to Start Thumnail display"));
    SPNJPGQUAL = named<QSpinBox>("SPNJPGQUAL");
    // The range has to come before the value: a new spin box stops at 99 and would cut 100 down to
    // it.
    SPNJPGQUAL->setRange(10, 100);
    SPNJPGQUAL->setValue(100);
    CMBUSERS = named<QComboBox>("CMBUSERS");
    CMBUSERS->setToolTip(QStringLiteral("List of Users on LAN to share Photos and Photo Albums"));
    ConnectBtn = named<QPushButton>("ConnectBtn", QStringLiteral("Connect"));
    Edit12 = hinted(named<QLineEdit>("Edit12"),
                    QStringLiteral("Save Photos to this Folder Path from other Users on the LAN"));
    CHKRMTSAVE = named<QCheckBox>("CHKRMTSAVE",
                                  QStringLiteral("Automatically Save Transfered Files to above Location"));
    Edit13 = hinted(named<QLineEdit>("Edit13"),
                    QStringLiteral("Enter Name you want to be Displayed to other Users on the LAN"));
    EditLanPass = hinted(named<QLineEdit>("EditLanPass"),
                         QStringLiteral("The same Password on every Computer that shares Photos on the LAN"));
    EditLanPass->setEchoMode(QLineEdit::Password);
    // Each entry of the user list carries the peer's certificate fingerprint: a send goes to that peer,
    // whatever the list looks like by then.
    connect(CMBUSERS, &QComboBox::activated, this, [this](int index) {
        // activated comes only from the user's own pick, so filling the list from code chooses no
        // peer.
        if (services_.choosePeer && index >= 0) {
            services_.choosePeer(CMBUSERS->itemData(index).toString());
        }
    });
    connect(ConnectBtn, &QPushButton::clicked, this, [this] {
        if (services_.findPeers) {
            services_.findPeers();
        }
    });
    ALBCOUNT = named<QSpinBox>("ALBCOUNT");
    VIDCOUNT = named<QSpinBox>("VIDCOUNT");
    MUSCOUNT = named<QSpinBox>("MUSCOUNT");
    const QStringList counterHints = {QStringLiteral("Auto Number Photo Albums"),
                                      QStringLiteral("Auto Number Video Lists"),
                                      QStringLiteral("Auto Number Music Lists")};
    int hint = 0;
    // The hints are matched by position, so this order must be the same as in counterHints. The
    // range also limits what showEvent puts in: a session counter of 0 shows as 1, and the next OK
    // on the Options or EMail tab stores that 1.
    for (QSpinBox* counter : {ALBCOUNT, VIDCOUNT, MUSCOUNT}) {
        counter->setRange(1, 32000);
        counter->setToolTip(counterHints[hint++]);
    }
    Edit15 = named<QLineEdit>("Edit15");
    CHKQKSTOF =
        named<QCheckBox>("CHKQKSTOF", QStringLiteral("Do Not Display Quick Start Window on Start Up."));
    CHKQKSTOF->setToolTip(CHKQKSTOF->text());

    auto* jpgLabel = new QLabel(QStringLiteral("Select JPG Save Quality:"));
    // Label and spin box are hidden separately, since they are two widgets that merely share a
    // form row.
    jpgLabel->hide();
    SPNJPGQUAL->hide();
    auto* users = new QHBoxLayout;
    users->addWidget(CMBUSERS, 1);
    users->addWidget(ConnectBtn);
    auto* counters = new QHBoxLayout;
    counters->addWidget(ALBCOUNT);
    counters->addWidget(VIDCOUNT);
    counters->addWidget(MUSCOUNT);

    auto* form = new QFormLayout(TabOptions);
    form->addRow(QStringLiteral("Startup Slide Show:"), CMBSLS);
    form->addRow(QStringLiteral("Startup Photo Album:"), CMBPHOTOALB);
    form->addRow(QStringLiteral("Startup ThumbNail Folder:"), Edit14);
    form->addRow(new QLabel(QStringLiteral("Double Click Folder Fields for Dialog Box to Locate.")));
    form->addRow(jpgLabel, SPNJPGQUAL);
    form->addRow(new QLabel(QStringLiteral("Connect to Mobile Device for Photo Transfer")));
    form->addRow(users);
    form->addRow(QStringLiteral("Save Phone Photos To Folder:"), Edit12);
    form->addRow(CHKRMTSAVE);
    form->addRow(QStringLiteral("Enter User Name Visible to other Users"), Edit13);
    form->addRow(QStringLiteral("LAN Password:"), EditLanPass);
    form->addRow(QStringLiteral("Album / Video / Music List Counter"), counters);
    form->addRow(QStringLiteral("Copy Favorites to Folder for Upload Sharing:"), Edit15);
    form->addRow(CHKQKSTOF);

    // These three fields open a file dialog on double click; eventFilter tells them apart by
    // pointer.
    for (QLineEdit* edit : {Edit12, Edit14, Edit15}) {
        edit->installEventFilter(this);
    }
    // Connected after the initial setValue, so building the tab does not overwrite the session's
    // quality with 100.
    connect(SPNJPGQUAL, &QSpinBox::valueChanged, this, [this](int value) { session_.JPG_QUAL = value; });
    return TabOptions;
}

QWidget* OptionsWindow::buildEMailTab() {
    TabEMail = named<QWidget>("TabEMail");
    auto* grid = new QGridLayout(TabEMail);
    grid->addWidget(new QLabel(QStringLiteral("From EMail Address:")), 0, 0);
    auto* from = named<QLineEdit>("Edit1");
    emailEdits.append(from);
    grid->addWidget(from, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("To EMail Addresses:")), 1, 0);
    // The sender is at index 0 of emailEdits and the ten recipients follow: Edit2 gets index 1 and
    // row 1, Edit11 gets index 10 and row 10. fillFromRecord and form() rely on these indexes, and
    // the check boxes start below at row 12.
    for (int i = 2; i <= 11; ++i) {
        auto* to = new QLineEdit;
        to->setObjectName(QStringLiteral("Edit%1").arg(i));
        emailEdits.append(to);
        grid->addWidget(to, i - 1, 1);
    }
    CHKTOEMAIL = named<QCheckBox>("CHKTOEMAIL",
                                  QStringLiteral("Automatically Fill To EMail Address with above Addresses"));
    CHKHORZGRID = named<QCheckBox>("CHKHORZGRID", QStringLiteral("Use Horizontal Grid Lines"));
    CHKVERTGRID = named<QCheckBox>("CHKVERTGRID", QStringLiteral("Use Vertical Grid Lines"));
    SpinBox1 = named<QSpinBox>("SpinBox1");
    SpinBox1->setRange(0, 1000);
    SpinBox1->setValue(10);
    const QString readText = QStringLiteral("Select Number of EMails to Read on Receive");
    SpinBox1->setToolTip(readText);
    grid->addWidget(CHKTOEMAIL, 12, 0, 1, 2);
    grid->addWidget(CHKHORZGRID, 13, 0, 1, 2);
    grid->addWidget(CHKVERTGRID, 14, 0, 1, 2);
    auto* read = new QHBoxLayout;
    read->addWidget(SpinBox1);
    read->addWidget(new QLabel(readText), 1);
    grid->addLayout(read, 15, 0, 1, 2);
    grid->setRowStretch(16, 1);
    // Changes go to the session at once, without waiting for OK. The connection comes after
    // setValue, so the initial 10 is not written there.
    connect(SpinBox1, &QSpinBox::valueChanged, this, [this](int value) { session_.NUMEMAIL_READ = value; });
    return TabEMail;
}

QWidget* OptionsWindow::buildBackupTab() {
    TabBackup = named<QWidget>("TabBackup");
    auto* group = new QGroupBox(QStringLiteral(" Backup or Restore All Files "));
    RDBACKREST1 = named<QRadioButton>("RDBACKREST1", QStringLiteral("Backup All Lumetra Files"));
    RDBACKREST2 = named<QRadioButton>("RDBACKREST2", QStringLiteral("Restore All Lumetra Files"));
    // One choice is set from the start, and buttons under the same parent exclude each other, so
    // OK on this tab finds exactly one of them checked.
    RDBACKREST1->setChecked(true);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(RDBACKREST1);
    groupLayout->addWidget(RDBACKREST2);
    Panel1 = named<QWidget>("Panel1");
    Label10 = named<QLabel>("Label10", QStringLiteral("Copying Files"));
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->addWidget(Label10);
    // An explicit hide keeps the panel out of sight when its tab is shown, until a backup or
    // restore calls show().
    Panel1->hide();
    auto* layout = new QVBoxLayout(TabBackup);
    layout->addWidget(group);
    layout->addWidget(Panel1);
    layout->addStretch(1);
    return TabBackup;
}

// Blank addresses in the record leave the mail fields as they are, whereas the folders, the user
// name and the check boxes are overwritten even by blanks.
void OptionsWindow::fillFromRecord(const OptionsRecord& record) {
    const auto text = [&](const QString& name) { return record.value(name).toString(); };
    // Before the first show this list is still empty and findText gives -1, so nothing is selected
    // here; showEvent fills it and selects the same session value.
    if (const int at = CMBSLS->findText(session_.START_SLIDESHOW); at >= 0) {
        CMBSLS->setCurrentIndex(at);
    }
    if (!text(QStringLiteral("FromEMail")).isEmpty()) {
        emailEdits[0]->setText(text(QStringLiteral("FromEMail")));
    }
    for (int i = 1; i <= 10; ++i) {
        const QString to = text(QStringLiteral("ToEMail%1").arg(i));
        if (!to.isEmpty()) {
            emailEdits[i]->setText(to);
        }
    }
    CHKTOEMAIL->setChecked(record.value(QStringLiteral("UseToEMail")).toBool());
    Edit14->setText(text(QStringLiteral("ThumbPath")));
    Edit12->setText(text(QStringLiteral("SaveToFolder")));
    CHKRMTSAVE->setChecked(record.value(QStringLiteral("AutoSaveTrans")).toBool());
    Edit13->setText(text(QStringLiteral("LocalUser")));
    CHKQKSTOF->setChecked(record.value(QStringLiteral("QuikStrtOff")).toBool());
    session_.USETOEMAIL_FLG = CHKTOEMAIL->isChecked();
}

// Collects only part of what OK saves: folders, LAN name, counters and grid flags travel through
// the session instead. A combo box with nothing selected leaves its value at the OptionsForm
// default.
OptionsForm OptionsWindow::form() const {
    OptionsForm values;
    if (CMBSLS->count() > 0 && CMBSLS->currentIndex() >= 0) {
        values.slideShow = CMBSLS->currentText();
    }
    if (CMBPHOTOALB->count() > 0 && CMBPHOTOALB->currentIndex() >= 0) {
        values.photoAlbum = CMBPHOTOALB->currentText();
    }
    values.fromEMail = emailEdits[0]->text();
    // Blank addresses are kept, so the list has ten entries and position 0 stays ToEMail1: an
    // address typed only in the third field is still the third.
    for (int i = 1; i <= 10; ++i) {
        values.toEMail.append(emailEdits[i]->text());
    }
    values.useToEMail = CHKTOEMAIL->isChecked();
    values.quickStartOff = CHKQKSTOF->isChecked();
    return values;
}

void OptionsWindow::showEvent(QShowEvent* event) {
    // Rebuilds a combo box without duplicates, keeping the first of each name: A, B, A becomes A,
    // B.
    const auto refill = [](QComboBox* box, const QStringList& names, const QString& selected) {
        box->clear();
        QStringList seen;
        for (const QString& name : names) {
            if (!seen.contains(name)) {
                seen.append(name);
                box->addItem(name);
            }
        }
        // Adding to an empty combo box selects its first item. If the wanted name is gone,
        // findText gives -1 and clears that selection, so form() does not save a name nobody
        // chose.
        box->setCurrentIndex(box->findText(selected));
    };
    refill(CMBSLS, services_.slideShowNames ? services_.slideShowNames() : QStringList(),
           session_.START_SLIDESHOW);
    refill(CMBPHOTOALB, services_.albumNames ? services_.albumNames() : QStringList(),
           session_.START_FAVORITES);
    // Only a blank field takes the session's folder, so one loaded by fillFromRecord or typed
    // earlier stays.
    if (Edit12->text().trimmed().isEmpty()) {
        Edit12->setText(session_.SAVETOTRAN_FOLDER);
    }
    EditLanPass->setText(services_.lanPassword ? services_.lanPassword() : QString());
    ALBCOUNT->setValue(session_.WKALBCOUNT);
    VIDCOUNT->setValue(session_.WKVIDCOUNT);
    MUSCOUNT->setValue(session_.WKMUSCOUNT);
    // The last five looks are kept for old option files but no longer offered.
    for (int i = 30; i < ListBox1->count(); ++i) {
        // Hiding goes by row, not by name: with 35 names, rows 30 to 34 disappear. The catalog
        // must therefore keep the retired looks at the end, and a new style placed after row 29
        // would be hidden as well.
        ListBox1->item(i)->setHidden(true);
    }
    QDialog::showEvent(event);
}

bool OptionsWindow::applyStyle(const QString& name) {
    // A missing catalog and a style without a sheet both end as an empty string, which leaves the
    // present look alone; setting it would strip the whole program's styling.
    const QString sheet = services_.styles ? services_.styles->styleSheet(name) : QString();
    if (sheet.isEmpty()) {
        return false;
    }
    qApp->setStyleSheet(sheet);
    return true;
}

// In the saving branches the session is written first, then setOptions runs, and the store comes
// last, followed by accept(). A TableError skips accept(), so the window stays open after the
// warning, but session values already set are not rolled back.
void OptionsWindow::OKBtnClick() {
    QWidget* tab = TabControl1->currentWidget();
    try {
        if (tab == TabStyles) {
            QListWidgetItem* item = ListBox1->currentItem();
            if (!item) {
                return;
            }
            applyStyle(item->text());
            // form() carries no style name, so the session must hold it before setOptions and the
            // store are called.
            session_.STYLE_NAME = item->text();
            if (services_.setOptions) {
                services_.setOptions();
            }
            services_.store->UpDateOptionsFile(form());
            accept();
        } else if (tab == TabOptions || tab == TabEMail) {
            // Options and EMail share this branch, so OK on either one saves the fields of both;
            // the grid boxes read here sit on the EMail tab.
            session_.VGRIDLINES_FLG = CHKVERTGRID->isChecked();
            session_.HGRIDLINES_FLG = CHKHORZGRID->isChecked();
            // The session's folder always ends with the delimiter. The test keeps repeated saves
            // from adding a second one.
            if (!Edit12->text().endsWith(FILE_DELIM)) {
                Edit12->setText(Edit12->text() + FILE_DELIM);
            }
            session_.SAVETOTRAN_FOLDER = Edit12->text();
            session_.LOCAL_USER = Edit13->text();
            session_.WKALBCOUNT = ALBCOUNT->value();
            session_.WKVIDCOUNT = VIDCOUNT->value();
            session_.WKMUSCOUNT = MUSCOUNT->value();
            session_.AUTOSAVETRAN_FLG = CHKRMTSAVE->isChecked();
            // An empty field is one the user never saw filled: the password in use stays.
            if (services_.setLanPassword && services_.lanPassword && !EditLanPass->text().isEmpty() &&
                EditLanPass->text() != services_.lanPassword()) {
                // Reached only when the text differs from the password in use, so pressing OK for
                // other settings does not store it again.
                services_.setLanPassword(EditLanPass->text());
            }
            if (services_.setOptions) {
                services_.setOptions();
            }
            services_.store->UpDateOptionsFile(form());
            accept();
        } else if (tab == TabBackup) {
            // Neither branch calls accept(): the window stays open so that the result in Label10
            // can be read.
            if (RDBACKREST1->isChecked()) {
                BackupDataFiles();
            } else if (RDBACKREST2->isChecked()) {
                RestoreDataFiles();
            }
        }
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
    }
}

// Cuts the file name and the delimiter before it from a path. The position counts from 1: a
// delimiter found at 8 keeps the first 7 characters. A path without one comes back whole.
QString OptionsWindow::chosenFolder(const QString& path) const {
    const int at = InStrRev(path, FILE_DELIM2);
    return at > 0 ? path.left(at - 1) : path;
}

void OptionsWindow::BackupDataFiles() {
    // The dialog asks for a file, but only its folder is used; the suggested name merely lets the
    // user confirm without typing. Cancel returns before WKFOLDER or the panel changes.
    const FileDialogAnswer answer =
        services_.dialogs->saveFile(this, {QString(), {}, 0, QStringLiteral("Backup.d"), QString()});
    if (answer.cancelled()) {
        return;
    }
    WKFOLDER = chosenFolder(answer.files.first());
    Label10->setText(QStringLiteral("Copying Files"));
    Panel1->show();
    // Nothing is caught here, so a TableError goes up to OKBtnClick, which shows it as a warning.
    BackupRestore(services_.dataFiles(), *services_.prompter).backupTo(WKFOLDER);
    Label10->setText(QStringLiteral(" Files Copied."));
}

void OptionsWindow::RestoreDataFiles() {
    const FileDialogAnswer answer =
        services_.dialogs->openFile(this, {QString(), toQtNameFilters(QStringLiteral("CDS Files|*.CDS")), 0,
                                           QStringLiteral("Restore.d"), QString()});
    if (answer.cancelled()) {
        return;
    }
    // The chosen CDS file only marks the folder; restoreFrom receives that folder and not the
    // file's name.
    WKFOLDER = chosenFolder(answer.files.first());
    Label10->setText(QStringLiteral("Copying Files"));
    Panel1->show();
    BackupRestore(services_.dataFiles(), *services_.prompter).restoreFrom(WKFOLDER);
    Label10->setText(QStringLiteral(" Files Restored."));
}

bool OptionsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Edit14) {
            chooseFolder(Edit14, QStringLiteral("Select ThumbNail Startup Folder"));
            session_.START_THUMBNAILS = Edit14->text();
            // Returning true stops the event here, so the line edit does not also select the word
            // under the mouse.
            return true;
        }
        if (watched == Edit12) {
            chooseFolder(Edit12, QStringLiteral("Select Folder for Mobile Photo Transfers"));
            // Copies whatever the field now holds: the new folder, or the unchanged text if the
            // dialog was cancelled.
            session_.SAVETOTRAN_FOLDER = Edit12->text();
            return true;
        }
        if (watched == Edit15) {
            saveAlbumCopy();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Picks a folder through a file dialog: the user chooses a file in it and chosenFolder drops the
// name. The third value preselects the last filter, index 8 if the nine pairs of kPictureFilter
// give nine filters.
void OptionsWindow::chooseFolder(QLineEdit* edit, const QString& title) {
    const QStringList filters = toQtNameFilters(kPictureFilter);
    const FileDialogAnswer answer = services_.dialogs->openFile(
        this, {title, filters, static_cast<int>(filters.size()) - 1, QStringLiteral("a"), QString()});
    if (!answer.cancelled()) {
        edit->setText(chosenFolder(answer.files.first()));
    }
}

void OptionsWindow::saveAlbumCopy() {
    const FileDialogAnswer answer = services_.dialogs->saveFile(
        this, {QStringLiteral("Save Favorites.cds to Public Folder for Photo Album Transfer"),
               toQtNameFilters(QStringLiteral("Favorites | *.cds")), 0, QStringLiteral("Favorites.cds"),
               QString()});
    if (answer.cancelled() || !services_.albumTable) {
        return;
    }
    // Caught here because the call comes from eventFilter, outside OKBtnClick's try block, and an
    // exception must not escape into Qt's event handling.
    try {
        services_.albumTable->saveToFile(answer.files.first());
        // Comes after the save, so the field never names a file whose writing failed with a
        // TableError.
        Edit15->setText(answer.files.first());
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
    }
}

} // namespace lumetra
