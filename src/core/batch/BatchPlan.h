#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lumetra {

// What a run does with each file.
enum class BatchOperation {
    Copy,   // the source stays
    Move,   // the source goes once its target is complete
    Rename, // as Move, to numbered names
};

// How targets that are taken are settled, once for the whole run.
enum class ConflictChoice { Replace, Skip, KeepBoth };

// One file of a run: where it comes from, where it goes and what stands in the way.
struct BatchItem {
    enum class Issue {
        None,
        TargetExists,  // a file that is not part of this run already has the target's name
        SameNameInRun, // an earlier file of this run goes to the same name
        TargetIsSource // the file would be written over itself
    };

    int row = 0; // position in the list the run came from
    QString source;
    QString target;
    Issue issue = Issue::None;
    bool replace = false; // the user chose to replace the existing target
    bool skip = false;
    QString skipReason;
    // The target is, at the start, the source of another file of this run that is moved away: the
    // new file waits under a temporary name until that one has gone (swapping two names works).
    bool staged = false;
};

// The list of files of one run with their targets, worked out before anything is written.
class BatchPlan {
public:
    BatchOperation operation = BatchOperation::Copy;
    QList<BatchItem> items;

    // Each source into folder under its own file name.
    static BatchPlan copyOrMove(BatchOperation operation, const QStringList& sources, const QString& folder);
    // Each source into folder as base + its number from 1 + "." + its own extension (none when the
    // file name has none).
    static BatchPlan rename(const QStringList& sources, const QString& folder, const QString& base);

    bool consumesSources() const { return operation != BatchOperation::Copy; }
    // The items the user has to decide about (TargetExists, SameNameInRun), in order.
    QList<int> conflicts() const;
    // Applies the choice to every conflict. Same-name files of one run are never written over each
    // other: Replace keeps both of them.
    void settle(ConflictChoice choice);
    // A question naming the conflicting files, for the three answers Replace, Skip and Keep both.
    QString conflictQuestion() const;

private:
    void classify();
    void markStaged();
};

// "name (2).ext", "name (3).ext" … : the first such path in the same folder that is neither on the
// disk nor in taken.
QString keepBothPath(const QString& path, const QStringList& taken);

} // namespace lumetra
