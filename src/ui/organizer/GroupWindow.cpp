#include "organizer/GroupWindow.h"

#include "app/Named.h"
#include "app/Prompter.h"
#include "organizer/AlbumStore.h"
#include "organizer/GroupStore.h"
#include "store/Table.h"
#include "store/TableError.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lumetra {

namespace {

const QString kId = QStringLiteral("ID");
const QString kName = QStringLiteral("Name");
const QString kDescription = QStringLiteral("Description");
const QString kDateCreated = QStringLiteral("DateCreated");

QPushButton* button(const char* name, const QString& text, const QString& hint) {
    return hinted(named<QPushButton>(name, text), hint);
}

} // namespace

GroupWindow::GroupWindow(GroupStore& groups, AlbumStore& albums, Prompter& prompter,
                         std::function<void(const QStringList&)> groupsChanged, QWidget* parent)
    : QDialog(parent)
    , groups_(groups)
    , albums_(albums)
    , prompter_(prompter)
    , groupsChanged_(std::move(groupsChanged)) {
    setObjectName(QStringLiteral("TGroup1"));
    setWindowTitle(QStringLiteral("Group Maintenance"));
    setModal(false);

    Grid1 = named<QTableWidget>("Grid1", 0, 4);
    Grid1->setHorizontalHeaderLabels({kId, kName, kDescription, kDateCreated});
    Grid1->setAlternatingRowColors(true);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->verticalHeader()->hide();
    Grid1->verticalHeader()->setMinimumSectionSize(16);
    Grid1->verticalHeader()->setDefaultSectionSize(21);
    Grid1->horizontalHeader()->setSectionsMovable(true);
    Grid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid1->setColumnHidden(0, true);

    auto* nameLabel = named<QLabel>("Label1", kName);
    Edit1 = named<QLineEdit>("Edit1");
    Edit1->setToolTip(QStringLiteral("Enter Name of Group"));
    nameLabel->setBuddy(Edit1);
    auto* descriptionLabel = named<QLabel>("Label2", kDescription);
    Edit2 = named<QLineEdit>("Edit2");
    Edit2->setToolTip(QStringLiteral("Enter Description of Group"));
    descriptionLabel->setBuddy(Edit2);
    Label3 = named<QLabel>("Label3");

    AddBtn = button("AddBtn", QStringLiteral("Add"), QStringLiteral("Add New Group"));
    EdtBtn = button("EdtBtn", QStringLiteral("Edit"), QStringLiteral("Edit Group Information"));
    SavBtn = button("SavBtn", QStringLiteral("Save"), QStringLiteral("Save Group Information"));
    DeltBtn = button("DeltBtn", QStringLiteral("Delete"), QStringLiteral("Delete Group Information"));

    auto* fields = new QGridLayout;
    fields->addWidget(nameLabel, 0, 0);
    fields->addWidget(Edit1, 0, 1);
    fields->addWidget(Label3, 0, 2);
    fields->addWidget(descriptionLabel, 1, 0);
    fields->addWidget(Edit2, 1, 1, 1, 2);
    fields->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* each : {AddBtn, EdtBtn, SavBtn, DeltBtn}) {
        buttons->addWidget(each);
    }
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid1, 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(Grid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { rowChosen(row); });
    connect(AddBtn, &QPushButton::clicked, this, &GroupWindow::AddBtnClick);
    connect(EdtBtn, &QPushButton::clicked, this, &GroupWindow::EdtBtnClick);
    connect(SavBtn, &QPushButton::clicked, this, &GroupWindow::SavBtnClick);
    connect(DeltBtn, &QPushButton::clicked, this, &GroupWindow::DeltBtnClick);
    resize(407, 205);

    OpenDataFile();
}

void GroupWindow::OpenDataFile() {
    reload(QVariant());
}

void GroupWindow::reload(const QVariant& keepId) {
    const QStringList names = groups_.OpenDataFile();
    if (!keepId.isNull()) {
        groups_.table().locate(kId, {keepId});
    }
    if (groupsChanged_) {
        groupsChanged_(names);
    }
    fillGrid();
}

