#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace lumetra::cloud {

// Parameters in the order given; the same name may come more than once.
using OAuthParameters = QList<QPair<QString, QString>>;

// Who signs: the application (consumer) and, once granted, the user's token.
struct OAuth1Keys {
    QString consumerKey;
    QString consumerSecret;
    QString token;       // empty while asking for a request token
    QString tokenSecret; // the request token's secret while exchanging it, then the access token's
};

// OAuth 1.0a request signing with HMAC-SHA1 (RFC 5849 section 3.4).
namespace oauth1 {

// RFC 3986 percent-encoding of the UTF-8 bytes: everything but ALPHA, DIGIT, "-", ".", "_", "~".
QByteArray percentEncode(const QString& text);

// The signature base string: verb, the address without query or fragment (scheme and host in lower
// case, default port left out) and the sorted, encoded parameters, which are the address's own query
// parameters plus params (form fields and protocol parameters, never oauth_signature).
QByteArray signatureBase(const QByteArray& verb, const QUrl& address, const OAuthParameters& params);

// base64 of HMAC-SHA1(base, encode(consumer secret) & encode(token secret)).
QByteArray signature(const QByteArray& base, const QString& consumerSecret, const QString& tokenSecret);

// 32 random hexadecimal digits.
QString nonce();

// The protocol parameters of one request, oauth_signature last: consumer key, nonce, signature method,
// timestamp, token (when there is one), version, the extra protocol parameters (oauth_callback,
// oauth_verifier) and the signature over those and params. nonce and timestamp are made here unless given.
OAuthParameters sign(const QByteArray& verb, const QUrl& address, const OAuthParameters& params,
                     const OAuth1Keys& keys, const OAuthParameters& extraProtocol = {},
                     QString nonceText = {}, qint64 timestamp = -1);

// "OAuth name="value", …" for the Authorization header.
QByteArray authorizationHeader(const OAuthParameters& protocol);

// name=value&… with every name and value percent-encoded as above (query strings and form bodies).
QByteArray formEncode(const OAuthParameters& params);

} // namespace oauth1
} // namespace lumetra::cloud
