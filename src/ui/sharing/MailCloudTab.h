#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QTabWidget;

namespace lumetra {

class Session;

// The Cloud / EMail tab: the mail panel (list, compose) and the four cloud services.
class MailCloudTab : public QWidget {
    Q_OBJECT
public:
    explicit MailCloudTab(Session& session, QWidget* parent = nullptr);

    // The text colour of the mail list and the cloud lists, as the look asks.
    void setListTextColor(QRgb color);

    QWidget* PanelEM = nullptr;
    QTableWidget* StringGrid4 = nullptr;
    QWidget* Panel3 = nullptr;
    QLineEdit* Edit15 = nullptr; // sender
    QLineEdit* Edit18 = nullptr; // recipients
    QComboBox* CMBEMACCNT = nullptr;
    QTabWidget* TabControl3 = nullptr;
    QComboBox* CMBALBUMS2 = nullptr;
    QComboBox* CMBSLS2 = nullptr;
    QList<QListWidget*>
        cloudLists; // ListVewAlbs, ListVewPhots, ListVewSets, ListVewPhots2, CloudListView1/3/4

private:
    Session& session_;
};

} // namespace lumetra
