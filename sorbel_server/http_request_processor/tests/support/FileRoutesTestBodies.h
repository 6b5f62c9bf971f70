#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace file_routes_test {

// One part of a multipart/form-data body written by hand: its header lines (without the
// final line end) and its content.
struct FileRoutesTestPart
{
    QByteArray headers;
    QByteArray content;
};

// The body, with the boundary "FileRoutesBoundary", and the curl arguments that post it from
// a file in the folder.
QByteArray fileRoutesMultipartBody(const QList<FileRoutesTestPart> &parts);
QStringList fileRoutesMultipartArguments(const QString &folder, const QList<FileRoutesTestPart> &parts);
QJsonObject fileRoutesJson(const QByteArray &body);
QByteArray fileRoutesSha1(const QByteArray &bytes);

} // namespace file_routes_test
