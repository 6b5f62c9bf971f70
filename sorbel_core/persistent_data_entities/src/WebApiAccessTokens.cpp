/*
 * Keeps the tokens in a map ordered by user id, beside a hash that leads from a digest to its user
 * without a scan. insert() updates the two together, and loading passes each token through it, so
 * the hash is rebuilt from the stored tokens. When the stored list names a user twice, the later
 * token wins.
 */
#include "WebApiAccessTokens.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

void WebApiAccessTokens::insert(const WebApiAccessToken &token)
{
    if (token.isNull()) {
        qCritical() << "token.isNull()";
        return;
    }
    // The old digest has to be fetched before the map entry is overwritten, since the map is what
    // still knows it.
    const auto previous = m_userIdToTokenMap.constFind(token.userId());
    if (previous != m_userIdToTokenMap.cend()) {
        const auto indexEntry = m_userIdByTokenHash.constFind(previous->tokenHash());
        // The entry is erased only while it names this user. If users 1 and 2 were given the same
        // digest in turn, it names user 2, and replacing the token of user 1 must leave it in
        // place.
        if (indexEntry != m_userIdByTokenHash.cend() && indexEntry.value() == token.userId()) {
            m_userIdByTokenHash.erase(indexEntry);
        }
    }
    m_userIdToTokenMap.insert(token.userId(), token);
    m_userIdByTokenHash.insert(token.tokenHash(), token.userId());
}

qint64 WebApiAccessTokens::userIdByToken(const QByteArray &tokenHash) const
{
    return m_userIdByTokenHash.value(tokenHash, -1);
}

WebApiAccessToken WebApiAccessTokens::tokenByUserId(qint64 userId) const
{
    return m_userIdToTokenMap.value(userId);
}

bool WebApiAccessTokens::fromByteArray(const QByteArray &data, WebApiAccessTokens *out)
{
    ArgList args;
    if (!ArgList::fromByteArray(data, &args)) {
        qCritical() << "Wrong args";
        return false;
    }
    WebApiAccessTokens tokens;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QByteArray tokenBytes;
        if (!args.getByteArray(i, &tokenBytes)) {
            qCritical() << "Wrong args";
            return false;
        }
        const WebApiAccessToken token = WebApiAccessToken::fromByteArray(tokenBytes);
        // The failed read has already been logged; passing the null token to insert() would log it
        // a second time.
        if (!token.isNull()) {
            tokens.insert(token);
        }
    }
    *out = tokens;
    return true;
}

WebApiAccessTokens WebApiAccessTokens::fromByteArrayOrDefault(const QByteArray &data)
{
    WebApiAccessTokens tokens;
    // The result needs no check, because a failed read leaves tokens as empty as it was created.
    fromByteArray(data, &tokens);
    return tokens;
}

QByteArray WebApiAccessTokens::toByteArray() const
{
    ArgList args;
    // The map's keys are not written, as each token carries its own user id.
    for (const WebApiAccessToken &token : m_userIdToTokenMap) {
        args.appendByteArray(token.toByteArray());
    }
    return args.toByteArray();
}

QString WebApiAccessTokens::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("WebApiAccessTokens::toString")),
        QString());
    builder.add(QStringLiteral("m_userIdToTokenMap.size()"), QString::number(m_userIdToTokenMap.size()));
    return builder.toString();
}
