/*
 * Holds the directory-server settings as one value and converts it to bytes and to text.
 * toByteArray writes the fields as a positional list, and fromByteArray reads them back in the
 * same order, with the host and port as two entries and the field mapping as nested bytes in its
 * own format. The null flag is not written: an empty byte array stands for it, so whatever decodes
 * from non-empty bytes is not null. A field added, moved or given another type must change in both
 * methods, and bytes stored before such a change will not match the new layout.
 */
#include "DirectoryServerOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

DirectoryServerOptions::DirectoryServerOptions() = default;

// Clears the null flag whatever the arguments are. Options built here from empty texts and zeros
// therefore still differ from default-constructed ones, since the defaulted operator== compares
// m_isNull too, and they serialise to real bytes.
DirectoryServerOptions::DirectoryServerOptions(bool isDirectoryServerEnabled, const HostPort &hostPort,
    bool isSslEnabled, const QString &adminDn, const QString &adminPassword, const QString &baseDnForUserAuth,
    const QString &attrNameForUserAuth, bool isUserSyncEnabled, qint64 userSyncIntervalInMillis,
    const DirectoryFieldMapping &fieldMapping)
    : m_isNull(false)
    , m_isDirectoryServerEnabled(isDirectoryServerEnabled)
    , m_hostPort(hostPort)
    , m_isSslEnabled(isSslEnabled)
    , m_adminDn(adminDn)
    , m_adminPassword(adminPassword)
    , m_baseDnForUserAuth(baseDnForUserAuth)
    , m_attrNameForUserAuth(attrNameForUserAuth)
    , m_isUserSyncEnabled(isUserSyncEnabled)
    , m_userSyncIntervalInMillis(userSyncIntervalInMillis)
    , m_fieldMapping(fieldMapping)
{ }

const DirectoryServerOptions &DirectoryServerOptions::defaultOptions()
{
    // Built on the first call and shared by later ones; C++ makes this initialisation thread-safe.
    // The server itself is off, while SSL is on with 636, the standard LDAPS port, and the sync
    // interval is 3600000 ms, which is one hour.
    static const DirectoryServerOptions options(false, HostPort(QString(), 636), true, QString(), QString(),
        QString(), QString(), true, 3600000, DirectoryFieldMapping::defaultMapping());
    return options;
}

DirectoryServerOptions DirectoryServerOptions::fromByteArray(const QByteArray &data)
{
    // Counterpart of the early return in toByteArray: empty bytes are a regular stored state, so
    // they must not reach the reader and be treated as an error.
    if (data.isEmpty()) {
        return DirectoryServerOptions();
    }
    ArgReader reader(data);
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return DirectoryServerOptions();
    }
    // Each value is read into a local because the reads depend on their order, and C++ does not
    // fix the order in which constructor arguments are evaluated.
    const bool isDirectoryServerEnabled = reader.readBool();
    const QString host = reader.readString();
    const quint16 port = reader.readUInt16();
    const bool isSslEnabled = reader.readBool();
    const QString adminDn = reader.readString();
    const QString adminPassword = reader.readString();
    const QString baseDnForUserAuth = reader.readString();
    const QString attrNameForUserAuth = reader.readString();
    const bool isUserSyncEnabled = reader.readBool();
    const qint64 userSyncIntervalInMillis = reader.readInt64();
    const QByteArray fieldMappingBytes = reader.readByteArray();
    // One check after the last read covers all of them, so a partly decoded set is dropped as a
    // whole.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return DirectoryServerOptions();
    }
    return DirectoryServerOptions(isDirectoryServerEnabled, HostPort(host, port), isSslEnabled, adminDn,
        adminPassword, baseDnForUserAuth, attrNameForUserAuth, isUserSyncEnabled, userSyncIntervalInMillis,
        DirectoryFieldMapping::fromByteArray(fieldMappingBytes));
}

QByteArray DirectoryServerOptions::toByteArray() const
{
    if (m_isNull) {
        return QByteArray();
    }
    ArgList args;
    args.appendBool(m_isDirectoryServerEnabled);
    args.appendString(m_hostPort.host());
    args.appendUInt16(m_hostPort.port());
    args.appendBool(m_isSslEnabled);
    args.appendString(m_adminDn);
    args.appendString(m_adminPassword);
    args.appendString(m_baseDnForUserAuth);
    args.appendString(m_attrNameForUserAuth);
    args.appendBool(m_isUserSyncEnabled);
    args.appendInt64(m_userSyncIntervalInMillis);
    args.appendByteArray(m_fieldMapping.toByteArray());
    return args.toByteArray();
}

QString DirectoryServerOptions::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("DirectoryServerOptions::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.addBool(QStringLiteral("m_isDirectoryServerEnabled"), m_isDirectoryServerEnabled);
    builder.add(QStringLiteral("m_hostPort.toString()"), m_hostPort.toString());
    builder.addBool(QStringLiteral("m_isSslEnabled"), m_isSslEnabled);
    builder.add(QStringLiteral("m_adminDn"), m_adminDn);
    // The password reaches log files: only its length is shown.
    builder.add(QStringLiteral("m_adminPassword.size()"), QString::number(m_adminPassword.size()));
    builder.add(QStringLiteral("m_baseDnForUserAuth"), m_baseDnForUserAuth);
    builder.add(QStringLiteral("m_attrNameForUserAuth"), m_attrNameForUserAuth);
    builder.addBool(QStringLiteral("m_isUserSyncEnabled"), m_isUserSyncEnabled);
    builder.add(QStringLiteral("m_userSyncIntervalInMillis"), QString::number(m_userSyncIntervalInMillis));
    builder.add(QStringLiteral("m_fieldMapping.toString()"), m_fieldMapping.toString());
    return builder.toString();
}
