#include "organizer/OrganizeTab.h"

#include "app/FileDialogs.h"
#include "app/Helpers.h"
#include "app/Named.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "filetypes/DialogFilters.h"
#include "organizer/AlbumTreeBuilder.h"
#include "organizer/EntryPictures.h"
#include "store/TableError.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <tuple>

namespace lumetra {

OrganizeTab::OrganizeTab(Session& session, OrganizeServices services, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , services_(std::move(services)) {
    setObjectName(QStringLiteral("TabOrganize"));
    TreeView1 = named<QTreeWidget>("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setAlternatingRowColors(true);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView1->installEventFilter(this);
    ListBox5 = named<QListWidget>("ListBox5");
    ListBox5->setIconSize(QSize(EntryPictures::kStripSide, EntryPictures::kStripSide));
    ListBox5->setUniformItemSizes(true);
    ListBox5->setWordWrap(true);
    Panel9 = named<QWidget>("Panel9");

    GRPBOXALB = named<QGroupBox>("GRPBOXALB");
    GRPBOXALB->setToolTip(QStringLiteral("Select Photo Album or Play Lists for Files"));
    RDALBUM = named<QRadioButton>("RDALBUM", QStringLiteral("Photos"));
    RDALBUM->setToolTip(QStringLiteral("Select Photo Album"));
    RDVIDEO = named<QRadioButton>("RDVIDEO", QStringLiteral("Videos"));
    RDMUSIC = named<QRadioButton>("RDMUSIC", QStringLiteral("Music"));
    RDALBUM->setChecked(true);
    Edit8 = hinted(named<QLineEdit>("Edit8"), QStringLiteral("Enter Name of Photo Album"));
    Edit9 = hinted(named<QLineEdit>("Edit9"), QStringLiteral("Enter Description of Photo Album"));
    Edit10 = hinted(
        named<QLineEdit>("Edit10"),
        QStringLiteral("Select location of Icon to show for Photo Album, Video Play List or Music Play "
                       "List - Double Click to Locate"));
    Edit10->installEventFilter(this);
    Edit13 = hinted(named<QLineEdit>("Edit13"), QStringLiteral("Enter Search word for Photo or Album"));
    Memo2 = named<QTextEdit>("Memo2");
    Memo2->setToolTip(QStringLiteral("Enter Comments for Photo or Album"));
    CMBPRIORITY = named<QComboBox>("CMBPRIORITY");
    CMBPRIORITY->setToolTip(QStringLiteral("Set Priority"));
    CMBPRIORITY->addItems({QStringLiteral("01 - Marked Delete"), QStringLiteral("02 - Lowest Priority"),
                           QStringLiteral("03 - Low Priority"), QStringLiteral("04 - Will Keep"),
                           QStringLiteral("05 - Medium Priority"), QStringLiteral("06-  Better than Average"),
                           QStringLiteral("07 - Valuable"), QStringLiteral("08 - Very Valuable"),
                           QStringLiteral("09 - Important"), QStringLiteral("10 - Very Important")});
    CMBPRIORITY->setCurrentIndex(5);
    CMBGROUP = named<QComboBox>("CMBGROUP");
    CMBGROUP->setToolTip(QStringLiteral("Select Group"));
    OrgNewBtn = named<QPushButton>("OrgNewBtn", QStringLiteral("New"));
    OrgNewBtn->setToolTip(QStringLiteral("Add New Photo Album or Play List"));
    OrgSavBtn = named<QPushButton>("OrgSavBtn", QStringLiteral("Save"));
    OrgSavBtn->setToolTip(QStringLiteral("Save Photo Album or Play List"));
    OrgDelBtn = named<QPushButton>("OrgDelBtn", QStringLiteral("Delete"));
    OrgDelBtn->setToolTip(QStringLiteral("Delete Photo or File from Album or Play List"));
    OrgAddBtn = named<QPushButton>("OrgAddBtn", QStringLiteral("Add Media"));
    OrgAddBtn->setToolTip(QStringLiteral("Add Files to Photo Album or Play List"));
    Label34 = named<QLabel>("Label34", QStringLiteral("Create Photo Album and Add Photo File"));
    buildMenu();

    auto* kinds = new QHBoxLayout(GRPBOXALB);
    kinds->addWidget(RDALBUM);
    kinds->addWidget(RDVIDEO);
    kinds->addWidget(RDMUSIC);
    // Top to bottom: the fields with their captions above them, all one width; the comments taking
    // the panel's spare height; then the kind, priority and group, and the buttons.
    auto* panel = new QVBoxLayout(Panel9);
    panel->addWidget(Label34);
    const QList<std::tuple<const char*, QString, QWidget*>> fields = {
        {"Label31", QStringLiteral("Enter Photo Album or Photo Name"), Edit8},
        {"Label32", QStringLiteral("Photo Album Description or Photo Description"), Edit9},
        {"Label33", QStringLiteral("Photo Album Icon Location or Photo File Location"), Edit10},
        {"Label41", QStringLiteral("Photo Album or Photo Search Word"), Edit13},
        {"Label42", QStringLiteral("Photo Album or Photo File Comments"), Memo2}};
    for (const auto& [name, text, field] : fields) {
        auto* label = named<QLabel>(name, text);
        label->setBuddy(field);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        panel->addSpacing(2);
        panel->addWidget(label);
        panel->addWidget(field, field == Memo2 ? 1 : 0);
    }
    Memo2->setMinimumHeight(60);
    panel->addWidget(GRPBOXALB);
    auto* choices = new QGridLayout;
    choices->addWidget(new QLabel(QStringLiteral("Priority")), 0, 0);
    choices->addWidget(CMBPRIORITY, 1, 0);
    choices->addWidget(new QLabel(QStringLiteral("Group")), 0, 1);
    choices->addWidget(CMBGROUP, 1, 1);
    choices->setColumnStretch(0, 1);
    choices->setColumnStretch(1, 1);
    panel->addLayout(choices);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {OrgNewBtn, OrgSavBtn, OrgAddBtn, OrgDelBtn}) {
        buttons->addWidget(button);
    }
    panel->addLayout(buttons);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(TreeView1);
    splitter->addWidget(ListBox5);
    // The detail panel scrolls rather than make the window taller than the user wants it.
    auto* panelScroll = new QScrollArea;
    panelScroll->setWidget(Panel9);
    panelScroll->setWidgetResizable(true);
    panelScroll->setFrameShape(QFrame::NoFrame);
    splitter->addWidget(panelScroll);
    splitter->setSizes({320, 380, 360});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(TreeView1, &QTreeWidget::itemClicked, this, &OrganizeTab::TreeView1Click);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &OrganizeTab::TreeView1DblClick);
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(at)); });
    connect(ListBox5, &QListWidget::itemDoubleClicked, this, &OrganizeTab::ListBox5DblClick);
    connect(OrgNewBtn, &QPushButton::clicked, this, &OrganizeTab::OrgNewBtnClick);
    connect(OrgSavBtn, &QPushButton::clicked, this, &OrganizeTab::OrgSavBtnClick);
    connect(OrgDelBtn, &QPushButton::clicked, this, &OrganizeTab::OrgDelBtnClick);
    connect(OrgAddBtn, &QPushButton::clicked, this, &OrganizeTab::addMediaRequested);
    const auto kindButton = [this](QRadioButton* button, const char* code) {
        connect(button, &QRadioButton::toggled, this, [this, code](bool on) {
            if (on) {
                session_.CURR_TYPE = QString::fromLatin1(code);
            }
        });
    };
    kindButton(RDALBUM, "DA");
    kindButton(RDVIDEO, "DV");
    kindButton(RDMUSIC, "DM");
}

