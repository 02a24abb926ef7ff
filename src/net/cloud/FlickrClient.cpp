/*
 * Signs a user in to flickr with OAuth 1 and then lists sets and their photos, fetches pictures,
 * uploads files and makes sets, answering through signals. signIn first tries the tokens kept in
 * the vault; without them, or when flickr refuses them, it opens a local listener, gets a request
 * token, sends the user to the browser and trades the returned verifier for lasting tokens. Most
 * calls after that go through rest(), which signs with those tokens and turns a failure into
 * failed(); uploads and picture downloads talk to CloudHttp directly. A request made of several
 * exchanges keeps one number throughout, so cancel() reaches whichever is in flight. The round
 * counter ties sign-in answers to the attempt that asked for them.
 */
#include "cloud/FlickrClient.h"

#include "cloud/CloudEndpoint.h"
#include "cloud/CloudHttp.h"
#include "cloud/LoopbackRedirect.h"
#include "cloud/OAuth1.h"
#include "cloud/TokenVault.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <functional>
#include <limits>
#include <optional>

namespace lumetra::cloud {

namespace {

// Signatures are computed over these addresses as written here; cloudUrl is applied only to the
// address that is actually requested or opened. Keep the two apart, because the signature must
// name the address flickr checks it against.
const QString kRequestTokenAddress = QStringLiteral("https://www.flickr.com/services/oauth/request_token");
const QString kAuthorizeAddress = QStringLiteral("https://www.flickr.com/services/oauth/authorize");
const QString kAccessTokenAddress = QStringLiteral("https://www.flickr.com/services/oauth/access_token");
const QString kRestAddress = QStringLiteral("https://api.flickr.com/services/rest");
const QString kUploadAddress = QStringLiteral("https://up.flickr.com/services/upload/");

// Used when setup.redirectPort is 0.
constexpr quint16 kRegisteredPort = 8889;
// The sign-in's exchanges are cancelled under this number; callers number theirs from 1.
constexpr Request kSignIn = std::numeric_limits<Request>::max();
// flickr's largest page.
constexpr int kPerPage = 500;
// A service that keeps saying "one more page" is not followed for ever.
constexpr int kMaxPages = 400;
// In bytes: 1 << 30 is 1,073,741,824. A file of exactly this size still passes, since upload()
// refuses only larger ones.
constexpr qint64 kLargestUpload = qint64(1) << 30;
// Error codes of flickr's REST answers.
constexpr int kInvalidAuthToken = 98;
// Together with 98 this marks a failure as signInNeeded: the tokens are no longer accepted or do
// not allow the call, so only a new sign-in helps.
constexpr int kInsufficientPermissions = 99;
// addPhoto treats this refusal as success, which makes adding the same photo twice harmless.
constexpr int kPhotoAlreadyInSet = 3;

const QString kNoKey = QStringLiteral("Please provide a valid application ID for the client component");
const QString kCancelled = QStringLiteral("The sign-in was cancelled.");
const QString kNotConnected = QStringLiteral("Please connect to flickr first.");
// Covers answers that do not parse as well as answers that parse but lack a field the next step
// needs, such as a token or a set id.
const QString kUnreadable = QStringLiteral("flickr sent an answer this program could not read.");

// What a sign-in leaves in the keyring. The names are flickr's own, so tokens a test makes at the
// service stand-in can be stored as they come.
struct Tokens {
    QString token;
    QString secret;
    // These three describe the account. Signing needs only the token and the secret, so empty()
    // does not look at them.
    QString nsid;
    QString username;
    QString fullname;

    // Half a pair cannot sign anything, so a missing secret counts as no sign-in at all.
    bool empty() const { return token.isEmpty() || secret.isEmpty(); }

