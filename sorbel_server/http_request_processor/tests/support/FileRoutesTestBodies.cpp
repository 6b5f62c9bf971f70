/*
 * Builds multipart bodies byte by byte, so that a test controls each header line, and wraps them
 * in curl arguments that post them from a file. Two small helpers read JSON answers and hash
 * content.
 */
#include "support/FileRoutesTestBodies.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>

namespace file_routes_test {

QByteArray fileRoutesMultipartBody(const QList<FileRoutesTestPart> &parts)
{
    QByteArray body;
    for (const FileRoutesTestPart &part : parts)
        body += "--FileRoutesBoundary\r\n" + part.headers + "\r\n\r\n" + part.content + "\r\n";
    // The closing delimiter has two more dashes; without parts it is the whole body.
    return body + "--FileRoutesBoundary--\r\n";
}

QStringList fileRoutesMultipartArguments(const QString &folder, const QList<FileRoutesTestPart> &parts)
{
    // A random name keeps several bodies in one folder apart.
    const QString path = folder + QStringLiteral("/body-") + QUuid::createUuid().toString(QUuid::Id128);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(fileRoutesMultipartBody(parts));
    return {QStringLiteral("--data-binary"), QStringLiteral("@") + path, QStringLiteral("-H"),
        QStringLiteral("Content-Type: multipart/form-data; boundary=FileRoutesBoundary")};
}

QJsonObject fileRoutesJson(const QByteArray &body)
{
    // Bytes that are not a JSON object give an empty object.
    return QJsonDocument::fromJson(body).object();
}

QByteArray fileRoutesSha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace file_routes_test
