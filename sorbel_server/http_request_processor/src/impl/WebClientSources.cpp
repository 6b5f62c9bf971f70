/*
 * Unpacks the browser client's zip archive into a map on the first lookup and answers later
 * lookups from that map.
 */
#include "impl/WebClientSources.h"

#include "misc/ZipUtil.h"

#include <QDebug>
#include <QFile>

namespace http_request_processor_impl {

QString WebClientSources::embeddedArchivePath()
{
    return QStringLiteral(":/http_request_processor_impl/sorbel_web_client.zip");
}

WebClientSources::WebClientSources(QObject *parent, const QString &archivePath)
    : QObject(parent)
    , m_archivePath(archivePath)
{ }

QByteArray WebClientSources::fileContent(const QString &path)
{
    if (!m_isExtracted) {
        extract();
    }
    // "/index.html" becomes the key "sorbel_web_client/index.html".
    return m_files.value(QStringLiteral("sorbel_web_client") + path);
}

void WebClientSources::extract()
{
    // Set before anything can fail, so a failed attempt is not repeated on the next call.
    m_isExtracted = true;
    QFile file(m_archivePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Cannot open the browser client archive" << m_archivePath << ":" << file.errorString();
        return;
    }
    // ZipUtil logs why an archive cannot be unpacked.
    QMap<QString, QByteArray> files;
    if (ZipUtil::extractToMemory(file.readAll(), &files)) {
        m_files = files;
    }
}

} // namespace http_request_processor_impl
