#include "sharing/MailCloudTab.h"

#include "app/Named.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lumetra {

MailCloudTab::MailCloudTab(Session& session, MailPanelServices mail, QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    setObjectName(QStringLiteral("TabEMail"));
    PanelEM = new MailPanel(session, std::move(mail));

    TabControl3 = named<QTabWidget>("TabControl3");
    CMBALBUMS2 = named<QComboBox>("CMBALBUMS2");
    CMBSLS2 = named<QComboBox>("CMBSLS2");
    const QList<QPair<QString, QStringList>> services = {
        {QStringLiteral("Google"), {QStringLiteral("ListVewAlbs"), QStringLiteral("ListVewPhots")}},
        {QStringLiteral("flickr"), {QStringLiteral("ListVewSets"), QStringLiteral("ListVewPhots2")}},
        {QStringLiteral("Facebook"), {QStringLiteral("CloudListView1")}},
        {QStringLiteral("DropBox"), {QStringLiteral("CloudListView3"), QStringLiteral("CloudListView4")}}};
    for (const auto& [service, lists] : services) {
        auto* page = new QWidget(TabControl3);
        auto* pageLayout = new QVBoxLayout(page);
        for (const QString& name : lists) {
            auto* list = new QListWidget;
            list->setObjectName(name);
            cloudLists.append(list);
            pageLayout->addWidget(list);
        }
        TabControl3->addTab(page, service);
    }
    auto* cloudPanel = new QWidget;
    auto* cloudLayout = new QVBoxLayout(cloudPanel);
    cloudLayout->setContentsMargins(0, 0, 0, 0);
    auto* choosers = new QFormLayout;
    choosers->addRow(QStringLiteral("Album"), CMBALBUMS2);
    choosers->addRow(QStringLiteral("Slide Show"), CMBSLS2);
    cloudLayout->addLayout(choosers);
    cloudLayout->addWidget(TabControl3, 1);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(PanelEM);
    splitter->addWidget(cloudPanel);
    splitter->setSizes({640, 420});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    Q_UNUSED(session_);
}

void MailCloudTab::setListTextColor(QRgb color) {
    const QString sheet = QStringLiteral("color: #%1;").arg(color & 0xFFFFFF, 6, 16, QChar(u'0'));
    PanelEM->StringGrid4->setStyleSheet(sheet);
    for (QListWidget* list : std::as_const(cloudLists)) {
        list->setStyleSheet(sheet);
    }
}

} // namespace lumetra
