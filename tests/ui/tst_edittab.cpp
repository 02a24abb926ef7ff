#include "Fakes.h"

#include "app/AppPaths.h"
#include "app/Session.h"
#include "editor/EditSession.h"
#include "editor/EditTab.h"
#include "editor/FiltersPanel.h"
#include "editor/PictureView.h"
#include "filetypes/DialogFilters.h"
#include "filters/FilterRegistry.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lumetra;

namespace {

QImage photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(200, 120, 40));
    gradient.setColorAt(1, QColor(30, 90, 220));
    painter.fillRect(image.rect(), gradient);
    return image;
}

bool same(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

class EditTabTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    FakeFileDialogs dialogs_;
    FakePrompter prompter_;
    QStringList asked_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<EditSession> edit_;
    std::unique_ptr<EditTab> tab_;

    QString save(const QString& name, const QImage& image) {
        const QString path = dir_.filePath(name);
        image.save(path);
        return path;
    }

    QListWidgetItem* item(QListWidget* list, const QString& text) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    void choose(QListWidget* list, const QString& text) {
        QListWidgetItem* entry = item(list, text);
        QVERIFY2(entry, qPrintable(text));
        list->setCurrentItem(entry);
        Q_EMIT list->itemClicked(entry);
    }

    void waitForFilter() { QTRY_VERIFY(!tab_->filters->busy()); }

private Q_SLOTS:
    void init() {
        AppPaths paths;
        paths.rootPath = dir_.path();
        paths.createDataFolders();
        session_ = std::make_unique<Session>(paths);
        edit_ = std::make_unique<EditSession>(*session_);
        asked_.clear();
        tab_ = std::make_unique<EditTab>(*session_, *edit_, prompter_, dialogs_, [this](const QString& q) {
            asked_.append(q);
            return false;
        });
        tab_->resize(1100, 700);
        tab_->fillFilterCategories();
        tab_->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab_.get()));
    }

    void cleanup() {
        tab_.reset();
        edit_->ClearUndoImages();
    }

    void bigPictureAtOriginSmallOneCentred() {
        QVERIFY(tab_->openPicture(save(QStringLiteral("big.png"), photo(4000, 3000))));
        QCOMPARE(tab_->Image1->geometry(), QRect(0, 0, 4000, 3000));

        init(); // a fresh editor
        QVERIFY(tab_->openPicture(save(QStringLiteral("small.png"), photo(120, 90))));
        const QSize viewport = tab_->ScrollBox1->viewport()->size();
        QCOMPARE(tab_->Image1->height(), viewport.height());
        QVERIFY(tab_->Image1->width() < viewport.width());
        QCOMPARE(tab_->Image1->x(), (viewport.width() - tab_->Image1->width()) / 2);
        QCOMPARE(tab_->RSzeHBtn->text(), QStringLiteral("90"));
        QCOMPARE(tab_->RSzeWBtn->text(), QStringLiteral("120"));
    }

    void choosingAFilterAddsOneSnapshotAndSlidersNone() {
        QVERIFY(tab_->openPicture(save(QStringLiteral("c.png"), photo(160, 120))));
        QCOMPARE(session_->IMAGE_ARRPOS, 1);
        QVERIFY(item(tab_->filters->ListBox1, QStringLiteral("  ColorAdjust")));
        choose(tab_->filters->ListBox1, QStringLiteral("  ColorAdjust"));
        choose(tab_->filters->ListBox2, QStringLiteral("  Contrast"));
        // The filter runs on a worker: the window goes on while it does, the snapshot follows its result.
        QVERIFY(tab_->filters->busy());
        waitForFilter();

        QListWidget* rows = tab_->filters->ListBox3;
        QCOMPARE(rows->count(), 2);
        QStringList titles;
        for (int i = 0; i < rows->count(); ++i) {
            titles.append(
                rows->itemWidget(rows->item(i))->findChild<QLabel*>(QStringLiteral("text"))->text());
        }
        QCOMPARE(titles, (QStringList{"Brightness(-1.00-1.00)", "Contrast(0.00-2.00)"}));
        const int brightness = tab_->filters->Rec.indexOf(QStringLiteral("Brightness"));
        const int contrast = tab_->filters->Rec.indexOf(QStringLiteral("Contrast"));
        QCOMPARE(tab_->filters->rowValue(brightness), 0.0);
        QCOMPARE(tab_->filters->rowValue(contrast), 1.5);
        QCOMPARE(session_->IMAGE_ARRPOS, 2);
        QVERIFY(session_->NEEDSAVE_FLG);
        QVERIFY(!same(edit_->Image1, edit_->Image2));

        const QImage before = edit_->Image1;
        auto* slider = rows->itemWidget(rows->item(0))->findChild<QSlider*>(QStringLiteral("track"));
        slider->setValue(slider->maximum());
        waitForFilter();
        QCOMPARE(session_->IMAGE_ARRPOS, 2);
        QVERIFY(!same(edit_->Image1, before));
        QVERIFY(same(tab_->Image1->picture(), edit_->Image1));

        // Undo drops the snapshot of the choice, parameter changes with it, and shows exactly the
        // picture as loaded.
        tab_->UndoBtnClick();
        QCOMPARE(edit_->Image1, edit_->Image2);
        QCOMPARE(tab_->Image1->picture(), edit_->Image2);
    }

    void filtersDoNotAddUp() {
        QVERIFY(tab_->openPicture(save(QStringLiteral("s.png"), photo(64, 48))));
        const QString sepiaCategory = FilterRegistry::instance().describe(QStringLiteral("Sepia"))->category;
        const QString invertCategory =
            FilterRegistry::instance().describe(QStringLiteral("Invert"))->category;
        choose(tab_->filters->ListBox1, QStringLiteral("  ") + sepiaCategory);
        choose(tab_->filters->ListBox2, QStringLiteral("  Sepia"));
        choose(tab_->filters->ListBox1, QStringLiteral("  ") + invertCategory);
        choose(tab_->filters->ListBox2, QStringLiteral("  Invert"));
        waitForFilter();
        QCOMPARE(session_->IMAGE_ARRPOS, 3); // each choice recorded its own result
        QImage inverted = edit_->Image2.convertToFormat(QImage::Format_RGB32);
        inverted.invertPixels();
        QVERIFY(same(edit_->Image1, inverted));
    }

    // Undo pressed before a chosen filter's result came: the choice is undone as if it had been
    // recorded, and its late result changes nothing.
    void undoBeforeTheFilterResultCame() {
        QVERIFY(tab_->openPicture(save(QStringLiteral("u.png"), photo(200, 150))));
        const QImage loaded = edit_->Image1;
        edit_->flip(false); // not recorded: Undo drops it too
        choose(tab_->filters->ListBox1, QStringLiteral("  ColorAdjust"));
        choose(tab_->filters->ListBox2, QStringLiteral("  Contrast"));
        QVERIFY(tab_->filters->busy());
        tab_->UndoBtnClick();
        waitForFilter();
        QCOMPARE(session_->IMAGE_ARRPOS, 1);
        QCOMPARE(edit_->Image1, loaded);
        QCOMPARE(tab_->Image1->picture(), loaded);
        edit_->waitForSnapshotFiles();
        QVERIFY(QFileInfo::exists(session_->PICTFOLDER + QStringLiteral("u@1.png")));
    }

    void saveDialogFollowsTheExtension() {
        const QString path = dir_.filePath(QStringLiteral("holiday.JPEG"));
        photo(40, 30).save(path, "JPEG");
        QVERIFY(tab_->openPicture(path));
        session_->WKFILTER = PICTURE_DIALOG_FILTER;
        dialogs_.answers = {{dir_.filePath(QStringLiteral("copy.png"))}};
        tab_->SaveBtnClick();
        const FileDialogRequest& request = dialogs_.requests.last();
        QCOMPARE(request.title, QStringLiteral("Save Picture or Create New Picture"));
        QCOMPARE(request.filterIndex, 3); // the fourth filter, "Jpeg"
        QCOMPARE(request.defaultSuffix, QStringLiteral("JPEG"));
        QCOMPARE(QImage(dir_.filePath(QStringLiteral("copy.png"))).size(), QSize(40, 30));
    }

    void leavingAnEditedPictureAsksOnce() {
        QVERIFY(tab_->openPicture(save(QStringLiteral("first.png"), photo(80, 60))));
        tab_->ResizeBtn->click(); // shows the fields
        tab_->RSzeHBtn->setText(QStringLiteral("30"));
        tab_->RSzeWBtn->setText(QStringLiteral("40"));
        tab_->ResizeBtn->click(); // applies
        QCOMPARE(edit_->Image1.size(), QSize(40, 30));
        tab_->ChkSaveEdits();
        QVERIFY(tab_->openPicture(save(QStringLiteral("second.png"), photo(50, 50))));
        tab_->ChkSaveEdits();
        QCOMPARE(asked_,
                 QStringList{QStringLiteral("Do you want to Save Changes to the File - first.png ?")});
    }

    void droppedFileReplacesThePictureOnly() {
        QVERIFY(tab_->openPicture(save(QStringLiteral("base.png"), photo(40, 30))));
        const QString current = session_->CURRENT_PATH;
        const QString dropped = save(QStringLiteral("dropped.png"), photo(70, 20));
        QVERIFY(tab_->Image1->acceptDrops());
        tab_->Image1DragDrop(dropped);
        QCOMPARE(edit_->Image1.size(), QSize(70, 20));
        QCOMPARE(edit_->Image2.size(), QSize(70, 20));
        QCOMPARE(edit_->Image3.size(), QSize(70, 20));
        QCOMPARE(session_->CURRENT_PATH, current);
    }

    // Paths the editor opens from stored data may name anything by now: a FIFO would block the
    // window, a few bytes may declare a picture no memory can hold. The user is told why.
    void openingRefusesWhatIsNotAPicture_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo"
                              << "not a regular file";
        QTest::newRow("huge") << "huge"
                              << "declares 16000 x 15000 pixels";
        QTest::newRow("missing") << "missing"
                                 << "No such file or directory";
    }

    void openingRefusesWhatIsNotAPicture() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QVERIFY(tab_->openPicture(save(QStringLiteral("before.png"), photo(40, 30))));
        const QImage shown = edit_->Image1;
        const QString path = dir_.filePath(kind + QStringLiteral(".bmp"));
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("huge")) {
            // A BMP header that declares 16000 x 15000 pixels (more than our limit, less than the
            // decoder's own), and nothing after it.
            QByteArray header(54, '\0');
            const auto put32 = [&](int at, quint32 value) {
                for (int i = 0; i < 4; ++i) {
                    header[at + i] = char((value >> (8 * i)) & 0xFF);
                }
            };
            header[0] = 'B';
            header[1] = 'M';
            put32(2, 54);
            put32(10, 54);
            put32(14, 40);
            put32(18, 16000);
            put32(22, 15000);
            header[26] = 1;
            header[28] = 24;
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(header);
        }
        prompter_.warnings.clear();
        QVERIFY(!tab_->openPicture(path));
        QCOMPARE(prompter_.warnings.size(), 1);
        QVERIFY2(prompter_.warnings.first().contains(reason), qPrintable(prompter_.warnings.first()));
        QCOMPARE(edit_->Image1, shown);
        QFile::remove(path);

        // As the stored last picture, it is passed over at start.
        session_->LASTPICTURE = path;
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            prompter_.warnings.clear();
            tab_->reopenLastPicture();
            QVERIFY(prompter_.warnings.isEmpty());
            QCOMPARE(edit_->Image1, shown);
            QFile::remove(path);
        }
    }

    void aspectFieldsFollowEachOther() {
        QVERIFY(tab_->openPicture(save(QStringLiteral("wide.png"), photo(1200, 800))));
        tab_->ResizeBtn->click();
        tab_->RSzeHBtn->clear();
        QTest::keyClicks(tab_->RSzeHBtn, QStringLiteral("600"));
        QCOMPARE(tab_->RSzeWBtn->text(), QStringLiteral("900"));
        tab_->RSzeWBtn->setText(QStringLiteral("601"));
        Q_EMIT tab_->RSzeWBtn->editingFinished();
        QCOMPARE(tab_->RSzeHBtn->text(), QStringLiteral("401"));
    }
};

} // namespace

QTEST_MAIN(EditTabTest)
#include "tst_edittab.moc"