void OrganizeTab::buildMenu() {
    PopupMenu1 = named<QMenu>("PopupMenu1", this);
    const auto item = [this](const QString& text, auto handler) {
        connect(PopupMenu1->addAction(text), &QAction::triggered, this, handler);
    };
    item(QStringLiteral("View Photo"), [this] {
        const QString path = services_.albums->table().value(QStringLiteral("Path")).toString();
        if (!path.isEmpty()) {
            services_.editPicture(path, session_.CURRENT_PATH);
        }
    });
    item(QStringLiteral("Edit Description"), [this] { Edit9->setFocus(); });
    PopupMenu1->addAction(QStringLiteral("-------------------"))->setEnabled(false);
    item(QStringLiteral("Delete"), [this] { OrgDelBtnClick(); });
    item(QStringLiteral("Delete All"), [this] {
        services_.albums->DeleteAllRecords();
        TreeView1->clear();
        ListAlbumPictures();
    });
    PopupMenu1->addAction(QStringLiteral("------------------"))->setEnabled(false);
    item(QStringLiteral("Sort by Name"),
         [this] { services_.albums->SortAlbumTable(QStringLiteral("Name")); });
    item(QStringLiteral("Sort by Location"),
         [this] { services_.albums->SortAlbumTable(QStringLiteral("Path")); });
    item(QStringLiteral("Sort by Date Added"),
         [this] { services_.albums->SortAlbumTable(QStringLiteral("ID")); });
    item(QStringLiteral("Sort by File Type"),
         [this] { services_.albums->SortAlbumTable(QStringLiteral("Type")); });
}

