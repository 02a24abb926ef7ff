#pragma once

#include "sharing/CloudPanel.h"
#include "sharing/MailPanel.h"

#include <QWidget>

class QComboBox;
class QTabWidget;
class QTreeWidget;

namespace lumetra {

class Session;

// The Cloud / EMail tab: the mail panel (list, compose) and the four cloud services.
class MailCloudTab : public QWidget {
    Q_OBJECT
public:
    MailCloudTab(Session& session, MailPanelServices mail, CloudPanelServices cloud = {},
                 QWidget* parent = nullptr);

    // The text colour of the mail list and the cloud lists, as the look asks.
    void setListTextColor(QRgb color);

    MailPanel* PanelEM = nullptr;
    CloudPanel* Panel14 = nullptr;
    QTabWidget* TabControl3 = nullptr;
    QComboBox* CMBALBUMS2 = nullptr;
    QComboBox* CMBSLS2 = nullptr;
    QList<QTreeWidget*>
        cloudLists; // ListVewAlbs, ListVewPhots, ListVewSets, ListVewPhots2, CloudListView1/3/4

private:
    Session& session_;
};

} // namespace lumetra
