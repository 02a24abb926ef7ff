/*
 * Drives the group window through its own buttons, edit fields and grid, over real stores that
 * write to a temporary folder. A scripted prompter stands in for message boxes and records
 * warnings and questions, while a callback collects each list of names the window hands out. Tests
 * therefore check three places: the grid, the table behind it and the announced lists. These do
 * not change together: saving announces a new list at once, deleting does so only at the next
 * load. Every test starts from the nine default groups.
 */
#include "Fakes.h"

#include "app/AppPaths.h"
#include "app/Session.h"
#include "organizer/AlbumStore.h"
#include "organizer/GroupStore.h"
#include "organizer/GroupWindow.h"
#include "store/Table.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lumetra;

namespace {

// The grid and later loads list groups by name, whereas the very first announcement keeps the
// order of defaultGroups(); tests have to pick the matching one.
QStringList sortedDefaults() {
    QStringList names = GroupStore::defaultGroups();
    names.sort();
    return names;
}

} // namespace

class GroupWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<GroupStore> groups_;
    std::unique_ptr<AlbumStore> albums_;
    // The window holds a reference to it, so it has to outlive the window. Tests set its answer
    // before clicking and read its lists afterwards.
    FakePrompter prompter_;
    QList<QStringList> announced_; // every list handed to groupsChanged
    // Declared last so that it is destroyed first: it refers to both stores and the prompter, and
    // its callback appends to the list above.
    std::unique_ptr<GroupWindow> window_;

    // Reads the cells in row order, so the result also shows the sorting. Column 1 holds the name,
    // 2 the description and 3 the creation time.
    QStringList gridColumn(int column) const {
        QStringList texts;
        for (int row = 0; row < window_->Grid1->rowCount(); ++row) {
            texts.append(window_->Grid1->item(row, column)->text());
        }
        return texts;
    }

    // Finds the row by the exact name in the grid and makes it current, to which the window reacts
    // as to a user's choice. An unknown name fails with that name as the message.
    void choose(const QString& name) {
        const int row = gridColumn(1).indexOf(name);
        QVERIFY2(row >= 0, qPrintable(name));
        window_->Grid1->setCurrentCell(row, 2);
    }

    // Writes the record straight into the album table, because only the Type field matters to the
    // group window. The values belong to the appended record and are stored by post().
    void addAlbumOfGroup(const QString& group) {
        Table& table = albums_->table();
        table.append();
        table.setValue(QStringLiteral("RecordType"), QStringLiteral(" A"));
        table.setValue(QStringLiteral("Name"), QStringLiteral("Summer"));
        table.setValue(QStringLiteral("LinkName"), QStringLiteral("Summer"));
        table.setValue(QStringLiteral("Type"), group);
        table.post();
    }

    void addGroup(const QString& name, const QString& description) {
        window_->AddBtn->click();
        window_->Edit1->setText(name);
        window_->Edit2->setText(description);
        window_->SavBtn->click();
    }