    QString toJson() const {
        const QJsonObject object{{QStringLiteral("oauth_token"), token},
                                 {QStringLiteral("oauth_token_secret"), secret},
                                 {QStringLiteral("user_nsid"), nsid},
                                 {QStringLiteral("username"), username},
                                 {QStringLiteral("fullname"), fullname}};
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    // Never fails: text that is empty, broken or not an object gives an empty object, every field
    // becomes an empty string and empty() is then true. signIn relies on this to treat a damaged
    // entry in the vault like a missing one.
    static Tokens fromJson(const QString& json) {
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        Tokens tokens;
        tokens.token = object.value(QStringLiteral("oauth_token")).toString();
        tokens.secret = object.value(QStringLiteral("oauth_token_secret")).toString();
        tokens.nsid = object.value(QStringLiteral("user_nsid")).toString();
        tokens.username = object.value(QStringLiteral("username")).toString();
        tokens.fullname = object.value(QStringLiteral("fullname")).toString();
        return tokens;
    }
};

// An application/x-www-form-urlencoded answer (the OAuth endpoints answer so).
QUrlQuery formAnswer(const QByteArray& body) {
    QString text = QString::fromUtf8(body.trimmed());
    // QUrlQuery leaves a plus sign as it is, while form encoding uses it for a blank. Replacing it
    // before parsing is safe for real plus signs, which arrive as %2B: "a+b%2Bc" becomes
    // "a%20b%2Bc" and decodes to "a b+c".
    text.replace(u'+', QStringLiteral("%20"));
    return QUrlQuery(text);
}

QString formValue(const QUrlQuery& form, const QString& name) {
    return form.queryItemValue(name, QUrl::FullyDecoded);
}

// flickr sends numbers now as numbers, now as text ("total": "1001", "width": "4000").
double number(const QJsonValue& value) {
    if (value.isString()) {
        // Text that is not a number gives 0, as does a missing value below, so callers see 0 for
        // "not there" and must treat it that way.
        return value.toString().toDouble();
    }
    return value.toDouble();
}

// Titles come as text, descriptions as {"_content": text}.
QString content(const QJsonValue& value) {
    if (value.isObject()) {
        return value.toObject().value(QStringLiteral("_content")).toString();
    }
    if (value.isDouble()) {
        // Ids may arrive as numbers. With 17 significant digits 53912345678 stays "53912345678";
        // the default of 6 would turn it into "5.39123e+10", which is useless as an id.
        return QString::number(value.toDouble(), 'g', 17);
    }
    return value.toString();
}

QDateTime fromEpoch(const QJsonValue& value) {
    const auto seconds = static_cast<qint64>(number(value));
    // A missing, unreadable or zero time becomes an invalid QDateTime instead of 1 January 1970.
    return seconds > 0 ? QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC) : QDateTime();
}

// The text of a refused sign-in step: flickr's OAuth endpoints say "oauth_problem=signature_invalid".
QString signInRefusal(const HttpReply& reply) {
    // The body is searched first because flickr's own reason says more than the HTTP failure,
    // which is used only when no oauth_problem is present.
    const QString problem = formValue(formAnswer(reply.body), QStringLiteral("oauth_problem"));
    if (!problem.isEmpty()) {
        return QStringLiteral("flickr refused the sign-in (%1).").arg(problem);
    }
    return reply.failure ? reply.failure->message : kUnreadable;
}

// The same wording as the other services' sign-in.
QString deadlineText(std::chrono::milliseconds deadline) {
    const qint64 ms = deadline.count();
    QString span;
    // Whole minutes are shown as minutes and the rest as seconds: 300000 ms gives "5 minutes",
    // 60000 gives "1 minute", 90000 gives "90 seconds" and 1500 gives "1.5 seconds".
    if (ms >= 60'000 && ms % 60'000 == 0) {
        span = ms == 60'000 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(ms / 60'000);
    } else {
        span = QStringLiteral("%1 seconds").arg(QString::number(double(ms) / 1000.0, 'g', 3));
    }
    return QStringLiteral("The sign-in was not completed within %1.").arg(span);
}

// flickr's tag syntax: blanks separate tags, so a tag of several words goes in double quotes (which
// cannot themselves be part of a tag).
QString tagLine(const QStringList& tags) {
    QStringList parts;
    for (QString tag : tags) {
        // Quotes go first and blanks are tidied after, so a tag made only of quotes or blanks ends
        // up empty and is skipped. The list New  York, sea and a lone quote mark becomes "New
        // York" sea.
        tag.remove(u'"');
        tag = tag.simplified();
        if (tag.isEmpty()) {
            continue;
        }
        parts.append(tag.contains(u' ') ? u'"' + tag + u'"' : tag);
    }
    return parts.join(u' ');
}

// The upload's answer: <rsp stat="ok"><photoid>N</photoid></rsp> or <rsp stat="fail"><err msg=…/></rsp>.
struct UploadAnswer {
    QString photoId;
    QString error;
};

// Walks the elements in order and keeps the photo id and the error text. Broken or empty XML just
// ends the loop, leaving both strings as they were, so the caller has to take an empty photoId as
// failure.
UploadAnswer readUploadAnswer(const QByteArray& body) {
    UploadAnswer answer;
    QXmlStreamReader xml(body);
    while (xml.readNextStartElement()) {
        if (xml.name() == u"rsp") {
            continue; // descend into it
        }
        if (xml.name() == u"photoid") {
            answer.photoId = xml.readElementText().trimmed();
        } else if (xml.name() == u"err") {
            answer.error = xml.attributes().value(QStringLiteral("msg")).toString();
            xml.skipCurrentElement();
        } else {
            // Elements not needed must be consumed whole. Otherwise the next readNextStartElement
            // would step into their children or meet their end tag and stop the loop early.
            xml.skipCurrentElement();
        }
    }
    return answer;
}

// A part name or file name inside a multipart header: no quotes or line breaks.
QByteArray headerSafe(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // A quote would end the quoted name and a line break would start a new header line. Replacing
    // single bytes is fine in UTF-8, where these ASCII values never occur inside a longer
    // character, so other letters survive.
    bytes.replace('"', '_').replace('\r', '_').replace('\n', '_');
    return bytes;
}

} // namespace

