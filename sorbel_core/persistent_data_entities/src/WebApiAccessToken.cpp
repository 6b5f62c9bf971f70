/*
 * Makes a user's token from random bytes and converts it to and from a list of three arguments.
 * The secret leaves generate() only through the output pointer, while the object keeps its digest,
 * so a stored token cannot give the secret back. A presented secret has to pass through
 * tokenHashOf() before it can be compared.
 */
#include "WebApiAccessToken.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRandomGenerator>

#include <array>

WebApiAccessToken::WebApiAccessToken() = default;

WebApiAccessToken::WebApiAccessToken(qint64 userId, qint64 reserved, const QByteArray &tokenHash)
    : m_isNull(false)
    , m_userId(userId)
    , m_reserved(reserved)
    , m_tokenHash(tokenHash)
{ }

WebApiAccessToken WebApiAccessToken::generate(qint64 userId, QByteArray *secret)
{
    // The generator fills whole 32-bit words: 16 / 4 gives 4 of them. SecretSize must stay a
    // multiple of four, as 18 would still give 4 words and the copy below would read two bytes
    // past them.
    std::array<quint32, SecretSize / sizeof(quint32)> words {};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    *secret = QByteArray(reinterpret_cast<const char *>(words.data()), SecretSize);
    return WebApiAccessToken(userId, -1, tokenHashOf(*secret));
}

QByteArray WebApiAccessToken::tokenHashOf(const QByteArray &secret)
{
    // The digest depends on the secret alone, so it can be computed before the user is known.
    return QCryptographicHash::hash(secret, QCryptographicHash::Sha1);
}

WebApiAccessToken WebApiAccessToken::fromByteArray(const QByteArray &data)
{
    ArgList args;
    qint64 userId = 0;
    qint64 reserved = 0;
    QByteArray tokenHash;
    // The positions must match the order of appending in toByteArray(). The first failing read
    // ends the chain, and the values read so far are dropped.
    if (!ArgList::fromByteArray(data, &args) || !args.getInt64(0, &userId) || !args.getInt64(1, &reserved)
        || !args.getByteArray(2, &tokenHash)) {
        qCritical() << "Wrong args";
        return WebApiAccessToken();
    }
    return WebApiAccessToken(userId, reserved, tokenHash);
}

QByteArray WebApiAccessToken::toByteArray() const
{
    // Writing the fields instead would make the null token read back as a non-null token of user
    // 0.
    if (m_isNull) {
        return QByteArray();
    }
    ArgList args;
    args.appendInt64(m_userId);
    args.appendInt64(m_reserved);
    args.appendByteArray(m_tokenHash);
    return args.toByteArray();
}

QString WebApiAccessToken::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("WebApiAccessToken::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(QStringLiteral("m_reserved"), QString::number(m_reserved));
    builder.add(QStringLiteral("m_tokenHash.size()"), QString::number(m_tokenHash.size()));
    return builder.toString();
}
