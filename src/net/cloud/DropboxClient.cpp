/*
 * Lists, fetches, uploads and creates files and folders in a Dropbox account over its HTTP API,
 * and reports results by signal. A public method builds a DropboxCall; exchange() adds the current
 * token, sends it and, when the token is refused, refreshes once and sends again. Streamed
 * downloads follow the same pattern in startDownload(). Answers come back through lambdas that
 * clear the request's bookkeeping with ended() before they emit. One OAuth2Flow serves both
 * browser sign-in and token refresh, told apart by the browsing and refreshing flags.
 */
#include "cloud/DropboxClient.h"

#include "cloud/CloudEndpoint.h"
#include "cloud/CloudHttp.h"
#include "cloud/DropboxText.h"
#include "cloud/OAuth2Flow.h"
#include "cloud/StreamedDownload.h"
#include "cloud/TokenVault.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>

#include <memory>
#include <vector>

namespace lumetra::cloud {

namespace {

const QString kService = QStringLiteral("Dropbox");
// RPC endpoints take their argument as the JSON body. Content endpoints take it in a header, which
// leaves the body free for file bytes; rpc() and content() pick the host to match.
const QString kApi = QStringLiteral("https://api.dropboxapi.com/2/");
const QString kContent = QStringLiteral("https://content.dropboxapi.com/2/");
constexpr quint16 kRedirectPort = 8888;
constexpr qint64 kUploadLimit = 150 * 1024 * 1024; // the most files/upload takes in one call
constexpr qint64 kChunk = 8 * 1024 * 1024;
constexpr qsizetype kMaxEntries = 1'000'000; // a listing that never ends is cut off here

// A transfer's deadline grows with its size: a minute plus the time at a slow 128 KiB/s.
std::chrono::milliseconds transferDeadline(qint64 bytes) {
    // An 8 MiB piece gets 60,000 + 8,388,608 / 128 = 125,536 ms, a little over two minutes. Zero
    // bytes still get the full minute.
    return std::chrono::milliseconds(60'000 + bytes / 128);
}

Failure failure(const QString& message) {
    Failure f;
    f.message = message;
    return f;
}

Failure cancelledFailure() {
    Failure f;
    f.message = QStringLiteral("The transfer was cancelled.");
    f.cancelled = true;
    return f;
}

Failure unreadable() {
    return failure(QStringLiteral("Dropbox sent an answer this program cannot read."));
}

std::optional<QJsonObject> jsonObject(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A JSON array counts as unreadable too. document.object() would turn it into an empty object,
    // and the caller would take the answer for one with its members missing.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

QDateTime when(const QJsonValue& value) {
    // A missing or malformed date gives an invalid QDateTime rather than a failure, so one odd
    // entry does not spoil a whole listing.
    return QDateTime::fromString(value.toString(), Qt::ISODate);
}

DriveEntry driveEntry(const QJsonObject& metadata) {
    DriveEntry entry;
    entry.path = metadata.value(u"path_display").toString();
    entry.name = metadata.value(u"name").toString();
    entry.folder = metadata.value(u".tag").toString() == u"folder";
    entry.created = when(metadata.value(u"client_modified"));
    entry.modified = when(metadata.value(u"server_modified"));
    // toInteger() gives 0 when the member is absent, so an entry without a size is listed as
    // empty.
    entry.size = metadata.value(u"size").toInteger();
    return entry;
}

bool isVideoName(const QString& name) {
    static const QStringList kinds{QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("m4v"),
                                   QStringLiteral("avi"),  QStringLiteral("mkv"), QStringLiteral("webm"),
                                   QStringLiteral("3gp"),  QStringLiteral("wmv"), QStringLiteral("mpg"),
                                   QStringLiteral("mpeg"), QStringLiteral("mts")};
    // Only the last suffix counts, in lower case: "trip.day1.MP4" is compared as "mp4". QFileInfo
    // merely parses the text here; no such local file has to exist.
    return kinds.contains(QFileInfo(name).suffix().toLower());
}

// "/a/b" and "" (the top) as Dropbox writes folder paths.
QString folderPath(QString folder) {
    // " Photos/2024/ " becomes "/Photos/2024", and "/" becomes "", the form Dropbox wants for the
    // root. The result never ends in a slash, so callers can append "/" and a name without
    // doubling it.
    folder = folder.trimmed();
    while (folder.endsWith(u'/')) {
        folder.chop(1);
    }
    if (!folder.isEmpty() && !folder.startsWith(u'/')) {
        folder.prepend(u'/');
    }
    return folder;
}

// Why a name cannot be used for a new file or folder, or empty.
QString badName(const QString& name, const QString& what) {
    if (name.trimmed().isEmpty()) {
        return QStringLiteral("The %1 needs a name.").arg(what);
    }
    if (name.contains(u'/')) {
        // Both texts go into one arg() call, which substitutes them in a single pass. With chained
        // calls, a name that itself contains "%1" would be filled in as a placeholder.
        return QStringLiteral("The %1 name \"%2\" contains \"/\"; Dropbox names cannot.").arg(what, name);
    }
    if (name == u"." || name == u"..") {
        return QStringLiteral("\"%1\" cannot be a %2 name.").arg(name, what);
    }
    return {};
}

QByteArray rpcBody(const QJsonObject& arg) {
    return QJsonDocument(arg).toJson(QJsonDocument::Compact);
}

// The documented thumbnail sizes, smallest first.
struct ThumbnailSize {
    int width;
    int height;
    const char* name;
};
// The order matters: thumbnailSizeName() takes the first entry that fits.
constexpr ThumbnailSize kThumbnailSizes[] = {
    {32, 32, "w32h32"},     {64, 64, "w64h64"},       {128, 128, "w128h128"},
    {256, 256, "w256h256"}, {480, 320, "w480h320"},   {640, 480, "w640h480"},
    {960, 640, "w960h640"}, {1024, 768, "w1024h768"}, {2048, 1536, "w2048h1536"},
};

QString thumbnailSizeName(int width, int height) {
    // Without a usable size the caller still gets a medium picture instead of the 32 by 32 one,
    // which would otherwise match zero or negative bounds first.
    if (width <= 0 || height <= 0) {
        return QStringLiteral("w640h480");
    }
    for (const auto& size : kThumbnailSizes) {
        // Both sides must cover the request, so the picture is only ever scaled down to fit: 200 x
        // 150 gives w256h256, and 500 x 100 skips w480h320 because of its width and gives
        // w640h480.
        if (size.width >= width && size.height >= height) {
            return QString::fromLatin1(size.name);
        }
    }
    // Nothing covers the request, for example 3000 x 2000, so the largest size has to do.
    return QString::fromLatin1(std::end(kThumbnailSizes)[-1].name);
}

// One exchange with Dropbox as the client builds it.
struct DropboxCall {
    QString address; // the real address
    QByteArray arg;  // content calls: the Dropbox-API-Arg header (ASCII JSON)
    QByteArray body; // RPC JSON, or the bytes of a content call
    QString file;    // a content call's body read from this file
    HttpLimits limits;
    // Chooses the headers in request(): with it set, arg goes into a header and the body is sent
    // as plain bytes; without it, the body is JSON and arg is ignored.
    bool content = false;
};

} // namespace

struct DropboxClient::Private {
    using Reply = std::function<void(HttpReply& reply)>;
    using Refreshed = std::function<void(const std::optional<Failure>& why)>;

    // State of one listing across its pages, shared by the callbacks of successive calls and freed
    // with the last of them. Entries stay JSON because albums, photos and the tree each convert
    // them differently.
    struct Listing {
        QString path;
        QList<QJsonObject> entries;
        std::function<void(QList<QJsonObject>)> done;
    };

    // State of one upload in pieces, kept alive by the callback of the call in flight. When a
    // failure ends the chain, the last reference goes and the open file is closed with it.
    struct Session {
        QString file;
        QString path;
        qint64 size = 0;
        // The bytes Dropbox has taken so far, and so the place in the file where the next piece
        // starts.
        qint64 offset = 0;
        QString id;
        std::unique_ptr<QFile> in;
        // Counts over the whole session and is never reset, so a session that keeps losing its
        // place ends after three corrections.
        int offsetFixes = 0;
    };

    DropboxClient* q;
    ClientSetup setup;
    CloudHttp* http;
    // Used by the streamed downloads alone; the other calls go through http.
    QNetworkAccessManager* network;
    OAuth2Flow* flow;
    OAuthTokens tokens;
    // Set once the vault has been asked, or when a sign-in or sign-out has made the tokens in
    // memory the valid ones. From then on the vault is not read again.
    bool tokensLoaded = false;
    // The flow's granted and failed signals do not say what they answer. These two flags do:
    // refreshing for a token refresh, browsing for a sign-in in the browser.
    bool refreshing = false;
    bool browsing = false;
    // Set first in the destructor. Callbacks that fire while the members are being deleted look at
    // it and return without touching anything or emitting.
    bool dying = false;
    // Calls waiting for the one refresh under way; endRefresh() answers them together.
    std::vector<Refreshed> afterRefresh;
    // Requests the caller has cancelled. An operation of several calls looks here before each
    // send, since a cancel may arrive while nothing of it is on the network.
    QSet<Request> cancelled;
    QHash<Request, QPointer<StreamedDownload>> downloads;
    QHash<Request, QPair<qint64, qint64>> uploads; // request -> (bytes sent before this piece, file size)
    QSet<Request> fetching;                        // pictures coming into memory, whose progress is shown
    qint64 sessionThreshold = kUploadLimit;
    qint64 chunk = kChunk;

    explicit Private(DropboxClient* client, ClientSetup clientSetup)
        : q(client)
        , setup(std::move(clientSetup))
        , http(new CloudHttp(client))
        , network(new QNetworkAccessManager(client))
        , flow(nullptr) {
        http->setServiceName(kService);
        OAuth2Setup oauth;
        oauth.authorizeUrl = QUrl(QStringLiteral("https://www.dropbox.com/oauth2/authorize"));
        oauth.tokenUrl = QUrl(QStringLiteral("https://api.dropboxapi.com/oauth2/token"));
        oauth.clientId = setup.key;
        oauth.scopes = {QStringLiteral("files.metadata.read"), QStringLiteral("files.content.read"),
                        QStringLiteral("files.content.write")};
        // A port of 0 in the setup means none was chosen, and the default is used.
        oauth.port = setup.redirectPort ? setup.redirectPort : kRedirectPort;
        // Offline access makes Dropbox grant a refresh token. Without one, refresh() can only
        // report that a new sign-in is needed once the access token runs out.
        oauth.extraAuthorizeParameters = {{QStringLiteral("token_access_type"), QStringLiteral("offline")}};
        oauth.deadline = setup.signInDeadline;
        // Created last, because it needs the finished setup and the HTTP client.
        flow = new OAuth2Flow(oauth, *http, client);
    }

    // Tokens ------------------------------------------------------------------------------------------

    void loadTokens() {
        // Runs before each send, so stored tokens are read on first need rather than in the
        // constructor. Without a vault, the tokens in memory are all there is.
        if (tokensLoaded || !setup.tokens) {
            return;
        }
        tokensLoaded = true;
        // When nothing is stored, the tokens already in memory stay as they are.
        tokens = storedTokens(setup.tokens, Service::Dropbox).value_or(tokens);
    }

    bool saveTokens() { return setup.tokens ? setup.tokens->save(Service::Dropbox, tokens.toJson()) : false; }

    bool remembered() const { return setup.tokens && setup.tokens->remembered(); }

    void granted(const OAuthTokens& fresh) {
        if (dying) {
            return;
        }
        if (refreshing) {
            // Taken before the assignment below overwrites it. Losing it would make the next
            // expiry a forced sign-in.
            const QString refreshToken = tokens.refreshToken;
            tokens = fresh;
            if (tokens.refreshToken.isEmpty()) {
                tokens.refreshToken = refreshToken; // a refresh answer carries no new one
            }
            // Stored before the waiting calls run, so the vault already holds the new token when
            // they go out again.
            saveTokens();
            endRefresh(std::nullopt);
        } else if (browsing) {
            // Cleared before the signal, so a slot that calls signIn() again is not turned away as
            // if the browser were still open.
            browsing = false;
            tokens = fresh;
            tokensLoaded = true;
            const bool kept = saveTokens();
            Q_EMIT q->signedIn(false, kept);
        }
    }

    void flowFailed(const QString& message, bool wasCancelled) {
        if (dying) {
            return;
        }
        if (refreshing) {
            Failure why = failure(
                QStringLiteral("Dropbox refused the sign-in (%1); please connect again.").arg(message));
            // Tells the caller to offer a new sign-in; retrying the same call would not help.
            why.signInNeeded = true;
            endRefresh(why);
        } else if (browsing) {
            browsing = false;
            Q_UNUSED(wasCancelled);
            Q_EMIT q->signInFailed(message);
        }
    }

    void refresh(Refreshed then) {
        // With nothing to refresh from, the answer comes at once, inside this call, and the flow
        // is not started.
        if (tokens.refreshToken.isEmpty()) {
            Failure why = failure(QStringLiteral("Dropbox refused the sign-in; please connect again."));
            why.signInNeeded = true;
            then(why);
            return;
        }
        // Calls that meet an expired token together share one refresh: each queues its
        // continuation, and only the first starts the flow. Three refused calls make one token
        // request and three resends.
        afterRefresh.push_back(std::move(then));
        if (!refreshing) {
            refreshing = true;
            flow->refresh(tokens.refreshToken);
        }
    }

    void endRefresh(const std::optional<Failure>& why) {
        refreshing = false;
        // The list is moved out first because a continuation may send a call that needs another
        // refresh and adds to afterRefresh. Changing the vector while looping over it would break
        // the loop, and refreshing is already false so that such a refresh can start.
        auto waiting = std::move(afterRefresh);
        afterRefresh.clear();
        for (auto& then : waiting) {
            then(why);
        }
    }

    void startBrowser() {
        browsing = true;
        flow->start();
    }

    // Requests ----------------------------------------------------------------------------------------

    QNetworkRequest request(const DropboxCall& call) const {
        QNetworkRequest out(cloudUrl(call.address));
        // Headers are built anew for each send, which is why exchange() passes a DropboxCall
        // around and not a finished request: a resend must carry the token that is current by
        // then.
        out.setRawHeader("Authorization", "Bearer " + tokens.accessToken.toUtf8());
        if (call.content) {
            out.setRawHeader("Dropbox-API-Arg", call.arg);
            out.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        } else {
            out.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        }
        return out;
    }

    static DropboxCall rpc(const QString& endpoint, const QJsonObject& arg) {
        DropboxCall call;
        call.address = kApi + endpoint;
        call.body = rpcBody(arg);
        return call;
    }

    static DropboxCall content(const QString& endpoint, const QJsonObject& arg, const QByteArray& body = {}) {
        DropboxCall call;
        call.address = kContent + endpoint;
        call.arg = dropboxApiArg(arg);
        call.body = body;
        call.content = true;
        return call;
    }

    bool expiresSoon() const {
        // The 30 seconds leave time for the call to reach Dropbox before the token runs out.
        // Without a known expiry or a refresh token there is nothing to do ahead, and the call
        // simply goes out.
        return tokens.expires.isValid() && !tokens.refreshToken.isEmpty() &&
               tokens.expires < QDateTime::currentDateTimeUtc().addSecs(30);
    }

    // Sends the call; a refused access token is refreshed once and the call sent again. done() gets the
    // final answer, its failure text made readable.
    void exchange(Request id, const DropboxCall& call, Reply done, bool retried = false) {
        loadTokens();
        // Also reached by resends after a refresh and by each later page or piece, so a cancel
        // that came between two sends still stops the operation. Here, and below without tokens,
        // done() runs before exchange() returns.
        if (cancelled.contains(id)) {
            HttpReply reply;
            reply.failure = cancelledFailure();
            done(reply);
            return;
        }
        if (tokens.empty()) {
            HttpReply reply;
            reply.failure = failure(QStringLiteral("Connect to Dropbox first."));
            reply.failure->signInNeeded = true;
            done(reply);
            return;
        }
        // Refreshing ahead saves a round trip that would end in a 401. It uses up the one refresh
        // a call is allowed: the resend passes retried = true, so a 401 after it is final.
        if (!retried && expiresSoon()) {
            refresh([this, id, call, done](const std::optional<Failure>& why) {
                if (why) {
                    HttpReply reply;
                    reply.failure = why;
                    done(reply);
                } else {
                    exchange(id, call, done, true);
                }
            });
            return;
        }
        // Remembers which token this send used. Say calls A and B both leave with token 1 and A's
        // 401 brings in token 2; when B's 401 arrives later, the tokens differ and B is sent again
        // without a second refresh.
        const QString sentWith = tokens.accessToken;
        auto answered = [this, id, call, done, retried, sentWith](HttpReply& reply) {
            if (dying) {
                return;
            }
            if (!reply.ok() && reply.failure->httpStatus == 401 && !reply.failure->cancelled && !retried) {
                // After a sign-out the token differs as well, but an empty one is no replacement.
                // Such a call goes on to refresh(), which then reports that a sign-in is needed.
                if (!tokens.empty() && tokens.accessToken != sentWith) {
                    exchange(id, call, done, true); // another call's refresh already replaced the token
                    return;
                }
                refresh([this, id, call, done](const std::optional<Failure>& why) {
                    if (why) {
                        HttpReply refused;
                        refused.failure = why;
                        done(refused);
                    } else {
                        exchange(id, call, done, true);
                    }
                });
                return;
            }
            // A cancelled call keeps its own message. For the others, the body is needed here to
            // find Dropbox's error text, and it stays in the reply for callers such as
            // fixedOffset().
            if (!reply.ok() && !reply.failure->cancelled) {
                reply.failure->message = dropboxFailureText(*reply.failure, reply.body);
                if (reply.failure->httpStatus == 401) {
                    reply.failure->signInNeeded = true;
                }
            }
            done(reply);
        };
        // A body read from a file is opened by path on each send, so a resend after a refresh
        // starts again from the beginning of the file.
        if (call.file.isEmpty()) {
            http->send(id, request(call), "POST", call.body, call.limits, answered);
        } else {
            http->sendFile(id, request(call), "POST", call.file, call.limits, answered);
        }
    }

    // Sends the call and hands a good answer to ok; a failure ends the request with failed().
    void call(Request id, const DropboxCall& dropboxCall, Reply ok) {
        exchange(id, dropboxCall, [this, id, ok](HttpReply& reply) {
            if (!reply.ok()) {
                fail(id, *reply.failure);
            } else {
                ok(reply);
            }
        });
    }

    // The same for calls answering JSON metadata.
    void callJson(Request id, const DropboxCall& dropboxCall, std::function<void(const QJsonObject&)> ok) {
        call(id, dropboxCall, [this, id, ok](HttpReply& reply) {
            const auto object = jsonObject(reply.body);
            if (!object) {
                fail(id, unreadable());
            } else {
                ok(*object);
            }
        });
    }

    // A new operation: a cancel meant for an earlier one of this number no longer counts.
    void begin(Request id) { cancelled.remove(id); }

    void ended(Request id) {
        // Run before the final signal, not after it: a slot may start a new operation under the
        // same number, and clearing afterwards would wipe that one's state.
        cancelled.remove(id);
        uploads.remove(id);
        downloads.remove(id);
        fetching.remove(id);
    }

    void fail(Request id, const Failure& why) {
        ended(id);
        Q_EMIT q->failed(id, why);
    }

    // A failure found before anything was sent still reaches the caller as an answer, not inside the call.
    void failLater(Request id, const Failure& why) {
        // With q as the context object, the queued call is dropped if the client is destroyed
        // first, so the lambda never meets a dead Private.
        QMetaObject::invokeMethod(
            q, [this, id, why] { fail(id, why); }, Qt::QueuedConnection);
    }

    // Listing -----------------------------------------------------------------------------------------

    void listFolder(Request id, const QString& path, bool recursive,
                    std::function<void(QList<QJsonObject>)> done) {
        auto listing = std::make_shared<Listing>();
        // Kept in lower case to compare with path_lower, which is how listed() recognises the
        // folder itself among its own entries.
        listing->path = path.toLower();
        listing->done = std::move(done);
        const QJsonObject arg{{QStringLiteral("path"), path},
                              {QStringLiteral("recursive"), recursive},
                              {QStringLiteral("limit"), 2000}};
        callJson(id, rpc(QStringLiteral("files/list_folder"), arg),
                 [this, id, listing](const QJsonObject& page) { listed(id, listing, page); });
    }

    void listed(Request id, const std::shared_ptr<Listing>& listing, const QJsonObject& page) {
        // An answer without the array is not the same as an empty folder. Treating it as one would
        // show the user that the files are gone.
        if (!page.value(u"entries").isArray()) {
            fail(id, unreadable());
            return;
        }
        for (const auto& value : page.value(u"entries").toArray()) {
            const QJsonObject entry = value.toObject();
            const QString tag = entry.value(u".tag").toString();
            // A recursive listing of a folder names the folder itself first.
            if ((tag != u"file" && tag != u"folder") ||
                entry.value(u"path_lower").toString() == listing->path) {
                continue;
            }
            listing->entries.append(entry);
        }
        // The last page hands over the whole list at once; nothing is reported before it, so a
        // failure on page five never leaves a partial list with the caller.
        if (!page.value(u"has_more").toBool()) {
            listing->done(std::move(listing->entries));
            return;
        }
        const QString cursor = page.value(u"cursor").toString();
        // More pages are promised but there is no way to ask for them, so the list cannot be
        // completed.
        if (cursor.isEmpty()) {
            fail(id, unreadable());
            return;
        }
        // Checked only when another page is due, so a listing that ends slightly above the bound
        // is still delivered. It keeps memory bounded if has_more never turns false.
        if (listing->entries.size() > kMaxEntries) {
            fail(id, failure(QStringLiteral("Dropbox listed more than %1 entries; the list stops there.")
                                 .arg(kMaxEntries)));
            return;
        }
        callJson(id, rpc(QStringLiteral("files/list_folder/continue"), {{QStringLiteral("cursor"), cursor}}),
                 [this, id, listing](const QJsonObject& next) { listed(id, listing, next); });
    }

    // Uploads -----------------------------------------------------------------------------------------

    QJsonObject commitArg(const QString& path) const {
        // With "add" and autorename, a taken name is not overwritten: the file is stored under a
        // changed one. Callers must therefore use the path in the answer, not the one they asked
        // for.
        return {{QStringLiteral("path"), path},
                {QStringLiteral("mode"), QStringLiteral("add")},
                {QStringLiteral("autorename"), true},
                {QStringLiteral("mute"), false}};
    }

    // Only metadata naming the new file, with all of its bytes, is a success.
    void uploaded(Request id, const QJsonObject& metadata, qint64 size) {
        const QString path = metadata.value(u"path_display").toString();
        if (path.isEmpty()) {
            fail(id, failure(QStringLiteral("Dropbox did not confirm the upload.")));
            return;
        }
        // A missing size becomes -1, which no file has, so it fails the comparison even for an
        // empty file.
        const qint64 stored = metadata.value(u"size").toInteger(-1);
        if (stored != size) {
            fail(id,
                 failure(QStringLiteral("Dropbox kept %1 of the file's %2 bytes.").arg(stored).arg(size)));
            return;
        }
        Photo photo;
        // The path Dropbox chose serves as the id; fetchPicture() sends it back as the path to
        // download.
        photo.id = path;
        photo.name = metadata.value(u"name").toString();
        photo.created = when(metadata.value(u"client_modified"));
        ended(id);
        Q_EMIT q->photoUploaded(id, photo);
    }

    void uploadWhole(Request id, const QString& file, const QString& path, qint64 size) {
        DropboxCall upload = content(QStringLiteral("files/upload"), commitArg(path));
        upload.file = file;
        // The default of one minute would cut off a large file: 150 MiB gets 60,000 + 1,228,800
        // ms, about 21 minutes.
        upload.limits.deadline = transferDeadline(size);
        // Nothing was sent before this body, so the bytes HTTP reports are already the file's own
        // progress.
        uploads.insert(id, {0, size});
        callJson(id, upload, [this, id, size](const QJsonObject& metadata) { uploaded(id, metadata, size); });
    }

    void uploadSession(Request id, const QString& file, const QString& path, qint64 size) {
        // A 200 MiB file in 8 MiB pieces takes 25 of them: the first goes with the start call, 24
        // follow as appends, and a finish call without file bytes names the target path. Only one
        // call is under way at a time.
        auto session = std::make_shared<Session>();
        session->file = file;
        session->path = path;
        session->size = size;
        session->in = std::make_unique<QFile>(file);
        if (!session->in->open(QIODevice::ReadOnly)) {
            failLater(id,
                      failure(QStringLiteral("%1 cannot be read: %2").arg(file, session->in->errorString())));
            return;
        }
        uploads.insert(id, {0, size});
        QByteArray first;
        if (!readPiece(id, *session, &first)) {
            return;
        }
        DropboxCall start =
            content(QStringLiteral("files/upload_session/start"), {{QStringLiteral("close"), false}}, first);
        start.limits.deadline = transferDeadline(first.size());
        const qint64 sent = first.size();
        // callJson() suffices here because no offset exists yet to be corrected. The later calls
        // use exchange() directly so that fixedOffset() sees their failures.
        callJson(id, start, [this, id, session, sent](const QJsonObject& answer) {
            session->id = answer.value(u"session_id").toString();
            if (session->id.isEmpty()) {
                fail(id, unreadable());
                return;
            }
            session->offset = sent;
            sessionNext(id, session);
        });
    }

    // Reads the piece at the session's offset; false (and failed) when the file no longer has it.
    bool readPiece(Request id, Session& session, QByteArray* piece) {
        // The last piece is whatever remains: with 20 MiB and 8 MiB pieces, 8, 8 and 4. Seeking
        // each time, rather than reading on, lets a corrected offset move backwards.
        const qint64 want = std::min(chunk, session.size - session.offset);
        if (!session.in->seek(session.offset)) {
            fail(id,
                 failure(
                     QStringLiteral("%1 cannot be read: %2").arg(session.file, session.in->errorString())));
            return false;
        }
        *piece = session.in->read(want);
        // A short read means the file shrank or failed since its size was taken. Sending on would
        // leave an upload that can never reach the promised size.
        if (piece->size() != want) {
            fail(id, failure(QStringLiteral("%1 changed while it was being uploaded.").arg(session.file)));
            return false;
        }
        return true;
    }

    void sessionNext(Request id, const std::shared_ptr<Session>& session) {
        // Tells the progress handler where this piece starts, so its bytes are added to those
        // already sent instead of starting again from zero.
        uploads.insert(id, {session->offset, session->size});
        Q_EMIT q->progress(id, session->offset, session->size);
        const QJsonObject cursor{{QStringLiteral("session_id"), session->id},
                                 {QStringLiteral("offset"), session->offset}};
        // All bytes are with Dropbox, but no file exists there until this call commits the session
        // to a path.
        if (session->offset >= session->size) {
            DropboxCall finish = content(
                QStringLiteral("files/upload_session/finish"),
                {{QStringLiteral("cursor"), cursor}, {QStringLiteral("commit"), commitArg(session->path)}});
            exchange(id, finish, [this, id, session](HttpReply& reply) {
                // Even the finish call can reveal a wrong offset. The session then goes back to
                // sending pieces from Dropbox's count and tries to finish again later.
                if (fixedOffset(id, session, reply)) {
                    return;
                }
                const auto metadata = jsonObject(reply.body);
                if (!metadata) {
                    fail(id, unreadable());
                } else {
                    uploaded(id, *metadata, session->size);
                }
            });
            return;
        }
        QByteArray piece;
        if (!readPiece(id, *session, &piece)) {
            return;
        }
        DropboxCall append =
            content(QStringLiteral("files/upload_session/append_v2"),
                    {{QStringLiteral("cursor"), cursor}, {QStringLiteral("close"), false}}, piece);
        append.limits.deadline = transferDeadline(piece.size());
        const qint64 sent = piece.size();
        exchange(id, append, [this, id, session, sent](HttpReply& reply) {
            if (fixedOffset(id, session, reply)) {
                return;
            }
            // Moved on only after Dropbox has accepted the piece, so the offset never runs ahead
            // of what it holds.
            session->offset += sent;
            sessionNext(id, session);
        });
    }

    // Handles a failed session call: when Dropbox holds a different number of bytes than sent (a piece
    // lost or applied twice), it goes on from Dropbox's offset, a few times at most. True when the reply
    // was a failure (handled here).
    bool fixedOffset(Request id, const std::shared_ptr<Session>& session, HttpReply& reply) {
        if (reply.ok()) {
            return false;
        }
        const auto body = jsonObject(reply.body);
        if (!reply.failure->cancelled && body) {
            QJsonObject error = body->value(u"error").toObject();
            // The session error can sit directly in "error" or one level down under lookup_failed;
            // unwrapping it lets one check below serve both forms.
            if (error.value(u".tag").toString() == u"lookup_failed") {
                error = error.value(u"lookup_failed").toObject();
            }
            // If we sent at 16 MiB but Dropbox holds 8 MiB, its correct_offset takes us back there
            // and the lost piece is read again; at 24 MiB we skip ahead instead. An absent value
            // becomes -1 and is refused, as is one beyond the file's end, and only a usable
            // correction counts towards the three.
            const qint64 correct = error.value(u"correct_offset").toInteger(-1);
            if (error.value(u".tag").toString() == u"incorrect_offset" && correct >= 0 &&
                correct <= session->size && ++session->offsetFixes <= 3) {
                session->offset = correct;
                sessionNext(id, session);
                return true;
            }
        }
        fail(id, *reply.failure);
        return true;
    }

    // Downloads ---------------------------------------------------------------------------------------

    void startDownload(Request id, const QString& path, const QString& target, bool retried) {
        // Looked at again on the second try, since a cancel during the refresh finds no download
        // to stop and leaves only this mark.
        if (cancelled.contains(id)) {
            fail(id, cancelledFailure());
            return;
        }
        loadTokens();
        if (tokens.empty()) {
            Failure why = failure(QStringLiteral("Connect to Dropbox first."));
            why.signInNeeded = true;
            fail(id, why);
            return;
        }
        const DropboxCall call = content(QStringLiteral("files/download"), {{QStringLiteral("path"), path}});
        const QString sentWith = tokens.accessToken;
        // Writes to the target as data arrives instead of holding the file in memory, so it
        // bypasses exchange() and its size cap. The 401 handling is therefore repeated below.
        auto* download = new StreamedDownload(*network, kService, q);
        downloads.insert(id, download);
        download->start(
            request(call), "POST", {}, target, {},
            [this, id](qint64 got, qint64 total) { Q_EMIT q->progress(id, got, total); },
            [this, id, path, target, retried, sentWith](HttpReply& reply) {
                // Must come before the removal below: the destructor is looping over downloads
                // when it deletes them, and the hash may not change under it.
                if (dying) {
                    return;
                }
                downloads.remove(id);
                if (!reply.ok() && reply.failure->httpStatus == 401 && !retried) {
                    // As in exchange(), a token replaced since this send is tried before another
                    // refresh. Both ways pass retried = true, so there is no third try.
                    if (!tokens.empty() && tokens.accessToken != sentWith) {
                        startDownload(id, path, target, true);
                        return;
                    }
                    refresh([this, id, path, target](const std::optional<Failure>& why) {
                        if (why) {
                            fail(id, *why);
                        } else {
                            startDownload(id, path, target, true);
                        }
                    });
                    return;
                }
                if (!reply.ok()) {
                    Failure why = *reply.failure;
                    if (!why.cancelled) {
                        why.message = dropboxFailureText(why, reply.body);
                    }
                    fail(id, why);
                    return;
                }
                ended(id);
                Q_EMIT q->downloaded(id, target);
            });
    }
};

DropboxClient::DropboxClient(ClientSetup setup, QObject* parent)
    : CloudClient(parent)
    , d(new Private(this, std::move(setup))) {
    // The signals connected below carry these types, and queued delivery to another thread needs
    // them registered first.
    registerCloudTypes();
    connect(d->flow, &OAuth2Flow::browserNeeded, this, &CloudClient::browserNeeded);
    connect(d->flow, &OAuth2Flow::granted, this, [this](const OAuthTokens& tokens) { d->granted(tokens); });
    connect(d->flow, &OAuth2Flow::failed, this,
            [this](const QString& message, bool cancelled) { d->flowFailed(message, cancelled); });
    connect(d->http, &CloudHttp::uploadProgress, this, [this](Request id, qint64 sent, qint64 total) {
        // JSON calls also report bytes sent; only requests entered in uploads concern the user. If
        // 16 MiB went before and 2 MiB of this piece are out, the signal says 18 MiB of the whole
        // file. Reports without a total are dropped.
        const auto upload = d->uploads.constFind(id);
        if (upload != d->uploads.constEnd() && total > 0) {
            Q_EMIT progress(id, upload->first + sent, upload->second);
        }
    });
    connect(d->http, &CloudHttp::downloadProgress, this, [this](Request id, qint64 received, qint64 total) {
        // Keeps the bytes of listings and other JSON answers from showing up as picture progress.
        if (d->fetching.contains(id) && total > 0) {
            Q_EMIT progress(id, received, total);
        }
    });
}

DropboxClient::~DropboxClient() {
    // The order matters. Left to QObject, the children would be deleted after d, and callbacks
    // they still run would use freed memory. So dying is set, the users of d go next, and d goes
    // last.
    d->dying = true;
    for (const auto& download : std::as_const(d->downloads)) {
        delete download.data();
    }
    delete d->flow;
    delete d->http;
    delete d;
}

bool DropboxClient::hasKey() const {
    return !d->setup.key.isEmpty();
}

void DropboxClient::setSessionThreshold(qint64 bytes, qint64 chunkBytes) {
    // A higher threshold would send files whole that files/upload does not take in one call, so it
    // can only be lowered.
    d->sessionThreshold = std::min(bytes, kUploadLimit);
    // A piece of zero bytes would never move the offset, and the session would append for ever.
    d->chunk = std::max<qint64>(1, chunkBytes);
}

void DropboxClient::signIn() {
    if (!hasKey()) {
        // Queued, so the caller gets the signal after signIn() has returned, as with an answer
        // from the network.
        QMetaObject::invokeMethod(
            this,
            [this] {
                Q_EMIT signInFailed(
                    QStringLiteral("Please provide a valid application ID for the Storage component"));
            },
            Qt::QueuedConnection);
        return;
    }
    if (d->browsing || d->flow->waiting()) {
        return; // the browser is already asked
    }
    d->loadTokens();
    if (d->tokens.empty()) {
        d->startBrowser();
        return;
    }
    // The space usage is the cheapest call that proves the tokens; it takes no argument (null).
    DropboxCall test = Private::rpc(QStringLiteral("users/get_space_usage"), {});
    // The body is replaced because an empty argument would be sent as "{}", an object, where this
    // endpoint expects none.
    test.body = QByteArrayLiteral("null");
    // Sent as number 0, which stands for no request, and through exchange(), so an expired token
    // is refreshed on the way and the browser is not needed for it.
    d->exchange(0, test, [this](HttpReply& reply) {
        if (reply.ok()) {
            // True says that stored tokens did the job; granted() passes false after a sign-in in
            // the browser.
            Q_EMIT signedIn(true, d->remembered());
        } else if (reply.failure->signInNeeded || reply.failure->httpStatus == 400) {
            // The stored tokens are of no use, so the user is asked afresh. Other failures, such
            // as no connection, say nothing about the tokens and are reported instead of opening a
            // browser.
            d->startBrowser();
        } else if (!reply.failure->cancelled) {
            Q_EMIT signInFailed(reply.failure->message);
        }
    });
}

void DropboxClient::cancelSignIn() {
    if (d->flow->waiting()) {
        d->flow->cancel();
    }
}

void DropboxClient::signOut() {
    // Copied before the tokens are cleared, because the revoke call at the end still has to
    // present it.
    const QString accessToken = d->tokens.accessToken;
    for (const auto& download : std::as_const(d->downloads)) {
        if (download) {
            download->cancel();
        }
    }
    // Calls waiting for a refresh end as cancelled, before the refresh itself is cut off.
    if (d->refreshing) {
        // This also clears refreshing, so when the flow is cut off below, flowFailed() does not
        // take it for a refused refresh.
        d->endRefresh(cancelledFailure());
    }
    // Has to precede the revoke call, which would otherwise be cancelled along with the rest.
    d->http->cancelAll();
    if (d->flow->waiting()) {
        d->flow->cancel();
    }
    d->browsing = false;
    d->tokens = {};
    // Nothing is left to load; this keeps loadTokens() from asking the vault again after the
    // sign-out.
    d->tokensLoaded = true;
    if (d->setup.tokens) {
        d->setup.tokens->clear(Service::Dropbox);
    }
    if (accessToken.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT signedOut(); }, Qt::QueuedConnection);
        return;
    }
    // Sent directly and not through exchange(), which would find no tokens and answer that a
    // connection is needed first.
    QNetworkRequest revoke(cloudUrl(kApi + QStringLiteral("auth/token/revoke")));
    revoke.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    revoke.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    HttpLimits limits;
    limits.deadline = std::chrono::seconds(15);
    d->http->send(0, revoke, "POST", "null", limits, [this](HttpReply&) {
        // The outcome is not looked at: the local tokens are already gone, so the user is signed
        // out even if Dropbox cannot be reached. The short deadline above limits the wait for
        // that.
        if (!d->dying) {
            Q_EMIT signedOut();
        }
    });
}

void DropboxClient::listAlbums(Request request) {
    d->begin(request);
    // Only folders directly under the root become albums; deeper ones are left to listTree(), and
    // loose files in the root are skipped.
    d->listFolder(request, {}, false, [this, request](const QList<QJsonObject>& entries) {
        QList<Album> albums;
        for (const auto& entry : entries) {
            if (entry.value(u".tag").toString() == u"folder") {
                Album album;
                album.id = entry.value(u"path_display").toString();
                album.title = entry.value(u"name").toString();
                albums.append(album);
            }
        }
        d->ended(request);
        Q_EMIT albumsListed(request, albums);
    });
}

void DropboxClient::listPhotos(Request request, const Album& album) {
    d->begin(request);
    d->listFolder(request, folderPath(album.id), false, [this, request](const QList<QJsonObject>& entries) {
        QList<Photo> photos;
        QMimeDatabase types;
        for (const auto& entry : entries) {
            // Every file of the folder is listed, whatever its kind; the type and video flag below
            // let the caller sort out the pictures.
            if (entry.value(u".tag").toString() != u"file") {
                continue;
            }
            Photo photo;
            photo.id = entry.value(u"path_display").toString();
            photo.name = entry.value(u"name").toString();
            photo.created = when(entry.value(u"client_modified"));
            // Judged by the extension alone, since the content is still at Dropbox. fetchPicture()
            // looks at the bytes as well and may come to another type.
            photo.mimeType = types.mimeTypeForFile(photo.name, QMimeDatabase::MatchExtension).name();
            photo.video = isVideoName(photo.name);
            photos.append(photo);
        }
        d->ended(request);
        Q_EMIT photosListed(request, photos);
    });
}

void DropboxClient::listTree(Request request) {
    d->begin(request);
    d->listFolder(request, {}, true, [this, request](const QList<QJsonObject>& entries) {
        QList<DriveEntry> tree;
        tree.reserve(entries.size());
        for (const auto& entry : entries) {
            tree.append(driveEntry(entry));
        }
        d->ended(request);
        Q_EMIT treeListed(request, tree);
    });
}

void DropboxClient::fetchPicture(Request request, const Photo& photo) {
    d->begin(request);
    DropboxCall call =
        Private::content(QStringLiteral("files/download"), {{QStringLiteral("path"), photo.id}});
    // Pictures can exceed the 8 MiB allowed for JSON answers. The whole file is held in memory, so
    // the cap stays firm; download() is the way for larger ones.
    call.limits.maxBytes = kPictureCap;
    // The id is a path and so ends in the file name, which gives the type detection an extension
    // to work with.
    const QString name = photo.name.isEmpty() ? photo.id : photo.name;
    // Entered before the call, because the call can fail at once, for instance without tokens, and
    // ended() then removes it. Entered afterwards, it would stay behind.
    d->fetching.insert(request);
    d->call(request, call, [this, request, name](HttpReply& reply) {
        const QString type = QMimeDatabase().mimeTypeForFileNameAndData(name, reply.body).name();
        d->ended(request);
        Q_EMIT pictureFetched(request, reply.body, type);
    });
}

void DropboxClient::thumbnail(Request request, const QString& path, int width, int height) {
    d->begin(request);
    const QJsonObject resource{{QStringLiteral(".tag"), QStringLiteral("path")},
                               {QStringLiteral("path"), path}};
    DropboxCall call = Private::content(QStringLiteral("files/get_thumbnail_v2"),
                                        {{QStringLiteral("resource"), resource},
                                         {QStringLiteral("format"), QStringLiteral("jpeg")},
                                         {QStringLiteral("size"), thumbnailSizeName(width, height)}});
    call.limits.maxBytes = kPictureCap;
    d->fetching.insert(request);
    d->call(request, call, [this, request](HttpReply& reply) {
        d->ended(request);
        // The type needs no detection, as the call asked for JPEG whatever the original is.
        Q_EMIT pictureFetched(request, reply.body, QStringLiteral("image/jpeg"));
    });
}

void DropboxClient::download(Request request, const QString& path, const QString& targetFile) {
    d->begin(request);
    d->startDownload(request, path, targetFile, false);
}

void DropboxClient::uploadPhoto(Request request, const Upload& upload) {
    d->begin(request);
    const QFileInfo info(upload.file);
    const QString name = upload.name.isEmpty() ? info.fileName() : upload.name;
    // Checked before anything is sent: a slash in the name would otherwise put the file into a
    // different folder from the one chosen.
    if (const QString why = badName(name, QStringLiteral("file")); !why.isEmpty()) {
        d->failLater(request, failure(why));
        return;
    }
    if (!info.isFile() || !info.isReadable()) {
        d->failLater(request, failure(QStringLiteral("%1 cannot be read.").arg(upload.file)));
        return;
    }
    const QString path = folderPath(upload.albumId) + u'/' + name;
    // Measured once and used for the choice of route, the deadline, the progress and the final
    // check. A file that changes size during the upload is thus reported as a failure instead of a
    // success.
    const qint64 size = info.size();
    if (size > d->sessionThreshold) {
        d->uploadSession(request, upload.file, path, size);
    } else {
        d->uploadWhole(request, upload.file, path, size);
    }
}

void DropboxClient::createAlbum(Request request, const QString& title, const QString& description,
                                const QString& primaryPhotoId) {
    Q_UNUSED(description); // a Dropbox folder has none
    Q_UNUSED(primaryPhotoId);
    // Albums are always made in the root, because listAlbums() shows only folders found there.
    createFolder(request, {}, title);
}

void DropboxClient::createFolder(Request request, const QString& parent, const QString& name) {
    d->begin(request);
    if (const QString why = badName(name, QStringLiteral("folder")); !why.isEmpty()) {
        d->failLater(request, failure(why));
        return;
    }
    // An empty parent gives "/name". Autorename is off, unlike for uploads, so an existing folder
    // of that name leads to a failure and not to a second, renamed folder.
    const QJsonObject arg{{QStringLiteral("path"), QString(folderPath(parent) + u'/' + name)},
                          {QStringLiteral("autorename"), false}};
    d->callJson(request, Private::rpc(QStringLiteral("files/create_folder_v2"), arg),
                [this, request](const QJsonObject& answer) {
                    const QJsonObject metadata = answer.value(u"metadata").toObject();
                    Album album;
                    album.id = metadata.value(u"path_display").toString();
                    album.title = metadata.value(u"name").toString();
                    if (album.id.isEmpty()) {
                        d->fail(request, unreadable());
                        return;
                    }
                    d->ended(request);
                    Q_EMIT albumCreated(request, album);
                });
}

void DropboxClient::cancel(Request request) {
    // Marked before anything is stopped: if an exchange reports its end within this call, ended()
    // clears the mark again. Set afterwards, it would remain until the number's next begin().
    d->cancelled.insert(request);
    if (const auto download = d->downloads.value(request)) {
        download->cancel();
    }
    d->http->cancel(request);
}

} // namespace lumetra::cloud
