#include "Fakes.h"

#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "organizer/AlbumTable.h"
#include "organizer/OrganizeTab.h"
#include "store/Table.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace lumetra;

namespace {

class OrganizeTabTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;
    std::unique_ptr<MainWindow> window_;
    OrganizeTab* tab_ = nullptr;

    void click(QTreeWidgetItem* item) {
        tab_->TreeView1->setCurrentItem(item);
        tab_->TreeView1Click();
    }

    int records() {
        Table table(albumTableSchema());
        table.setFileName(dir_.filePath(QStringLiteral("Favorites/Favorites.cds")));
        table.open();
        return table.recordCount();
    }

private Q_SLOTS:
    void init() {
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        AppPaths paths;
        paths.rootPath = dir_.path();
        paths.macAppPath = QStringLiteral(DATA_DIR);
        paths.stylePath = paths.macAppPath + QStringLiteral("Styles/");
        window_ = std::make_unique<MainWindow>(paths, &dialogs_, &prompter_);
        window_->show();
        window_->setActiveTab(MainTab::Organize);
        tab_ = window_->findChild<OrganizeTab*>(QStringLiteral("TabOrganize"));
        QVERIFY(tab_);
        prompter_.questions.clear();
        prompter_.warnings.clear();
        prompter_.answer = [](const QString&) { return true; };
    }

    void cleanup() { window_.reset(); }

    void countersRiseOnEverySaveAndANameInUseIsUpdated() {
        tab_->RDALBUM->setChecked(true);
        tab_->OrgNewBtn->click();
        QCOMPARE(tab_->Edit8->text(), QStringLiteral("New Photo Album 1"));
        QCOMPARE(tab_->Edit9->text(), QStringLiteral("New Photo Album 1 Description"));
        QCOMPARE(tab_->Memo2->toPlainText(), QStringLiteral("Enter New Photo Album 1 Comments Here"));
        tab_->OrgSavBtn->click();
        QCOMPARE(window_->session().WKALBCOUNT, 2);
        QVERIFY(prompter_.warnings.isEmpty());
        QCOMPARE(tab_->TreeView1->topLevelItemCount(), 1);

        click(tab_->TreeView1->topLevelItem(0));
        tab_->Edit9->setText(QStringLiteral("better words"));
        tab_->OrgSavBtn->click();
        QCOMPARE(prompter_.warnings, QStringList{QStringLiteral("Nmae already used.")});
        QCOMPARE(window_->session().WKALBCOUNT, 3);
        QCOMPARE(records(), 1);
        QVERIFY(tab_->TreeView1->topLevelItem(0)->text(0).contains(QStringLiteral("better words")));
        tab_->OrgNewBtn->click();
        QCOMPARE(tab_->Edit8->text(), QStringLiteral("New Photo Album 3"));
    }

    void addingStopsAtTheFirstFileOfTheWrongKind() {
        tab_->RDALBUM->setChecked(true);
        tab_->OrgNewBtn->click();
        tab_->OrgSavBtn->click();
        click(tab_->TreeView1->topLevelItem(0));
        tab_->addFiles({QStringLiteral("/p/a.jpg"), QStringLiteral("/v/b.mp4"), QStringLiteral("/p/c.jpg")});
        QCOMPARE(prompter_.warnings,
                 QStringList{
                     QStringLiteral("You must can only Add Videos to Video Play Lists, Music to Music Play "
                                    "Lists and Photos to Photo Albums.")});
        QCOMPARE(records(), 2); // the album and a.jpg

        tab_->TreeView1->clearSelection();
        tab_->TreeView1->setCurrentItem(nullptr);
        prompter_.warnings.clear();
        tab_->addFiles({QStringLiteral("/p/d.jpg")});
        QCOMPARE(prompter_.warnings,
                 QStringList{QStringLiteral(
                     "You must Select Video Play List, Music to Music Play List or Photo Albums.")});
    }

    void clickingAFileFillsTheFieldsAndCutsTheDescription() {
        tab_->OrgNewBtn->click();
        tab_->OrgSavBtn->click();
        click(tab_->TreeView1->topLevelItem(0));
        tab_->addFiles({QStringLiteral("/p/beach.jpg")});
        QTreeWidgetItem* file = tab_->TreeView1->topLevelItem(0)->child(0);
        QVERIFY(file);
        click(file);
        tab_->Edit9->setText(QStringLiteral("Beach - day one"));
        tab_->OrgSavBtn->click(); // CURR_TYPE is "DA": the file's own record
        file = tab_->TreeView1->topLevelItem(0)->child(0);
        click(file);
        QCOMPARE(tab_->Edit8->text(), QStringLiteral("beach.jpg"));
        QCOMPARE(tab_->Edit9->text(), QStringLiteral("Beach"));
        QCOMPARE(tab_->Edit10->text(), QStringLiteral("/p/beach.jpg"));
        QCOMPARE(window_->session().CURR_TYPE, QStringLiteral("DA"));
    }

    void deletingAskedAndDeleteAllNot() {
        tab_->OrgNewBtn->click();
        tab_->OrgSavBtn->click();
        click(tab_->TreeView1->topLevelItem(0));
        tab_->addFiles({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
        click(tab_->TreeView1->topLevelItem(0)->child(0));
        prompter_.answer = [](const QString&) { return false; };
        tab_->OrgDelBtn->click();
        QCOMPARE(records(), 3);
        prompter_.answer = [](const QString&) { return true; };
        tab_->OrgDelBtn->click();
        QCOMPARE(
            prompter_.questions.last(),
            QStringLiteral("Do you want to Delete this Photo - a.jpg from Photo Album New Photo Album 1 ?"));
        QCOMPARE(records(), 2);

        prompter_.questions.clear();
        for (QAction* action : tab_->PopupMenu1->actions()) {
            if (action->text() == QLatin1String("Delete All")) {
                action->trigger();
            }
        }
        QVERIFY(prompter_.questions.isEmpty());
        QCOMPARE(records(), 0);
        QCOMPARE(tab_->TreeView1->topLevelItemCount(), 0);
    }
};

} // namespace

QTEST_MAIN(OrganizeTabTest)
#include "tst_organizetab.moc"
