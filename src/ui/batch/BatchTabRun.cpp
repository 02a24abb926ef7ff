// The Batch tab's OK button: each mode's run, on the tab's worker threads.
#include "batch/BatchTab.h"

#include "app/IoError.h"
#include "app/Prompter.h"
#include "app/Session.h"
#include "batch/BatchPlan.h"
#include "batch/BatchRunner.h"
#include "batch/BatchSummary.h"
#include "batch/BatchTransfer.h"
#include "batch/ContactSheet.h"
#include "batch/WebAlbumPanel.h"
#include "files/PictureLimits.h"
#include "files/SafeFile.h"
#include "sharing/MailComposer.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>

#include <algorithm>

namespace lumetra {

namespace {

// Callers act on the index of an answer, 0 for Replace, 1 for Skip and 2 for Keep both, so the
// order must match askConflict, runTransfer and runMerge.
const QStringList kConflictAnswers{QStringLiteral("Replace"), QStringLiteral("Skip"),
                                   QStringLiteral("Keep both")};

// The extensions a sheet can be written as: those of the usual list that the encoders can write.
QStringList sheetExtensions() {
    QStringList usable;
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    for (const char* extension : {"jpg", "jpeg", "png", "bmp", "tif"}) {
        if (writable.contains(QByteArray(extension))) {
            usable.append(QLatin1Char('.') + QLatin1String(extension));
        }
    }
    return usable;
}

// A picture for the sheet, decoded straight at the size it is drawn at; original gets its upright size.
QImage readForSheet(const QString& path, QSize* original) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // size() gives the stored size, before the picture is turned, so an oversized picture is
    // refused here before its pixels are decoded.
    QSize size = reader.size();
    if (!size.isValid()) {
        throw IoError(QStringLiteral("Cannot read \"%1\": %2.").arg(path, reader.errorString()));
    }
    if (!pictureSizeAllowed(size)) {
        throw IoError(QStringLiteral("Cannot read \"%1\": the picture is too large.").arg(path));
    }
    // The 90 degree flag is also part of the 270 degree and the mirrored quarter turns, so one
    // test covers each case where width and height swap. A photo stored as 4000 x 3000 with such a
    // turn gets an original of 3000 x 4000.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    *original = turned ? size.transposed() : size;
    const QSize drawn = ContactSheet::drawnSize(*original);
    // Pictures are only scaled down here. The reader scales before it turns, so for a turned
    // picture the drawn size is swapped back to the stored orientation; otherwise it would come
    // out distorted.
    if (drawn.width() < original->width()) {
        reader.setScaledSize(turned ? drawn.transposed() : drawn);
    }
    QImage picture = reader.read();
    if (picture.isNull()) {
        throw IoError(QStringLiteral("Cannot read \"%1\": %2.").arg(path, reader.errorString()));
    }
    return picture;
}

} // namespace

int BatchTab::askConflict(const QString& question) {
    return services_.prompter ? services_.prompter->askChoice(question, kConflictAnswers) : 1;
}

void BatchTab::BTOKBtnClick() {
    if (isRunning() || !CheckBatchInput()) {
        return;
    }
    const QString mode = session_.DSTMODE;
    if (QStringLiteral("CMRE").contains(mode)) {
        runTransfer();
    } else if (mode == QLatin1String("S")) {
        runSend();
    } else if (mode == QLatin1String("H")) {
        runWebAlbum();
    } else if (mode == QLatin1String("V")) {
        runMerge();
    } else if (services_.prompter) {
        // What these two should bring in or send out is not settled yet; the list stays as it is.
        services_.prompter->warn(mode == QLatin1String("I") ? QStringLiteral("Import is not available yet.")
                                                            : QStringLiteral("Export is not available yet."));
    }
}

void BatchTab::setLocked(bool locked) {
    for (QWidget* input :
         std::initializer_list<QWidget*>{ListBox11, RDBTMODE, Panel6, Panel7, Edit4, BTOKBtn}) {
        // Edit4 has a second condition: in mode S it stays disabled after unlocking too, while the
        // other inputs simply follow locked.
        input->setEnabled(!locked && (input != Edit4 || session_.DSTMODE != QLatin1String("S")));
    }
    cancelButton->setVisible(locked);
    cancelButton->setEnabled(locked);
    Q_EMIT runningChanged(locked);
}

