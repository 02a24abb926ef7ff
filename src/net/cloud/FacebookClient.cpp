/*
 * Talks to Facebook's Graph API for one account: signs in, lists albums, photos and feed items,
 * and fetches pictures, while posting calls are answered with a failure at once. A method builds a
 * Call, sets its done handler and gives it to send(), which adds the shared token; results leave
 * as signals carrying the caller's request number. Lists run through fetchPages(), which gathers
 * page after page and reports once at the end. Sign-in tests a saved token first and turns to the
 * browser when there is none, it has expired or Facebook refuses it.
 */
#include "cloud/FacebookClient.h"

#include "cloud/CloudEndpoint.h"
#include "cloud/CloudHttp.h"
#include "cloud/OAuth2Flow.h"
#include "cloud/TokenVault.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSet>
#include <QUrlQuery>

#include <limits>
#include <memory>

namespace lumetra::cloud {

namespace {

const QString kGraph = QStringLiteral("https://graph.facebook.com/v19.0/");
const QString kGraphHost = QStringLiteral("graph.facebook.com");
const QString kAuthorizeAddress = QStringLiteral("https://www.facebook.com/v19.0/dialog/oauth");
// Used when the setup names no redirect port (0).
constexpr quint16 kRegisteredPort = 8887;

constexpr int kAlbumsPerPage = 50;
constexpr int kPhotosPerPage = 100;
constexpr int kFeedPerPage = 25;
// Bounds a list whose "next" addresses never end; reaching it fails the list instead of returning
// part of it.
constexpr int kMostPages = 5000;

// The sign-in's token test runs under a number no caller uses, so cancelSignIn() reaches it alone.
constexpr Request kSignInRequest = std::numeric_limits<Request>::max();

const std::chrono::milliseconds kPictureDeadline{5 * 60 * 1000};

QString text(const char* sentence) {
    return QString::fromUtf8(sentence);
}

// The fields after the message are the HTTP status, whether the call was cancelled, and whether a
// new sign-in is needed.
Failure notUnderstood() {
    return {text("Facebook sent an answer this program does not understand."), 0, false, false};
}

// Accepts a JSON object alone, not an array or a bare value. On false, *object is left as it was.
bool readObject(const QByteArray& body, QJsonObject* object) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    *object = document.object();
    return true;
}

// Facebook refuses a token mostly with HTTP 400 and an OAuthException of code 190 (102: an old
// session), rarely with 401.
bool tokenRefused(const HttpReply& reply) {
    if (reply.status == 401) {
        return true;
    }
    // A body of {"error":{"type":"OAuthException","code":190}} counts as a refusal. Another code,
    // or a body without an error object (code 0, empty type), does not, so an ordinary failure
    // does not ask the user to connect again.
    QJsonObject json;
    if (!readObject(reply.body, &json)) {
        return false;
    }
    const QJsonObject error = json.value(QLatin1String("error")).toObject();
    const int code = error.value(QLatin1String("code")).toInt();
    return error.value(QLatin1String("type")).toString() == QLatin1String("OAuthException") &&
           (code == 190 || code == 102);
}

// A missing or unreadable time gives an invalid QDateTime, not an error.
QDateTime timeOf(const QJsonValue& value) {
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// Of the sizes Facebook offers, the one with the most pixels.
QString largestImage(const QJsonArray& images) {
    QString best;
    // Starting below zero lets an image without a stated size (0 pixels) still win when nothing
    // better is offered.
    qint64 bestPixels = -1;
    for (const QJsonValue& value : images) {
        const QJsonObject image = value.toObject();
        // Widened before multiplying, so large sizes cannot overflow an int. 720 x 480 gives
        // 345600 and loses to 2048 x 1365 with 2795520; on a tie the earlier image stays.
        const qint64 pixels = qint64(image.value(QLatin1String("width")).toInt()) *
                              image.value(QLatin1String("height")).toInt();
        const QString source = image.value(QLatin1String("source")).toString();
        if (!source.isEmpty() && pixels > bestPixels) {
            best = source;
            bestPixels = pixels;
        }
    }
    return best;
}

Album albumOf(const QJsonObject& json) {
    Album album;
    album.id = json.value(QLatin1String("id")).toString();
    album.title = json.value(QLatin1String("name")).toString();
    album.description = json.value(QLatin1String("description")).toString();
    album.updated = timeOf(json.value(QLatin1String("updated_time")));
    // An album without a cover yields an empty array here, and so an empty address.
    album.coverUrl = largestImage(
        json.value(QLatin1String("cover_photo")).toObject().value(QLatin1String("images")).toArray());
    // -1 means Facebook gave no count, which keeps it apart from an empty album's 0.
    album.count = json.value(QLatin1String("count")).toInt(-1);
    return album;
}

Photo photoOf(const QJsonObject& json) {
    Photo photo;
    photo.id = json.value(QLatin1String("id")).toString();
    // A photo's "name" is its caption, often none.
    photo.name = json.value(QLatin1String("name")).toString();
    photo.description = photo.name;
    photo.created = timeOf(json.value(QLatin1String("created_time")));
    photo.pictureUrl = largestImage(json.value(QLatin1String("images")).toArray());
    return photo;
}

FeedItem feedItemOf(const QJsonObject& json) {
    FeedItem item;
    // A missing level yields an empty object, so an item without like data counts 0 likes.
    item.likes = json.value(QLatin1String("likes"))
                     .toObject()
                     .value(QLatin1String("summary"))
                     .toObject()
                     .value(QLatin1String("total_count"))
                     .toInt();
    item.user = json.value(QLatin1String("from")).toObject().value(QLatin1String("name")).toString();
    item.text = json.value(QLatin1String("message")).toString();
    // A post without words of its own shows Facebook's "story" line instead, if there is one.
    if (item.text.isEmpty()) {
        item.text = json.value(QLatin1String("story")).toString();
    }
    item.time = timeOf(json.value(QLatin1String("created_time")));
    return item;
}

// Refuses what is plainly a document instead of demanding "image/", so a picture sent as
// application/octet-stream or without a type still passes. "image/svg+xml" is refused because it
// contains "xml".
bool looksLikePicture(const QByteArray& contentType) {
    const QByteArray type = contentType.toLower();
    return !(type.startsWith("text/") || type.contains("json") || type.contains("xml"));
}

} // namespace

struct FacebookClient::Private {
    // One request on its way through send(). The reply handler holds the shared pointer, so the
    // Call outlives the method that made it. done must be set before send(), which calls it
    // unchecked; fail has a default from makeCall().
    struct Call {
        Request request = 0;
        QByteArray verb;
        QUrl address; // the real one; cloudUrl() is applied when sending
        HttpLimits limits;
        bool bearer = true;
        // signOut() needs this, because it empties the shared tokens before its last call goes
        // out.
        QString token; // the access token to send instead of the current one
        std::function<void(HttpReply&)> done;
        std::function<void(const Failure&)> fail;
    };
    using CallPtr = std::shared_ptr<Call>;

