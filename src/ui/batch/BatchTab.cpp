#include "batch/BatchTab.h"

#include "app/Named.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace lumetra {

BatchTab::BatchTab(Session& session, QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    setObjectName(QStringLiteral("TabBatch"));
    ListBox11 = named<QListWidget>("ListBox11");
    ListBox11->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Panel4 = named<QWidget>("Panel4");
    RDBTCOPY = named<QRadioButton>("RDBTCOPY", QStringLiteral("Copy"));
    RDUSE1 = named<QRadioButton>("RDUSE1", QStringLiteral("Use HTML Pages on Local Computer"));
    Edit6 = named<QLineEdit>("Edit6", QStringLiteral("100"));
    Edit5 = named<QLineEdit>("Edit5", QStringLiteral("80"));
    PopupMenu5 = named<QMenu>("PopupMenu5", this);

    auto* modes = new QGroupBox(QStringLiteral("Operation"));
    auto* modeLayout = new QVBoxLayout(modes);
    modeLayout->addWidget(RDBTCOPY);
    auto* web = new QGroupBox(QStringLiteral("Web Album"));
    auto* webLayout = new QFormLayout(web);
    webLayout->addRow(RDUSE1);
    webLayout->addRow(QStringLiteral("Thumbnail Width"), Edit6);
    webLayout->addRow(QStringLiteral("Thumbnail Height"), Edit5);
    auto* panel = new QVBoxLayout(Panel4);
    panel->addWidget(modes);
    panel->addWidget(web);
    panel->addStretch(1);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(ListBox11);
    splitter->addWidget(Panel4);
    splitter->setSizes({700, 360});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    Q_UNUSED(session_);
}

void BatchTab::AddBatchItem(const QString& path) {
    auto* item = new QListWidgetItem(path, ListBox11);
    item->setData(Qt::UserRole, path);
    item->setSizeHint(QSize(0, 60));
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        reader.setScaledSize(size.scaled(56, 56, Qt::KeepAspectRatio));
    }
    const QImage small = reader.read();
    if (!small.isNull()) {
        item->setIcon(QPixmap::fromImage(small));
    }
}

} // namespace lumetra
