// Writes the fuzzer's seed corpus: the BER vectors of the coder's tests, LDAP requests and
// responses, and the malformed inputs of the failure tables.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

bool writeX500Seed(const QDir &folder, const QByteArray &bytes)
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
        QTextStream(stderr) << "usage: x500_fuzz_seeds <corpus folder>\n";
        return 2;
    }
    QDir folder(arguments.at(1));
    if (!folder.mkpath(QStringLiteral("."))) {
        return 1;
    }
    const char *vectors[] = {// Writers and readers of the coder.
        "020100", "020103", "020200c8", "0202012c", "0201ff", "0203010000", "0202ff7f", "02047fffffff",
        "0a0102", "0101ff", "0500", "0400", "3000", "3100", "8702636e", "8002c3a9", "a307040261620401 63",
        "0201050400", "0203010000", "0202ffff", "2403040161", "0403616263", "9f1f00", "a000", "83000001 00",
        "8400010000",
        // LDAP messages: a Delete and an Unbind request, a search request, a Bind response,
        // a search result entry with two attributes, a response with controls.
        "30090201054a04636e3d78", "3005020103 4200",
        "302c020102632704036f3d780a01020a0103020100020108010100a30a0403756964040361626330050403756964",
        "300c02010761070a010004000400",
        "3027020102642204097569643d612c6f3d783015300c04026f633106040470657273300504017a3100",
        "30130201036507 0a0100 0400 0400 a005 3003 040178",
        // Malformed: lengths past the end, indefinite and five-octet lengths, long tag numbers.
        "020205", "0484800000000000", "30800000", "0485000000000100", "1f810100", "0000", "30",
        "3084 7ffffff0 3084 7ffffff0"};
    for (const char *hex : vectors) {
        if (!writeX500Seed(folder, QByteArray::fromHex(hex))) {
            return 1;
        }
    }
    return 0;
}
