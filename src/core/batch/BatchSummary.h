#pragma once

#include "batch/BatchRunner.h"

#include <QStringList>

namespace lumetra {

// The end of a run in words: "12 copied, 1 failed" and a line per file that was not done, naming it
// and the reason. verb is the past tense of the run ("copied", "moved", …).
QString batchSummary(const QString& verb, const QStringList& sources, const QList<ItemResult>& results,
                     bool cancelled);

} // namespace lumetra
