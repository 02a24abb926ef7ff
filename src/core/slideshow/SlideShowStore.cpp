#include "slideshow/SlideShowStore.h"

#include "app/Session.h"
#include "app/TableRecovery.h"
#include "store/FilterExpression.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace lumetra {

namespace {

QString nowLocaleText(int size) {
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    return QString(locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                   locale.toString(now.time(), QLocale::LongFormat))
        .left(size);
}

QString nameFilter(const QString& show) {
    return QStringLiteral("[Name] = ") + quotedFilterValue(show);
}

} // namespace

SlideShowStore::SlideShowStore(Session& session)
    : session_(session) {}

void SlideShowStore::OpenShowTables(const QString& folder) {
    const auto openOne = [&](Table& table, const QString& file, const QString& ordering) {
        openOrRecover(table, session_.tablePrompter,
                      [&] { OpenShowTable(table, folder + FILE_DELIM + file, ordering); });
    };
    openOne(pictures_, session_.CURRENT_SLIDESHOWFILE, QStringLiteral("Name;Path"));
    openOne(audio_, session_.CURRENT_SLIDESHOWAUDFILE, QStringLiteral("Name;Path"));
    openOne(headers_, session_.CURRENT_SLIDESHOWHDRFILE, QStringLiteral("Name"));
}

void SlideShowStore::OpenShowTable(Table& table, const QString& path, const QString& ordering) {
    table.close();
    table.setFileName(path);
    if (QFileInfo::exists(path)) {
        table.open();
    } else {
        table.createEmpty();
    }
    table.setOrdering(ordering);
    table.first();
}

QString SlideShowStore::timeText(const QString& timeItem) {
    const qsizetype s = timeItem.indexOf(u'S');
    return s <= 0 ? QString() : timeItem.left(s - 1);
}

bool SlideShowStore::isAudioType(const QString& type) {
    static const QStringList audio = {QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("wma"),
                                      QStringLiteral("mid"), QStringLiteral("rmi")};
    return audio.contains(type);
}

QList<ShowFile> SlideShowStore::filesOf(Table& table, const QString& show, bool pictures) {
    QList<ShowFile> files;
    table.setFilter(nameFilter(show));
    for (table.first(); !table.eof(); table.next()) {
        ShowFile file;
        file.id = table.value(QStringLiteral("ID")).toInt();
        file.name = table.value(QStringLiteral("Name")).toString();
        file.path = table.value(QStringLiteral("Path")).toString();
        if (pictures) {
            file.tranTime = table.value(QStringLiteral("TranTime")).toString();
            file.tranEffect = table.value(QStringLiteral("TranEffect")).toString();
        }
        file.type = table.value(QStringLiteral("Type")).toString();
        file.lastUpdated = table.value(QStringLiteral("LastUpdated"));
        files.append(file);
    }
    table.setFilter(QString());
    return files;
}

QList<ShowNode> SlideShowStore::BuildShowTree() {
    QList<ShowNode> shows;
    for (headers_.first(); !headers_.eof(); headers_.next()) {
        ShowNode show;
        show.id = headers_.value(QStringLiteral("ID")).toInt();
        show.name = headers_.value(QStringLiteral("Name")).toString();
        show.description = headers_.value(QStringLiteral("Description")).toString();
        show.dateCreated = headers_.value(QStringLiteral("DateCreated")).toString();
        shows.append(show);
    }
    for (ShowNode& show : shows) {
        show.pictures = filesOf(pictures_, show.name, true);
        show.music = filesOf(audio_, show.name, false);
    }
    return shows;
}

QStringList SlideShowStore::showNames() {
    QStringList names;
    headers_.setFilter(QString());
    for (headers_.first(); !headers_.eof(); headers_.next()) {
        names.append(headers_.value(QStringLiteral("Name")).toString());
    }
    return names;
}

