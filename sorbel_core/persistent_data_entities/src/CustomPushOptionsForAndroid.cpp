/*
 * Carries seven push settings as one value and converts them to bytes and back. The strings are
 * written without names, so their position is the format: toByteArray and fromByteArray must go
 * through them in the same order. The null object is written as empty bytes and read back from
 * them.
 */
#include "CustomPushOptionsForAndroid.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

CustomPushOptionsForAndroid::CustomPushOptionsForAndroid() = default;

// Gives an object that is not null even when all seven strings are empty.
CustomPushOptionsForAndroid::CustomPushOptionsForAndroid(const QString &projectId,
    const QString &applicationId, const QString &apiKey, const QString &privateKeyId,
    const QString &privateKey, const QString &clientEmail, const QString &tokenUri)
    : m_isNull(false)
    , m_projectId(projectId)
    , m_applicationId(applicationId)
    , m_apiKey(apiKey)
    , m_privateKeyId(privateKeyId)
    , m_privateKey(privateKey)
    , m_clientEmail(clientEmail)
    , m_tokenUri(tokenUri)
{ }

CustomPushOptionsForAndroid CustomPushOptionsForAndroid::fromByteArray(const QByteArray &data)
{
    // Empty bytes are the written form of the null object, so they return before a reader is
    // created and nothing is logged.
    if (data.isEmpty()) {
        return CustomPushOptionsForAndroid();
    }
    ArgReader reader(data);
    // The strings are read into locals first because C++ does not fix the order in which the
    // arguments of a call are evaluated; reading inside the constructor call could mix them up.
    const QString projectId = reader.readString();
    const QString applicationId = reader.readString();
    const QString apiKey = reader.readString();
    const QString privateKeyId = reader.readString();
    const QString privateKey = reader.readString();
    const QString clientEmail = reader.readString();
    const QString tokenUri = reader.readString();
    // One check covers the seven reads: on an error all the strings are dropped, so no partly
    // filled object is returned.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return CustomPushOptionsForAndroid();
    }
    return CustomPushOptionsForAndroid(
        projectId, applicationId, apiKey, privateKeyId, privateKey, clientEmail, tokenUri);
}

QByteArray CustomPushOptionsForAndroid::toByteArray() const
{
    if (m_isNull) {
        return QByteArray();
    }
    ArgList args;
    // Swapping two of these lines alone would still read back without an error, as all the values
    // are strings, but with the two settings exchanged.
    args.appendString(m_projectId);
    args.appendString(m_applicationId);
    args.appendString(m_apiKey);
    args.appendString(m_privateKeyId);
    args.appendString(m_privateKey);
    args.appendString(m_clientEmail);
    args.appendString(m_tokenUri);
    return args.toByteArray();
}

QString CustomPushOptionsForAndroid::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("CustomPushOptionsForAndroid::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_projectId"), m_projectId);
    builder.add(QStringLiteral("m_applicationId"), m_applicationId);
    builder.add(QStringLiteral("m_apiKey"), m_apiKey);
    builder.add(QStringLiteral("m_privateKeyId"), m_privateKeyId);
    // The length still tells a missing key, shown as 0, from one that is present.
    builder.add(QStringLiteral("m_privateKey.size()"), QString::number(m_privateKey.size()));
    builder.add(QStringLiteral("m_clientEmail"), m_clientEmail);
    builder.add(QStringLiteral("m_tokenUri"), m_tokenUri);
    return builder.toString();
}
