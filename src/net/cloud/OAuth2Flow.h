#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include "cloud/CloudTypes.h"

#include <chrono>
#include <optional>

namespace lumetra::cloud {

class CloudHttp;
class LoopbackRedirect;
class TokenVault;

struct OAuth2Setup {
    QUrl authorizeUrl; // real addresses; cloudUrl() is applied inside
    QUrl tokenUrl;
    QString clientId;
    QString clientSecret; // empty for public clients (Dropbox with PKCE)
    QStringList scopes;
    QString scopeSeparator = QStringLiteral(" ");
    quint16 port = 0; // the loopback port the service has registered
    QList<QPair<QString, QString>>
        extraAuthorizeParameters; // access_type=offline, token_access_type=offline …
    std::chrono::milliseconds deadline{5 * 60 * 1000};
};

struct OAuthTokens {
    QString accessToken;
    QString refreshToken;
    QDateTime expires; // null: does not expire
    QString toJson() const;
    static OAuthTokens fromJson(const QString& json); // empty tokens when the text is not ours
    bool empty() const { return accessToken.isEmpty(); }
};

// The service's tokens as the vault keeps them; none when nothing is kept (or there is no vault).
std::optional<OAuthTokens> storedTokens(TokenVault* vault, Service service);

// The authorization code grant for a program on the user's computer: the system browser, a redirect to
// http://127.0.0.1:<port>/, PKCE S256 and a 32-byte random state made here, the code exchanged once.
class OAuth2Flow : public QObject {
    Q_OBJECT
public:
    OAuth2Flow(OAuth2Setup setup, CloudHttp& http, QObject* parent = nullptr);
    ~OAuth2Flow() override;

    // Listens for the callback and asks for the browser (browserNeeded). A taken port fails at once.
    void start();
    // Ends a sign-in still waiting: failed(…, cancelled = true).
    void cancel();
    // A new access token from the refresh token: granted or failed.
    void refresh(const QString& refreshToken);
    bool waiting() const;

Q_SIGNALS:
    void browserNeeded(const QUrl& address);
    void granted(const lumetra::cloud::OAuthTokens& tokens);
    void failed(const QString& message, bool cancelled);

public:
    // The request number the flow's token calls go with on the shared CloudHttp.
    static constexpr quint64 kTokenRequest = ~quint64(0) - 1;

    // PKCE (RFC 7636): base64url without padding of SHA-256 of the verifier.
    static QString challengeFor(const QString& verifier);
    // 32 random bytes, base64url without padding (43 characters).
    static QString randomToken();

private:
    void callback(const QUrlQuery& query);
    void exchange(const QList<QPair<QString, QString>>& form, const QString& keepRefreshToken);
    void end(); // the listener closed, the state used up
    void fail(const QString& message, bool cancelled);

    OAuth2Setup setup_;
    CloudHttp& http_;
    LoopbackRedirect* redirect_ = nullptr;
    QString state_;
    QString verifier_;
    quint16 redirectPort_ = 0;
    quint64 attempt_ = 0; // a token answer for an earlier attempt is dropped
    bool exchanging_ = false;
};

} // namespace lumetra::cloud

Q_DECLARE_METATYPE(lumetra::cloud::OAuthTokens)
