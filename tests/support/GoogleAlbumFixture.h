#pragma once

// An album at the Google Photos stand-in (cloudmock/google.py), made the way a user's album made with
// this program is (the only kind the service still lists): the client signs in with stored tokens,
// creates the album, uploads each picture into it under the name given, and lists it back.

#include "cloud/CloudThread.h"
#include "cloud/GoogleClient.h"
#include "cloud/OAuth2Flow.h"
#include "cloud/TokenVault.h"
#include "sharing/MemorySecretStore.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace lumetra::test {

class GoogleAlbumFixture {
public:
    struct Item {
        QString name; // the name the service keeps for it
        QByteArray bytes;
        QString description;
    };

    // issued: tokens from CloudMock::issueTokens().
    GoogleAlbumFixture(cloud::CloudThread& thread, const QJsonObject& issued) {
        using namespace cloud;
        vault_ = std::make_unique<TokenVault>(&secrets_, data_.path());
        OAuthTokens tokens;
        tokens.accessToken = issued.value(QLatin1String("access_token")).toString();
        tokens.refreshToken = issued.value(QLatin1String("refresh_token")).toString();
        secrets_.write(TokenVault::key(Service::Google), tokens.toJson());
        ClientSetup setup;
        setup.key =
            QStringLiteral("123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
        setup.secret = QStringLiteral("GOCSPX-fixture-secret-0123");
        setup.tokens = vault_.get();
        client_ = thread.adopt(std::make_unique<GoogleClient>(setup));
        QObject::connect(client_, &CloudClient::signedIn, &context_, [this] { signedIn_ = true; });
        QObject::connect(client_, &CloudClient::albumCreated, &context_,
                         [this](Request, const Album& album) { album_ = album; });
        QObject::connect(client_, &CloudClient::photoUploaded, &context_, [this] { ++uploaded_; });
        QObject::connect(client_, &CloudClient::photosListed, &context_,
                         [this](Request, const QList<Photo>& photos) { photos_ = photos; });
        QObject::connect(client_, &CloudClient::failed, &context_, [this](Request, const Failure& failure) {
            failure_ = failure.message.isEmpty() ? QStringLiteral("failed") : failure.message;
        });
    }

    cloud::GoogleClient* client() const { return client_; }
    const QString& failure() const { return failure_; }
    const cloud::Album& album() const { return album_; }
    // The album's photos as the service lists them, in its order (the upload order).
    const QList<cloud::Photo>& photos() const { return photos_; }

    bool fill(const QString& title, const QList<Item>& items) {
        call([](cloud::GoogleClient* c) { c->signIn(); });
        if (!waitFor([this] { return signedIn_; })) {
            return false;
        }
        call([title](cloud::GoogleClient* c) { c->createAlbum(1, title, QString()); });
        if (!waitFor([this] { return !album_.id.isEmpty(); })) {
            return false;
        }
        for (int i = 0; i < items.size(); ++i) {
            const QString file = data_.filePath(QStringLiteral("upload-%1").arg(i));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(items[i].bytes) != items[i].bytes.size()) {
                return false;
            }
            out.close();
            const cloud::Upload upload{file, items[i].name, items[i].description, album_.id, {}};
            call([upload, i](cloud::GoogleClient* c) { c->uploadPhoto(100 + i, upload); });
            if (!waitFor([this, i] { return uploaded_ == i + 1; })) {
                return false;
            }
        }
        const cloud::Album album = album_;
        call([album](cloud::GoogleClient* c) { c->listPhotos(2, album); });
        return waitFor([this, &items] { return photos_.size() == items.size(); });
    }

private:
    void call(std::function<void(cloud::GoogleClient*)> work) {
        cloud::GoogleClient* target = client_;
        cloud::CloudThread::call(target, [target, work] { work(target); });
    }
    template <typename Done>
    bool waitFor(Done done) {
        return QTest::qWaitFor([&] { return done() || !failure_.isEmpty(); }, 120000) && failure_.isEmpty();
    }

    QTemporaryDir data_;
    MemorySecretStore secrets_{true};
    std::unique_ptr<cloud::TokenVault> vault_;
    cloud::GoogleClient* client_ = nullptr;
    QObject context_;
    bool signedIn_ = false;
    cloud::Album album_;
    int uploaded_ = 0;
    QList<cloud::Photo> photos_;
    QString failure_;
};

} // namespace lumetra::test