    FacebookClient* q;
    ClientSetup setup;
    CloudHttp* http;
    OAuth2Flow* browserFlow;
    OAuthTokens tokens;
    bool signingIn = false;
    // Set by signOut() so that a sign-in it interrupts ends without signInFailed; signIn() clears
    // it again.
    bool quietCancel = false;
    // Set first in the destructor; from then on send() starts nothing and late replies are
    // dropped.
    bool closing = false;

    Private(FacebookClient* client, ClientSetup clientSetup)
        : q(client)
        , setup(std::move(clientSetup))
        , http(new CloudHttp(client)) {
        http->setServiceName(QStringLiteral("Facebook"));
        OAuth2Setup oauth;
        oauth.authorizeUrl = QUrl(kAuthorizeAddress);
        oauth.tokenUrl = QUrl(kGraph + QLatin1String("oauth/access_token"));
        oauth.clientId = setup.key;
        oauth.clientSecret = setup.secret;
        oauth.scopes = {QStringLiteral("public_profile"), QStringLiteral("user_photos"),
                        QStringLiteral("user_posts")};
        oauth.scopeSeparator = QStringLiteral(",");
        // The port is part of the redirect address, so it has to agree with what is registered for
        // the application.
        oauth.port = setup.redirectPort != 0 ? setup.redirectPort : kRegisteredPort;
        oauth.deadline = setup.signInDeadline;
        // The flow works through the same CloudHttp, which therefore has to be created before it
        // and deleted after it.
        browserFlow = new OAuth2Flow(oauth, *http, client);
    }