// Holds the client's whole state and the steps behind its public methods. Callbacks given to
// CloudHttp capture a plain pointer to this struct, so it has to outlive d->http; the destructor
// sees to that.
struct FlickrClient::Private {
    FlickrClient* q = nullptr;
    ClientSetup setup;
    CloudHttp* http = nullptr;
    LoopbackRedirect* redirect = nullptr;
    Tokens tokens;
    // Every sign-in start, cancel and sign-out begins a new round; answers of an older one are dropped.
    quint64 round = 0;
    // True from signIn until signInDone or signInFailed. It lets cancelSignIn and signOut report a
    // cancelled sign-in only when one is under way.
    bool signingIn = false;
    // Set once, by the destructor. The HTTP callbacks test it before they touch anything else or
    // emit a signal.
    bool closing = false;

    // A REST answer: the object, or flickr's refusal ({"stat":"fail","code":N,"message":…}).
    struct RestAnswer {
        QJsonObject object;
        std::optional<Failure> failure;
        // flickr's own error number, and 0 when the failure came from the transport or from an
        // unreadable body. rest() and testStoredTokens use this to tell "flickr said no" from
        // "flickr was not reached".
        int code = 0;
    };
    using RestDone = std::function<void(RestAnswer& answer)>;

    // Without arguments the keys name only the program, which is what the request-token step
    // needs, as no user token exists yet.
    OAuth1Keys keys(const QString& token = {}, const QString& secret = {}) const {
        return OAuth1Keys{setup.key, setup.secret, token, secret};
    }

    // A signed REST call. Reading methods go as GET with everything in the query; writing ones as a
    // POST form, as flickr asks.
    void sendRest(Request request, const QString& method, OAuthParameters params, bool post,
                  const Tokens& signer, RestDone done) {
        // These parameters must be in place before signing, because the signature covers them too.
        // nojsoncallback asks for bare JSON; flickr otherwise wraps it in a function call, which
        // QJsonDocument would reject.
        params.append({QStringLiteral("method"), method});
        params.append({QStringLiteral("format"), QStringLiteral("json")});
        params.append({QStringLiteral("nojsoncallback"), QStringLiteral("1")});
        const QByteArray verb = post ? "POST" : "GET";
        const QUrl real(kRestAddress);
        // The signed parameters and the ones sent come from the same list, so they cannot drift
        // apart. Anything added to the query or form after this point would make the signature
        // wrong.
        const OAuthParameters all =
            params + oauth1::sign(verb, real, params, keys(signer.token, signer.secret));
        const QByteArray form = oauth1::formEncode(all);

        QUrl address = real;
        QByteArray body;
        if (post) {
            body = form;
        } else {
            address.setQuery(QString::fromLatin1(form));
        }
        QNetworkRequest exchange(cloudUrl(address));
        if (post) {
            exchange.setHeader(QNetworkRequest::ContentTypeHeader,
                               QByteArrayLiteral("application/x-www-form-urlencoded"));
        }
        // The signer is not captured: it has done its work by now, so the tokens may change while
        // the exchange is open. The answer is passed on by reference so that rest() can drop or
        // reword the failure.
        http->send(request, exchange, verb, body, HttpLimits{}, [this, done](HttpReply& reply) {
            if (closing) {
                return;
            }
            RestAnswer answer;
            if (!reply.ok()) {
                answer.failure = reply.failure;
                done(answer);
                return;
            }
            const QJsonDocument json = QJsonDocument::fromJson(reply.body);
            if (!json.isObject()) {
                answer.failure = Failure{kUnreadable, reply.status};
                done(answer);
                return;
            }
            answer.object = json.object();
            // flickr reports a refusal inside an otherwise successful HTTP reply, so reply.ok()
            // alone does not mean the call worked.
            if (answer.object.value(QStringLiteral("stat")).toString() != u"ok") {
                answer.code = static_cast<int>(number(answer.object.value(QStringLiteral("code"))));
                QString message = answer.object.value(QStringLiteral("message")).toString();
                if (message.isEmpty()) {
                    message = kUnreadable;
                }
                Failure failure{message, reply.status};
                failure.signInNeeded =
                    answer.code == kInvalidAuthToken || answer.code == kInsufficientPermissions;
                answer.failure = failure;
            }
            done(answer);
        });
    }

    // A REST call for one of the caller's requests: a failure ends the request with failed().
    // accepted: flickr refusals that count as success.
    void rest(Request request, const QString& method, const OAuthParameters& params, bool post,
              std::function<void(const QJsonObject&)> ok, std::function<bool(int code)> accepted = {},
              QString failurePrefix = {}) {
        // Stops before anything is sent and marks the failure as signInNeeded, so the caller can
        // offer a sign-in.
        if (tokens.empty()) {
            Failure failure{kNotConnected};
            failure.signInNeeded = true;
            Q_EMIT q->failed(request, failure);
            return;
        }
        sendRest(request, method, params, post, tokens,
                 [this, request, ok, accepted, failurePrefix](RestAnswer& answer) {
                     // Only a numbered refusal from flickr can be accepted; a cancelled or failed
                     // exchange has code 0 and remains a failure. With code 3 and addPhoto's test
                     // the failure is dropped and ok runs, but with the object of the refusal, so
                     // a caller passing accepted must not expect result fields in it.
                     if (answer.failure && !answer.failure->cancelled && answer.code != 0 && accepted &&
                         accepted(answer.code)) {
                         answer.failure.reset();
                     }
                     if (answer.failure) {
                         // The prefix tells what had already succeeded before this call, for
                         // requests made of several steps.
                         answer.failure->message.prepend(failurePrefix);
                         Q_EMIT q->failed(request, *answer.failure);
                         return;
                     }
                     ok(answer.object);
                 });
    }

