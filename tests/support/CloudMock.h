#pragma once

// The photo services' stand-ins (tests/support/cloud_mock.py) in a process of their own, on 127.0.0.1.
// start() sets LUMETRA_CLOUD_BASE so every client of this process talks to it. A target using this
// header defines LUMETRA_CLOUD_MOCK_SCRIPT to the script's path.
//
// browse() plays the system browser: it follows the service's authorize address to the redirect and
// then calls the program's loopback listener with it, as a browser would after the user agreed.

#include "cloud/CloudEndpoint.h"

#include <QByteArray>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

namespace lumetra::test {

class CloudMock {
public:
    // services: "google", "flickr", "facebook", "dropbox".
    explicit CloudMock(QStringList services)
        : services_(std::move(services)) {}
    ~CloudMock() {
        qunsetenv(cloud::kBaseVariable);
        process_.kill();
        process_.waitForFinished(3000);
    }

    // Empty on success, else the reason (for QSKIP or QFAIL).
    QString start() {
#ifdef LUMETRA_CLOUD_MOCK_SCRIPT
        const QString script = QStringLiteral(LUMETRA_CLOUD_MOCK_SCRIPT);
#else
        const QString script;
#endif
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + services_);
        if (!process_.waitForStarted(5000)) {
            return QStringLiteral("the mock did not start: ") + process_.errorString();
        }
        QByteArray line;
        while (!line.contains('\n') && process_.waitForReadyRead(10000)) {
            line += process_.readAllStandardOutput();
        }
        if (!line.startsWith("PORT ")) {
            return QStringLiteral("the mock said: ") + QString::fromUtf8(line);
        }
        port_ = line.mid(5).trimmed().toUShort();
        qputenv(cloud::kBaseVariable, base().toUtf8());
        return {};
    }

    quint16 port() const {
        return port_;
    }
    QString base() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(port_);
    }

    // A control of the mock (fail, delay, drip, expire, reset): see cloudmock/base.py.
    QJsonDocument control(const QString& name, const QJsonObject& body = {}) {
        return exchange(QStringLiteral("/_mock/") + name, QJsonDocument(body).toJson());
    }
    QJsonArray calls() {
        return exchange(QStringLiteral("/_mock/calls"), {}, false).array();
    }
    // Tokens valid at the mock, as a previous run would have stored them.
    QJsonObject issueTokens() {
        return exchange(QStringLiteral("/_mock/tokens"), {}, false).object();
    }
    // Calls whose path matches (a plain substring).
    QJsonArray callsTo(const QString& pathPart) {
        QJsonArray found;
        for (const auto& call : calls()) {
            if (call.toObject().value(QStringLiteral("path")).toString().contains(pathPart)) {
                found.append(call);
            }
        }
        return found;
    }

    // The browser's part of a sign-in. Returns the loopback listener's HTTP status (0: no answer).
    int browse(const QUrl& authorizeAddress, QUrl* redirectedTo = nullptr) {
        QNetworkAccessManager network;
        QNetworkRequest first(authorizeAddress);
        first.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        const QUrl location = wait(network.get(first)).location;
        if (redirectedTo) {
            *redirectedTo = location;
        }
        if (!location.isValid() || location.isEmpty()) {
            return 0;
        }
        return wait(network.get(QNetworkRequest(location))).status;
    }

private:
    struct Answer {
        int status = 0;
        QByteArray body;
        QUrl location;
    };

    static Answer wait(QNetworkReply* reply) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) {
            loop.exec();
        }
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.location = QUrl(QString::fromUtf8(reply->rawHeader("Location")));
        reply->deleteLater();
        return answer;
    }

    QJsonDocument exchange(const QString& path, const QByteArray& body, bool post = true) {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(base() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const Answer answer = wait(post ? network.post(request, body) : network.get(request));
        return QJsonDocument::fromJson(answer.body);
    }

    QStringList services_;
    QProcess process_;
    quint16 port_ = 0;
};

} // namespace lumetra::test
