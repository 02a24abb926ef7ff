// The program's start: the window appears with the Edit tab made and the rest follows. Whatever comes
// first, the following steps or a user's click, the window ends up as a whole start makes it.
#include "Fakes.h"
#include "WindowPaths.h"

#include "app/MainWindow.h"
#include "app/TableRecovery.h"
#include "editor/EditTab.h"
#include "organizer/AlbumTable.h"
#include "organizer/OrganizeTab.h"
#include "store/Table.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace lumetra;

namespace {

// A data folder with two albums of one picture each.
void makeAlbums(const QString& root) {
    QDir().mkpath(root + QStringLiteral("/Favorites"));
    Table albums(albumTableSchema());
    albums.setFileName(root + QStringLiteral("/Favorites/Favorites.cds"));
    albums.createEmpty();
    const QList<QStringList> records = {{" A", "Summer", "Summer", ""},
                                        {" A", "Winter", "Winter", ""},
                                        {"DA", "beach.jpg", "Summer", "/photos/beach.jpg"},
                                        {"DA", "snow.jpg", "Winter", "/photos/snow.jpg"}};
    for (const QStringList& record : records) {
        albums.append();
        albums.setValue(QStringLiteral("RecordType"), record[0]);
        albums.setValue(QStringLiteral("Name"), record[1]);
        albums.setValue(QStringLiteral("LinkName"), record[2]);
        albums.setValue(QStringLiteral("Path"), record[3]);
        albums.post();
    }
    albums.close();
}

// Every control of the window and its secondary windows, by class, name and place in the tree, with
// what it shows when it is a list, a tree, a tab bar or a toolbar button. Sorted: the toolkit makes
// some of its own parts (scroll bars) in an order of its own.
QStringList sortedShape(const QWidget* widget);

QStringList shape(const QWidget* widget, const QString& at = QString()) {
    const QString here =
        at + u'/' + QLatin1String(widget->metaObject()->className()) + u':' + widget->objectName();
    QStringList lines{here};
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        for (int i = 0; i < combo->count(); ++i) {
            lines.append(here + QStringLiteral(" item ") + combo->itemText(i));
        }
    } else if (const auto* tree = qobject_cast<const QTreeWidget*>(widget)) {
        lines.append(here + QStringLiteral(" top items ") + QString::number(tree->topLevelItemCount()));
    } else if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
        for (int i = 0; i < bar->count(); ++i) {
            lines.append(here + QStringLiteral(" tab ") + bar->tabText(i));
        }
        lines.append(here + QStringLiteral(" current ") + QString::number(bar->currentIndex()));
    } else if (const auto* button = qobject_cast<const QToolButton*>(widget)) {
        lines.append(here + u' ' + button->text() +
                     (button->isEnabled() ? QStringLiteral(" on") : QString()));
    }
    for (const QObject* child : widget->children()) {
        if (const auto* childWidget = qobject_cast<const QWidget*>(child)) {
            lines.append(shape(childWidget, here));
        }
    }
    return lines;
}

QStringList sortedShape(const QWidget* widget) {
    QStringList lines = shape(widget);
    lines.sort();
    return lines;
}

} // namespace

class ProgressiveStartTest : public QObject {
    Q_OBJECT

    FakeFileDialogs dialogs_;
    FakePrompter prompter_;

private Q_SLOTS:
    void theStepsEndInTheWindowOfAWholeStart() {
        QTemporaryDir wholeRoot;
        QTemporaryDir progressiveRoot;
        makeAlbums(wholeRoot.path());
        makeAlbums(progressiveRoot.path());

        MainWindow whole(pathsFor(wholeRoot.path()), &dialogs_, &prompter_);
        whole.show();
        QVERIFY(QTest::qWaitForWindowExposed(&whole));
        const QStringList expected = sortedShape(&whole);
        whole.close();

        MainWindow window(pathsFor(progressiveRoot.path()), MainWindow::Build::Progressive, &dialogs_,
                          &prompter_);
        bool built = false;
        window.whenBuilt([&built] { built = true; });
        auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("TabControl1"));
        QCOMPARE(tabs->count(), 7);
        QVERIFY(qobject_cast<EditTab*>(tabs->widget(static_cast<int>(MainTab::Edit))));
        QVERIFY(!window.findChild<OrganizeTab*>()); // left for after the first paint
        QVERIFY(!window.optionsWindow());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(built);
        QCOMPARE(sortedShape(&window), expected);
        QVERIFY(!window.startFailure());
        window.close();
    }

    void aClickBeforeThePagesAreMadeFindsThem() {
        QTemporaryDir root;
        makeAlbums(root.path());
        MainWindow window(pathsFor(root.path()), MainWindow::Build::Progressive, &dialogs_, &prompter_);
        window.show();
        // No turn of the event loop yet: nothing but the Edit tab is made when the click comes.
        QVERIFY(!window.findChild<OrganizeTab*>());
        auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("TabControl1"));
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->tabRect(static_cast<int>(MainTab::Organize)).center());
        QCOMPARE(window.activeTab(), MainTab::Organize);
        auto* organize = qobject_cast<OrganizeTab*>(tabs->currentWidget());
        QVERIFY(organize);
        QCOMPARE(organize->TreeView1->topLevelItemCount(), 2); // the albums, read from the table
        // The tab rules ran on the page made for the click.
        QCOMPARE(window.findChild<QToolButton*>(QStringLiteral("FavoriteBtn"))->text(),
                 QStringLiteral("Album"));
        QVERIFY(window.findChild<QToolButton*>(QStringLiteral("TOpenBtn"))->isEnabled());
        // A secondary window behind a toolbar button is there too.
        auto* groups = window.findChild<QToolButton*>(QStringLiteral("GroupBtn"));
        QTest::mouseClick(groups, Qt::LeftButton);
        auto* groupWindow = window.findChild<QDialog*>(QStringLiteral("TGroup1"));
        QVERIFY(groupWindow);
        QVERIFY(groupWindow->isVisible());
        groupWindow->close();
        window.close();
    }

    void quittingOverADamagedTableAfterThePaintEndsQuietly() {
        QTemporaryDir root;
        QDir().mkpath(root.filePath(QStringLiteral("Favorites")));
        const QString damaged = root.filePath(QStringLiteral("Favorites/Favorites.cds"));
        const QByteArray bad("not a table at all, only some words that fill a page");
        {
            QFile file(damaged);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bad);
        }
        FakePrompter prompter;
        prompter.answer = [](const QString&) { return false; }; // quit
        MainWindow window(pathsFor(root.path()), MainWindow::Build::Progressive, &dialogs_, &prompter);
        window.show(); // the album table is read after the first paint
        QTRY_VERIFY(window.startFailure());
        QCOMPARE(prompter.questions.size(), 1);
        QVERIFY(prompter.questions[0].contains(QStringLiteral("Favorites.cds")));
        bool quit = false;
        try {
            std::rethrow_exception(window.startFailure());
        } catch (const QuitRequested&) {
            quit = true;
        } catch (...) {
        }
        QVERIFY(quit);
        QVERIFY(!window.isVisible());
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bad); // left as it was
    }
};

QTEST_MAIN(ProgressiveStartTest)
#include "tst_progressivestart.moc"