    // Sign-in ----------------------------------------------------------------------------------------

    // Ends the sign-in under way, if any: its listener closes and its answers are dropped. stopExchanges:
    // also cancel its exchange in flight (not from inside that exchange's own answer).
    void newRound(bool stopExchanges) {
        // The number changes before anything is closed or cancelled, so an answer set off by those
        // calls already finds its round out of date and is dropped.
        ++round;
        if (redirect) {
            redirect->close();
            // This can run inside one of the listener's own signals, such as timedOut, so deleting
            // it at once would destroy an object still in use. Clearing the pointer keeps later
            // code from reaching the old listener.
            redirect->deleteLater();
            redirect = nullptr;
        }
        if (stopExchanges) {
            http->cancel(kSignIn);
        }
    }

    void signInFailed(const QString& message, bool stopExchanges = false) {
        // The state is settled before the signal goes out. A slot that calls signIn again at once
        // then starts cleanly; with the signal first, newRound would tear down the attempt that
        // slot had just begun.
        signingIn = false;
        newRound(stopExchanges);
        Q_EMIT q->signInFailed(message);
    }

    void signInDone(bool fromStored, bool remembered) {
        signingIn = false;
        // No exchange is cancelled here, since this runs inside the answer of the exchange that
        // completed the sign-in.
        newRound(false);
        Q_EMIT q->signedIn(fromStored, remembered);
    }

    // Stored tokens do not expire; whether flickr still takes them is asked with flickr.test.login.
    void testStoredTokens(const Tokens& stored) {
        // Every callback of a sign-in keeps the round it started in and compares it on arrival, so
        // an answer to an abandoned attempt cannot change the current one.
        const quint64 mine = round;
        sendRest(kSignIn, QStringLiteral("flickr.test.login"), {}, false, stored,
                 [this, mine, stored](RestAnswer& answer) {
                     if (mine != round) {
                         return;
                     }
                     if (!answer.failure) {
                         // The stored tokens become the client's own only now, after flickr has
                         // taken them. Until then rest() goes on with whatever was held before.
                         tokens = stored;
                         signInDone(true, setup.tokens->remembered());
                     } else if (answer.code != 0) {
                         // flickr refused them (the user removed this program's access): ask again.
                         startBrowserSignIn();
                     } else {
                         // No answer from flickr, for instance without a network, says nothing
                         // about the tokens. The sign-in fails, but the stored entry stays and can
                         // be tried again.
                         signInFailed(answer.failure->message);
                     }
                 });
    }

    // A signed GET to one of the OAuth endpoints; the answer is a form.
    void sendOAuth(const QString& address, const OAuth1Keys& signer, const OAuthParameters& extra,
                   std::function<void(const QUrlQuery& form)> ok) {
        const quint64 mine = round;
        const QUrl real(address);
        QUrl withQuery = real;
        // All parameters here are protocol parameters, so the list of request parameters is empty.
        // extra carries the one that differs by step: oauth_callback first, oauth_verifier later.
        withQuery.setQuery(
            QString::fromLatin1(oauth1::formEncode(oauth1::sign("GET", real, {}, signer, extra))));
        http->send(kSignIn, QNetworkRequest(cloudUrl(withQuery)), "GET", {}, HttpLimits{},
                   [this, mine, ok](HttpReply& reply) {
                       if (closing || mine != round) {
                           return;
                       }
                       if (!reply.ok()) {
                           // Runs inside the exchange's own answer, so signInFailed keeps its
                           // default and does not cancel that exchange.
                           signInFailed(signInRefusal(reply));
                           return;
                       }
                       ok(formAnswer(reply.body));
                   });
    }

