#include "app/CommandLine.h"

#include <QDir>
#include <QStandardPaths>

namespace lumetra {

QString dataDirFromArguments(const QStringList& arguments, QString* error) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--data-dir")) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                if (error) {
                    *error = QStringLiteral("--data-dir needs a folder.");
                }
                return {};
            }
            return arguments[i + 1];
        }
        if (argument.startsWith(QLatin1String("--data-dir="))) {
            QString dir = argument.mid(11);
            if (dir.isEmpty() && error) {
                *error = QStringLiteral("--data-dir needs a folder.");
            }
            return dir;
        }
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lumetra");
}

bool enterDataDir(const QString& dir, QString* error) {
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("Cannot create the data folder \"%1\".").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    if (!QDir::setCurrent(dir)) {
        *error = QStringLiteral("Cannot enter the data folder \"%1\".").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    return true;
}

} // namespace lumetra
