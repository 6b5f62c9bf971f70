/*
 * Stores two switches as positional Bools and keeps "not set" apart from "both off". A null object
 * becomes empty bytes and is read back as null, while two false flags are written out and come
 * back non-null.
 */
#include "WebClientOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

WebClientOptions::WebClientOptions() = default;

WebClientOptions::WebClientOptions(bool isWebApiEnabled, bool isWebClientEnabled)
    : m_isNull(false)
    , m_isWebApiEnabled(isWebApiEnabled)
    , m_isWebClientEnabled(isWebClientEnabled)
{ }

const WebClientOptions &WebClientOptions::defaultOptions()
{
    // Created at the first call and shared by all later ones; the returned reference stays valid
    // until the program's static objects are destroyed.
    static const WebClientOptions options(true, true);
    return options;
}

WebClientOptions WebClientOptions::fromByteArray(const QByteArray &data)
{
    // Checked before the reader is involved, so that options never stored are not logged as an
    // error.
    if (data.isEmpty()) {
        return WebClientOptions();
    }
    ArgReader reader(data);
    // The order must match toByteArray(). One check after both reads is enough, because neither
    // value is used before it.
    const bool isWebApiEnabled = reader.readBool();
    const bool isWebClientEnabled = reader.readBool();
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return WebClientOptions();
    }
    return WebClientOptions(isWebApiEnabled, isWebClientEnabled);
}

QByteArray WebClientOptions::toByteArray() const
{
    if (m_isNull) {
        return QByteArray();
    }
    ArgList args;
    args.appendBool(m_isWebApiEnabled);
    args.appendBool(m_isWebClientEnabled);
    return args.toByteArray();
}

QString WebClientOptions::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("WebClientOptions::toString")),
        QString());
    // Shown because the flags alone cannot tell the null object from one with both switches off.
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.addBool(QStringLiteral("m_isWebApiEnabled"), m_isWebApiEnabled);
    builder.addBool(QStringLiteral("m_isWebClientEnabled"), m_isWebClientEnabled);
    return builder.toString();
}