    // Starts the browser sign-in within the current round. It is called from signIn or, after a
    // refused token test, from that test's answer; in both cases no listener exists yet.
    void startBrowserSignIn() {
        const quint64 mine = round;
        // The listener comes first because the callback address sent with the request token must
        // contain its port. If listening fails, nothing has been sent to flickr.
        redirect = new LoopbackRedirect(q);
        QString error;
        const quint16 port = setup.redirectPort ? setup.redirectPort : kRegisteredPort;
        if (!redirect->listen(port, setup.signInDeadline, &error)) {
            signInFailed(error);
            return;
        }
        QObject::connect(redirect, &LoopbackRedirect::timedOut, q, [this, mine] {
            if (mine == round) {
                // The deadline comes from the listener, not from an exchange's answer, so an
                // exchange still in flight is cancelled as well.
                signInFailed(deadlineText(setup.signInDeadline), true);
            }
        });
        const QString callback = QStringLiteral("http://127.0.0.1:%1/").arg(redirect->port());
        sendOAuth(kRequestTokenAddress, keys(), {{QStringLiteral("oauth_callback"), callback}},
                  [this, mine](const QUrlQuery& form) {
                      const QString token = formValue(form, QStringLiteral("oauth_token"));
                      const QString secret = formValue(form, QStringLiteral("oauth_token_secret"));
                      // flickr must confirm that it took the callback address. Without that the
                      // browser would not return to the listener and the user would wait until the
                      // deadline.
                      if (token.isEmpty() ||
                          formValue(form, QStringLiteral("oauth_callback_confirmed")) != u"true") {
                          signInFailed(kUnreadable);
                          return;
                      }
                      // The round was checked in sendOAuth, and redirect is cleared only together
                      // with a change of round, so it still points to this attempt's listener.
                      redirect->expect(QStringLiteral("oauth_token"), token);
                      // Connected before the browser is asked for, so that even an immediate
                      // redirect finds a receiver. The request token's secret travels in the
                      // lambda because the last step has to sign with it.
                      QObject::connect(redirect, &LoopbackRedirect::received, q,
                                       [this, mine, token, secret](const QUrlQuery& query) {
                                           if (mine == round) {
                                               exchangeVerifier(token, secret, query);
                                           }
                                       });
                      QUrl authorize(kAuthorizeAddress);
                      // "write" covers reading, uploading and changing sets, which is all this
                      // client does.
                      authorize.setQuery(QString::fromLatin1(
                          oauth1::formEncode({{QStringLiteral("oauth_token"), token},
                                              {QStringLiteral("perms"), QStringLiteral("write")}})));
                      Q_EMIT q->browserNeeded(cloudUrl(authorize));
                  });
    }

    void exchangeVerifier(const QString& requestToken, const QString& requestSecret, const QUrlQuery& query) {
        // One redirect is enough. The listener is only closed here, since this runs inside its
        // received signal; newRound deletes it when the sign-in ends.
        redirect->close();
        const QString verifier = query.queryItemValue(QStringLiteral("oauth_verifier"), QUrl::FullyDecoded);
        // The browser can come back without a verifier, for example when the user declines.
        if (verifier.isEmpty()) {
            signInFailed(QStringLiteral("flickr did not grant access."));
            return;
        }
        // This step is signed with the request token and its secret. The answer brings a different
        // pair, which replaces them for good.
        sendOAuth(kAccessTokenAddress, keys(requestToken, requestSecret),
                  {{QStringLiteral("oauth_verifier"), verifier}}, [this](const QUrlQuery& form) {
                      Tokens granted;
                      granted.token = formValue(form, QStringLiteral("oauth_token"));
                      granted.secret = formValue(form, QStringLiteral("oauth_token_secret"));
                      granted.nsid = formValue(form, QStringLiteral("user_nsid"));
                      granted.username = formValue(form, QStringLiteral("username"));
                      granted.fullname = formValue(form, QStringLiteral("fullname"));
                      if (granted.empty()) {
                          signInFailed(kUnreadable);
                          return;
                      }
                      tokens = granted;
                      // A vault that is absent or cannot save does not spoil the sign-in: the
                      // tokens stay in memory for this run, and signedIn reports remembered as
                      // false.
                      const bool remembered =
                          setup.tokens && setup.tokens->save(Service::Flickr, granted.toJson());
                      signInDone(false, remembered);
                  });
    }

    // Lists ------------------------------------------------------------------------------------------

    void listSets(Request request, int page, QList<Album> found) {
        const OAuthParameters params{{QStringLiteral("per_page"), QString::number(kPerPage)},
                                     {QStringLiteral("page"), QString::number(page)}};
        rest(request, QStringLiteral("flickr.photosets.getList"), params, false,
             [this, request, page, found](const QJsonObject& answer) mutable {
                 const QJsonObject sets = answer.value(QStringLiteral("photosets")).toObject();
                 const QJsonArray rows = sets.value(QStringLiteral("photoset")).toArray();
                 for (const auto& value : rows) {
                     const QJsonObject set = value.toObject();
                     Album album;
                     album.id = content(set.value(QStringLiteral("id")));
                     album.title = content(set.value(QStringLiteral("title")));
                     album.description = content(set.value(QStringLiteral("description")));
                     // flickr counts photos and videos separately; an album's count is their sum.
                     album.count = static_cast<int>(number(set.value(QStringLiteral("photos"))) +
                                                    number(set.value(QStringLiteral("videos"))));
                     album.updated = fromEpoch(set.value(QStringLiteral("date_update")));
                     found.append(album);
                 }
                 const int pages = static_cast<int>(number(sets.value(QStringLiteral("pages"))));
                 // With 1001 sets at 500 a page flickr reports 3 pages, so pages 1, 2 and 3 are
                 // read. A missing page count reads as 0 and ends the list after the first page,
                 // as does an empty page. The last page ever asked for is number 400, which allows
                 // 200,000 entries.
                 if (page < pages && page < kMaxPages && !rows.isEmpty()) {
                     listSets(request, page + 1, found);
                 } else {
                     Q_EMIT q->albumsListed(request, found);
                 }
             });
    }