    CallPtr makeCall(Request request, const QByteArray& verb, const QUrl& address) {
        auto call = std::make_shared<Call>();
        call->request = request;
        call->verb = verb;
        call->address = address;
        // By default a failure goes to the caller as failed(). The sign-in test and the revoking
        // call replace this, since no caller knows their numbers.
        call->fail = [this, request](const Failure& failure) { Q_EMIT q->failed(request, failure); };
        return call;
    }

    CallPtr graphCall(Request request, const QByteArray& verb, const QString& path,
                      const QUrlQuery& query = {}) {
        QUrl address(kGraph + path);
        address.setQuery(query);
        return makeCall(request, verb, address);
    }

    // Each call passes here. A bearer call without a token fails at once, before send() returns,
    // so handlers must be in place beforehand.
    void send(const CallPtr& call) {
        if (closing) {
            return;
        }
        // A token set on the call wins over the shared one, which is read at sending time, so a
        // later page of a list uses the token current by then.
        const QString accessToken = call->token.isEmpty() ? tokens.accessToken : call->token;
        if (call->bearer && accessToken.isEmpty()) {
            call->fail({text("Please connect to Facebook first."), 0, false, true});
            return;
        }
        QNetworkRequest request(cloudUrl(call->address));
        if (call->bearer) {
            request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
        }
        http->send(call->request, request, call->verb, {}, call->limits, [this, call](HttpReply& reply) {
            if (closing) {
                return;
            }
            if (reply.ok()) {
                // Tested for bearer calls alone: a 401 from a picture server says nothing about
                // the sign-in. A cancelled call is left out too, so stopping a request does not
                // prompt a new sign-in.
                call->done(reply);
            } else if (call->bearer && !reply.failure->cancelled && tokenRefused(reply)) {
                // Facebook gives no refresh token: only a new sign-in helps.
                Failure failure = *reply.failure;
                failure.message =
                    text("Facebook no longer accepts this program's sign-in. Please connect again. ") +
                    failure.message;
                failure.signInNeeded = true;
                call->fail(failure);
            } else {
                call->fail(*reply.failure);
            }
        });
    }

    // The next page of a Graph list: its "next" address, taken only when it stays on the Graph API,
    // since the bearer goes with it.
    static std::optional<QUrl> nextPage(const QJsonObject& page, bool* refused) {
        *refused = false;
        // No "next" address is the normal end of a list: an empty result with *refused still
        // false. An address that is turned down gives the same empty result with *refused true.
        const QString next =
            page.value(QLatin1String("paging")).toObject().value(QLatin1String("next")).toString();
        if (next.isEmpty()) {
            return std::nullopt;
        }
        const QUrl address(next);
        // Plain http is turned down even for the right host, as the token would travel
        // unencrypted.
        if (address.scheme() != QLatin1String("https") || address.host().toLower() != kGraphHost) {
            *refused = true;
            return std::nullopt;
        }
        return address;
    }

    // Pages of one list, fetched one after the other.
    struct Paging {
        Request request = 0;
        std::function<void(const QJsonArray& data)> take;
        // Asked after take() has stored the page, so it may judge by what has been gathered.
        std::function<bool()> enough; // true once the caller has what it asked for
        std::function<void()> finished;
        // The "next" addresses followed so far; meeting one again means the list runs in a circle.
        QSet<QString> seen;
    };

