/*
 * Signs a user in through the browser and trades the result for tokens. start() opens the loopback
 * listener and emits browserNeeded, callback() takes the returned query, and exchange() posts the
 * form and ends in granted or failed; refresh() goes straight to exchange(). attempt_ marks each
 * token request so that a late answer can be told apart, and exchanging_ is set while one is out.
 * The token functions at the top turn tokens into the vault's text and back.
 */
#include "cloud/OAuth2Flow.h"

#include "cloud/CloudEndpoint.h"
#include "cloud/CloudHttp.h"
#include "cloud/LoopbackRedirect.h"
#include "cloud/TokenVault.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>

namespace lumetra::cloud {

namespace {

QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray formEncoded(const QList<QPair<QString, QString>>& pairs) {
    QByteArray text;
    for (const auto& [key, value] : pairs) {
        if (!text.isEmpty()) {
            text += '&';
        }
        text += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return text;
}

// Picks the largest unit that divides evenly: 300000 ms gives "5 minutes", 90000 ms "90 seconds"
// and 1500 ms "1.5 seconds".
QString durationText(std::chrono::milliseconds duration) {
    const qint64 ms = duration.count();
    if (ms >= 60'000 && ms % 60'000 == 0) {
        return ms == 60'000 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(ms / 60'000);
    }
    if (ms % 1000 == 0) {
        return ms == 1000 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(ms / 1000);
    }
    return QStringLiteral("%1 seconds").arg(QString::number(double(ms) / 1000.0, 'g', 3));
}

// Token files of older versions name their fields in their own way ("AccessToken", "Token/refresh_token").
QString fieldEndingIn(const QJsonObject& object, std::initializer_list<const char*> names) {
    // Exact names are tried first, in the order given, so a field in the current format wins over
    // a similar old one.
    for (const char* name : names) {
        const QJsonValue exact = object.value(QLatin1String(name));
        if (exact.isString()) {
            return exact.toString();
        }
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Only the part after the last "/" counts, without case or underscores:
        // "Token/refresh_token" and "RefreshToken" both become "refreshtoken".
        const QString field = it.key().section(u'/', -1).toLower().remove(u'_');
        for (const char* name : names) {
            if (field == QString::fromLatin1(name).toLower().remove(u'_') && it.value().isString()) {
                return it.value().toString();
            }
        }
    }
    return {};
}

} // namespace

QString OAuthTokens::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("access_token"), accessToken);
    if (!refreshToken.isEmpty()) {
        object.insert(QStringLiteral("refresh_token"), refreshToken);
    }
    // An invalid date is left out, and fromJson() then leaves expires null, which stands for
    // tokens that do not expire.
    if (expires.isValid()) {
        object.insert(QStringLiteral("expires"), expires.toUTC().toString(Qt::ISODateWithMs));
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A result can hold empty tokens when the stored text could not be read, so callers need to look
// at empty() as well as at the optional.
std::optional<OAuthTokens> storedTokens(TokenVault* vault, Service service) {
    if (!vault) {
        return std::nullopt;
    }
    const std::optional<QString> stored = vault->load(service);
    return stored ? std::optional<OAuthTokens>(OAuthTokens::fromJson(*stored)) : std::nullopt;
}

OAuthTokens OAuthTokens::fromJson(const QString& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject()) {
        return {};
    }
    const QJsonObject object = document.object();
    OAuthTokens tokens;
    tokens.accessToken = fieldEndingIn(object, {"access_token", "accessToken"});
    // Without an access token the whole text counts as unreadable, even if it holds a refresh
    // token.
    if (tokens.accessToken.isEmpty()) {
        return {};
    }
    tokens.refreshToken = fieldEndingIn(object, {"refresh_token", "refreshToken"});
    const QString expires = object.value(QStringLiteral("expires")).toString();
    if (!expires.isEmpty()) {
        tokens.expires = QDateTime::fromString(expires, Qt::ISODateWithMs);
    }
    return tokens;
}

