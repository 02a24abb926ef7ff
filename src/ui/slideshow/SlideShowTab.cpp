#include "slideshow/SlideShowTab.h"

#include "app/Named.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lumetra {

SlideShowTab::SlideShowTab(Session& session, QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    setObjectName(QStringLiteral("TabSlideShow"));
    Panel1 = named<QWidget>("Panel1");
    CMBSLS = named<QComboBox>("CMBSLS");
    Edit11 = named<QLineEdit>("Edit11");
    ListBox4 = named<QListWidget>("ListBox4");
    auto* panel = new QVBoxLayout(Panel1);
    panel->addWidget(new QLabel(QStringLiteral("Slide Show:")));
    panel->addWidget(CMBSLS);
    panel->addWidget(new QLabel(QStringLiteral("Slide Show Name:")));
    panel->addWidget(Edit11);
    panel->addWidget(new QLabel(QStringLiteral("Transition:")));
    panel->addWidget(ListBox4, 1);

    TreeView2 = named<QTreeWidget>("TreeView2");
    TreeView2->setHeaderHidden(true);
    PopupMenu2 = named<QMenu>("PopupMenu2", this);

    Splitter1 = named<QSplitter>("Splitter1", Qt::Horizontal);
    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(TreeView2);
    Splitter1->setStretchFactor(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);
    setSettingsWidth(350);
    Q_UNUSED(session_);
}

void SlideShowTab::setSettingsWidth(int width) {
    const int total = std::max(Splitter1->width(), width + 200);
    Splitter1->setSizes({width, total - width});
}

} // namespace lumetra
