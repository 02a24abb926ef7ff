#include "batch/BatchPlan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace lumetra {

namespace {

// One spelling per file, so that "a/./b.jpg", "a/b.jpg" and a link to it compare equal.
QString samePath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) {
        return canonical;
    }
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : folder + QLatin1Char('/') + info.fileName();
}

QString fileNameOf(const QString& path) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

QString targetIn(const QString& folder, const QString& name) {
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    return samePath(base + name);
}

bool exists(const QString& path) {
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

} // namespace

QString keepBothPath(const QString& path, const QStringList& taken) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = folder + stem + QStringLiteral(" (%1)").arg(n) + extension;
        if (!exists(candidate) && !taken.contains(candidate)) {
            return candidate;
        }
    }
}

BatchPlan BatchPlan::copyOrMove(BatchOperation operation, const QStringList& sources, const QString& folder) {
    BatchPlan plan;
    plan.operation = operation;
    for (int row = 0; row < sources.size(); ++row) {
        BatchItem item;
        item.row = row;
        item.source = samePath(sources[row]);
        item.target = targetIn(folder, fileNameOf(sources[row]));
        plan.items.append(item);
    }
    plan.classify();
    return plan;
}

BatchPlan BatchPlan::rename(const QStringList& sources, const QString& folder, const QString& base) {
    BatchPlan plan;
    plan.operation = BatchOperation::Rename;
    for (int row = 0; row < sources.size(); ++row) {
        // The extension comes from the file name only: a folder called "my.photos" has nothing to give.
        const QString name = fileNameOf(sources[row]);
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot >= 0 ? name.mid(dot) : QString();
        BatchItem item;
        item.row = row;
        item.source = samePath(sources[row]);
        item.target = targetIn(folder, base + QString::number(row + 1) + extension);
        plan.items.append(item);
    }
    plan.classify();
    return plan;
}

void BatchPlan::classify() {
    QSet<QString> earlierTargets;
    for (BatchItem& item : items) {
        if (item.target == item.source) {
            item.issue = BatchItem::Issue::TargetIsSource;
            item.skip = true;
            item.skipReason = QStringLiteral("it would be written over itself");
            continue;
        }
        if (earlierTargets.contains(item.target)) {
            item.issue = BatchItem::Issue::SameNameInRun;
        }
        earlierTargets.insert(item.target);
    }
    markStaged();
    for (BatchItem& item : items) {
        if (item.issue == BatchItem::Issue::None && !item.staged && exists(item.target)) {
            item.issue = BatchItem::Issue::TargetExists;
        }
    }
}

void BatchPlan::markStaged() {
    QSet<QString> leaving;
    if (consumesSources()) {
        for (const BatchItem& item : items) {
            if (!item.skip) {
                leaving.insert(item.source);
            }
        }
    }
    for (BatchItem& item : items) {
        item.staged =
            !item.skip && item.issue != BatchItem::Issue::SameNameInRun && leaving.contains(item.target);
    }
}

QList<int> BatchPlan::conflicts() const {
    QList<int> found;
    for (int i = 0; i < items.size(); ++i) {
        const BatchItem& item = items[i];
        if (!item.skip && !item.replace &&
            (item.issue == BatchItem::Issue::TargetExists || item.issue == BatchItem::Issue::SameNameInRun)) {
            found.append(i);
        }
    }
    return found;
}

void BatchPlan::settle(ConflictChoice choice) {
    // Skipping a file keeps its source where it is, which may turn a staged target of another file
    // into an existing one: settle again until nothing changes.
    for (;;) {
        const QList<int> open = conflicts();
        if (open.isEmpty()) {
            return;
        }
        for (int index : open) {
            BatchItem& item = items[index];
            const bool sameName = item.issue == BatchItem::Issue::SameNameInRun;
            if (choice == ConflictChoice::Skip) {
                item.skip = true;
                item.skipReason = sameName ? QStringLiteral("another file of this run has its name")
                                           : QStringLiteral("the target already exists");
            } else if (choice == ConflictChoice::Replace && !sameName) {
                item.replace = true;
            } else {
                QStringList taken;
                for (const BatchItem& other : items) {
                    taken.append(other.target);
                    taken.append(other.source);
                }
                item.target = keepBothPath(item.target, taken);
                item.issue = BatchItem::Issue::None;
            }
        }
        markStaged();
        for (BatchItem& item : items) {
            if (!item.skip && !item.staged && !item.replace && item.issue == BatchItem::Issue::None &&
                exists(item.target)) {
                bool planned = false;
                for (const BatchItem& other : items) {
                    planned = planned || (&other != &item && !other.skip && other.source == item.target &&
                                          consumesSources());
                }
                if (!planned) {
                    item.issue = BatchItem::Issue::TargetExists;
                }
            }
        }
    }
}

QString BatchPlan::conflictQuestion() const {
    const QList<int> open = conflicts();
    QStringList names;
    for (int index : open.mid(0, 10)) {
        names.append(QStringLiteral("  ") + items[index].target);
    }
    if (open.size() > 10) {
        names.append(QStringLiteral("  … and %1 more").arg(open.size() - 10));
    }
    return QStringLiteral("%1 of the files would take a name that is already taken:\n%2\n\n"
                          "Replace the existing files, Skip these files, or Keep both (the new file gets a "
                          "number, such as \" (2)\")?")
        .arg(open.size())
        .arg(names.join(QLatin1Char('\n')));
}

} // namespace lumetra
