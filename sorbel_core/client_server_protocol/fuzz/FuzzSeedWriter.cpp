// Writes the fuzzer's seed corpus: the wire forms of the sample messages of the tests,
// plain and compressed, and the malformed inputs of the decoder's failure table.

#include "SampleMessages.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

bool writeSeed(const QDir &folder, const QByteArray &bytes)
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
        QTextStream(stderr) << "usage: client_server_protocol_fuzz_seeds <corpus folder>\n";
        return 2;
    }
    QDir folder(arguments.at(1));
    if (!folder.mkpath(QStringLiteral("."))) {
        return 1;
    }
    QList<QByteArray> seeds;
    for (const auto &samples : {sampleMessages(), largeSampleMessages()}) {
        for (const auto &message : samples) {
            seeds << message->toByteArray(false) << message->toByteArray(true);
        }
    }
    for (const char *hex : {"", "07", "007f", "007f007f", "0000", "0500", "ffff0605000000", "9f00",
             "9f0006050000", "007fa00004000001", "007fa000000000090102030405060708"}) {
        seeds << QByteArray::fromHex(hex);
    }
    for (const QByteArray &seed : seeds) {
        if (!writeSeed(folder, seed)) {
            return 1;
        }
    }
    return 0;
}
