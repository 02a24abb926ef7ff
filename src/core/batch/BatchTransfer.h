#pragma once

#include "batch/BatchPlan.h"
#include "batch/BatchRunner.h"

#include <QImage>

#include <functional>
#include <vector>

namespace lumetra {

// Changes a decoded picture before it is written again; calls checkCancelled between its steps
// (which throws RunCancelled once the run is cancelled).
using PictureAdjuster =
    std::function<QImage(const QImage& picture, const std::function<void()>& checkCancelled)>;

// The copy, move and rename of one planned run, as work for a BatchRunner.
//
// Without an adjuster the files are copied byte for byte (a move on one file system is a rename);
// with one, each picture is decoded, turned upright, adjusted and encoded by its target's extension.
// Every file is written under a temporary name and put in place without replacing anything the user
// did not choose to replace; a source goes only once its new file is complete on the disk. Files
// whose target is the source of another file of the run wait under their temporary name until the
// end (finish), when they are moved into place.
class BatchTransfer {
public:
    BatchTransfer(BatchPlan plan, PictureAdjuster adjuster);

    const BatchPlan& plan() const { return plan_; }
    int count() const { return static_cast<int>(plan_.items.size()); }
    // Threads worth using: one for byte copies (the disk is the limit), one per core for pictures.
    int threads() const;

    ItemResult runItem(int index, const BatchRunner& runner);
    void finish(QList<ItemResult>& results);

private:
    void writePicture(const BatchItem& item, const QString& destination, const BatchRunner& runner);

    BatchPlan plan_;
    PictureAdjuster adjuster_;
    std::vector<QString> waiting_; // per item: the temporary name a staged file waits under
    std::vector<char> movedBytes_; // per item: the source itself was moved (not written anew)
};

// The format Qt's writers know a target by, from its extension ("jpg", "png", …).
QByteArray formatForTarget(const QString& path);

} // namespace lumetra
