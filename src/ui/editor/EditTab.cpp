#include "editor/EditTab.h"

#include "app/Named.h"
#include "app/Session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumetra {

EditTab::EditTab(Session& session, QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    setObjectName(QStringLiteral("TabEdit"));
    TabControl2 = named<QTabWidget>("TabControl2");
    TabControl2->setMinimumWidth(340);
    TabControl2->setMaximumWidth(520);

    TabItem6 = named<QWidget>("TabItem6");
    auto* editLayout = new QVBoxLayout(TabItem6);
    ListBox1 = named<QListWidget>("ListBox1");
    TrackBar1 = named<QSlider>("TrackBar1", Qt::Horizontal);
    TrackBar1->setRange(-180, 180);
    editLayout->addWidget(new QLabel(QStringLiteral("Rotate")));
    editLayout->addWidget(TrackBar1);
    editLayout->addWidget(new QLabel(QStringLiteral("Filters and Effects")));
    editLayout->addWidget(ListBox1, 1);
    TabControl2->addTab(TabItem6, QStringLiteral("Edit"));
    for (const char* name : {"Draw", "Shapes", "Text", "Merge"}) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("Tab") + QLatin1String(name));
        TabControl2->addTab(page, QString::fromLatin1(name));
    }

    Image1 = named<QLabel>("Image1");
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumSize(1, 1);
    ScrollBox1 = named<QScrollArea>("ScrollBox1");
    ScrollBox1->setWidget(Image1);
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setAlignment(Qt::AlignCenter);

    Splitter4 = named<QSplitter>("Splitter4", Qt::Horizontal);
    Splitter4->addWidget(TabControl2);
    Splitter4->addWidget(ScrollBox1);
    Splitter4->setStretchFactor(1, 1);
    Splitter4->setSizes({340, 900});

    PopupMenu4 = named<QMenu>("PopupMenu4", this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter4);

    connect(TabControl2, &QTabWidget::currentChanged, this, [this] { TabControl2Change(); });
}

bool EditTab::editSubTabActive() const {
    return TabControl2->currentWidget() == TabItem6;
}

void EditTab::showEditSubTab() {
    TabControl2->setCurrentWidget(TabItem6);
}

int EditTab::imageHeight() const {
    return Image1->height();
}

void EditTab::setImageHeight(int height) {
    Image1->setMinimumHeight(std::max(1, height));
}

void EditTab::TabControl2Change() {
    // Drawing, shapes, text and merging work on the picture at its own size: one screen pixel is one
    // picture pixel there.
    if (!editSubTabActive()) {
        ScrollBox1->setWidgetResizable(false);
        Image1->adjustSize();
    } else {
        ScrollBox1->setWidgetResizable(true);
    }
    Q_EMIT subTabChanged();
}

} // namespace lumetra