private Q_SLOTS:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        AppPaths paths;
        paths.rootPath = dir_->path();
        session_ = std::make_unique<Session>(paths);
        groups_ = std::make_unique<GroupStore>(*session_);
        albums_ = std::make_unique<AlbumStore>(*session_);
        // Opened before the window is built, so that albums can be searched as soon as a group is
        // to be deleted.
        albums_->OpenAlbumFile(dir_->filePath(QStringLiteral("Favorites.cds")));
        prompter_ = FakePrompter();
        // Cleared before the window is constructed, since the constructor already loads the groups
        // and announces the first list. Every test counts from that one entry.
        announced_.clear();
        window_ = std::make_unique<GroupWindow>(
            *groups_, *albums_, prompter_, [this](const QStringList& names) { announced_.append(names); });
    }

    // Takes things down in reverse order of creation. Left to the next init(), the folder would be
    // replaced first, while the old window and stores were still using it.
    void cleanup() {
        window_.reset();
        albums_.reset();
        groups_.reset();
        session_.reset();
        dir_.reset();
    }

    void firstStartListsTheNineDefaultGroups() {
        QVERIFY(QFileInfo::exists(dir_->filePath(QStringLiteral("Groups.cds"))));
        QCOMPARE(announced_.size(), 1);
        // The first list comes in the built-in order, although the grid already shows the names
        // sorted.
        QCOMPARE(announced_.first(), GroupStore::defaultGroups());
        QCOMPARE(gridColumn(1), sortedDefaults());
        QVERIFY(window_->Grid1->isColumnHidden(0));
        QCOMPARE(window_->Grid1->horizontalHeaderItem(3)->text(), QStringLiteral("DateCreated"));
        QVERIFY(!window_->isModal());
        // The first group in name order is the current one.
        QCOMPARE(window_->Edit1->text(), QStringLiteral("Associates"));
    }

    void choosingARowShowsThatGroup() {
        choose(QStringLiteral("Vacation"));
        const int row = window_->Grid1->currentRow();
        QCOMPARE(window_->Edit1->text(), QStringLiteral("Vacation"));
        QCOMPARE(window_->Edit2->text(), window_->Grid1->item(row, 2)->text());
        QCOMPARE(window_->Label3->text(), window_->Grid1->item(row, 3)->text());
        QCOMPARE(window_->Label3->text().size(), 14);
    }

    void savingANewGroupRefillsTheGroupLists() {
        addGroup(QStringLiteral("Pets"), QStringLiteral("Dogs and cats"));
        QVERIFY(prompter_.warnings.isEmpty());
        QStringList expected = sortedDefaults();
        expected.append(QStringLiteral("Pets"));
        expected.sort();
        // One announcement from the start and one from saving; a second reload on save would make
        // it three.
        QCOMPARE(announced_.size(), 2);
        QCOMPARE(announced_.last(), expected);
        QCOMPARE(gridColumn(1), expected);
        // The saved group stays current, with the time it was started.
        QCOMPARE(window_->Grid1->currentRow(), expected.indexOf(QStringLiteral("Pets")));
        QCOMPARE(window_->Edit2->text(), QStringLiteral("Dogs and cats"));
        QCOMPARE(window_->Label3->text().size(), 14);

        // It is in the file, for the next start.
        GroupStore reopened(*session_);
        QCOMPARE(reopened.OpenDataFile(), expected);
    }

    void editingAGroupRenamesIt() {
        choose(QStringLiteral("Church"));
        window_->EdtBtn->click();
        window_->Edit1->setText(QStringLiteral("Temple"));
        window_->SavBtn->click();
        QStringList expected = sortedDefaults();
        expected.replace(expected.indexOf(QStringLiteral("Church")), QStringLiteral("Temple"));
        expected.sort();
        QCOMPARE(announced_.last(), expected);
        // Still nine records: the edit changed the existing one and did not add another.
        QCOMPARE(groups_->table().recordCount(), 9);
    }

    void deletingAGroup_data() {
        QTest::addColumn<QString>("albumGroup"); // empty: no album at all
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("in use") << "Work" << true << true << false;
        // Only an exact match counts as use. An album of "work" does not protect the group "Work",
        // so the user is asked and the answer decides.
        QTest::newRow("other case in use, Yes") << "work" << true << false << true;
        QTest::newRow("other case in use, No") << "work" << false << false << false;
        QTest::newRow("unused, Yes") << "" << true << false << true;
    }

    void deletingAGroup() {
        QFETCH(QString, albumGroup);
        QFETCH(bool, answer);
        QFETCH(bool, refused);
        QFETCH(bool, deleted);
        if (!albumGroup.isEmpty()) {
            addAlbumOfGroup(albumGroup);
        }
        // Set before the click, because the question is asked and answered within it.
        prompter_.answer = [answer](const QString&) { return answer; };
        choose(QStringLiteral("Work"));
        window_->DeltBtn->click();

        if (refused) {
            QCOMPARE(prompter_.warnings,
                     QStringList{
                         QStringLiteral("This Group is being used in Organizer. Cannot Delete this Group.")});
            // The check for use comes before the question, so a refused deletion never asks, even
            // though the answer would have been yes.
            QVERIFY(prompter_.questions.isEmpty());
        } else {
            QVERIFY(prompter_.warnings.isEmpty());
            QCOMPARE(prompter_.questions.size(), 1);
            QVERIFY(prompter_.questions.first().contains(QStringLiteral("Work")));
        }
        QCOMPARE(gridColumn(1).contains(QStringLiteral("Work")), !deleted);
        QCOMPARE(groups_->table().recordCount(), deleted ? 8 : 9);
        // The group lists learn of it when the groups are next loaded.
        QCOMPARE(announced_.size(), 1);
        window_->OpenDataFile();
        QCOMPARE(announced_.last().contains(QStringLiteral("Work")), !deleted);
    }

    void aTooLongNameIsRefused_data() {
        QTest::addColumn<bool>("adding");
        QTest::newRow("new group") << true;
        QTest::newRow("edited group") << false;
    }

    void aTooLongNameIsRefused() {
        QFETCH(bool, adding);
        // Well above the limit of 20 characters; the exact border, 20 accepted and 21 refused, is
        // tested further down.
        const QString tooLong(25, u'x');
        if (adding) {
            window_->AddBtn->click();
        } else {
            choose(QStringLiteral("Doctor"));
            window_->EdtBtn->click();
        }
        window_->Edit1->setText(tooLong);
        window_->SavBtn->click();
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY(!prompter_.warnings.first().isEmpty());
        QCOMPARE(announced_.size(), 1);
        QCOMPARE(groups_->table().recordCount(), 9);
        // Loading again shows that the refused text did not reach the stored groups, neither as a
        // new record nor as a changed name.
        window_->OpenDataFile();
        QCOMPARE(announced_.last(), sortedDefaults());
    }

    void aCorrectedNameSavesAfterARefusal() {
        window_->AddBtn->click();
        window_->Edit1->setText(QString(21, u'x'));
        window_->SavBtn->click();
        QCOMPARE(prompter_.warnings.size(), 1);
        window_->Edit1->setText(QString(20, u'x'));
        // Saved without another click on the Add button, so the refused entry has to stay open for
        // correction. It counts once: nine groups become ten.
        window_->SavBtn->click();
        QCOMPARE(prompter_.warnings.size(), 1);
        QCOMPARE(groups_->table().recordCount(), 10);
        QVERIFY(announced_.last().contains(QString(20, u'x')));
    }
};

QTEST_MAIN(GroupWindowTest)
#include "tst_groupwindow.moc"