    // Fetches one page and calls itself for the next from the reply handler, so pages arrive
    // strictly in order. finished() runs once, after the last page; a failure on the way emits
    // failed() instead, and the pages gathered until then are not reported.
    void fetchPages(const std::shared_ptr<Paging>& paging, const QUrl& address) {
        CallPtr call = makeCall(paging->request, "GET", address);
        call->done = [this, paging](HttpReply& reply) {
            QJsonObject page;
            if (!readObject(reply.body, &page)) {
                Q_EMIT q->failed(paging->request, notUnderstood());
                return;
            }
            paging->take(page.value(QLatin1String("data")).toArray());
            bool refused = false;
            const std::optional<QUrl> next = nextPage(page, &refused);
            // Failing here, rather than treating the address as the end, keeps a cut-off list from
            // passing as a complete one.
            if (refused) {
                Q_EMIT q->failed(
                    paging->request,
                    {text("Facebook sent a page address this program does not follow."), 0, false, false});
                return;
            }
            if (!next || paging->enough()) {
                paging->finished();
                return;
            }
            const QString key = next->toString();
            if (paging->seen.contains(key) || paging->seen.size() >= kMostPages) {
                Q_EMIT q->failed(
                    paging->request,
                    {text("Facebook kept sending the same list; it was stopped."), 0, false, false});
                return;
            }
            paging->seen.insert(key);
            fetchPages(paging, *next);
        };
        send(call);
    }

    // The flag stays set until the flow reports granted or failed, or signOut() clears it;
    // meanwhile signIn() does nothing.
    void startBrowser() {
        signingIn = true;
        browserFlow->start();
    }

