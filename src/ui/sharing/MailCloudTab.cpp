/*
 * Puts a mail panel and a cloud panel side by side in a movable split and exposes the cloud
 * panel's inner controls as its own members. Without a showStatus from the caller, cloud messages
 * appear in the mail panel's Label24, so PanelEM is created first.
 */
#include "sharing/MailCloudTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>

namespace lumetra {

MailCloudTab::MailCloudTab(Session& session, MailPanelServices mail, CloudPanelServices cloud,
                           QWidget* parent)
    : QWidget(parent)
    , session_(session) {
    setObjectName(QStringLiteral("TabEMail"));
    PanelEM = new MailPanel(session, std::move(mail));
    if (!cloud.showStatus) {
        cloud.showStatus = [this](const QString& text) {
            PanelEM->Label24->setText(text);
            PanelEM->Label24->show();
        };
    }
    Panel14 = new CloudPanel(session, std::move(cloud));
    TabControl3 = Panel14->TabControl3;
    CMBALBUMS2 = Panel14->CMBALBUMS2;
    CMBSLS2 = Panel14->CMBSLS2;
    cloudLists = Panel14->lists();

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(PanelEM);
    splitter->addWidget(Panel14);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({560, 520});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

void MailCloudTab::setListTextColor(QRgb color) {
    // The mask drops the alpha byte and the padding keeps six digits: 0xFF00FF80 gives #00ff80.
    const QString sheet = QStringLiteral("color: #%1;").arg(color & 0xFFFFFF, 6, 16, QChar(u'0'));
    PanelEM->StringGrid4->setStyleSheet(sheet);
    for (QTreeWidget* list : std::as_const(cloudLists)) {
        list->setStyleSheet(sheet);
    }
}

} // namespace lumetra
