#include "batch/BatchSummary.h"

#include <QFileInfo>

namespace lumetra {

QString batchSummary(const QString& verb, const QStringList& sources, const QList<ItemResult>& results,
                     bool cancelled) {
    int done = 0;
    int skipped = 0;
    int failed = 0;
    int unreached = 0;
    QStringList details;
    for (int i = 0; i < results.size(); ++i) {
        const QString name = i < sources.size() ? QFileInfo(sources[i]).fileName() : QString::number(i + 1);
        switch (results[i].state) {
        case ItemResult::State::Done:
            ++done;
            break;
        case ItemResult::State::Skipped:
            ++skipped;
            details.append(QStringLiteral("%1 skipped: %2").arg(name, results[i].reason));
            break;
        case ItemResult::State::Failed:
            ++failed;
            details.append(QStringLiteral("%1 failed: %2").arg(name, results[i].reason));
            break;
        case ItemResult::State::Unreached:
            ++unreached;
            break;
        }
    }
    QStringList counts{QStringLiteral("%1 %2").arg(done).arg(verb)};
    if (skipped > 0) {
        counts.append(QStringLiteral("%1 skipped").arg(skipped));
    }
    if (failed > 0) {
        counts.append(QStringLiteral("%1 failed").arg(failed));
    }
    if (unreached > 0) {
        counts.append(QStringLiteral("%1 not done").arg(unreached));
    }
    QString text = counts.join(QStringLiteral(", "));
    if (cancelled) {
        text += QStringLiteral(" (cancelled)");
    }
    text += details.isEmpty() ? QStringLiteral(".") : QStringLiteral(":\n") + details.join(QLatin1Char('\n'));
    return text;
}

} // namespace lumetra
