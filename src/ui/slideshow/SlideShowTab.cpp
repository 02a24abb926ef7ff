#include "slideshow/SlideShowTab.h"

#include "app/Named.h"
#include "app/StockIcons.h"
#include "filters/FilterRegistry.h"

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

namespace lumetra {

void SlideShowTab::fillTransitions() {
    ListBox4->clear();
    ListBox4->addItems(FilterRegistry::instance().filtersIn(QStringLiteral("Transition")));
    ListBox4->setCurrentRow(0);
}

void SlideShowTab::BuildShowTree(const QList<ShowNode>& shows) {
    const auto fileName = [](const ShowFile& file) {
        const qsizetype slash = file.path.lastIndexOf(u'/');
        return slash < 0 ? file.name : file.path.mid(slash + 1);
    };
    TreeView2->setUpdatesEnabled(false);
    TreeView2->clear();
    for (int index = 0; index < shows.size(); ++index) {
        const ShowNode& show = shows[index];
        auto* top = new QTreeWidgetItem(TreeView2);
        top->setText(0, QStringLiteral("   ") + show.name + QStringLiteral(" - ") + show.description +
                            QStringLiteral(" - ") + show.dateCreated);
        top->setData(0, Qt::UserRole, show.id);
        top->setData(0, Qt::UserRole + 1, index);
        top->setData(0, Qt::UserRole + 3, show.name);
        top->setIcon(0, stockIcon(StockIcon::Picture));
        for (const ShowFile& picture : show.pictures) {
            auto* item = new QTreeWidgetItem(top);
            item->setText(0, QStringLiteral("   ") + fileName(picture) + QStringLiteral(" - ") +
                                 picture.path + QStringLiteral(" - ") + picture.tranTime +
                                 QStringLiteral(" Seconds - ") + picture.tranEffect + QStringLiteral(" - ") +
                                 picture.lastUpdated.toString());
            item->setData(0, Qt::UserRole, picture.id);
            item->setData(0, Qt::UserRole + 1, index);
            item->setData(0, Qt::UserRole + 2, picture.path);
            item->setData(0, Qt::UserRole + 3, show.name);
            item->setIcon(0, stockIcon(StockIcon::Picture));
        }
        for (const ShowFile& music : show.music) {
            auto* item = new QTreeWidgetItem(top);
            item->setText(0, QStringLiteral("   ") + fileName(music) + QStringLiteral(" - ") + music.path +
                                 QStringLiteral(" - ") + music.type + QStringLiteral(" - ") +
                                 music.lastUpdated.toString());
            item->setData(0, Qt::UserRole, music.id);
            item->setData(0, Qt::UserRole + 1, index);
            item->setData(0, Qt::UserRole + 2, music.path);
            item->setData(0, Qt::UserRole + 3, show.name);
            item->setIcon(0, stockIcon(StockIcon::Music));
        }
    }
    TreeView2->expandAll();
    TreeView2->setUpdatesEnabled(true);
}

} // namespace lumetra
