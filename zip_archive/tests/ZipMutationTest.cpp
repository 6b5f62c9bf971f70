#include "ZipFuzzDriver.h"
#include "ZipRecordBuilder.h"
#include "ZipTestTools.h"
#include "test_support/TemporaryFolder.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Seeds for the mutations: archives built byte by byte and archives written by the tools.
QList<QByteArray> zipMutationSeeds()
{
    QList<QByteArray> seeds;
    zip_test::ZipTestArchive plain;
    plain.entries
        = {zip_test::zipStoredEntry("a.txt", "alpha"), zip_test::zipStoredEntry("dir/", QByteArray())};
    plain.entries[1].externalAttributes = 0x10;
    zip_test::ZipTestEntry deflated = zip_test::zipStoredEntry("d.txt", QByteArray(3000, 'd'));
    deflated.method = 8;
    deflated.data = zip_test::zipRawDeflate(deflated.data);
    deflated.compressedSize = quint64(deflated.data.size());
    plain.entries.append(deflated);
    plain.comment = "comment";
    seeds.append(plain.build());

    zip_test::ZipTestArchive zip64 = plain;
    zip64.zip64EndRecords = true;
    zip64.entries[0].zip64 = true;
    zip64.entries[0].centralExtra = zip_test::zipUnicodeBlock(0x7075, "a.txt", "\xC3\xA4.txt");
    zip64.stub = "stub";
    seeds.append(zip64.build());

    test_support::TemporaryFolder folder;
    folder.writeFile(QStringLiteral("t.txt"), QByteArray(5000, 't') + zip_test::noiseBytes(300, 9));
    if (zip_test::runPython(QStringLiteral(R"(
with zipfile.ZipFile('py.zip', 'w') as z:
    z.write('t.txt', 'deflate/t.txt', compress_type=zipfile.ZIP_DEFLATED)
    z.write('t.txt', 'bzip2/t.txt', compress_type=zipfile.ZIP_BZIP2)
    z.writestr('\u00fc.txt', b'u')
    with z.open('z64.txt', 'w', force_zip64=True) as f:
        f.write(b'zip64')
)"),
            folder.path()))
        seeds.append(zip_test::readWholeFile(folder.filePath(QStringLiteral("py.zip"))));
    if (zip_test::runTool(QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-fz"), QStringLiteral("z.zip"), QStringLiteral("t.txt")},
            folder.path()))
        seeds.append(zip_test::readWholeFile(folder.filePath(QStringLiteral("z.zip"))));
    if (zip_test::runTool(QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("secret"), QStringLiteral("p.zip"),
                QStringLiteral("t.txt")},
            folder.path()))
        seeds.append(zip_test::readWholeFile(folder.filePath(QStringLiteral("p.zip"))));
    if (zip_test::runTool(QStringLiteral("7z"),
            {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bso0"),
                QStringLiteral("-mem=AES128"), QStringLiteral("-psecret"), QStringLiteral("a.zip"),
                QStringLiteral("t.txt")},
            folder.path()))
        seeds.append(zip_test::readWholeFile(folder.filePath(QStringLiteral("a.zip"))));
    return seeds;
}

// The fixed part of a central directory record.
constexpr quint64 CentralDirRecordMinimumSize = 46;

} // namespace

TEST(ZipMutation, DamagedArchivesEndInAResultOrACZipException)
{
    const QList<QByteArray> seeds = zipMutationSeeds();
    ASSERT_EQ(seeds.size(), 6);
    QRandomGenerator random(20240611);
    // About 20,000 inputs in all; fewer of the seeds whose entries cost more to open (bzip2
    // state, AES key derivation).
    const int inputsPerSeed[] = {5000, 5000, 1500, 4500, 3000, 1000};
    QElapsedTimer timer;
    timer.start();
    qint64 slowest = 0;
    int overcounted = 0;
    for (qsizetype s = 0; s < seeds.size(); ++s) {
        const QByteArray &seed = seeds[s];
        zip_test::zipFuzzOneInput(seed);
        for (int i = 0; i < inputsPerSeed[s]; ++i) {
            QByteArray input = seed;
            const int kind = int(random.bounded(4));
            if (kind == 3) {
                input.truncate(qsizetype(random.bounded(quint32(seed.size()))));
            } else {
                const int flips = 1 + int(random.bounded(8));
                for (int f = 0; f < flips; ++f) {
                    // Most flips hit the records at the end, where the directory lies.
                    const qsizetype span = kind == 0 ? seed.size() : qMin<qsizetype>(seed.size(), 400);
                    const qsizetype at = seed.size() - 1 - qsizetype(random.bounded(quint32(span)));
                    input[at] = kind == 2 ? char(0xFF) : char(random.bounded(256));
                }
            }
            QElapsedTimer one;
            one.start();
            const quint64 entries = zip_test::zipFuzzOneInput(input);
            slowest = qMax(slowest, one.elapsed());
            // What the reader walks is bounded by the records the bytes hold, whatever count
            // a damaged end record claims: each directory record takes 46 bytes at least.
            if (entries * CentralDirRecordMinimumSize > quint64(input.size()))
                ++overcounted;
        }
    }
    EXPECT_EQ(overcounted, 0);
    // Times are figures for whoever reads the report; the extraction benchmark measures them.
    RecordProperty("milliseconds", int(timer.elapsed()));
    RecordProperty("slowest_input_milliseconds", int(slowest));
}
