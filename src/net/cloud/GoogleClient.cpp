/*
 * Signs a user in to Google Photos, lists and creates albums, lists, fetches and uploads photos,
 * and has the user pick photos in a browser through a polled session. Public methods build a Call;
 * Private::send() adds the current access token and passes it to CloudHttp, and answered() runs
 * the call's done or fail handler, which reports under the caller's request number. A call refused
 * with 401 waits while one token refresh runs for it and its companions, then goes out once more.
 * Lists go through fetchPages(), page after page. The tokens are shared by these paths, so
 * signOut() forgets them before it cancels anything.
 */
#include "cloud/GoogleClient.h"

#include "cloud/CloudEndpoint.h"
#include "cloud/CloudHttp.h"
#include "cloud/OAuth2Flow.h"
#include "cloud/TokenVault.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace lumetra::cloud {

namespace {

const QString kAuthorizeAddress = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
const QString kTokenAddress = QStringLiteral("https://oauth2.googleapis.com/token");
const QString kRevokeAddress = QStringLiteral("https://oauth2.googleapis.com/revoke");
// Both service roots must keep their closing slash, because endpoint names are appended to them
// directly, as in kLibrary + "albums?pageSize=1".
const QString kLibrary = QStringLiteral("https://photoslibrary.googleapis.com/v1/");
const QString kPicker = QStringLiteral("https://photospicker.googleapis.com/v1/");
// Used only when the client setup leaves its redirect port at 0.
constexpr quint16 kRegisteredPort = 8886;

constexpr int kAlbumsPerPage = 50; // the Library API's largest album page
constexpr int kPhotosPerPage = 50;
constexpr int kPickedPerPage = 100; // the Picker's largest page
// A service that keeps sending page tokens is cut off rather than followed for ever.
constexpr int kMostPages = 5000;
// Longer texts are cut to these lengths before sending instead of being refused. QString::left()
// does the cutting, so the unit is UTF-16 code units, not visible characters.
constexpr int kMostFileNameChars = 255;
constexpr int kMostDescriptionChars = 1000;
constexpr int kMostTitleChars = 500;

// The sign-in's token test runs under a number no caller uses, so cancelSignIn() reaches it alone.
constexpr Request kSignInRequest = std::numeric_limits<Request>::max();

const std::chrono::milliseconds kPictureDeadline{5 * 60 * 1000};
// schedulePoll() clamps the interval the service names into this range: "0.05s" is polled after
// 100 ms, "120s" after 60 seconds.
const std::chrono::milliseconds kPollLeast{100};
const std::chrono::milliseconds kPollMost{60'000};
// Applies only when the answer that opens a picker session carries no usable timeout, so that
// polling still has an end.
const std::chrono::milliseconds kPickDefaultTimeout{30 * 60 * 1000};

QString text(const char* sentence) {
    return QString::fromUtf8(sentence);
}

Failure notUnderstood() {
    return {text("Google Photos sent an answer this program does not understand."), 0, false, false};
}

// The cancelled flag matters to signIn(): its token test looks at it first, so a cancelled test
// ends the sign-in instead of opening the browser.
Failure cancelledFailure() {
    return {text("Cancelled."), 0, true, false};
}

// Carries status 401 and the sign-in flag, either of which makes the token test in signIn() fall
// back to the browser. Other callers get the flag with the failure they receive. The reason, when
// there is one, follows the fixed sentence after a space.
Failure signInAgain(const QString& why = {}) {
    QString message = text("Google Photos no longer accepts this program's sign-in. Please connect again.");
    if (!why.isEmpty()) {
        message += u' ' + why;
    }
    return {message, 401, false, true};
}

// Writes to the target only on success, so a caller's object stays as it was when the body is not
// JSON or is JSON of another kind, such as an array. pickPhotos() relies on this and reads its
// still empty object afterwards.
bool readObject(const QByteArray& body, QJsonObject* object) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    *object = document.object();
    return true;
}

// A missing or malformed time gives an invalid QDateTime, not an error; the photo is listed all
// the same.
QDateTime timeOf(const QJsonValue& value) {
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// int64 values arrive as JSON strings ("mediaItemsCount": "12").
int countOf(const QJsonValue& value) {
    // Returns -1 for a value that is absent or no number, which keeps "unknown" apart from a real
    // 0. Otherwise the result is held between 0 and the largest int, so "-3" gives 0 and
    // "5000000000" gives 2147483647 instead of wrapping.
    if (value.isString()) {
        bool ok = false;
        const qlonglong count = value.toString().toLongLong(&ok);
        return ok ? static_cast<int>(std::clamp<qlonglong>(count, 0, std::numeric_limits<int>::max())) : -1;
    }
    if (value.isDouble()) {
        return static_cast<int>(std::clamp<double>(value.toDouble(), 0, std::numeric_limits<int>::max()));
    }
    return -1;
}

// A protobuf Duration as JSON writes it: "5s", "0.2s", "1800s".
std::optional<std::chrono::milliseconds> durationOf(const QJsonValue& value) {
    // "0.2s" loses its "s", is read as 0.2 and becomes 200 ms; fractions of a millisecond are
    // dropped. Text without the "s", a negative value or more than seven days gives no duration,
    // and takePolling() then keeps the value it had.
    QString spelled = value.toString().trimmed();
    if (!spelled.endsWith(u's')) {
        return std::nullopt;
    }
    spelled.chop(1);
    bool ok = false;
    const double seconds = spelled.toDouble(&ok);
    if (!ok || seconds < 0 || seconds > 7 * 24 * 3600) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(static_cast<qint64>(seconds * 1000));
}

Album albumOf(const QJsonObject& json) {
    Album album;
    album.id = json.value(QLatin1String("id")).toString();
    album.title = json.value(QLatin1String("title")).toString();
    album.coverUrl = json.value(QLatin1String("coverPhotoBaseUrl")).toString();
    // The service leaves the count out of an empty album.
    const int count = countOf(json.value(QLatin1String("mediaItemsCount")));
    album.count = count < 0 ? 0 : count;
    return album;
}

// "=d" asks for the original bytes with their EXIF, "=dv" for a video's bytes; the bare address
// gives a reduced picture without either.
QString downloadAddress(const QString& baseUrl, bool video) {
    // An empty address stays empty. With the suffix added it would be "=d", and fetchPicture()
    // could no longer tell by the missing address that there is nothing to fetch.
    if (baseUrl.isEmpty()) {
        return {};
    }
    return baseUrl + (video ? QLatin1String("=dv") : QLatin1String("=d"));
}

Photo libraryPhotoOf(const QJsonObject& json) {
    const QJsonObject metadata = json.value(QLatin1String("mediaMetadata")).toObject();
    Photo photo;
    photo.id = json.value(QLatin1String("id")).toString();
    photo.name = json.value(QLatin1String("filename")).toString();
    photo.description = json.value(QLatin1String("description")).toString();
    photo.mimeType = json.value(QLatin1String("mimeType")).toString();
    photo.created = timeOf(metadata.value(QLatin1String("creationTime")));
    // Library items mark a video by the presence of a "video" object in their metadata, whatever
    // it holds. This has to be known before the next line, which chooses the download suffix by
    // it.
    photo.video = metadata.contains(QLatin1String("video"));
    photo.pictureUrl = downloadAddress(json.value(QLatin1String("baseUrl")).toString(), photo.video);
    return photo;
}

// Picked items are shaped differently from library items: name, type and address sit inside
// "mediaFile", the time is on the item itself, and a video is marked by its "type" text. Hence a
// reader of their own. The description stays empty, as none is read here.
Photo pickedPhotoOf(const QJsonObject& json) {
    const QJsonObject file = json.value(QLatin1String("mediaFile")).toObject();
    Photo photo;
    photo.id = json.value(QLatin1String("id")).toString();
    photo.name = file.value(QLatin1String("filename")).toString();
    photo.mimeType = file.value(QLatin1String("mimeType")).toString();
    photo.created = timeOf(json.value(QLatin1String("createTime")));
    photo.video = json.value(QLatin1String("type")).toString() == QLatin1String("VIDEO");
    photo.pictureUrl = downloadAddress(file.value(QLatin1String("baseUrl")).toString(), photo.video);
    return photo;
}

// The bearer goes only to Google's own hosts, never to an address some answer happened to carry.
bool isGoogleHost(const QUrl& address) {
    // Plain http fails the test, so the token is not sent unencrypted. The leading dot in each
    // suffix matters: without it a foreign host whose name merely ends in the same letters would
    // pass.
    const QString host = address.host().toLower();
    return address.scheme() == QLatin1String("https") &&
           (host.endsWith(QLatin1String(".googleusercontent.com")) ||
            host.endsWith(QLatin1String(".googleapis.com")));
}

// Tells by exclusion, to catch error pages and JSON answers that arrive with a success status. A
// missing type and "application/octet-stream" pass, as do videos; "image/svg+xml" is turned down
// because it contains "xml".
bool looksLikePicture(const QByteArray& contentType) {
    const QByteArray type = contentType.toLower();
    return !(type.startsWith("text/") || type.contains("json") || type.contains("xml"));
}

// A query with every value percent-encoded: page tokens hold "+", which QUrlQuery would leave for the
// server to read as a space.
QString queryOf(std::initializer_list<QPair<QString, QString>> items) {
    // Empty values are left out, so the first page of a list is asked for without a page token.
    // The values "s1", "100" and "" for sessionId, pageSize and pageToken give
    // "sessionId=s1&pageSize=100"; a token "a+b" is written "a%2Bb". Callers set the result with
    // QUrl::StrictMode, which keeps these escapes as they are.
    QByteArray query;
    for (const auto& [key, value] : items) {
        if (value.isEmpty()) {
            continue;
        }
        if (!query.isEmpty()) {
            query += '&';
        }
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return QString::fromLatin1(query);
}

QByteArray jsonBody(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Holds the state and the steps behind the public class. Handlers capture a raw pointer to this
// object, so it has to outlive the HTTP client and both flows; the destructor deletes them in that
// order.
struct GoogleClient::Private {
    // One HTTP exchange, sent again once after a refresh when the service refused the access token.
    struct Call {
        // Number 0 marks the client's own clean-up calls, the session delete and the revocation.
        // No progress is reported for it.
        Request request = 0;
        QByteArray verb;
        QUrl address; // the real one; cloudUrl() is applied when sending
        QByteArray body;
        // Holding the path, not the bytes, spares memory and lets the upload be sent a second time
        // after a refresh.
        QString file; // sent from this file instead of body
        QList<QPair<QByteArray, QByteArray>> headers;
        HttpLimits limits;
        // When false, the call needs no tokens to be sent, and a 401 is handed to fail like any
        // other failure instead of starting a refresh.
        bool bearer = true;
        // Set before the call joins the refresh queue and never reset, so a service that keeps
        // answering 401 cannot cause an endless round of refreshes.
        bool retried = false;
        // Must be set before sending, since answered() calls it without a check; makeCall()
        // supplies only a default for fail. Neither handler runs once the client is closing.
        std::function<void(HttpReply&)> done;
        std::function<void(const Failure&)> fail;
    };
    using CallPtr = std::shared_ptr<Call>;

    // Pages of one list, fetched one after the other.
    struct Paging {
        Request request = 0;
        // Builds a fresh call for each page, so every page has its own single retry after a 401.
        // fetchPages() replaces the done and fail handlers of what it returns.
        std::function<CallPtr(const QString& pageToken)> make;
        // Takes a page's items; returns the next page's token, empty at the end.
        std::function<QString(const QJsonObject& page)> take;
        std::function<void()> finished;
        std::function<void(const Failure&)> fail;
        // Page tokens already followed; one that comes back means the list is going round in a
        // circle.
        QSet<QString> seen;
    };

    struct PickerSession {
        QString id;
        // A single-shot child of the client, started again after each poll, so two polls of one
        // session never overlap.
        QTimer* timer = nullptr;
        std::chrono::milliseconds interval{5000};
        // Starts as "forever", which takePolling() reads as "no limit named yet".
        QDeadlineTimer until;
        // Decides who ends a cancelled session. While true, the cancelled exchange's fail handler
        // does it; while false, cancel() and signOut() must call endPicking() themselves. It is
        // set by poll() and cleared only by schedulePoll(), so it stays true while the picked
        // items are being listed.
        bool busy = false; // an exchange is in flight (otherwise the timer waits)
    };

    GoogleClient* q;
    ClientSetup setup;
    CloudHttp* http;
    OAuth2Flow* browserFlow;
    OAuth2Flow* refreshFlow;
    OAuthTokens tokens;
    // Also serves to reject late answers: signOut() clears it, and refreshed() and
    // refreshRefused() then ignore what the flow still reports. Otherwise a late grant would bring
    // the forgotten tokens back.
    bool refreshing = false;
    // True from the token test or browser start until the outcome; a second signIn() in that time
    // returns at once and shares the answer to the first.
    bool signingIn = false;
    // Set by signOut() so that the sign-in it breaks off does not report a failure; the next
    // signIn() clears it.
    bool quietCancel = false;
    bool closing = false; // the client is being destroyed: answers are dropped
    QList<CallPtr> waitingForRefresh;
    // Sessions waiting for the user, by the request number of pickPhotos(). An entry that is gone
    // means the session has ended, and late timers or answers for it do nothing.
    QHash<Request, PickerSession> pickers;

    Private(GoogleClient* client, ClientSetup clientSetup)
        : q(client)
        , setup(std::move(clientSetup))
        , http(new CloudHttp(client)) {
        http->setServiceName(QStringLiteral("Google Photos"));
        OAuth2Setup oauth;
        oauth.authorizeUrl = QUrl(kAuthorizeAddress);
        oauth.tokenUrl = QUrl(kTokenAddress);
        oauth.clientId = setup.key;
        oauth.clientSecret = setup.secret;
        // The read scope covers only what this program itself put in the library, so listAlbums()
        // and listPhotos() show no more than that. The user's other photos are reached through the
        // picker scope and pickPhotos().
        oauth.scopes = {
            QStringLiteral("https://www.googleapis.com/auth/photoslibrary.appendonly"),
            QStringLiteral("https://www.googleapis.com/auth/photoslibrary.readonly.appcreateddata"),
            QStringLiteral("https://www.googleapis.com/auth/photospicker.mediaitems.readonly")};
        oauth.port = setup.redirectPort != 0 ? setup.redirectPort : kRegisteredPort;
        // Without both Google gives no refresh token on a second grant.
        oauth.extraAuthorizeParameters = {{QStringLiteral("access_type"), QStringLiteral("offline")},
                                          {QStringLiteral("prompt"), QStringLiteral("consent")}};
        oauth.deadline = setup.signInDeadline;
        // Two flows with the same setup, so that their granted and failed signals can be wired
        // apart: one finishes a sign-in, the other releases the calls waiting for a refresh. A
        // refresh can thus run without being taken for a sign-in.
        browserFlow = new OAuth2Flow(oauth, *http, client);
        refreshFlow = new OAuth2Flow(oauth, *http, client);
    }

    // Sending ---------------------------------------------------------------------------------------

    CallPtr makeCall(Request request, const QByteArray& verb, const QString& address) {
        auto call = std::make_shared<Call>();
        call->request = request;
        call->verb = verb;
        call->address = QUrl(address);
        // The default reports to the caller. Calls with more to clean up, such as picker polls and
        // the sign-in's token test, replace it.
        call->fail = [this, request](const Failure& failure) { Q_EMIT q->failed(request, failure); };
        return call;
    }

    CallPtr jsonCall(Request request, const QByteArray& verb, const QString& address,
                     const QJsonObject& body) {
        CallPtr call = makeCall(request, verb, address);
        call->body = jsonBody(body);
        call->headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        return call;
    }

    void send(const CallPtr& call) {
        if (closing) {
            return;
        }
        // Fails at once instead of sending without a token. After signOut() this also stops the
        // follow-up steps of work already under way, such as creating the media item after an
        // upload.
        if (call->bearer && tokens.empty()) {
            call->fail({text("Please connect to Google Photos first."), 0, false, true});
            return;
        }
        QNetworkRequest request(cloudUrl(call->address));
        for (const auto& [name, value] : call->headers) {
            request.setRawHeader(name, value);
        }
        if (call->bearer) {
            // The token is read here, at sending time, and not stored in the call. That is what
            // lets a call sent again after a refresh carry the new token.
            request.setRawHeader("Authorization", "Bearer " + tokens.accessToken.toUtf8());
        }
        // The captured pointer keeps the call alive until its answer arrives, however soon the
        // method that built it returns.
        auto finished = [this, call](HttpReply& reply) { answered(call, reply); };
        if (call->file.isEmpty()) {
            http->send(call->request, request, call->verb, call->body, call->limits, finished);
        } else {
            http->sendFile(call->request, request, call->verb, call->file, call->limits, finished);
        }
    }

    void answered(const CallPtr& call, HttpReply& reply) {
        if (closing) {
            return;
        }
        if (reply.ok()) {
            call->done(reply);
            return;
        }
        const Failure& failure = *reply.failure;
        // The first 401 queues the call for a refresh; the second one, or a 401 without a refresh
        // token to use, ends in a request to connect again. A cancelled call is left out, since a
        // refresh would send it again against the caller's wish.
        if (reply.status == 401 && call->bearer && !failure.cancelled) {
            if (!call->retried && !tokens.refreshToken.isEmpty()) {
                call->retried = true;
                refreshThenSend(call);
                return;
            }
            call->fail(signInAgain());
            return;
        }
        call->fail(failure);
    }

    // Calls refused at the same time wait for one refresh together.
    void refreshThenSend(const CallPtr& call) {
        // If three calls are refused together, the first starts the refresh and the other two only
        // join the list; refreshed() then sends all three, or refreshRefused() fails all three.
        waitingForRefresh.append(call);
        if (refreshing) {
            return;
        }
        refreshing = true;
        refreshFlow->refresh(tokens.refreshToken);
    }

    void refreshed(OAuthTokens fresh) {
        if (!refreshing) {
            return; // signed out meanwhile
        }
        refreshing = false;
        if (fresh.refreshToken.isEmpty()) {
            fresh.refreshToken = tokens.refreshToken; // Google sends a new one only now and then
        }
        // Must come before the waiting calls are sent, because send() takes the access token from
        // here. The refresh token is carried over above it; without that, saving would wipe the
        // stored one and the next expiry would need the browser.
        tokens = fresh;
        if (setup.tokens) {
            setup.tokens->save(Service::Google, tokens.toJson());
        }
        // The list is emptied before the loop, since a handler run by send() may queue another
        // call, which belongs to the next refresh and must not change the list being walked.
        const QList<CallPtr> waiting = std::exchange(waitingForRefresh, {});
        for (const CallPtr& call : waiting) {
            send(call);
        }
    }

    void refreshRefused(const QString& message) {
        if (!refreshing) {
            return;
        }
        refreshing = false;
        const QList<CallPtr> waiting = std::exchange(waitingForRefresh, {});
        for (const CallPtr& call : waiting) {
            call->fail(signInAgain(message));
        }
    }

    // Fetches one page and, from its answer, the next. The captured paging object carries the
    // collected state along and is released with the last handler. The caller hears either
    // finished, after the last page, or fail; items gathered before a failure are not reported.
    void fetchPages(const std::shared_ptr<Paging>& paging, const QString& pageToken) {
        CallPtr call = paging->make(pageToken);
        call->fail = paging->fail;
        call->done = [this, paging](HttpReply& reply) {
            QJsonObject page;
            if (!readObject(reply.body, &page)) {
                paging->fail(notUnderstood());
                return;
            }
            const QString next = paging->take(page);
            if (next.isEmpty()) {
                paging->finished();
                return;
            }
            // The first page has no token and is not recorded. With kMostPages at 5000, the 5001st
            // page still gets fetched, but a further token in it ends the list.
            if (paging->seen.contains(next) || paging->seen.size() >= kMostPages) {
                paging->fail(
                    {text("Google Photos kept sending the same list; it was stopped."), 0, false, false});
                return;
            }
            paging->seen.insert(next);
            fetchPages(paging, next);
        };
        send(call);
    }

    // Sign-in ---------------------------------------------------------------------------------------

    void startBrowser() {
        signingIn = true;
        browserFlow->start();
    }

    // The first argument of signedIn is false for a fresh browser grant and true in signIn(),
    // where existing tokens passed their test. The second tells whether the tokens were stored;
    // with no vault it is false, and the sign-in holds only as long as this client.
    void granted(const OAuthTokens& fresh) {
        signingIn = false;
        tokens = fresh;
        const bool remembered = setup.tokens && setup.tokens->save(Service::Google, tokens.toJson());
        Q_EMIT q->signedIn(false, remembered);
    }

    void signInEnded(const QString& message) {
        // Cleared even when nothing is reported, or a later signIn() would return at once and
        // never be answered.
        signingIn = false;
        if (quietCancel) {
            return;
        }
        Q_EMIT q->signInFailed(message);
    }

    // Picker ----------------------------------------------------------------------------------------

    void schedulePoll(Request request) {
        // The session may have ended since the caller last saw it, for instance when a receiver of
        // browserNeeded cancels the request from within the signal.
        auto found = pickers.find(request);
        if (found == pickers.end()) {
            return;
        }
        found->busy = false;
        found->timer->start(std::clamp(found->interval, kPollLeast, kPollMost));
    }

    void poll(Request request) {
        auto found = pickers.find(request);
        if (found == pickers.end()) {
            return;
        }
        // Set before sending, as send() can fail at once when the tokens are gone, and that
        // failure already removes the session.
        found->busy = true;
        CallPtr call = makeCall(request, "GET", kPicker + QLatin1String("sessions/") + found->id);
        call->fail = [this, request](const Failure& failure) { endPicking(request, failure); };
        call->done = [this, request](HttpReply& reply) {
            // Looked up again by number, because the entry found before sending may have been
            // removed or moved in the hash meanwhile.
            auto session = pickers.find(request);
            if (session == pickers.end()) {
                return;
            }
            QJsonObject json;
            if (!readObject(reply.body, &json)) {
                endPicking(request, notUnderstood());
                return;
            }
            takePolling(*session, json);
            // Tested before the deadline, so a choice completed just as time runs out still
            // counts.
            if (json.value(QLatin1String("mediaItemsSet")).toBool()) {
                listPicked(request);
            } else if (session->until.hasExpired()) {
                endPicking(request, Failure{text("Google Photos waited too long for the photos to be picked. "
                                                 "Please pick them again."),
                                            0, false, false});
            } else {
                schedulePoll(request);
            }
        };
        send(call);
    }

    // The service says how often to ask and for how long; it may change both as it goes.
    static void takePolling(PickerSession& session, const QJsonObject& json) {
        const QJsonObject polling = json.value(QLatin1String("pollingConfig")).toObject();
        if (const auto interval = durationOf(polling.value(QLatin1String("pollInterval")))) {
            session.interval = *interval;
        }
        if (const auto timeout = durationOf(polling.value(QLatin1String("timeoutIn")))) {
            const QDeadlineTimer until(*timeout);
            // The timeout counts from now, and only an earlier end is accepted. With "1800s" at
            // the start, the same answer ten minutes later would mean 2400 seconds and is ignored,
            // while "300s" at that point moves the end to 900 seconds.
            if (session.until.isForever() || until < session.until) {
                session.until = until;
            }
        }
    }

    void listPicked(Request request) {
        // Copied out so that the page requests do not depend on the session's entry still being
        // there.
        const QString sessionId = pickers.value(request).id;
        auto photos = std::make_shared<QList<Photo>>();
        auto paging = std::make_shared<Paging>();
        paging->request = request;
        paging->make = [this, request, sessionId](const QString& pageToken) {
            CallPtr call = makeCall(request, "GET", kPicker + QLatin1String("mediaItems"));
            call->address.setQuery(queryOf({{QStringLiteral("sessionId"), sessionId},
                                            {QStringLiteral("pageSize"), QString::number(kPickedPerPage)},
                                            {QStringLiteral("pageToken"), pageToken}}),
                                   QUrl::StrictMode);
            return call;
        };
        paging->take = [photos](const QJsonObject& page) {
            for (const QJsonValue& item : page.value(QLatin1String("mediaItems")).toArray()) {
                photos->append(pickedPhotoOf(item.toObject()));
            }
            return page.value(QLatin1String("nextPageToken")).toString();
        };
        paging->finished = [this, request, photos] {
            // The session is closed before the list is reported, so a receiver may start a new
            // pick under the same number from within the signal.
            endPicking(request, std::nullopt);
            Q_EMIT q->photosListed(request, *photos);
        };
        paging->fail = [this, request](const Failure& failure) { endPicking(request, failure); };
        fetchPages(paging, {});
    }

    // The session is deleted whether the pick worked or not: it holds the user's choice at Google.
    void endPicking(Request request, const std::optional<Failure>& failure) {
        auto found = pickers.find(request);
        if (found == pickers.end()) {
            return;
        }
        // Taken before the erase below, which invalidates the iterator. Erasing before anything is
        // reported also makes a second call for the same request return early, so a session
        // reports its end only once.
        const QString sessionId = found->id;
        found->timer->deleteLater(); // this may run inside its timeout
        pickers.erase(found);
        // Queued: this may run inside a cancel of the HTTP client, which must not be sent to meanwhile.
        QMetaObject::invokeMethod(
            q,
            [this, sessionId] {
                if (tokens.empty()) {
                    return; // signed out: the revoked grant takes the session with it
                }
                // Sent under number 0 with handlers that do nothing: the caller has its outcome by
                // then, and a failed delete should not show up as an error of the pick.
                CallPtr call = makeCall(0, "DELETE", kPicker + QLatin1String("sessions/") + sessionId);
                call->done = [](HttpReply&) {};
                call->fail = [](const Failure&) {};
                send(call);
            },
            Qt::QueuedConnection);
        if (failure) {
            Q_EMIT q->failed(request, *failure);
        }
    }
};

GoogleClient::GoogleClient(ClientSetup setup, QObject* parent)
    : CloudClient(parent)
    , d(new Private(this, std::move(setup))) {
    registerCloudTypes();
    connect(d->browserFlow, &OAuth2Flow::browserNeeded, this, &CloudClient::browserNeeded);
    connect(d->browserFlow, &OAuth2Flow::granted, this,
            [this](const OAuthTokens& tokens) { d->granted(tokens); });
    connect(d->browserFlow, &OAuth2Flow::failed, this,
            [this](const QString& message, bool) { d->signInEnded(message); });
    connect(d->refreshFlow, &OAuth2Flow::granted, this,
            [this](const OAuthTokens& tokens) { d->refreshed(tokens); });
    connect(d->refreshFlow, &OAuth2Flow::failed, this,
            [this](const QString& message, bool) { d->refreshRefused(message); });
    auto forward = [this](Request request, qint64 done, qint64 total) {
        // Progress of the client's own calls is dropped, as no caller would know their numbers.
        if (request != 0 && request != kSignInRequest) {
            Q_EMIT progress(request, done, total);
        }
    };
    connect(d->http, &CloudHttp::uploadProgress, this, forward);
    connect(d->http, &CloudHttp::downloadProgress, this, forward);
}

GoogleClient::~GoogleClient() {
    // Set first, so answers set off by the deletions below are dropped instead of running
    // handlers. The flows go before the HTTP client they were given, and the private state goes
    // last because those handlers look at it.
    d->closing = true;
    delete d->browserFlow;
    delete d->refreshFlow;
    delete d->http;
    delete d;
}

bool GoogleClient::hasKey() const {
    return !d->setup.key.isEmpty();
}

void GoogleClient::signIn() {
    if (!hasKey()) {
        Q_EMIT signInFailed(QStringLiteral("Please provide a valid application ID for the client component"));
        return;
    }
    if (d->signingIn) {
        return; // the sign-in under way answers
    }
    d->quietCancel = false;
    // Stored tokens take precedence; those in memory serve when nothing is stored, so signing in
    // again does not need the browser just because there is no vault.
    const OAuthTokens saved = storedTokens(d->setup.tokens, Service::Google).value_or(d->tokens);
    if (saved.empty()) {
        d->startBrowser();
        return;
    }
    d->signingIn = true;
    d->tokens = saved;
    // The smallest call the granted scopes allow tells whether the stored tokens still hold.
    auto test = d->makeCall(kSignInRequest, "GET", kLibrary + QLatin1String("albums?pageSize=1"));
    test->done = [this](HttpReply&) {
        d->signingIn = false;
        Q_EMIT signedIn(true, d->setup.tokens && d->setup.tokens->remembered());
    };
    test->fail = [this](const Failure& failure) {
        if (failure.cancelled) {
            d->signInEnded(failure.message);
        } else if (failure.signInNeeded || failure.httpStatus == 401 || failure.httpStatus == 403) {
            // Refused even after a refresh, or granted without the scopes this program needs now.
            d->tokens = {};
            d->startBrowser();
        } else {
            d->signInEnded(failure.message);
        }
    };
    d->send(test);
}

void GoogleClient::cancelSignIn() {
    d->http->cancel(kSignInRequest);
    if (d->browserFlow->waiting()) {
        d->browserFlow->cancel();
    }
}

void GoogleClient::signOut() {
    // Tokens in memory come first, then the stored ones, so signing out also revokes a grant when
    // signIn() was not called in this run.
    OAuthTokens known = d->tokens;
    if (known.empty()) {
        known = storedTokens(d->setup.tokens, Service::Google).value_or(known);
    }
    // Forgotten first, so nothing the cancels below set off is sent with them.
    d->tokens = {};
    if (d->setup.tokens) {
        d->setup.tokens->clear(Service::Google);
    }
    // Has to precede the cancels, whose handlers may end a sign-in that would otherwise be
    // reported as failed.
    d->quietCancel = true;
    if (d->browserFlow->waiting()) {
        d->browserFlow->cancel();
    }
    d->signingIn = false;
    d->refreshing = false;
    // These calls have no exchange in flight, so cancelAll() would not reach them and their
    // callers would wait for ever.
    for (const auto& call : std::exchange(d->waitingForRefresh, {})) {
        call->fail(cancelledFailure());
    }
    // A copy of the keys, because endPicking() removes entries from the hash during the loop.
    // Sessions with an exchange under way are left to cancelAll() below, which fails that
    // exchange.
    const QList<Request> picking = d->pickers.keys();
    for (Request request : picking) {
        if (!d->pickers.value(request).busy) {
            d->endPicking(request, cancelledFailure());
        }
    }
    // Must run before the revocation is sent, or it would cancel that too.
    d->http->cancelAll();

    // Revoking the refresh token ends the whole grant, its access tokens with it.
    const QString token = known.refreshToken.isEmpty() ? known.accessToken : known.refreshToken;
    if (token.isEmpty()) {
        Q_EMIT signedOut();
        return;
    }
    auto revoke = d->makeCall(0, "POST", kRevokeAddress);
    // The tokens are already forgotten, so with the bearer required send() would refuse this call.
    // The token to revoke travels in the body instead.
    revoke->bearer = false;
    revoke->body = "token=" + QUrl::toPercentEncoding(token);
    revoke->headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    // Forgotten either way: a revocation the service did not take is not the user's to retry.
    revoke->done = [this](HttpReply&) { Q_EMIT signedOut(); };
    revoke->fail = [this](const Failure&) { Q_EMIT signedOut(); };
    d->send(revoke);
}

void GoogleClient::listAlbums(Request request) {
    auto albums = std::make_shared<QList<Album>>();
    auto paging = std::make_shared<Private::Paging>();
    paging->request = request;
    // Captures the client and the number, not the paging object, which would otherwise hold a
    // pointer to itself and never be freed.
    paging->make = [this, request](const QString& pageToken) {
        auto call = d->makeCall(request, "GET", kLibrary + QLatin1String("albums"));
        call->address.setQuery(queryOf({{QStringLiteral("pageSize"), QString::number(kAlbumsPerPage)},
                                        {QStringLiteral("pageToken"), pageToken}}),
                               QUrl::StrictMode);
        return call;
    };
    paging->take = [albums](const QJsonObject& page) {
        for (const QJsonValue& album : page.value(QLatin1String("albums")).toArray()) {
            albums->append(albumOf(album.toObject()));
        }
        return page.value(QLatin1String("nextPageToken")).toString();
    };
    paging->finished = [this, request, albums] { Q_EMIT albumsListed(request, *albums); };
    paging->fail = [this, request](const Failure& failure) { Q_EMIT failed(request, failure); };
    d->fetchPages(paging, {});
}

void GoogleClient::listPhotos(Request request, const Album& album) {
    auto photos = std::make_shared<QList<Photo>>();
    auto paging = std::make_shared<Private::Paging>();
    paging->request = request;
    paging->make = [this, request, albumId = album.id](const QString& pageToken) {
        // A search takes its page token in the JSON body, where no percent-encoding is needed. The
        // first page leaves the field out.
        QJsonObject body{{QStringLiteral("albumId"), albumId}, {QStringLiteral("pageSize"), kPhotosPerPage}};
        if (!pageToken.isEmpty()) {
            body.insert(QStringLiteral("pageToken"), pageToken);
        }
        return d->jsonCall(request, "POST", kLibrary + QLatin1String("mediaItems:search"), body);
    };
    paging->take = [photos](const QJsonObject& page) {
        for (const QJsonValue& item : page.value(QLatin1String("mediaItems")).toArray()) {
            photos->append(libraryPhotoOf(item.toObject()));
        }
        return page.value(QLatin1String("nextPageToken")).toString();
    };
    paging->finished = [this, request, photos] { Q_EMIT photosListed(request, *photos); };
    paging->fail = [this, request](const Failure& failure) { Q_EMIT failed(request, failure); };
    d->fetchPages(paging, {});
}

void GoogleClient::fetchPicture(Request request, const Photo& photo) {
    const QUrl address(photo.pictureUrl);
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http"))) {
        Q_EMIT failed(request,
                      Failure{text("Google Photos gave no address for this picture."), 0, false, false});
        return;
    }
    auto call = d->makeCall(request, "GET", photo.pictureUrl);
    // Replaces the address made from the same text, so the one checked above is the one sent.
    call->address = address;
    // Picked items are served only with the bearer; other hosts never see it.
    call->bearer = isGoogleHost(address);
    call->limits.maxBytes = kPictureCap;
    call->limits.deadline = kPictureDeadline;
    call->done = [this, request](HttpReply& reply) {
        if (!looksLikePicture(reply.contentType)) {
            Q_EMIT failed(request, Failure{text("Google Photos did not return a picture."), reply.status,
                                           false, false});
            return;
        }
        // Keeps only the part before any parameters: "image/jpeg; charset=x" is reported as
        // "image/jpeg".
        const QString mimeType = QString::fromLatin1(reply.contentType).section(u';', 0, 0).trimmed();
        Q_EMIT pictureFetched(request, reply.body, mimeType);
    };
    d->send(call);
}

// Uploads in two steps under one request number: the raw bytes are exchanged for an upload token,
// then a second call turns the token into a media item. Until the second succeeds the photo is not
// in the library. Sharing the number lets cancel() stop whichever step is running.
void GoogleClient::uploadPhoto(Request request, const Upload& upload) {
    const QFileInfo info(upload.file);
    QFile file(upload.file);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        const QString reason = info.exists() ? file.errorString() : text("it does not exist");
        Q_EMIT failed(request, Failure{text("The file %1 could not be read: %2.").arg(upload.file, reason), 0,
                                       false, false});
        return;
    }
    // The service wants the type the bytes are, whatever the name says.
    const QString mimeType = QMimeDatabase().mimeTypeForData(&file).name();
    file.close();
    const QString fileName = (upload.name.isEmpty() ? info.fileName() : upload.name).left(kMostFileNameChars);
    const QString description = upload.description.left(kMostDescriptionChars);

    auto send = d->makeCall(request, "POST", kLibrary + QLatin1String("uploads"));
    send->file = upload.file;
    send->headers = {{"Content-Type", "application/octet-stream"},
                     {"X-Goog-Upload-Content-Type", mimeType.toUtf8()},
                     {"X-Goog-Upload-Protocol", "raw"}};
    // A minute plus the time the file takes at a slow line's 128 KiB/s.
    send->limits.deadline = std::chrono::milliseconds(60'000 + info.size() * 1000 / (128 * 1024));
    send->done = [this, request, fileName, description, albumId = upload.albumId](HttpReply& reply) {
        // The answer's body is the token itself as plain text, not JSON.
        const QString uploadToken = QString::fromUtf8(reply.body).trimmed();
        if (uploadToken.isEmpty()) {
            Q_EMIT failed(request, Failure{text("Google Photos did not take the upload of %1.").arg(fileName),
                                           reply.status, false, false});
            return;
        }
        const QJsonObject item{
            {QStringLiteral("description"), description},
            {QStringLiteral("simpleMediaItem"), QJsonObject{{QStringLiteral("uploadToken"), uploadToken},
                                                            {QStringLiteral("fileName"), fileName}}}};
        QJsonObject body{{QStringLiteral("newMediaItems"), QJsonArray{item}}};
        // Without an album the field is left out, and the photo goes to the library alone.
        if (!albumId.isEmpty()) {
            body.insert(QStringLiteral("albumId"), albumId);
        }
        auto create = d->jsonCall(request, "POST", kLibrary + QLatin1String("mediaItems:batchCreate"), body);
        create->done = [this, request, fileName](HttpReply& answer) {
            QJsonObject json;
            if (!readObject(answer.body, &json)) {
                Q_EMIT failed(request, notUnderstood());
                return;
            }
            // One item was sent, so only the first result counts. An empty or missing list gives
            // an empty object here, which fails the test below and is reported as unconfirmed.
            const QJsonObject result =
                json.value(QLatin1String("newMediaItemResults")).toArray().at(0).toObject();
            const QJsonObject status = result.value(QLatin1String("status")).toObject();
            const int code = status.value(QLatin1String("code")).toInt(0);
            const QString message = status.value(QLatin1String("message")).toString();
            const bool saysOk = message == QLatin1String("Success") || message == QLatin1String("OK");
            const QJsonObject mediaItem = result.value(QLatin1String("mediaItem")).toObject();
            // Only the item's own status tells that the photo is in the library: the call as a whole
            // succeeds even when the item was refused.
            if (code == 0 && saysOk && !mediaItem.value(QLatin1String("id")).toString().isEmpty()) {
                Q_EMIT photoUploaded(request, libraryPhotoOf(mediaItem));
                return;
            }
            // The service's own message is passed on when it explains a refusal. An empty one, or
            // "Success" without an id, would tell the user nothing, so the general sentence takes
            // its place.
            const QString reason = (message.isEmpty() || saysOk)
                                       ? text("Google Photos did not confirm the upload of %1.").arg(fileName)
                                       : message;
            Q_EMIT failed(request, Failure{reason, answer.status, false, false});
        };
        d->send(create);
    };
    d->send(send);
}

// Only the title is sent; the description and the primary photo are ignored.
void GoogleClient::createAlbum(Request request, const QString& title, const QString&, const QString&) {
    const QJsonObject body{
        {QStringLiteral("album"), QJsonObject{{QStringLiteral("title"), title.left(kMostTitleChars)}}}};
    auto call = d->jsonCall(request, "POST", kLibrary + QLatin1String("albums"), body);
    call->done = [this, request](HttpReply& reply) {
        QJsonObject json;
        // An answer without an id counts as a failure, since an album without one could be neither
        // listed nor uploaded to.
        if (!readObject(reply.body, &json) || json.value(QLatin1String("id")).toString().isEmpty()) {
            Q_EMIT failed(request, notUnderstood());
            return;
        }
        Q_EMIT albumCreated(request, albumOf(json));
    };
    d->send(call);
}

void GoogleClient::cancel(Request request) {
    // The calls are taken out of the queue first and failed afterwards, because a fail handler may
    // reach the caller, whose reaction can change the queue. A refresh already running goes on for
    // the others.
    QList<Private::CallPtr> stopped;
    for (auto it = d->waitingForRefresh.begin(); it != d->waitingForRefresh.end();) {
        if ((*it)->request == request) {
            stopped.append(*it);
            it = d->waitingForRefresh.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& call : stopped) {
        call->fail(cancelledFailure());
    }
    d->http->cancel(request);
    // A picker session between two polls has no exchange to cancel.
    if (d->pickers.contains(request) && !d->pickers.value(request).busy) {
        d->endPicking(request, cancelledFailure());
    }
}

void GoogleClient::pickPhotos(Request request) {
    // A number with an open session is left alone; replacing its entry would lose the old timer
    // and session id.
    if (d->pickers.contains(request)) {
        return;
    }
    auto call = d->jsonCall(request, "POST", kPicker + QLatin1String("sessions"), QJsonObject{});
    call->done = [this, request](HttpReply& reply) {
        QJsonObject json;
        const QString id =
            readObject(reply.body, &json) ? json.value(QLatin1String("id")).toString() : QString();
        const QString pickerUri = json.value(QLatin1String("pickerUri")).toString();
        // Covers an unreadable answer too, since the object is then empty and yields neither
        // value. No session has been entered yet, so there is none to end.
        if (id.isEmpty() || pickerUri.isEmpty()) {
            Q_EMIT failed(request, notUnderstood());
            return;
        }
        Private::PickerSession session;
        session.id = id;
        session.until = QDeadlineTimer(QDeadlineTimer::Forever);
        Private::takePolling(session, json);
        if (session.until.isForever()) {
            session.until = QDeadlineTimer(kPickDefaultTimeout);
        }
        session.timer = new QTimer(this);
        session.timer->setSingleShot(true);
        connect(session.timer, &QTimer::timeout, this, [this, request] { d->poll(request); });
        // Entered before the browser is asked for, so that a cancel from within that signal finds
        // the session. It is then not busy, cancel() ends it directly, and schedulePoll() below
        // does nothing.
        d->pickers.insert(request, session);
        // "/autoclose" closes the picker's window once the user is done, as the service advises.
        Q_EMIT browserNeeded(cloudUrl(QString(pickerUri + QLatin1String("/autoclose"))));
        d->schedulePoll(request);
    };
    d->send(call);
}

} // namespace lumetra::cloud
