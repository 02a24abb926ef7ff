#include "app/SelectFileWindow.h"

#include "app/Named.h"
#include "app/Session.h"
#include "store/FilterExpression.h"
#include "store/Table.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumetra {

SelectFileWindow::SelectFileWindow(Session& session, Table& albums, QWidget* parent)
    : QDialog(parent)
    , session_(session)
    , albums_(albums) {
    setObjectName(QStringLiteral("TSelectFile1"));
    ListBox1 = named<QListWidget>("ListBox1");
    ListBox1->setIconSize(QSize(20, 20));
    ListBox1->setWordWrap(true);
    Label1 = named<QLabel>("Label1", QStringLiteral("Enter File Name for Favorites:"));
    Edit1 = named<QLineEdit>("Edit1");
    OKBtn = named<QPushButton>("OKBtn", QStringLiteral("OK"));
    CancelBtn = named<QPushButton>("CancelBtn", QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox1, 1);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &SelectFileWindow::select);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &SelectFileWindow::select);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(300, 320);
}

void SelectFileWindow::showEvent(QShowEvent* event) {
    session_.CANCEL_FLG = true;
    if (session_.FRMSAVE_FLG == QLatin1String("OO")) {
        setWindowTitle(QStringLiteral("Select Favorite File"));
        ListBox1->setMinimumHeight(145);
        Edit1->hide();
        Label1->hide();
        OKBtn->setText(QStringLiteral("Select"));
        fillAlbums();
    }
    QDialog::showEvent(event);
}

void SelectFileWindow::fillAlbums() {
    ListBox1->clear();
    if (!albums_.isOpen()) {
        return;
    }
    albums_.setFilter(QStringLiteral("[RecordType] = ") + quotedFilterValue(QStringLiteral(" A")));
    for (albums_.first(); !albums_.eof(); albums_.next()) {
        const QString name = albums_.value(QStringLiteral("Name")).toString();
        auto* item = new QListWidgetItem(name, ListBox1);
        item->setData(Qt::UserRole, name);
        item->setSizeHint(QSize(105, 60));
        const QString icon = albums_.value(QStringLiteral("Path")).toString();
        if (!icon.trimmed().isEmpty() && QFileInfo::exists(icon)) {
            QImageReader reader(icon);
            reader.setScaledSize(QSize(20, 20));
            item->setIcon(QPixmap::fromImage(reader.read()));
        }
    }
    albums_.setFilter(QString());
}

void SelectFileWindow::select() {
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item) {
        return;
    }
    session_.CURR_PHOTOALBUM = item->data(Qt::UserRole).toString();
    session_.CANCEL_FLG = false;
    accept();
}

} // namespace lumetra
