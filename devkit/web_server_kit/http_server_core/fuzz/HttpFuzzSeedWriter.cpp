// Writes the fuzzer's seed corpus: the request streams of the tests, each behind a piece
// size byte for whole-stream, small and single-byte pieces.

#include "HttpRequestSeeds.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

bool writeHttpSeed(const QDir &folder, const QByteArray &bytes)
{
    const QString name
        = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    QFile file(folder.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: http_server_core_fuzz_seeds <corpus folder>\n";
        return 2;
    }
    QDir folder(arguments.at(1));
    if (!folder.mkpath(QStringLiteral("."))) {
        return 1;
    }
    for (const QByteArray &seed : httpRequestSeeds()) {
        for (const char pieceSize : {char(255), char(6), char(0)}) {
            if (!writeHttpSeed(folder, pieceSize + seed)) {
                return 1;
            }
        }
    }
    return 0;
}
