#pragma once

#include "sharing/MailPanel.h"

#include <QWidget>

class QComboBox;
class QListWidget;
class QTabWidget;

namespace lumetra {

class Session;

// The Cloud / EMail tab: the mail panel (list, compose) and the four cloud services.
class MailCloudTab : public QWidget {
    Q_OBJECT
public:
    MailCloudTab(Session& session, MailPanelServices mail, QWidget* parent = nullptr);

    // The text colour of the mail list and the cloud lists, as the look asks.
    void setListTextColor(QRgb color);

    MailPanel* PanelEM = nullptr;
    QTabWidget* TabControl3 = nullptr;
    QComboBox* CMBALBUMS2 = nullptr;
    QComboBox* CMBSLS2 = nullptr;
    QList<QListWidget*>
        cloudLists; // ListVewAlbs, ListVewPhots, ListVewSets, ListVewPhots2, CloudListView1/3/4

private:
    Session& session_;
};

} // namespace lumetra