OAuth2Flow::OAuth2Flow(OAuth2Setup setup, CloudHttp& http, QObject* parent)
    : QObject(parent)
    , setup_(std::move(setup))
    , http_(http)
    , redirect_(new LoopbackRedirect(this)) {
    connect(redirect_, &LoopbackRedirect::received, this, &OAuth2Flow::callback);
    connect(redirect_, &LoopbackRedirect::timedOut, this, [this] {
        // end() comes before fail() because a slot on failed() may call start() at once; closing
        // afterwards would shut the new listener.
        end();
        fail(QStringLiteral("The sign-in was not completed within %1.").arg(durationText(setup_.deadline)),
             false);
    });
}

OAuth2Flow::~OAuth2Flow() {
    // The QPointer captured in exchange() is cleared only in QObject's destructor, so the raised
    // number is what drops an answer that arrives while cancel() runs here.
    ++attempt_;
    if (exchanging_) {
        http_.cancel(kTokenRequest);
    }
}

QString OAuth2Flow::randomToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return base64Url(bytes);
}

// The hash covers the verifier's text as it is sent later, not the random bytes that text encodes.
QString OAuth2Flow::challengeFor(const QString& verifier) {
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

// Covers both stages, the open listener and the token request. A running refresh() counts too, so
// start() and cancel() also end that one.
bool OAuth2Flow::waiting() const {
    return redirect_->isListening() || exchanging_;
}

void OAuth2Flow::start() {
    if (waiting()) { // a new sign-in replaces one still open
        // Raised before the request is cancelled, so its answer is dropped and the replaced
        // sign-in emits no failed().
        ++attempt_;
        if (exchanging_) {
            exchanging_ = false;
            http_.cancel(kTokenRequest);
        }
        end();
    }
    ++attempt_;
    verifier_ = randomToken();
    state_ = randomToken();

    QString error;
    if (!redirect_->listen(setup_.port, setup_.deadline, &error)) {
        end();
        fail(error, false);
        return;
    }
    // Set before browserNeeded goes out, so the listener knows which state to accept by the time a
    // browser can answer.
    redirect_->expect(QStringLiteral("state"), state_);
    // Kept because callback() runs after the listener has closed, and the token request must
    // repeat the redirect_uri sent here. With setup_.port 0 the number is known only now.
    redirectPort_ = redirect_->port();

    QList<QPair<QString, QString>> parameters{
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), setup_.clientId},
        {QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:%1/").arg(redirect_->port())},
    };
    if (!setup_.scopes.isEmpty()) {
        parameters.append({QStringLiteral("scope"), setup_.scopes.join(setup_.scopeSeparator)});
    }
    parameters.append({QStringLiteral("state"), state_});
    parameters.append({QStringLiteral("code_challenge"), challengeFor(verifier_)});
    parameters.append({QStringLiteral("code_challenge_method"), QStringLiteral("S256")});
    parameters.append(setup_.extraAuthorizeParameters);

    QUrl address = cloudUrl(setup_.authorizeUrl);
    // A query already in the configured address is kept, and the new parameters follow it after
    // "&".
    QByteArray query = address.query(QUrl::FullyEncoded).toLatin1();
    if (!query.isEmpty()) {
        query += '&';
    }
    query += formEncoded(parameters);
    // The text is percent-encoded already, so StrictMode is used to keep QUrl from correcting it.
    address.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    Q_EMIT browserNeeded(address);
}

void OAuth2Flow::cancel() {
    if (!waiting()) {
        return;
    }
    // Comes first so that the token request's own answer is dropped and failed() is emitted just
    // once, with cancelled set.
    ++attempt_;
    if (exchanging_) {
        exchanging_ = false;
        http_.cancel(kTokenRequest);
    }
    end();
    fail(QStringLiteral("The sign-in was cancelled."), true);
}

void OAuth2Flow::refresh(const QString& refreshToken) {
    QList<QPair<QString, QString>> form{
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("client_id"), setup_.clientId},
    };
    if (!setup_.clientSecret.isEmpty()) {
        form.append({QStringLiteral("client_secret"), setup_.clientSecret});
    }
    // The refresh token goes along so that granted() still carries it when the answer brings no
    // new one.
    exchange(form, refreshToken);
}

