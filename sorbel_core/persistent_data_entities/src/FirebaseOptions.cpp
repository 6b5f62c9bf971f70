/*
 * Stores three texts unchecked and prints them under their member names; there is no null flag, so
 * a default-constructed object equals one built from three empty texts.
 */
#include "FirebaseOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

FirebaseOptions::FirebaseOptions(
    const QString &projectId, const QString &applicationId, const QString &apiKey)
    : m_projectId(projectId)
    , m_applicationId(applicationId)
    , m_apiKey(apiKey)
{ }

QString FirebaseOptions::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("FirebaseOptions::toString")), QString());
    builder.add(QStringLiteral("m_projectId"), m_projectId);
    builder.add(QStringLiteral("m_applicationId"), m_applicationId);
    builder.add(QStringLiteral("m_apiKey"), m_apiKey);
    return builder.toString();
}
