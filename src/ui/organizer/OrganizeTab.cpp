#include "organizer/OrganizeTab.h"

#include "app/Named.h"
#include "app/Session.h"
#include "app/StockIcons.h"

#include <QFileInfo>
#include <QImageReader>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lumetra {

OrganizeTab::OrganizeTab(Session& session, QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    setObjectName(QStringLiteral("TabOrganize"));
    TreeView1 = named<QTreeWidget>("TreeView1");
    TreeView1->setHeaderHidden(true);
    ListBox5 = named<QListWidget>("ListBox5");
    Panel9 = named<QWidget>("Panel9");

    RDALBUM = named<QRadioButton>("RDALBUM", QStringLiteral("Photo Album"));
    RDVIDEO = named<QRadioButton>("RDVIDEO", QStringLiteral("Video List"));
    RDMUSIC = named<QRadioButton>("RDMUSIC", QStringLiteral("Music List"));
    RDALBUM->setChecked(true);
    Edit8 = named<QLineEdit>("Edit8");
    Edit9 = named<QLineEdit>("Edit9");
    Edit10 = named<QLineEdit>("Edit10");
    Edit13 = named<QLineEdit>("Edit13");
    Memo2 = named<QTextEdit>("Memo2");
    CMBPRIORITY = named<QComboBox>("CMBPRIORITY");
    CMBGROUP = named<QComboBox>("CMBGROUP");
    OrgNewBtn = named<QPushButton>("OrgNewBtn", QStringLiteral("New"));
    OrgSavBtn = named<QPushButton>("OrgSavBtn", QStringLiteral("Save"));
    OrgAddBtn = named<QPushButton>("OrgAddBtn", QStringLiteral("Add"));
    OrgDelBtn = named<QPushButton>("OrgDelBtn", QStringLiteral("Delete"));
    PopupMenu1 = named<QMenu>("PopupMenu1", this);

    auto* kinds = new QHBoxLayout;
    kinds->addWidget(RDALBUM);
    kinds->addWidget(RDVIDEO);
    kinds->addWidget(RDMUSIC);
    auto* form = new QFormLayout;
    form->addRow(kinds);
    form->addRow(QStringLiteral("Name"), Edit8);
    form->addRow(QStringLiteral("Description"), Edit9);
    form->addRow(QStringLiteral("Location"), Edit10);
    form->addRow(QStringLiteral("Priority"), CMBPRIORITY);
    form->addRow(QStringLiteral("Group"), CMBGROUP);
    form->addRow(QStringLiteral("Search Word"), Edit13);
    form->addRow(QStringLiteral("Comments"), Memo2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {OrgNewBtn, OrgSavBtn, OrgAddBtn, OrgDelBtn}) {
        buttons->addWidget(button);
    }
    auto* panel = new QVBoxLayout(Panel9);
    panel->addLayout(form);
    panel->addLayout(buttons);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(TreeView1);
    splitter->addWidget(ListBox5);
    splitter->addWidget(Panel9);
    splitter->setSizes({280, 420, 360});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    // The ten priorities, the sixth chosen to begin with.
    CMBPRIORITY->addItems({QStringLiteral("01 - Marked Delete"), QStringLiteral("02 - Lowest Priority"),
                           QStringLiteral("03 - Low Priority"), QStringLiteral("04 - Will Keep"),
                           QStringLiteral("05 - Medium Priority"), QStringLiteral("06-  Better than Average"),
                           QStringLiteral("07 - Valuable"), QStringLiteral("08 - Very Valuable"),
                           QStringLiteral("09 - Important"), QStringLiteral("10 - Very Important")});
    CMBPRIORITY->setCurrentIndex(5);
    ListBox5->setIconSize(QSize(80, 80));
    ListBox5->setWordWrap(true);
    Q_UNUSED(session_);
}

void OrganizeTab::setGroups(const QStringList& groups) {
    CMBGROUP->clear();
    CMBGROUP->addItems(groups);
    if (CMBGROUP->count() > 0) {
        CMBGROUP->setCurrentIndex(0);
    }
}

namespace {

QTreeWidgetItem* albumItem(const AlbumRecord& record, const QString& iconPath, bool topLevel, int kind) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, AlbumStore::organizerLabel(record, topLevel));
    item->setData(0, OrganizeTab::IdRole, record.id);
    item->setData(0, OrganizeTab::KindRole, kind);
    item->setData(0, OrganizeTab::TextTagRole, topLevel ? record.name : record.path);
    item->setData(0, OrganizeTab::StyleNameRole, topLevel ? record.path : record.linkName);
    QIcon icon;
    if (!iconPath.isEmpty() && QFileInfo::exists(iconPath)) {
        QImageReader reader(iconPath);
        reader.setScaledSize(QSize(16, 16));
        const QImage small = reader.read();
        if (!small.isNull()) {
            icon = QIcon(QPixmap::fromImage(small));
        }
    }
    if (icon.isNull()) {
        icon = stockIcon(kind == 1 ? StockIcon::Video : kind == 2 ? StockIcon::Music : StockIcon::Picture);
    }
    item->setIcon(0, icon);
    item->setSizeHint(0, QSize(0, 30));
    return item;
}

} // namespace

void OrganizeTab::BuildAlbumTrees(const AlbumTrees& trees) {
    TreeView1->setUpdatesEnabled(false);
    TreeView1->clear();
    for (const AlbumNode& node : trees.organizer) {
        QTreeWidgetItem* top = albumItem(node.record, node.iconPath, true, node.record.kind());
        for (const AlbumNode& child : node.children) {
            // An entry's own picture is its icon when it is a picture.
            const QString icon =
                session_.fileTypes.isPictureFile(child.record.path) ? child.record.path : QString();
            top->addChild(albumItem(child.record, icon, false, child.record.kind()));
        }
        TreeView1->addTopLevelItem(top);
    }
    TreeView1->expandAll();
    TreeView1->setUpdatesEnabled(true);
}

void OrganizeTab::ListAlbumPictures(const QList<AlbumRecord>& pictures) {
    ListBox5->clear();
    for (const AlbumRecord& picture : pictures) {
        auto* item =
            new QListWidgetItem(picture.name + QStringLiteral(" - ") + picture.description, ListBox5);
        item->setData(Qt::UserRole, picture.path);
        item->setToolTip(picture.searchWord);
        item->setSizeHint(QSize(0, 90));
        if (QFileInfo::exists(picture.path)) {
            QImageReader reader(picture.path);
            reader.setAutoTransform(true);
            const QSize size = reader.size();
            if (size.isValid()) {
                reader.setScaledSize(size.scaled(80, 80, Qt::KeepAspectRatio));
            }
            const QImage small = reader.read();
            if (!small.isNull()) {
                item->setIcon(QPixmap::fromImage(small));
            }
        }
    }
}

} // namespace lumetra