    void listSetPhotos(Request request, const QString& setId, int page, QList<Photo> found) {
        const OAuthParameters params{
            {QStringLiteral("photoset_id"), setId},
            {QStringLiteral("per_page"), QString::number(kPerPage)},
            {QStringLiteral("page"), QString::number(page)},
            // Location, tags and description with each page rather than three calls per photo.
            {QStringLiteral("extras"), QStringLiteral("description,tags,geo,date_upload,media")}};
        rest(request, QStringLiteral("flickr.photosets.getPhotos"), params, false,
             [this, request, setId, page, found](const QJsonObject& answer) mutable {
                 const QJsonObject set = answer.value(QStringLiteral("photoset")).toObject();
                 const QJsonArray rows = set.value(QStringLiteral("photo")).toArray();
                 for (const auto& value : rows) {
                     found.append(photoFrom(value.toObject()));
                 }
                 const int pages = static_cast<int>(number(set.value(QStringLiteral("pages"))));
                 // The same stopping rule as in listSets.
                 if (page < pages && page < kMaxPages && !rows.isEmpty()) {
                     listSetPhotos(request, setId, page + 1, found);
                 } else {
                     Q_EMIT q->photosListed(request, found);
                 }
             });
    }

    static Photo photoFrom(const QJsonObject& row) {
        Photo photo;
        photo.id = content(row.value(QStringLiteral("id")));
        photo.name = content(row.value(QStringLiteral("title")));
        photo.description = content(row.value(QStringLiteral("description")));
        photo.tags = row.value(QStringLiteral("tags")).toString().split(u' ', Qt::SkipEmptyParts);
        photo.created = fromEpoch(row.value(QStringLiteral("dateupload")));
        photo.video = row.value(QStringLiteral("media")).toString() == u"video";
        // flickr says 0, 0 for a photo without a location.
        const double latitude = number(row.value(QStringLiteral("latitude")));
        const double longitude = number(row.value(QStringLiteral("longitude")));
        // Only both values being 0 means "no location". A photo on the equator, say 0 and 9.5,
        // keeps its place.
        if (latitude != 0 || longitude != 0) {
            photo.hasLocation = true;
            photo.latitude = latitude;
            photo.longitude = longitude;
        }
        return photo;
    }

    // Pictures ---------------------------------------------------------------------------------------

    // The largest picture of the photo (a video's largest still), "Original" when it is as large.
    static QString largestSource(const QJsonArray& sizes) {
        QString best;
        // Below any real area, so an entry without width and height, whose area is 0, is still
        // better than nothing.
        double bestArea = -1;
        for (const auto& value : sizes) {
            const QJsonObject size = value.toObject();
            const QString media = size.value(QStringLiteral("media")).toString();
            // Entries for a video's playable files are passed over, since a picture is wanted. An
            // entry without a media field counts as a picture.
            if (!media.isEmpty() && media != u"photo") {
                continue;
            }
            const double area =
                number(size.value(QStringLiteral("width"))) * number(size.value(QStringLiteral("height")));
            const bool original = size.value(QStringLiteral("label")).toString() == u"Original";
            // If "Large" and "Original" are both 1600 by 1200, Original wins whichever comes
            // first: it replaces an equal area, and nothing but a larger one replaces it. With no
            // usable entry the result is empty, which fetchLargest reports.
            if (area > bestArea || (area == bestArea && original)) {
                bestArea = area;
                best = size.value(QStringLiteral("source")).toString();
            }
        }
        return best;
    }

    void fetchLargest(Request request, const QString& source) {
        const QUrl address(source);
        // An empty source gives an invalid QUrl, so a photo without a usable size ends here. Other
        // schemes are refused because the address comes from the answer.
        if (!address.isValid() || (address.scheme() != u"https" && address.scheme() != u"http")) {
            Q_EMIT q->failed(request,
                             Failure{QStringLiteral("flickr did not name a picture for this photo.")});
            return;
        }
        HttpLimits limits;
        limits.maxBytes = kPictureCap;
        limits.deadline = std::chrono::minutes(2);
        // A plain GET without a signature: the picture's address is used as flickr gave it.
        http->send(request, QNetworkRequest(cloudUrl(address)), "GET", {}, limits,
                   [this, request](HttpReply& reply) {
                       if (closing) {
                           return;
                       }
                       if (!reply.ok()) {
                           Q_EMIT q->failed(request, *reply.failure);
                           return;
                       }
                       // Drops parameters and evens out the case, so "Image/JPEG; q=1" becomes
                       // "image/jpeg", the form pictureFetched hands on.
                       const QString type =
                           QString::fromLatin1(reply.contentType).section(u';', 0, 0).trimmed().toLower();
                       // A successful status may still carry an error page, so the type and a
                       // non-empty body are checked before the bytes are passed on as a picture.
                       if (!type.startsWith(u"image/") || reply.body.isEmpty()) {
                           Q_EMIT q->failed(
                               request,
                               Failure{QStringLiteral("flickr did not return a picture."), reply.status});
                           return;
                       }
                       Q_EMIT q->pictureFetched(request, reply.body, type);
                   });
    }

    // Upload -----------------------------------------------------------------------------------------