void OrganizeTab::setGroups(const QStringList& groups) {
    CMBGROUP->clear();
    CMBGROUP->addItems(groups);
    if (CMBGROUP->count() > 0) {
        CMBGROUP->setCurrentIndex(0);
    }
}

void OrganizeTab::setFieldsEnabled(bool enabled) {
    for (QWidget* field :
         {static_cast<QWidget*>(Edit8), static_cast<QWidget*>(Edit9), static_cast<QWidget*>(Edit10),
          static_cast<QWidget*>(Edit13), static_cast<QWidget*>(Memo2)}) {
        field->setEnabled(enabled);
    }
}

void OrganizeTab::BuildAlbumTrees(const AlbumTrees& trees) {
    fillAlbumTree(*TreeView1, trees.organizer, {&AlbumStore::organizerLabel, 30}, *services_.pictures,
                  session_.fileTypes);
}

void OrganizeTab::ListAlbumPictures() {
    const QList<AlbumRecord> pictures = services_.albums->ListAlbumPictures();
    ListBox5->setUpdatesEnabled(false);
    ListBox5->clear();
    const QSize rowSize(0, 90);
    for (const AlbumRecord& picture : pictures) {
        auto* item = new PictureListItem(picture.name + QStringLiteral(" - ") + picture.description);
        item->setData(Qt::UserRole, picture.path);
        item->setToolTip(picture.searchWord);
        item->setSizeHint(rowSize);
        services_.pictures->showInStrip(*ListBox5, item, picture.path);
        ListBox5->addItem(item);
    }
    ListBox5->setUpdatesEnabled(true);
    services_.pictures->flush(*ListBox5);
}

QTreeWidgetItem* OrganizeTab::selectedItem() const {
    return TreeView1->topLevelItemCount() > 0 ? TreeView1->currentItem() : nullptr;
}

int OrganizeTab::FindIndex(QComboBox* list, const QString& text) {
    int found = -1;
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i).trimmed() == text) {
            found = i;
        }
    }
    return found;
}

void OrganizeTab::TreeView1Click() {
    for (QPushButton* button : {OrgNewBtn, OrgSavBtn, OrgAddBtn, OrgDelBtn}) {
        button->setEnabled(true);
    }
    setFieldsEnabled(true);
    services_.showUploadButtons(false);
    QTreeWidgetItem* item = selectedItem();
    if (!item) {
        return;
    }
    // The label reads "   name - description - …".
    const QStringList parts = item->text(0).split(QStringLiteral(" - "));
    const QString name = parts.value(0).trimmed();
    const QString description = parts.size() > 2 ? parts.value(1) : QString();
    const int kind = item->data(0, AlbumKindRole).toInt();
    static const QStringList headers = {QStringLiteral(" A"), QStringLiteral(" V"), QStringLiteral(" M")};
    static const QStringList entries = {QStringLiteral("DA"), QStringLiteral("DV"), QStringLiteral("DM")};
    QRadioButton* kinds[] = {RDALBUM, RDVIDEO, RDMUSIC};
    if (!item->parent()) {
        session_.CURR_PHOTOALBUM = item->data(0, AlbumTextTagRole).toString();
        Edit8->setText(session_.CURR_PHOTOALBUM);
        Edit9->setText(description);
        Edit10->setText(item->data(0, AlbumStyleNameRole).toString());
        kinds[kind]->setChecked(true);
        session_.CURR_TYPE = headers.value(kind);
        ListAlbumPictures();
        if (session_.CURR_TYPE == QLatin1String(" A")) {
            services_.showUploadButtons(true);
        }
    } else {
        session_.CURR_PHOTOALBUM = item->data(0, AlbumStyleNameRole).toString();
        Edit8->setText(name);
        Edit9->setText(description);
        Edit10->setText(item->data(0, AlbumTextTagRole).toString());
        kinds[kind]->setChecked(true);
        session_.CURR_TYPE = entries.value(kind);
    }
    Table& table = services_.albums->table();
    table.setFilter(QString());
    table.setOrdering(QStringLiteral("ID"));
    if (table.locate(QStringLiteral("ID"), {item->data(0, AlbumIdRole).toInt()})) {
        const auto field = [&](const char* fieldName) { return table.value(QString::fromLatin1(fieldName)); };
        if (!field("Priority").isNull()) {
            CMBPRIORITY->setCurrentIndex(FindIndex(CMBPRIORITY, field("Priority").toString().trimmed()));
        }
        if (!field("Type").isNull()) {
            CMBGROUP->setCurrentIndex(FindIndex(CMBGROUP, field("Type").toString().trimmed()));
        }
        if (!field("SearchWord").isNull()) {
            Edit13->setText(field("SearchWord").toString());
        }
        if (!field("Comments").isNull()) {
            Memo2->setPlainText(field("Comments").toString());
        }
    }
    services_.kindChanged();
}

