#pragma once

#include "WebApiAccessToken.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

// The web-API access tokens of all users, at most one per user, with an index from token digest
// to user for the bearer lookup.
class WebApiAccessTokens
{
public:
    // Sets the token of its user. A token the user had before leaves the index, so that it no
    // longer authenticates. A null token is logged and refused.
    void insert(const WebApiAccessToken &token);

    // The user whose current token has this digest, or -1.
    qint64 userIdByToken(const QByteArray &tokenHash) const;

    // The user's token, or the null token.
    WebApiAccessToken tokenByUserId(qint64 userId) const;

    const QMap<qint64, WebApiAccessToken> &userIdToTokenMap() const { return m_userIdToTokenMap; }

    // Reads data into *out; false (logged, *out unchanged) for bytes that are no list of
    // ByteArrays. A token that cannot be read costs only itself.
    static bool fromByteArray(const QByteArray &data, WebApiAccessTokens *out);
    // The tokens read, or no tokens when the bytes are unreadable.
    static WebApiAccessTokens fromByteArrayOrDefault(const QByteArray &data);
    // One ByteArray per token, ascending by user id; empty without tokens.
    QByteArray toByteArray() const;

    // The log text: the number of tokens only.
    QString toString() const;

    friend bool operator==(const WebApiAccessTokens &a, const WebApiAccessTokens &b)
    {
        return a.m_userIdToTokenMap == b.m_userIdToTokenMap;
    }

private:
    QMap<qint64, WebApiAccessToken> m_userIdToTokenMap;
    // Derived from the map, never serialised.
    QHash<QByteArray, qint64> m_userIdByTokenHash;
};
