#pragma once

#include "cloud/CloudHttp.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace lumetra {
class SafeFile;
}

namespace lumetra::cloud {

// One answer written straight into a file as it arrives, for files too large to hold in memory. The
// file is written through a SafeFile: it appears complete at the end or not at all (failure, cancel,
// deadline, a full disk). An answer outside 2xx is kept in memory instead (at most 1 MiB) so the
// service's error text can be read. done() runs exactly once; the object deletes itself afterwards.
class StreamedDownload : public QObject {
    Q_OBJECT
public:
    struct Bounds {
        std::chrono::milliseconds deadline{4 * 60 * 60 * 1000}; // the whole transfer
        std::chrono::milliseconds stall{120'000};               // no byte for this long
        int maxRedirects = 5;
    };
    using Done = std::function<void(HttpReply& reply)>;
    using Progress = std::function<void(qint64 received, qint64 total)>;

    StreamedDownload(QNetworkAccessManager& network, QString serviceName, QObject* parent = nullptr);
    ~StreamedDownload() override;

    void start(QNetworkRequest request, const QByteArray& verb, const QByteArray& body, const QString& target,
               const Bounds& bounds, Progress progress, Done done);
    // Ends the transfer; done() gets Failure{cancelled = true} and the file is not written.
    void cancel();

private:
    void received();
    void finished();
    void end(HttpReply reply);
    void endWith(Failure failure);

    QNetworkAccessManager& network_;
    QString serviceName_;
    QString target_;
    QNetworkReply* reply_ = nullptr;
    std::unique_ptr<SafeFile> file_;
    QByteArray errorBody_;
    QTimer* deadline_;
    QTimer* stall_;
    Bounds bounds_;
    Progress progress_;
    Done done_;
    bool ended_ = false;
};

} // namespace lumetra::cloud