// work and finish go to the runner, while done is wrapped in onFinished_ together with the
// unlocking and the summary. onFinished_ is set before start() so that it is in place however soon
// the run ends.
void BatchTab::startRun(const QString& verb, const QStringList& sources, int count, int threads,
                        std::function<ItemResult(int)> work, std::function<void(QList<ItemResult>&)> finish,
                        std::function<void(const QList<ItemResult>&, bool)> done) {
    setLocked(true);
    progressLabel->setText(QStringLiteral("0 of %1").arg(count));
    onFinished_ = [this, verb, sources, done = std::move(done)](const QList<ItemResult>& results,
                                                                bool cancelled) {
        setLocked(false);
        const QString summary = batchSummary(verb, sources, results, cancelled);
        progressLabel->setText(summary);
        // done runs once the summary is on the label, so it can replace that text, as runMerge
        // does when saving fails. The warning comes last: four results Done and one Skipped still
        // bring it up.
        done(results, cancelled);
        const bool allDone = std::all_of(results.begin(), results.end(), [](const ItemResult& result) {
            return result.state == ItemResult::State::Done;
        });
        if ((!allDone || cancelled) && services_.prompter) {
            services_.prompter->warn(summary);
        }
    };
    runner_->start(count, threads, std::move(work), std::move(finish));
}

void BatchTab::runTransfer() {
    const QString mode = session_.DSTMODE;
    const QString location = Edit4->text().trimmed();
    BatchOperation operation = BatchOperation::Copy;
    QString verb = mode == QLatin1String("E") ? QStringLiteral("written") : QStringLiteral("copied");
    QString folder;
    if (mode == QLatin1String("R")) {
        operation = BatchOperation::Rename;
        verb = QStringLiteral("renamed");
        // For "/pics/trip.jpg" the last slash is at 5, which gives the folder "/pics" and the name
        // "trip". With the slash at 0, as in "/trip.jpg", left(0) would be empty, so the folder is
        // set to "/".
        const int slash = location.lastIndexOf(QLatin1Char('/'));
        folder = slash > 0 ? location.left(slash) : QStringLiteral("/");
        const QString name = location.mid(slash + 1);
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        session_.RENAME_FILE = dot >= 0 ? name.left(dot) : name;
        session_.COPYMOVETO_FOLDER = folder;
    } else {
        if (mode == QLatin1String("M")) {
            operation = BatchOperation::Move;
            verb = QStringLiteral("moved");
        }
        // The destination is what the field shows; Edit mode may leave it empty for the usual folder.
        folder = location.isEmpty() ? session_.COPYMOVETO_FOLDER : location;
    }
    if (!QFileInfo(folder).isDir()) {
        checkFail(QStringLiteral("The folder \"%1\" does not exist.").arg(folder), Edit4);
        return;
    }
    const QStringList sources = paths();
    BatchPlan plan = operation == BatchOperation::Rename
                         ? BatchPlan::rename(sources, folder, session_.RENAME_FILE)
                         : BatchPlan::copyOrMove(operation, sources, folder);
    if (!plan.conflicts().isEmpty()) {
        // One answer settles the conflicts of the whole plan, and values other than 0 and 2 count
        // as Skip. This has to happen before the plan is moved into the transfer.
        const int answer = askConflict(plan.conflictQuestion());
        plan.settle(answer == 0   ? ConflictChoice::Replace
                    : answer == 2 ? ConflictChoice::KeepBoth
                                  : ConflictChoice::Skip);
    }
    const BatchAdjustments adjustments = checkedAdjustments();
    // The adjuster stays empty when no adjustment is checked. Otherwise it captures the values by
    // copy, so the workers do not read the sliders, and it passes checkCancelled on so that a
    // cancel can be noticed inside apply().
    PictureAdjuster adjuster;
    if (adjustments.any()) {
        adjuster = [adjustments](const QImage& picture, const std::function<void()>& checkCancelled) {
            return adjustments.apply(picture, checkCancelled);
        };
    }
    auto transfer = std::make_shared<BatchTransfer>(std::move(plan), std::move(adjuster));
    BatchRunner* runner = runner_.get();
    startRun(
        verb, sources, transfer->count(), transfer->threads(),
        [transfer, runner](int index) { return transfer->runItem(index, *runner); },
        [transfer](QList<ItemResult>& results) { transfer->finish(results); },
        [this, transfer](const QList<ItemResult>& results, bool) {
            // Files that were not done stay listed, so the run can be repeated for them; files the
            // user chose to skip are settled and go.
            for (int row = static_cast<int>(results.size()) - 1; row >= 0; --row) {
                // Row, result and plan item share one index, which relies on the list being locked
                // during the run. Walking from the last row up keeps it valid: removing row 3
                // moves only the rows after it.
                const BatchItem& item = transfer->plan().items[row];
                const bool settled = results[row].state == ItemResult::State::Done ||
                                     (item.skip && item.issue != BatchItem::Issue::TargetIsSource);
                if (settled && row < ListBox11->count()) {
                    delete ListBox11->takeItem(row);
                }
            }
        });
}

void BatchTab::runSend() {
    // This runs directly on the calling thread, without startRun or a lock. The list is emptied
    // only when the composer returns true; otherwise the files stay for another try.
    if (mail_->composeWithAttachments(paths())) {
        ListBox11->clear();
    }
}