void OrganizeTab::TreeView1DblClick() {
    QTreeWidgetItem* item = selectedItem();
    if (!item) {
        return;
    }
    services_.showUploadButtons(false);
    if (!item->parent()) {
        session_.CURR_PHOTOALBUM = item->data(0, AlbumTextTagRole).toString();
        ListAlbumPictures();
        services_.showUploadButtons(true);
        return;
    }
    session_.CURRENT_PATH = item->data(0, AlbumTextTagRole).toString();
    Table& table = services_.albums->table();
    table.setFilter(QString());
    table.setOrdering(QStringLiteral("RecordType;Path"));
    if (!table.locate(QStringLiteral("RecordType;Path"), {session_.CURR_TYPE, session_.CURRENT_PATH})) {
        return;
    }
    session_.CURRENT_PATH = table.value(QStringLiteral("Path")).toString();
    if (session_.HLDPATH.isEmpty()) {
        session_.HLDPATH = session_.CURRENT_PATH;
    }
    if (session_.CURR_TYPE == QLatin1String("DA")) {
        services_.editPicture(session_.CURRENT_PATH, session_.HLDPATH);
    } else if (QFileInfo::exists(session_.CURRENT_PATH) && services_.playMedia) {
        services_.playMedia(session_.CURRENT_PATH);
    }
}

void OrganizeTab::OrgNewBtnClick() {
    setFieldsEnabled(true);
    if (CMBGROUP->currentIndex() < 0 && CMBGROUP->count() > 5) {
        CMBGROUP->setCurrentIndex(5);
    }
    QString prefix = QStringLiteral("New Photo Album ");
    int counter = session_.WKALBCOUNT;
    session_.CURR_TYPE = QStringLiteral(" A");
    if (RDVIDEO->isChecked()) {
        prefix = QStringLiteral("New Video List ");
        counter = session_.WKVIDCOUNT;
        session_.CURR_TYPE = QStringLiteral(" V");
    } else if (RDMUSIC->isChecked()) {
        prefix = QStringLiteral("New Music List ");
        counter = session_.WKMUSCOUNT;
        session_.CURR_TYPE = QStringLiteral(" M");
    }
    Edit8->setText(prefix + QString::number(counter));
    Edit9->setText(prefix + QString::number(counter) + QStringLiteral(" Description"));
    Edit10->clear();
    Edit13->setText(Edit8->text());
    Memo2->setPlainText(QStringLiteral("Enter ") + Edit8->text() + QStringLiteral(" Comments Here"));
    OrgSavBtn->setEnabled(true);
    Edit8->setFocus();
}

void OrganizeTab::OrgSavBtnClick() {
    services_.enableOpen();
    OrgAddBtn->setEnabled(true);
    Table& table = services_.albums->table();
    table.setFilter(QString());
    table.setOrdering(QStringLiteral("RecordType;Name"));
    if (table.locate(QStringLiteral("RecordType;Name"), {session_.CURR_TYPE, Edit8->text()})) {
        services_.prompter->warn(QStringLiteral("Nmae already used."));
        Edit8->setFocus();
    }
    if (RDALBUM->isChecked()) {
        ++session_.WKALBCOUNT;
    } else if (RDVIDEO->isChecked()) {
        ++session_.WKVIDCOUNT;
    } else if (RDMUSIC->isChecked()) {
        ++session_.WKMUSCOUNT;
    }
    services_.countersChanged();
    if (CMBPRIORITY->currentIndex() < 0) {
        CMBPRIORITY->setCurrentIndex(5);
    }
    if (CMBGROUP->currentIndex() < 0 && CMBGROUP->count() > 5) {
        CMBGROUP->setCurrentIndex(5);
    }
    try {
        services_.albums->SaveAlbumRecord(Edit8->text(), Edit9->text(), Edit10->text(),
                                          CMBPRIORITY->currentText(), CMBGROUP->currentText(), Edit13->text(),
                                          Memo2->toPlainText());
    } catch (const TableError& error) {
        services_.prompter->warn(error.message());
        return;
    }
    services_.rebuildTrees();
    services_.enableOpen();
    OrgAddBtn->setEnabled(true);
}