    void signInEnded(const QString& message) {
        // Cleared before the signal, so a slot may call signIn() again directly.
        signingIn = false;
        if (!quietCancel) {
            Q_EMIT q->signInFailed(message);
        }
    }
};

FacebookClient::FacebookClient(ClientSetup setup, QObject* parent)
    : CloudClient(parent)
    , d(new Private(this, std::move(setup))) {
    registerCloudTypes();
    connect(d->browserFlow, &OAuth2Flow::browserNeeded, this, &CloudClient::browserNeeded);
    // The tokens serve this session even if saving them fails; the second argument of signedIn
    // tells whether they were stored. The first is false after a browser sign-in and true when a
    // saved token passed the test in signIn().
    connect(d->browserFlow, &OAuth2Flow::granted, this, [this](const OAuthTokens& tokens) {
        d->signingIn = false;
        d->tokens = tokens;
        const bool remembered = d->setup.tokens && d->setup.tokens->save(Service::Facebook, tokens.toJson());
        Q_EMIT signedIn(false, remembered);
    });
    connect(d->browserFlow, &OAuth2Flow::failed, this,
            [this](const QString& message, bool) { d->signInEnded(message); });
    auto forward = [this](Request request, qint64 done, qint64 total) {
        // The revoking call (0) and the sign-in test run under numbers no caller gave out, so
        // their progress is kept back.
        if (request != 0 && request != kSignInRequest) {
            Q_EMIT progress(request, done, total);
        }
    };
    connect(d->http, &CloudHttp::downloadProgress, this, forward);
}

// The order matters: closing is set before anything goes, the flow is deleted before the CloudHttp
// it was given, and d last, because handlers still read it. Deleting the two children here also
// takes them off the QObject parent, so they are not deleted twice.
FacebookClient::~FacebookClient() {
    d->closing = true;
    delete d->browserFlow;
    delete d->http;
    delete d;
}

// Looks at the key alone; a missing secret does not count.
bool FacebookClient::hasKey() const {
    return !d->setup.key.isEmpty();
}

void FacebookClient::signIn() {
    if (!hasKey()) {
        Q_EMIT signInFailed(QStringLiteral("Please provide a valid application ID for the client component"));
        return;
    }
    if (d->signingIn) {
        return;
    }
    d->quietCancel = false;
    // Tokens held in memory stand in when the store has none, for example when saving them failed.
    const OAuthTokens saved = storedTokens(d->setup.tokens, Service::Facebook).value_or(d->tokens);
    // A token without a recorded expiry is not taken as expired; the test call below finds out.
    if (saved.empty() || (saved.expires.isValid() && saved.expires <= QDateTime::currentDateTimeUtc())) {
        d->startBrowser();
        return;
    }
    d->signingIn = true;
    // Must precede the test, which carries no token of its own and so sends the shared one.
    d->tokens = saved;
    auto test = d->graphCall(kSignInRequest, "GET", QStringLiteral("me"));
    test->done = [this](HttpReply&) {
        d->signingIn = false;
        Q_EMIT signedIn(true, d->setup.tokens && d->setup.tokens->remembered());
    };
    test->fail = [this](const Failure& failure) {
        // A refused token is dropped and the browser takes over, with signingIn still set. Another
        // failure, such as no connection, says nothing about the token, so it is kept for the next
        // try.
        if (failure.signInNeeded && !failure.cancelled) {
            d->tokens = {};
            d->startBrowser();
        } else {
            d->signInEnded(failure.message);
        }
    };
    d->send(test);
}

// A sign-in is either testing a saved token or waiting for the browser, so both are stopped.
// Unlike signOut(), this leaves quietCancel alone, so the user still hears that the sign-in ended.
void FacebookClient::cancelSignIn() {
    d->http->cancel(kSignInRequest);
    if (d->browserFlow->waiting()) {
        d->browserFlow->cancel();
    }
}

void FacebookClient::signOut() {
    // Copied before anything is cleared, since the revoking call at the end still needs the token.
    OAuthTokens known = d->tokens;
    if (known.empty()) {
        known = storedTokens(d->setup.tokens, Service::Facebook).value_or(known);
    }
    // Has to come before the cancels below, whose failures would otherwise surface as
    // signInFailed.
    d->quietCancel = true;
    if (d->browserFlow->waiting()) {
        d->browserFlow->cancel();
    }
    d->signingIn = false;
    d->tokens = {};
    // Has to come before the revoking call is sent, or that call would be cancelled with the rest.
    d->http->cancelAll();
    if (d->setup.tokens) {
        d->setup.tokens->clear(Service::Facebook);
    }
    if (known.empty()) {
        Q_EMIT signedOut();
        return;
    }
    // Taking back the permissions ends the grant at Facebook, not only this copy of the token.
    auto revoke = d->graphCall(0, "DELETE", QStringLiteral("me/permissions"));
    revoke->token = known.accessToken;
    revoke->done = [this](HttpReply&) { Q_EMIT signedOut(); };
    // The local tokens are gone by now, so signedOut follows even if Facebook cannot be reached or
    // refuses.
    revoke->fail = [this](const Failure&) { Q_EMIT signedOut(); };
    d->send(revoke);
}

void FacebookClient::showAccount(Request request) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("fields"), QStringLiteral("name"));
    auto call = d->graphCall(request, "GET", QStringLiteral("me"), query);
    call->done = [this, request](HttpReply& reply) {
        QJsonObject json;
        if (!readObject(reply.body, &json)) {
            Q_EMIT failed(request, notUnderstood());
            return;
        }
        // An answer without a name is passed on as an empty string, not as a failure.
        Q_EMIT accountShown(request, json.value(QLatin1String("name")).toString());
    };
    d->send(call);
}

void FacebookClient::listAlbums(Request request) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("fields"),
                       QStringLiteral("id,name,description,updated_time,count,cover_photo{images}"));
    query.addQueryItem(QStringLiteral("limit"), QString::number(kAlbumsPerPage));
    QUrl first(kGraph + QLatin1String("me/albums"));
    first.setQuery(query);
    // Shared by take and finished, which outlive this method; the list is freed when the paging
    // ends.
    auto albums = std::make_shared<QList<Album>>();
    auto paging = std::make_shared<Private::Paging>();
    paging->request = request;
    paging->take = [albums](const QJsonArray& data) {
        for (const QJsonValue& album : data) {
            albums->append(albumOf(album.toObject()));
        }
    };
    // All albums are wanted, so the list runs until Facebook sends no further page.
    paging->enough = [] { return false; };
    paging->finished = [this, request, albums] { Q_EMIT albumsListed(request, *albums); };
    d->fetchPages(paging, first);
}

