#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

namespace http_request_processor_impl {

// The browser client's files from the archive embedded in the program, unpacked into memory
// on first use and kept for the life of the request processor. The embedded archive cannot
// change while the program runs, so an archive that cannot be unpacked is reported once and
// every file of it is then missing.
class WebClientSources : public QObject
{
    Q_OBJECT

public:
    // The embedded archive's resource path.
    static QString embeddedArchivePath();

    // archivePath names the archive to read (a resource path or a file); tests pass a copy.
    explicit WebClientSources(QObject *parent = nullptr, const QString &archivePath = embeddedArchivePath());

    // The bytes of "sorbel_web_client" + path in the archive (path starts with '/'), or empty
    // bytes when there is no such file.
    QByteArray fileContent(const QString &path);

private:
    void extract();

    QString m_archivePath;
    bool m_isExtracted = false;
    QMap<QString, QByteArray> m_files;
};

} // namespace http_request_processor_impl
