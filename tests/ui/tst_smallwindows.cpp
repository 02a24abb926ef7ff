/*
 * Three small windows are driven as a user would drive them, and what they leave behind is
 * checked. The two modal ones block inside ask() or exec(), so the checks and clicks are queued on
 * a zero-delay timer and run in the window's own event loop. The outcome is read after the call
 * returns, from the return value or from fields of the shared Session. The paging window does not
 * block and is clicked directly.
 */
#include "app/AppPaths.h"
#include "app/HelpText.h"
#include "app/MessageWindow.h"
#include "app/QuickStartWindow.h"
#include "app/SelectFileWindow.h"
#include "app/Session.h"
#include "organizer/AlbumTable.h"
#include "store/Table.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lumetra;

class SmallWindowsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    AppPaths paths() const {
        AppPaths p;
        p.rootPath = dir_.path();
        return p;
    }

private Q_SLOTS:
    void confirmationAnswersOkOnlyForOk_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << "ok" << true;
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("close box") << "close" << false;
        QTest::newRow("Escape") << "escape" << false;
    }

    void confirmationAnswersOkOnlyForOk() {
        QFETCH(QString, how);
        QFETCH(bool, ok);
        Session session(paths());
        MessageWindow window(session);
        // Set after the window is built but before ask(), so the label has to take the text when
        // the question is put.
        session.MESSAGEWIN_MSG = QStringLiteral("Do you want to Delete this Album ?");
        QTimer::singleShot(0, &window, [&] {
            QCOMPARE(window.Label1->text(), session.MESSAGEWIN_MSG);
            if (how == QLatin1String("ok")) {
                window.OKBtn->click();
            } else if (how == QLatin1String("cancel")) {
                window.CancelBtn->click();
            } else if (how == QLatin1String("escape")) {
                QTest::keyClick(&window, Qt::Key_Escape);
            } else {
                window.close();
            }
        });
        QCOMPARE(window.ask(), ok);
        QCOMPARE(session.CANCEL_FLG, !ok);
    }

    void albumSelectionListsPhotoAlbumsOnly() {
        Session session(paths());
        Table albums(albumTableSchema());
        albums.setFileName(dir_.filePath(QStringLiteral("albums.cds")));
        albums.createEmpty();
        // Five record types, of which only " A" may reach the list. Summer is added before Autumn,
        // so the order checked below must come from the ordering by Name.
        const QList<QPair<QString, QString>> records = {{" A", "Summer"}, {" V", "Trips"},  {" M", "Songs"},
                                                        {"DA", "a.jpg"},  {" A", "Autumn"}, {"DV", "b.mp4"}};
        for (const auto& [type, name] : records) {
            albums.append();
            albums.setValue(QStringLiteral("RecordType"), type);
            albums.setValue(QStringLiteral("Name"), name);
            albums.setValue(QStringLiteral("LinkName"), name);
            albums.post();
        }
        albums.setOrdering(QStringLiteral("Name"));
        SelectFileWindow window(session, albums);
        // This mode has to be set before exec(); the title, the "Select" caption and the hidden
        // edit field are checked for it.
        session.FRMSAVE_FLG = QStringLiteral("OO");
        QTimer::singleShot(0, &window, [&] {
            QStringList shown;
            for (int i = 0; i < window.ListBox1->count(); ++i) {
                shown.append(window.ListBox1->item(i)->text());
            }
            QCOMPARE(shown, (QStringList{"Autumn", "Summer"}));
            QCOMPARE(window.windowTitle(), QStringLiteral("Select Favorite File"));
            QCOMPARE(window.OKBtn->text(), QStringLiteral("Select"));
            QVERIFY(!window.Edit1->isVisible());
            window.OKBtn->click(); // nothing selected: nothing happens
            QVERIFY(window.isVisible());
            // Rows count from 0 in name order, so row 1 is Summer, the name expected in
            // CURR_PHOTOALBUM.
            window.ListBox1->setCurrentRow(1);
            window.OKBtn->click();
        });
        window.exec();
        QCOMPARE(session.CURR_PHOTOALBUM, QStringLiteral("Summer"));
        QVERIFY(!session.CANCEL_FLG);
        // The window works on the caller's own table, and a filter left on it would hide the other
        // record types from whoever reads it next.
        QVERIFY(albums.filter().isEmpty());
    }

    void quickStartPagesWrapForwardAndStopBackward() {
        HelpText text(QStringLiteral(DATA_DIR) + QStringLiteral("Help"));
        QuickStartWindow window(text);
        window.show();
        QCOMPARE(window.page(), 1);
        window.PrevBtn->click();
        QCOMPARE(window.page(), 1);
        // Eight steps from page 1 lead to page 9, the last one; the ninth click below wraps to 1.
        for (int i = 0; i < 8; ++i) {
            window.NextBtn->click();
        }
        QCOMPARE(window.page(), 9);
        QCOMPARE(window.Memo1->toPlainText(), text.tipsPageLines(9).join(u'\n'));
        window.NextBtn->click();
        QCOMPARE(window.page(), 1);
    }
};

QTEST_MAIN(SmallWindowsTest)
#include "tst_smallwindows.moc"
