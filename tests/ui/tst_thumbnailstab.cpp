#include "Fakes.h"

#include "app/AppPaths.h"
#include "app/MainWindow.h"
#include "browser/ThumbnailsTab.h"
#include "editor/EditSession.h"
#include "editor/EditTab.h"
#include "editor/PictureView.h"
#include "organizer/AlbumTable.h"
#include "store/Table.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace lumetra;

namespace {

class ThumbnailsTabTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;
    std::unique_ptr<MainWindow> window_;
    ThumbnailsTab* tab_ = nullptr;

    QString folder(const QString& name) {
        const QString path = dir_.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    static void picture(const QString& path, QColor color, const char* format = nullptr) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(color);
        QVERIFY(image.save(path, format));
    }

    static void text(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void scan(const QString& path) {
        window_->session().SETFOLDER = path;
        tab_->ScanThumbFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!tab_->loading(), 120000); // a bound for a loaded machine, not a timing
    }

    QStringList shown() const {
        QStringList names;
        for (int i = 0; i < tab_->ListBox7->count(); ++i) {
            names.append(tab_->ListBox7->item(i)->text());
        }
        return names;
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("cache"))));
    }

    void init() {
        const QString data = folder(QStringLiteral("data"));
        AppPaths paths;
        paths.rootPath = data;
        paths.macAppPath = QStringLiteral(DATA_DIR);
        paths.stylePath = paths.macAppPath + QStringLiteral("Styles/");
        window_ = std::make_unique<MainWindow>(paths, &dialogs_, &prompter_);
        window_->show();
        tab_ = window_->thumbnailsTab();
    }

    void cleanup() { window_.reset(); }

    void picturesOnlyAndUndecodableOnesLeftOut() {
        const QString photos = folder(QStringLiteral("photos"));
        for (int i = 0; i < 10; ++i) {
            picture(photos + QStringLiteral("/p%1.jpg").arg(i), QColor(20 * i, 100, 200));
            text(photos + QStringLiteral("/note%1.txt").arg(i % 5), "not a picture");
        }
        text(photos + QStringLiteral("/broken.jpg"), QByteArrayLiteral("\xFF\xD8\xFF\xE0 garbage"));
        prompter_.warnings.clear();
        scan(photos);
        QCOMPARE(tab_->ListBox7->count(), 10);
        QCOMPARE(window_->session().TOTLTHMBDSP, 11);
        QVERIFY(prompter_.warnings.isEmpty());
        QCOMPARE(window_->session().CURRENT_THUMBS, photos);
        QVERIFY(!tab_->ListBox7->item(0)->icon().isNull());
    }

    // Thousands of files: every picture gets its entry, in file-name order, each with its own picture
    // in the end; other files and broken pictures are left out and the counter says so.
    void bigFolderArrivesWhole() {
        const QString big = folder(QStringLiteral("big"));
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        QStringList expected;
        for (int i = 1999; i >= 0; --i) { // written backwards: the order shown is the names'
            const QString name = QStringLiteral("p%1.jpg").arg(i, 4, 10, QChar(u'0'));
            QImage image(16, 12, QImage::Format_RGB32);
            image.fill(colours[i % 3]);
            QVERIFY(image.save(big + u'/' + name));
            expected.prepend(name);
        }
        for (int i = 0; i < 30; ++i) {
            text(big + QStringLiteral("/note%1.txt").arg(i), "not a picture");
            text(big + QStringLiteral("/broken%1.jpg").arg(i), QByteArrayLiteral("\xFF\xD8\xFF\xE0 garbage"));
        }
        scan(big);
        QCOMPARE(shown(), expected);
        QCOMPARE(window_->session().TOTLTHMBDSP, 2001);
        for (int i = 0; i < tab_->ListBox7->count(); i += 97) {
            const QImage icon = tab_->ListBox7->item(i)->icon().pixmap(QSize(160, 120)).toImage();
            const QColor centre = icon.pixelColor(icon.width() / 2, icon.height() / 2);
            const QColor wanted = colours[i % 3];
            QVERIFY2(qAbs(centre.red() - wanted.red()) < 40 && qAbs(centre.green() - wanted.green()) < 40 &&
                         qAbs(centre.blue() - wanted.blue()) < 40,
                     qPrintable(tab_->ListBox7->item(i)->text()));
        }
    }

    // A scan started while the one before it is still being listed or filled replaces it whole.
    void laterScanReplacesOneStillRunning() {
        const QString first = folder(QStringLiteral("first"));
        const QString second = folder(QStringLiteral("second"));
        for (int i = 0; i < 300; ++i) {
            picture(first + QStringLiteral("/a%1.png").arg(i, 3, 10, QChar(u'0')), Qt::cyan);
        }
        picture(second + QStringLiteral("/b.png"), Qt::darkYellow);
        window_->session().SETFOLDER = first;
        tab_->ScanThumbFolder();
        QTRY_VERIFY(tab_->ListBox7->count() > 0 || !tab_->loading());
        scan(second);
        QCOMPARE(shown(), QStringList{"b.png"});
        QCOMPARE(window_->session().TOTLTHMBDSP, 2);
        QCOMPARE(window_->session().CURRENT_THUMBS, second);
    }

    // An empty folder leaves what is shown; a missing one falls back to the Pictures folder.
    void emptyOrMissingFolderKeepsTheList() {
        const QString photos = folder(QStringLiteral("kept"));
        picture(photos + QStringLiteral("/k.png"), Qt::gray);
        scan(photos);
        scan(folder(QStringLiteral("empty")));
        QCOMPARE(shown(), QStringList{"k.png"});
        QCOMPARE(window_->session().CURRENT_THUMBS, photos);
        scan(dir_.filePath(QStringLiteral("missing")));
        QCOMPARE(shown(), QStringList{"k.png"});
        QCOMPARE(window_->session().SETFOLDER,
                 window_->session().paths().dataPath(QStringLiteral("Pictures")));
    }

    // An album shows its entries in the table's order; one whose file is gone is left out, and album
    // entries do not count as scanned thumbnails.
    void albumShowsItsEntries() {
        const QString pics = folder(QStringLiteral("album"));
        QStringList paths;
        for (const char* name : {"c.png", "a.png", "b.png"}) {
            paths << pics + u'/' + QLatin1String(name);
            picture(paths.last(), Qt::darkGreen);
        }
        paths.insert(1, pics + QStringLiteral("/gone.png"));
        window_.reset();
        {
            Table albums(albumTableSchema());
            albums.setFileName(dir_.filePath(QStringLiteral("data/Favorites/Favorites.cds")));
            QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("data/Favorites"))));
            albums.createEmpty();
            albums.append();
            albums.setValue(QStringLiteral("RecordType"), QStringLiteral(" A"));
            albums.setValue(QStringLiteral("Name"), QStringLiteral("Trip"));
            albums.setValue(QStringLiteral("LinkName"), QStringLiteral("Trip"));
            albums.post();
            for (const QString& path : paths) {
                albums.append();
                albums.setValue(QStringLiteral("RecordType"), QStringLiteral("DA"));
                albums.setValue(QStringLiteral("Name"), QFileInfo(path).fileName());
                albums.setValue(QStringLiteral("LinkName"), QStringLiteral("Trip"));
                albums.setValue(QStringLiteral("Path"), path);
                albums.post();
            }
        }
        init();
        QTRY_VERIFY_WITH_TIMEOUT(!tab_->loading(), 120000);
        const int counted = window_->session().TOTLTHMBDSP;
        QCOMPARE(tab_->CMBFAVORITES->count(), 1);
        tab_->CMBFAVORITES->setCurrentIndex(0);
        Q_EMIT tab_->CMBFAVORITES->activated(0);
        QTRY_VERIFY_WITH_TIMEOUT(!tab_->loading(), 120000);
        QCOMPARE(shown(), (QStringList{"c.png", "a.png", "b.png"}));
        QCOMPARE(window_->session().CURRENT_THUMBS, QStringLiteral("Trip"));
        QCOMPARE(window_->session().TOTLTHMBDSP, counted);
    }

    void filterChoiceRescansTheFolder() {
        const QString mixed = folder(QStringLiteral("mixed"));
        picture(mixed + QStringLiteral("/a.jpg"), Qt::red);
        picture(mixed + QStringLiteral("/b.bmp"), Qt::green, "BMP");
        picture(mixed + QStringLiteral("/c.png"), Qt::blue);
        scan(mixed);
        QCOMPARE(shown(), (QStringList{"a.jpg", "b.bmp", "c.png"}));
        tab_->CMBFILTER->setCurrentIndex(2); // "BMP Formats"
        QTRY_VERIFY(!tab_->loading());
        QCOMPARE(shown(), QStringList{"b.bmp"});
    }

    void openSetsTheFolderByTab() {
        const QString y = folder(QStringLiteral("x/y"));
        picture(y + QStringLiteral("/p.jpg"), Qt::yellow);
        dialogs_.answers = {{y + QStringLiteral("/p.jpg")}};
        window_->setActiveTab(MainTab::Edit);
        window_->findChild<QToolButton*>(QStringLiteral("TOpenBtn"))->click();
        QCOMPARE(window_->session().SETFOLDER, y + QStringLiteral("/"));
        QCOMPARE(window_->session().CURRENT_PATH, y + QStringLiteral("/p.jpg"));

        dialogs_.answers = {{y + QStringLiteral("/p.jpg")}};
        window_->setActiveTab(MainTab::ThumbNails);
        window_->findChild<QToolButton*>(QStringLiteral("TOpenBtn"))->click();
        QCOMPARE(window_->session().SETFOLDER, y);
        QTRY_VERIFY(!tab_->loading());
        QCOMPARE(shown(), QStringList{"p.jpg"});
    }

    void previousAndNextStopAtTheEnds() {
        auto* previous = window_->findChild<QToolButton*>(QStringLiteral("TPrevBtn"));
        auto* next = window_->findChild<QToolButton*>(QStringLiteral("TNextBtn"));
        window_->setActiveTab(MainTab::Edit);
        previous->click(); // nothing loaded yet: nothing happens
        QCOMPARE(window_->session().VIEWED_POS, -1);
        const QString pics = folder(QStringLiteral("viewed"));
        EditTab* edit = window_->editTab();
        for (const char* name : {"1.png", "2.png", "3.png"}) {
            picture(pics + u'/' + QLatin1String(name), Qt::gray);
            QVERIFY(edit->openPicture(pics + u'/' + QLatin1String(name)));
        }
        QCOMPARE(window_->session().VIEWED_POS, 2);
        next->click();
        QCOMPARE(window_->session().VIEWED_POS, 2);
        previous->click();
        previous->click();
        previous->click();
        QCOMPARE(window_->session().VIEWED_POS, 0);
        QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("Label3A"))->text(),
                 pics + QStringLiteral("/1.png"));
        QCOMPARE(window_->session().CURRENT_PATH, pics + QStringLiteral("/3.png")); // unchanged
    }

    void receivedEntryOpensUnderTheTransferFolder() {
        QImage received(30, 20, QImage::Format_RGB32);
        received.fill(Qt::magenta);
        tab_->AddThumbNailBitmap(received, QStringLiteral("phone.jpg"));
        QListWidgetItem* item = tab_->ListBox7->item(tab_->ListBox7->count() - 1);
        tab_->ListBox7->setCurrentItem(item);
        Q_EMIT tab_->ListBox7->itemDoubleClicked(item);
        QCOMPARE(window_->session().CURRENT_PATH,
                 window_->session().SAVETOTRAN_FOLDER + QStringLiteral("phone.jpg"));
        QCOMPARE(window_->activeTab(), MainTab::Edit);
        QCOMPARE(window_->editTab()->Image1->picture().pixel(0, 0), QColor(Qt::magenta).rgb());
    }
};

} // namespace

QTEST_MAIN(ThumbnailsTabTest)
#include "tst_thumbnailstab.moc"