void GroupWindow::fillGrid() {
    Table& table = groups_.table();
    if (!table.isOpen() || table.state() != Table::State::Browse) {
        return;
    }
    const QVariant currentId = table.value(kId);
    filling_ = true;
    Grid1->setRowCount(0);
    int currentRow = -1;
    for (table.first(); !table.eof(); table.next()) {
        const int row = Grid1->rowCount();
        Grid1->insertRow(row);
        for (int column = 0; column < Grid1->columnCount(); ++column) {
            Grid1->setItem(row, column, new QTableWidgetItem(table.value(column).toString()));
        }
        if (!currentId.isNull() && table.value(kId) == currentId) {
            currentRow = row;
        }
    }
    if (currentRow < 0 || !table.locate(kId, {currentId})) {
        table.first();
        currentRow = Grid1->rowCount() > 0 ? 0 : -1;
    }
    Grid1->setCurrentCell(currentRow, 1);
    filling_ = false;
    showCurrent();
}

void GroupWindow::showCurrent() {
    const Table& table = groups_.table();
    Edit1->setText(table.value(kName).toString());
    Edit2->setText(table.value(kDescription).toString());
    Label3->setText(table.value(kDateCreated).toString());
}

void GroupWindow::rowChosen(int row) {
    if (filling_ || row < 0 || !Grid1->item(row, 0)) {
        return;
    }
    Table& table = groups_.table();
    if (!table.isOpen()) {
        return;
    }
    // Choosing a row drops a new or edited record that was not saved.
    table.cancel();
    table.locate(kId, {Grid1->item(row, 0)->text().toInt()});
    showCurrent();
}

void GroupWindow::AddBtnClick() {
    Table& table = groups_.table();
    if (!table.isOpen()) {
        return;
    }
    table.cancel();
    table.append();
    filling_ = true;
    Grid1->setCurrentCell(-1, -1);
    filling_ = false;
    showCurrent();
    Edit1->setFocus();
}

void GroupWindow::EdtBtnClick() {
    Table& table = groups_.table();
    if (!table.isOpen() || table.state() != Table::State::Browse || table.isEmpty()) {
        return;
    }
    try {
        table.edit();
    } catch (const TableError& error) {
        prompter_.warn(error.message());
        return;
    }
    Edit1->setFocus();
}

void GroupWindow::SavBtnClick() {
    Table& table = groups_.table();
    if (!table.isOpen()) {
        return;
    }
    const Table::State before = table.state();
    try {
        // Typing into the fields of a shown record changes that record, as after Edit.
        if (before == Table::State::Browse) {
            if (table.isEmpty()) {
                table.append();
            } else {
                table.edit();
            }
        }
        table.setValue(kName, Edit1->text());
        table.setValue(kDescription, Edit2->text());
        table.post();
    } catch (const TableError& error) {
        // Nothing is kept: the record goes back to how it was before Save, still being added or
        // edited, so the user can correct the fields and save again.
        table.cancel();
        try {
            if (before == Table::State::Insert) {
                table.append();
            } else if (before == Table::State::Edit) {
                table.edit();
            }
        } catch (const TableError&) {
        }
        prompter_.warn(error.message());
        return;
    }
    const QVariant saved = table.value(kId);
    try {
        reload(saved);
    } catch (const TableError& error) {
        prompter_.warn(error.message());
    }
}

void GroupWindow::DeltBtnClick() {
    Table& table = groups_.table();
    if (!table.isOpen() || (table.state() != Table::State::Insert && table.isEmpty())) {
        return;
    }
    const QString name = Edit1->text();
    try {
        if (albums_.groupInUse(name)) {
            prompter_.warn(
                QStringLiteral("This Group is being used in Organizer. Cannot Delete this Group."));
            return;
        }
        if (!prompter_.askYesNo(QStringLiteral("Do you want to Delete the Group - %1 ?").arg(name))) {
            return;
        }
        table.remove();
    } catch (const TableError& error) {
        prompter_.warn(error.message());
        return;
    }
    fillGrid();
}

} // namespace lumetra