void BatchTab::runWebAlbum() {
    // The list stays: an album is often made again with other settings.
    setLocked(true);
    progressLabel->setText(QStringLiteral("0 of %1").arg(ListBox11->count()));
    // On Started the lock and the count stay, because the album is still being made. The other
    // results mean that nothing began, so the lock is taken back below.
    const WebAlbumPanel::Start start = Panel7->run(paths(), Edit4->text());
    if (start == WebAlbumPanel::Start::Started) {
        return;
    }
    setLocked(false);
    progressLabel->clear();
    if (start == WebAlbumPanel::Start::RefusedLocation) {
        // Focus is set after unlocking, because a disabled field cannot take it.
        Edit4->setFocus();
    }
}

void BatchTab::runMerge() {
    QString target = Edit4->text().trimmed();
    const QString name = QFileInfo(target).fileName();
    // A name without a dot gets .jpg, and the field is updated to show it: "/pics/sheet" becomes
    // "/pics/sheet.jpg". A name such as "sheet.v2" is left alone and then refused, since its
    // suffix is v2.
    if (!name.contains(QLatin1Char('.'))) {
        target += QStringLiteral(".jpg");
        Edit4->setText(target);
    }
    const QString extension = QLatin1Char('.') + QFileInfo(target).suffix().toLower();
    const QStringList accepted = sheetExtensions();
    if (!accepted.contains(extension)) {
        checkFail(
            QStringLiteral("The sheet can be saved as %1 only.").arg(accepted.join(QStringLiteral(", "))),
            Edit4);
        return;
    }
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
        checkFail(QStringLiteral("The folder \"%1\" does not exist.").arg(QFileInfo(target).absolutePath()),
                  Edit4);
        return;
    }
    SafeFile::Existing existing = SafeFile::Existing::Keep;
    if (QFileInfo::exists(target)) {
        const int answer =
            askConflict(QStringLiteral("\"%1\" already exists.\n\nReplace it, Skip the sheet, or Keep "
                                       "both (the new sheet gets a number, such as \" (2)\")?")
                            .arg(target));
        // Skip ends here, before anything is read or locked. It is also what askConflict returns
        // without a prompter, so an existing sheet is then left as it is.
        if (answer == 1) {
            return;
        }
        if (answer == 0) {
            existing = SafeFile::Existing::Replace;
        } else {
            target = keepBothPath(target, {});
        }
    }
    // Pictures beyond MaxPictures do not enter the run: the count and the summary refer to this
    // shortened list.
    const QStringList sources = paths().mid(0, ContactSheet::MaxPictures);
    struct Sheet {
        QList<QImage> pictures;
        QList<QSize> sizes;
        QImage image;
        QString error;
    };
    auto sheet = std::make_shared<Sheet>();
    // Both lists get their full length before the run, so each worker writes just the slot of its
    // own index and nothing grows while several threads are at work.
    sheet->pictures.resize(sources.size());
    sheet->sizes.resize(sources.size());
    BatchRunner* runner = runner_.get();
    startRun(
        QStringLiteral("placed on the sheet"), sources, static_cast<int>(sources.size()),
        QThread::idealThreadCount(),
        [sheet, sources](int index) {
            sheet->pictures[index] = readForSheet(sources[index], &sheet->sizes[index]);
            return ItemResult{ItemResult::State::Done, {}};
        },
        [sheet, runner, target, existing](QList<ItemResult>& results) {
            // After a cancel the image stays null, so no file is written and the last callback
            // leaves the preview as it was.
            if (runner->cancelled()) {
                return;
            }
            const QList<QRect> places = ContactSheet::layOut(sheet->sizes);
            for (int i = 0; i < results.size(); ++i) {
                // An empty rectangle means the picture found no place. Turning its result from
                // Done to Skipped makes startRun show its warning.
                if (results[i].state == ItemResult::State::Done && places[i].isEmpty()) {
                    results[i] = {ItemResult::State::Skipped, QStringLiteral("it did not fit on the sheet")};
                }
            }
            sheet->image = ContactSheet::draw(sheet->pictures, places);
            sheet->pictures.clear();
            try {
                SafeFile file(target, existing);
                // commit() comes last, so an IoError from encoding or writing skips it. The text
                // is kept in error for the last callback to show.
                file.write(encodeImage(sheet->image, formatForTarget(target), -1, target));
                file.commit();
            } catch (const IoError& error) {
                sheet->error = error.message();
            }
        },
        [this, sheet](const QList<ItemResult>&, bool) {
            // The image is set before the file is written, so the sheet appears in the preview
            // even when saving failed. Setting image10_ too makes it the base of the next slider
            // preview.
            if (!sheet->image.isNull()) {
                image5_ = sheet->image;
                image10_ = image5_;
                showImage5();
            }
            if (!sheet->error.isEmpty()) {
                progressLabel->setText(sheet->error);
                if (services_.prompter) {
                    services_.prompter->warn(sheet->error);
                }
            }
        });
}

} // namespace lumetra