    void upload(Request request, const Upload& upload) {
        QFile file(upload.file);
        if (!file.open(QIODevice::ReadOnly)) {
            Q_EMIT q->failed(request,
                             Failure{QStringLiteral("The file “%1” could not be read: %2")
                                         .arg(QFileInfo(upload.file).fileName(), file.errorString())});
            return;
        }
        // flickr's own limit (videos; photos 200 MB): anything larger is refused before it is read.
        if (file.size() > kLargestUpload) {
            Q_EMIT q->failed(request, Failure{QStringLiteral("“%1” is larger than the 1 GB flickr accepts.")
                                                  .arg(QFileInfo(upload.file).fileName())});
            return;
        }
        const QByteArray bytes = file.readAll();
        // readAll returns whatever it managed to read, so only the file's error state shows that
        // the bytes are incomplete. Without this check a cut-off picture could be uploaded.
        if (file.error() != QFileDevice::NoError) {
            Q_EMIT q->failed(request,
                             Failure{QStringLiteral("The file “%1” could not be read: %2")
                                         .arg(QFileInfo(upload.file).fileName(), file.errorString())});
            return;
        }

        OAuthParameters fields;
        const QString tags = tagLine(upload.tags);
        fields.append({QStringLiteral("title"), upload.name});
        fields.append({QStringLiteral("description"), upload.description});
        // Title and description are sent even when empty, but a list without usable tags leaves
        // the field out.
        if (!tags.isEmpty()) {
            fields.append({QStringLiteral("tags"), tags});
        }
        // The signature covers the form fields but not the photo's bytes, as flickr documents.
        const QUrl real(kUploadAddress);
        // Here the protocol parameters are kept apart from the fields, because they travel in the
        // Authorization header. The fields must not change between this signature and the body
        // below.
        const OAuthParameters protocol =
            oauth1::sign("POST", real, fields, keys(tokens.token, tokens.secret));

        // 64 random bits make it practically impossible for the separator to occur in the
        // picture's bytes, where it would end the part too soon.
        const QByteArray boundary =
            "lumetra-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        QByteArray body;
        for (const auto& [name, value] : fields) {
            // Each part is a boundary line, its headers, an empty line and the value. The line
            // break after the value belongs to the next boundary, not to the value.
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + headerSafe(name) +
                    "\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + value.toUtf8() + "\r\n";
        }
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"" +
                headerSafe(QFileInfo(upload.file).fileName()) +
                "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        body += bytes;
        // The bytes do not end with a line break of their own, so one comes first; the two dashes
        // after the boundary close the whole form.
        body += "\r\n--" + boundary + "--\r\n";

        QNetworkRequest exchange(cloudUrl(real));
        exchange.setHeader(QNetworkRequest::ContentTypeHeader,
                           QByteArray("multipart/form-data; boundary=" + boundary));
        exchange.setRawHeader("Authorization", oauth1::authorizationHeader(protocol));
        HttpLimits limits;
        limits.deadline = std::chrono::minutes(10);

        // flickr answers with just an id, so the photo reported to the caller is put together from
        // what was sent. Fields not set here, such as the creation time, keep their defaults.
        Photo sent;
        sent.name = upload.name;
        sent.description = upload.description;
        sent.tags = upload.tags;
        const QString setId = upload.albumId;
        http->send(
            request, exchange, "POST", body, limits, [this, request, sent, setId](HttpReply& reply) mutable {
                if (closing) {
                    return;
                }
                if (!reply.ok()) {
                    Q_EMIT q->failed(request, *reply.failure);
                    return;
                }
                const UploadAnswer answer = readUploadAnswer(reply.body);
                if (answer.photoId.isEmpty()) {
                    // Only a photo id says flickr kept the photo.
                    Q_EMIT q->failed(
                        request, Failure{answer.error.isEmpty() ? kUnreadable : answer.error, reply.status});
                    return;
                }
                sent.id = answer.photoId;
                // Without an album the upload is finished here. Otherwise the photo joins the set
                // in a second call under the same request number, and photoUploaded waits for that
                // to succeed.
                if (setId.isEmpty()) {
                    Q_EMIT q->photoUploaded(request, sent);
                    return;
                }
                addPhoto(
                    request, setId, sent.id,
                    [this, request, sent] { Q_EMIT q->photoUploaded(request, sent); },
                    QStringLiteral("flickr kept the photo but did not add it to the set: "));
            });
    }

    // A photo is in a set once: flickr's "Photo already in set" means it is there.
    void addPhoto(Request request, const QString& setId, const QString& photoId, std::function<void()> ok,
                  const QString& failurePrefix = {}) {
        // The answer's object is ignored, as it may be the accepted refusal and holds nothing the
        // caller needs.
        rest(
            request, QStringLiteral("flickr.photosets.addPhoto"),
            {{QStringLiteral("photoset_id"), setId}, {QStringLiteral("photo_id"), photoId}}, true,
            [ok](const QJsonObject&) { ok(); }, [](int code) { return code == kPhotoAlreadyInSet; },
            failurePrefix);
    }
};