void OrganizeTab::OrgDelBtnClick() {
    QTreeWidgetItem* item = selectedItem();
    if (!item) {
        return;
    }
    const QString textTag = item->data(0, AlbumTextTagRole).toString();
    if (!item->parent()) {
        if (!services_.prompter->askYesNo(QStringLiteral("Do you want to Delete this Photo Album - ") +
                                          textTag.trimmed() + QStringLiteral(" ?"))) {
            return;
        }
        services_.albums->DeleteAlbum(session_.CURR_TYPE, textTag.trimmed());
        services_.rebuildTrees();
        ListAlbumPictures();
        return;
    }
    const int slash = InStrRev(textTag, FILE_DELIM2);
    const QString fileName = slash > 0 ? textTag.mid(slash) : textTag;
    const QString album = item->data(0, AlbumStyleNameRole).toString();
    if (!services_.prompter->askYesNo(QStringLiteral("Do you want to Delete this Photo - ") + fileName +
                                      QStringLiteral(" from Photo Album ") + album + QStringLiteral(" ?"))) {
        return;
    }
    services_.albums->DeleteEntry(item->data(0, AlbumIdRole).toInt());
    delete item;
}

void OrganizeTab::addFiles(const QStringList& files) {
    for (const QString& file : files) {
        session_.CURRENT_PATH = file;
        const QString ext = GetUpperExt(file);
        const QChar kindLetter = session_.CURR_TYPE.size() > 1 ? session_.CURR_TYPE[1] : QChar();
        if (kindLetter == u'A' || kindLetter == u'V' || kindLetter == u'M') {
            session_.CURR_TYPE = u'D' + QString(kindLetter);
        }
        QTreeWidgetItem* item = selectedItem();
        if (!item) {
            services_.prompter->warn(
                QStringLiteral("You must Select Video Play List, Music to Music Play List or Photo Albums."));
            return;
        }
        const bool pictureList = item->data(0, AlbumKindRole).toInt() == 0;
        const FileTypes& types = session_.fileTypes;
        bool fits = false;
        if (pictureList) {
            for (int i = 0; i <= types.LASTPICTRE; ++i) {
                fits = fits || types.EXT_PICT_ARR[i] == ext;
            }
        } else {
            fits = types.isMediaType(ext);
        }
        if (!fits) {
            services_.prompter->warn(
                QStringLiteral("You must can only Add Videos to Video Play Lists, Music to Music Play "
                               "Lists and Photos to Photo Albums."));
            return;
        }
        try {
            services_.albums->AddToAlbum(session_.CURR_TYPE, QString(), CMBPRIORITY->currentText(),
                                         CMBGROUP->currentText());
        } catch (const TableError& error) {
            services_.prompter->warn(error.message());
            return;
        }
    }
    services_.rebuildTrees();
    ListAlbumPictures();
    session_.filterIndexes.HLDFILTER_INDEX = 9;
}

void OrganizeTab::ListBox5DblClick() {
    QListWidgetItem* item = ListBox5->currentItem();
    if (!item) {
        return;
    }
    const QString held = session_.CURRENT_PATH;
    const QString path = item->data(Qt::UserRole).toString();
    Table& table = services_.albums->table();
    table.setFilter(QString());
    table.setOrdering(QStringLiteral("RecordType;Path"));
    if (table.locate(QStringLiteral("RecordType;Path"), {QStringLiteral("DA"), path})) {
        session_.HLDPATH = held;
        services_.editPicture(table.value(QStringLiteral("Path")).toString(), held);
    }
}

void OrganizeTab::LayoutOrganizerPanel() {
    if (QLayout* panel = Panel9->layout()) {
        panel->activate();
    }
}

bool OrganizeTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TreeView1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        OrgDelBtnClick();
        return true;
    }
    if (watched == Edit10 && event->type() == QEvent::MouseButtonDblClick) {
        const QStringList filters = toQtNameFilters(session_.WKFILTER);
        const FileDialogAnswer answer = services_.dialogs->openFile(
            this, {QString(), filters,
                   qtFilterIndex(session_.filterIndexes.HLDFILTER_INDEX, static_cast<int>(filters.size())),
                   QString(), QString()});
        if (!answer.cancelled()) {
            Edit10->setText(answer.files.first());
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumetra
