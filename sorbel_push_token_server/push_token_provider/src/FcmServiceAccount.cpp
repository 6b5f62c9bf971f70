/*
 * Holds the account values unchanged from construction on, for the fetcher to read, and prints
 * them without the key text.
 */
#include "FcmServiceAccount.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

FcmServiceAccount::FcmServiceAccount() = default;

// Marks the account as not null whatever the arguments are; nothing is validated or unescaped
// here, and FcmPushTokenFetcher::createAssertion() later turns the key's backslash-n pairs into
// line breaks.
FcmServiceAccount::FcmServiceAccount(const QString &projectId, const QString &privateKeyId,
    const QString &privateKey, const QString &clientEmail, const QUrl &tokenUri)
    : m_isNull(false)
    , m_projectId(projectId)
    , m_privateKeyId(privateKeyId)
    , m_privateKey(privateKey)
    , m_clientEmail(clientEmail)
    , m_tokenUri(tokenUri)
{ }

QString FcmServiceAccount::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("FcmServiceAccount::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_projectId"), m_projectId);
    builder.add(QStringLiteral("m_privateKeyId"), m_privateKeyId);
    builder.add(QStringLiteral("m_privateKey.size()"), QString::number(m_privateKey.size()));
    builder.add(QStringLiteral("m_clientEmail"), m_clientEmail);
    // A URI may carry a password in its user part, which must not reach the printed text.
    builder.add(QStringLiteral("m_tokenUri"), m_tokenUri.toString(QUrl::RemovePassword));
    return builder.toString();
}