void FacebookClient::listPhotos(Request request, const Album& album) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("fields"), QStringLiteral("id,name,created_time,images"));
    query.addQueryItem(QStringLiteral("limit"), QString::number(kPhotosPerPage));
    // Encoding keeps the id within one path segment: a "/" in it becomes %2F instead of starting a
    // new one.
    QUrl first(kGraph + QString::fromLatin1(QUrl::toPercentEncoding(album.id)) + QLatin1String("/photos"));
    first.setQuery(query);
    auto photos = std::make_shared<QList<Photo>>();
    auto paging = std::make_shared<Private::Paging>();
    paging->request = request;
    paging->take = [photos](const QJsonArray& data) {
        for (const QJsonValue& photo : data) {
            photos->append(photoOf(photo.toObject()));
        }
    };
    paging->enough = [] { return false; };
    paging->finished = [this, request, photos] { Q_EMIT photosListed(request, *photos); };
    d->fetchPages(paging, first);
}

void FacebookClient::listFeed(Request request, int offset, int count) {
    // An impossible range is answered with an empty list, not a failure, and without a call.
    if (offset < 0 || count <= 0) {
        Q_EMIT feedListed(request, {});
        return;
    }
    // In 64 bits, so a large offset plus count cannot overflow.
    const qint64 wanted = qint64(offset) + count;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("fields"),
                       QStringLiteral("message,story,created_time,from,likes.summary(true)"));
    query.addQueryItem(QStringLiteral("limit"), QString::number(kFeedPerPage));
    QUrl first(kGraph + QLatin1String("me/feed"));
    first.setQuery(query);
    // The feed pages by time, not by position: from the newest on until the asked-for items are in.
    auto items = std::make_shared<QList<FeedItem>>();
    auto paging = std::make_shared<Private::Paging>();
    paging->request = request;
    paging->take = [items](const QJsonArray& data) {
        for (const QJsonValue& item : data) {
            items->append(feedItemOf(item.toObject()));
        }
    };
    // For offset 30 and count 10, 40 items are wanted: two full pages of 25 give 50 and paging
    // stops, then mid(30, 10) cuts out the ten.
    paging->enough = [items, wanted] { return items->size() >= wanted; };
    paging->finished = [this, request, items, offset, count] {
        // A feed that ends early gives fewer: with 35 items in all, the same request returns five,
        // and an offset past the end returns none.
        Q_EMIT feedListed(request, items->mid(offset, count));
    };
    d->fetchPages(paging, first);
}

void FacebookClient::fetchPicture(Request request, const Photo& photo) {
    const QUrl address(photo.pictureUrl);
    // The address comes from Facebook's answer and may be empty; schemes other than http and
    // https, such as file, are turned down.
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http"))) {
        Q_EMIT failed(request, Failure{text("Facebook gave no address for this picture."), 0, false, false});
        return;
    }
    auto call = d->makeCall(request, "GET", address);
    call->bearer = false; // a picture address of Facebook's servers needs none, and gets none
    call->limits.maxBytes = kPictureCap;
    call->limits.deadline = kPictureDeadline;
    call->done = [this, request](HttpReply& reply) {
        if (!looksLikePicture(reply.contentType)) {
            Q_EMIT failed(request,
                          Failure{text("Facebook did not return a picture."), reply.status, false, false});
            return;
        }
        // Drops parameters after the type: "image/jpeg; charset=x" becomes "image/jpeg".
        const QString mimeType = QString::fromLatin1(reply.contentType).section(u';', 0, 0).trimmed();
        Q_EMIT pictureFetched(request, reply.body, mimeType);
    };
    d->send(call);
}

// Answers within the call itself, without a request to Facebook, so the caller must be ready for
// failed() before this returns.
void FacebookClient::uploadPhoto(Request request, const Upload&) {
    Q_EMIT failed(request, Failure{QString::fromUtf8(kFacebookNoPosting), 0, false, false});
}

void FacebookClient::createAlbum(Request request, const QString&, const QString&, const QString&) {
    Q_EMIT failed(request, Failure{QString::fromUtf8(kFacebookNoPosting), 0, false, false});
}

// The pages of a list share one request number, so this reaches whichever page is under way.
void FacebookClient::cancel(Request request) {
    d->http->cancel(request);
}

} // namespace lumetra::cloud
