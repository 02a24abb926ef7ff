#include "organizer/OrganizeTab.h"

#include "app/Named.h"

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
    Q_UNUSED(session_);
}

} // namespace lumetra