void SlideShowStore::AddToShow(const QString& path, const QString& timeItem, const QString& transition) {
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString type = dot < 0 ? QString() : path.mid(dot + 1).toLower().trimmed();
    const bool audio = isAudioType(type);
    session_.CURRENT_SSPICTURE = audio ? QString() : path;
    session_.CURRENT_SSAUDIO = audio ? path : QString();
    Table& table = audio ? audio_ : pictures_;
    table.setFilter(QString());
    if (table.locate(QStringLiteral("Name;Path"), {session_.CURRENT_SLIDESHOW, path})) {
        table.edit();
    } else {
        table.append();
        table.setValue(QStringLiteral("Name"), session_.CURRENT_SLIDESHOW);
    }
    table.setValue(QStringLiteral("Path"), path);
    if (!audio) {
        table.setValue(QStringLiteral("TranTime"), timeText(timeItem));
        table.setValue(QStringLiteral("TranEffect"), transition);
    }
    table.setValue(QStringLiteral("Type"), type.left(10));
    table.setValue(QStringLiteral("LastUpdated"), nowLocaleText(25));
    try {
        table.post();
    } catch (...) {
        table.cancel();
        throw;
    }
}

void SlideShowStore::SaveShowHeader(const ShowHeader& header) {
    headers_.setFilter(QString());
    if (headers_.locate(QStringLiteral("Name"), {session_.CURRENT_SLIDESHOW})) {
        headers_.edit();
    } else {
        headers_.append();
        headers_.setValue(QStringLiteral("Name"), session_.CURRENT_SLIDESHOW);
    }
    headers_.setValue(QStringLiteral("Description"), header.description);
    headers_.setValue(QStringLiteral("IconPath"), QString());
    headers_.setValue(QStringLiteral("PcntScreen"), header.pcntScreen);
    headers_.setValue(QStringLiteral("BackColor"), static_cast<qlonglong>(header.backColor));
    headers_.setValue(QStringLiteral("InnFrmClr"), static_cast<qlonglong>(header.innerFrameColor));
    headers_.setValue(QStringLiteral("OutFrmClr"), static_cast<qlonglong>(header.outerFrameColor));
    headers_.setValue(QStringLiteral("InnFrmSiz"), header.innerFrameSize);
    headers_.setValue(QStringLiteral("OutFrmSiz"), header.outerFrameSize);
    headers_.setValue(QStringLiteral("GeomDisp"), header.geomDisp);
    headers_.setValue(QStringLiteral("StrtchPhoto"), header.stretchPhoto);
    headers_.setValue(QStringLiteral("DateCreated"), nowLocaleText(26));
    try {
        headers_.post();
    } catch (...) {
        headers_.cancel();
        throw;
    }
}

void SlideShowStore::DeleteShow(const QString& name) {
    for (Table* table : {&pictures_, &audio_}) {
        table->setOrdering(QStringLiteral("Name"));
        table->setFilter(nameFilter(name));
        while (!table->isEmpty()) {
            table->first();
            table->remove();
        }
        table->setFilter(QString());
        table->setOrdering(QStringLiteral("Name;Path"));
    }
    headers_.setOrdering(QStringLiteral("Name"));
    if (headers_.locate(QStringLiteral("Name"), {name})) {
        headers_.remove();
    }
}

void SlideShowStore::DeleteShowFile(int id, bool isAudio) {
    Table& table = isAudio ? audio_ : pictures_;
    const QString ordering = table.ordering();
    table.setFilter(QString());
    table.setOrdering(QStringLiteral("ID"));
    if (table.locate(QStringLiteral("ID"), {id})) {
        table.remove();
    }
    table.setOrdering(ordering);
}

void SlideShowStore::DeleteAllShowRecords() {
    pictures_.removeAll();
    audio_.removeAll();
    headers_.removeAll();
}

void SlideShowStore::SortShowPictures(const QString& fieldName) {
    pictures_.setOrdering(fieldName);
}

} // namespace lumetra