FlickrClient::FlickrClient(ClientSetup setup, QObject* parent)
    : CloudClient(parent)
    , d(new Private) {
    d->q = this;
    d->setup = std::move(setup);
    registerCloudTypes();
    d->http = new CloudHttp(this);
    d->http->setServiceName(QStringLiteral("flickr"));
    // Both directions feed the same progress signal, so its numbers can start over when a request
    // moves from sending to receiving. The sign-in's exchanges are left out because no caller
    // knows their number.
    connect(d->http, &CloudHttp::uploadProgress, this, [this](Request request, qint64 sent, qint64 total) {
        if (request != kSignIn) {
            Q_EMIT progress(request, sent, total);
        }
    });
    connect(d->http, &CloudHttp::downloadProgress, this,
            [this](Request request, qint64 received, qint64 total) {
                if (request != kSignIn) {
                    Q_EMIT progress(request, received, total);
                }
            });
}

FlickrClient::~FlickrClient() {
    // Exchanges still open end with their callbacks, which must find this client whole and stay quiet.
    d->closing = true;
    // The order matters: the callbacks read d->closing, so d goes last. Left to Qt's parent and
    // child cleanup, http would be destroyed only after d was gone.
    delete d->http;
    delete d->redirect;
    delete d;
}

bool FlickrClient::hasKey() const {
    return !d->setup.key.isEmpty() && !d->setup.secret.isEmpty();
}

void FlickrClient::signIn() {
    if (!hasKey()) {
        Q_EMIT signInFailed(kNoKey);
        return;
    }
    // Calling signIn during a sign-in replaces the earlier attempt without a signInFailed for it.
    // Tokens already in use are left alone until the new attempt succeeds.
    d->newRound(true);
    d->signingIn = true;
    const Tokens stored = d->setup.tokens
                              ? Tokens::fromJson(d->setup.tokens->load(Service::Flickr).value_or(QString()))
                              : Tokens();
    if (!stored.empty()) {
        d->testStoredTokens(stored);
    } else {
        d->startBrowserSignIn();
    }
}

void FlickrClient::cancelSignIn() {
    // Outside a sign-in this does nothing and emits nothing.
    if (d->signingIn) {
        d->signInFailed(kCancelled, true);
    }
}

void FlickrClient::signOut() {
    // Someone waiting for a sign-in gets its signInFailed before signedOut arrives.
    if (d->signingIn) {
        d->signInFailed(kCancelled, true);
    }
    d->newRound(true);
    // Everything still open was signed for the account being left, so it is stopped before the
    // tokens are forgotten.
    d->http->cancelAll();
    // flickr offers no call to revoke a token: forgetting it is all a program can do (the user removes
    // the grant on flickr's "Apps you're using" page).
    d->tokens = Tokens();
    if (d->setup.tokens) {
        d->setup.tokens->clear(Service::Flickr);
    }
    Q_EMIT signedOut();
}

void FlickrClient::listAlbums(Request request) {
    d->listSets(request, 1, {});
}

void FlickrClient::listPhotos(Request request, const Album& album) {
    d->listSetPhotos(request, album.id, 1, {});
}

void FlickrClient::fetchPicture(Request request, const Photo& photo) {
    // Takes two exchanges: flickr first lists the sizes of the photo, then the largest one is
    // downloaded. The request ends with pictureFetched or failed after the second.
    d->rest(request, QStringLiteral("flickr.photos.getSizes"), {{QStringLiteral("photo_id"), photo.id}},
            false, [this, request](const QJsonObject& answer) {
                const QJsonArray sizes =
                    answer.value(QStringLiteral("sizes")).toObject().value(QStringLiteral("size")).toArray();
                d->fetchLargest(request, Private::largestSource(sizes));
            });
}

void FlickrClient::uploadPhoto(Request request, const Upload& upload) {
    // Checked here because upload() does not go through rest() for its first exchange. Without
    // this the file would be read and sent with a signature that has no user token.
    if (d->tokens.empty()) {
        Failure failure{kNotConnected};
        failure.signInNeeded = true;
        Q_EMIT failed(request, failure);
        return;
    }
    d->upload(request, upload);
}

void FlickrClient::createAlbum(Request request, const QString& title, const QString& description,
                               const QString& primaryPhotoId) {
    if (primaryPhotoId.isEmpty()) {
        Q_EMIT failed(request,
                      Failure{QStringLiteral("A flickr set is made around a photo: upload a photo first.")});
        return;
    }
    d->rest(request, QStringLiteral("flickr.photosets.create"),
            {{QStringLiteral("title"), title},
             {QStringLiteral("description"), description},
             {QStringLiteral("primary_photo_id"), primaryPhotoId}},
            true, [this, request, title, description](const QJsonObject& answer) {
                Album album;
                album.id =
                    content(answer.value(QStringLiteral("photoset")).toObject().value(QStringLiteral("id")));
                album.title = title;
                album.description = description;
                // A new set holds just its primary photo. Title and description are the caller's
                // own values; only the id is taken from the answer.
                album.count = 1;
                if (album.id.isEmpty()) {
                    Q_EMIT failed(request, Failure{kUnreadable});
                    return;
                }
                Q_EMIT albumCreated(request, album);
            });
}

void FlickrClient::cancel(Request request) {
    d->http->cancel(request);
}

void FlickrClient::addToSet(Request request, const QString& setId, const QString& photoId) {
    // Also reports addedToSet when the photo was in the set already.
    d->addPhoto(request, setId, photoId, [this, request] { Q_EMIT addedToSet(request); });
}

} // namespace lumetra::cloud