// Copies the verifier before end() clears it, then either fails or passes the code on to
// exchange(). Nothing here raises attempt_, since the exchange belongs to the same sign-in.
void OAuth2Flow::callback(const QUrlQuery& query) {
    // The listener has closed; the state is used up whatever the answer.
    const QString verifier = verifier_;
    const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(redirectPort_);
    end();

    // Checked before the code, so an answer with both counts as refused. The service's own
    // description is preferred; simplified() folds its line breaks into blanks and the text is cut
    // to 300 characters.
    if (query.hasQueryItem(QStringLiteral("error"))) {
        QString message =
            query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded).simplified();
        const QString code = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).simplified();
        if (message.isEmpty()) {
            message = code == QLatin1String("access_denied")
                          ? QStringLiteral("Access was not granted in the browser.")
                          : QStringLiteral("The service refused the sign-in (%1).").arg(code.left(100));
        }
        fail(message.left(300), false);
        return;
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        fail(QStringLiteral("The service came back without an authorization code."), false);
        return;
    }
    QList<QPair<QString, QString>> form{
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("client_id"), setup_.clientId},
        {QStringLiteral("code_verifier"), verifier},
    };
    if (!setup_.clientSecret.isEmpty()) {
        form.append({QStringLiteral("client_secret"), setup_.clientSecret});
    }
    // There is no earlier refresh token to fall back on here, so the field stays empty if the
    // service sends none.
    exchange(form, QString());
}

void OAuth2Flow::exchange(const QList<QPair<QString, QString>>& form, const QString& keepRefreshToken) {
    QNetworkRequest request(cloudUrl(setup_.tokenUrl));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    HttpLimits limits;
    limits.maxBytes = 1024 * 1024;
    exchanging_ = true;
    // Copied into the handler: if start() or cancel() raises attempt_ from 3 to 4 meanwhile, the
    // answer for 3 no longer matches.
    const quint64 attempt = attempt_;
    QPointer<OAuth2Flow> self(this);
    http_.send(kTokenRequest, request, "POST", formEncoded(form), limits,
               [self, attempt, keepRefreshToken](HttpReply& reply) {
                   // self is tested first, because attempt_ can be read only while the flow
                   // exists.
                   if (!self || attempt != self->attempt_) {
                       return; // cancelled or replaced
                   }
                   // Cleared before any signal, so a slot on granted() or failed() finds waiting()
                   // false and can start again without cancelling a finished request.
                   self->exchanging_ = false;
                   if (!reply.ok()) {
                       self->fail(reply.failure->message, reply.failure->cancelled);
                       return;
                   }
                   // A body that is not a JSON object gives an empty one, and the handler ends at
                   // the missing access token below.
                   const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
                   OAuthTokens tokens;
                   tokens.accessToken = answer.value(QStringLiteral("access_token")).toString();
                   tokens.refreshToken = answer.value(QStringLiteral("refresh_token")).toString();
                   if (tokens.refreshToken.isEmpty()) {
                       tokens.refreshToken = keepRefreshToken; // Google keeps the one it gave first
                   }
                   // toVariant() accepts both 3600 and "3600", and either sets expires one hour
                   // ahead. A missing or unreadable value gives 0 and leaves expires null.
                   const qint64 seconds = answer.value(QStringLiteral("expires_in")).toVariant().toLongLong();
                   if (seconds > 0) {
                       tokens.expires = QDateTime::currentDateTimeUtc().addSecs(seconds);
                   }
                   if (tokens.accessToken.isEmpty()) {
                       self->fail(QStringLiteral("The service's answer held no access token."), false);
                       return;
                   }
                   Q_EMIT self->granted(tokens);
               });
}

// Leaves attempt_ and exchanging_ alone, so a caller with a token request still out has to deal
// with those first.
void OAuth2Flow::end() {
    redirect_->close();
    state_.clear();
    verifier_.clear();
}

void OAuth2Flow::fail(const QString& message, bool cancelled) {
    Q_EMIT failed(message, cancelled);
}

} // namespace lumetra::cloud
