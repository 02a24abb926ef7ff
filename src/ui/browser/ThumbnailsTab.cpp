#include "browser/ThumbnailsTab.h"

#include "app/Named.h"
#include "app/Session.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace lumetra {

ThumbnailsTab::ThumbnailsTab(Session& session, QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    setObjectName(QStringLiteral("TabThumbs"));
    ToolBar4 = named<QToolBar>("ToolBar4");
    CMBFILTER = named<QComboBox>("CMBFILTER");
    CMBFILTER->setToolTip(QStringLiteral("Select Filter to display Photos"));
    CMBFAVORITES = named<QComboBox>("CMBFAVORITES");
    CMBSLSTHM = named<QComboBox>("CMBSLSTHM");
    for (QComboBox* box : {CMBFILTER, CMBFAVORITES, CMBSLSTHM}) {
        box->setMinimumWidth(220);
    }
    ToolBar4->addWidget(CMBFILTER);
    ToolBar4->addSeparator();
    ToolBar4->addWidget(new QLabel(QStringLiteral(" Album: ")));
    ToolBar4->addWidget(CMBFAVORITES);
    ToolBar4->addSeparator();
    ToolBar4->addWidget(new QLabel(QStringLiteral(" Slide Show: ")));
    ToolBar4->addWidget(CMBSLSTHM);

    ListBox7 = named<QListWidget>("ListBox7");
    ListBox7->setViewMode(QListView::IconMode);
    ListBox7->setResizeMode(QListView::Adjust);
    ListBox7->setIconSize(QSize(160, 120));
    ListBox7->setSpacing(8);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ToolBar4);
    layout->addWidget(ListBox7, 1);
}

void ThumbnailsTab::InitFileTypes() {
    session_.fileTypes.InitFileTypes();
    CMBFILTER->clear();
    for (const ThumbnailFilter& filter : thumbnailFilters()) {
        CMBFILTER->addItem(filter.text);
    }
    CMBFILTER->setCurrentIndex(ALL_PICTURES_FILTER);
}

bool ThumbnailsTab::hasThumbnails() const {
    return ListBox7->count() > 0;
}

} // namespace lumetra
