/*
 * Times unpacking one archive into memory in four ways: through ZipUtil, through two command-line
 * tools read over a pipe, and through zlib alone on the same entry streams. All four share one
 * archive, built on first use and kept until the process ends. Throughput is counted in
 * uncompressed bytes, so the figures compare directly. Each benchmark fetches the archive before
 * its timed loop, which keeps the building out of the measurement.
 */
#include <benchmark/benchmark.h>

#include "CZipCentralDir.h"
#include "CZipFileHeader.h"
#include "CZipMemFile.h"
#include "CZipStorage.h"
#include "misc/ZipUtil.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>

namespace {

// A browser-client-like archive made once by the zip tool: about 2,000 generated text files
// in folders, about 30 MB deflated.
struct ZipBenchmarkArchive
{
    // Has to live as long as path is in use, since its destructor deletes the archive and the
    // source tree.
    QTemporaryDir folder;
    QString path;
    QByteArray bytes;
    qint64 uncompressedBytes = 0;
    // The raw deflate stream and the size of every entry, for the in-process baseline.
    QList<QPair<QByteArray, qint64>> deflated;
    // Stays false when the zip command fails; every benchmark then skips with an error instead of
    // timing nothing.
    bool valid = false;
};

// Appends whole tokens until the size is reached, so the text can run past it. The longest round
// adds 8 letters, a separator and 5 digits, 14 bytes, which the 32 spare bytes reserved cover
// without a reallocation.
QByteArray zipBenchmarkText(QRandomGenerator &random, qsizetype size)
{
    static const QList<QByteArray> words = {"function", "return", "const", "let", "this", "value", "element",
        "document", "window", "=>", "{", "}", "(", ")", ";", "if", "else", "message", "room", "user",
        "render", "state", "props", "export"};
    QByteArray text;
    text.reserve(size + 32);
    while (text.size() < size) {
        text += words[random.bounded(qsizetype(words.size()))];
        text += random.bounded(8) == 0 ? '\n' : ' ';
        if (random.bounded(6) == 0)
            text += QByteArray::number(random.bounded(100000));
    }
    return text;
}

const ZipBenchmarkArchive &zipBenchmarkArchive()
{
    static ZipBenchmarkArchive archive = [] {
        ZipBenchmarkArchive made;
        // A fixed seed gives the same texts on every run, so results of different runs can be
        // compared.
        QRandomGenerator random(2024);
        const QString root = made.folder.filePath(QStringLiteral("sorbel_web_client"));
        for (int i = 0; i < 2000; ++i) {
            // 20 and 9 share no factor, so the files spread over 180 folders; file 200 becomes
            // d0/e2/f200.js.
            const QString file = root + QStringLiteral("/d%1/e%2/f%3.js").arg(i % 20).arg(i % 9).arg(i);
            QDir().mkpath(QFileInfo(file).path());
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write(zipBenchmarkText(random, 10000 + qsizetype(random.bounded(80000))));
        }
        made.path = made.folder.filePath(QStringLiteral("client.zip"));
        // Changing into the folder first makes the entry names start at sorbel_web_client rather
        // than at the temporary path.
        const QByteArray command
            = "cd '" + QFile::encodeName(made.folder.path()) + "' && zip -q -r client.zip sorbel_web_client";
        if (std::system(command.constData()) != 0)
            return made;
        QFile zip(made.path);
        zip.open(QIODevice::ReadOnly);
        made.bytes = zip.readAll();

        // The entries' streams, found through the central directory and the local headers.
        CZipMemFile file;
        file.attachReadOnly(
            reinterpret_cast<const quint8 *>(made.bytes.constData()), quint64(made.bytes.size()));
        CZipStorage storage;
        storage.attachFile(&file, 1, false);
        CZipCentralDir directory;
        directory.attach(nullptr, &storage);
        directory.init();
        directory.read(false);
        for (quint64 i = 0; i < directory.count(); ++i) {
            CZipFileHeader *header = directory.header(i);
            made.uncompressedBytes += qint64(header->m_uncompressedSize);
            // Entries with another method, such as folders, have no deflate stream to give to
            // zlib; their size is already in the total.
            if (header->m_method != CZipFileHeader::MethodDeflated)
                continue;
            directory.openEntry(i);
            // An entry's data follows its local header, whose length varies with the name and
            // extra field: a header of 70 bytes at offset 1000 puts the stream at 1070.
            const qsizetype start = qsizetype(header->m_localHeaderOffset + header->m_localHeaderSize);
            made.deflated.append({made.bytes.mid(start, qsizetype(header->m_compressedSize)),
                qint64(header->m_uncompressedSize)});
            directory.closeEntry(true);
        }
        made.valid = true;
        return made;
    }();
    return archive;
}

// Runs the command through a shell once per iteration, so starting the process is part of the
// time. The output is counted and dropped; a tool that is not installed writes nothing and fails
// the comparison of totals.
void zipBenchmarkRunTool(benchmark::State &state, const QByteArray &command)
{
    const ZipBenchmarkArchive &archive = zipBenchmarkArchive();
    if (!archive.valid) {
        state.SkipWithError("cannot make the archive");
        return;
    }
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        FILE *pipe = popen(command.constData(), "r");
        qint64 total = 0;
        while (const size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe))
            total += qint64(count);
        pclose(pipe);
        if (total != archive.uncompressedBytes)
            state.SkipWithError("the tool gave other bytes");
    }
    state.SetBytesProcessed(state.iterations() * archive.uncompressedBytes);
}

void ZipUtilExtractToMemory(benchmark::State &state)
{
    const ZipBenchmarkArchive &archive = zipBenchmarkArchive();
    if (!archive.valid) {
        state.SkipWithError("cannot make the archive");
        return;
    }
    for (auto _ : state) {
        // Declared inside the loop, so each iteration starts with an empty map and freeing the
        // files is timed too.
        QMap<QString, QByteArray> files;
        if (!ZipUtil::extractToMemory(archive.bytes, &files) || files.size() != 2000)
            state.SkipWithError("extraction failed");
        benchmark::DoNotOptimize(files);
    }
    state.counters["archive MB"] = double(archive.bytes.size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * archive.uncompressedBytes);
}
BENCHMARK(ZipUtilExtractToMemory)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void ZipBaselineUnzipPipe(benchmark::State &state)
{
    zipBenchmarkRunTool(state, "unzip -p '" + QFile::encodeName(zipBenchmarkArchive().path) + "'");
}
// Wall time is needed here because the tool works in a child process, whose processor time is not
// counted as this one's.
BENCHMARK(ZipBaselineUnzipPipe)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void ZipBaseline7zStdout(benchmark::State &state)
{
    zipBenchmarkRunTool(
        state, "7z x -so '" + QFile::encodeName(zipBenchmarkArchive().path) + "' 2>/dev/null");
}
BENCHMARK(ZipBaseline7zStdout)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

// zlib alone inflating the same streams into buffers of their sizes.
void ZipBaselineZlibInflate(benchmark::State &state)
{
    const ZipBenchmarkArchive &archive = zipBenchmarkArchive();
    if (!archive.valid) {
        state.SkipWithError("cannot make the archive");
        return;
    }
    for (auto _ : state) {
        qint64 total = 0;
        for (const auto &[stream, size] : archive.deflated) {
            // Left uninitialized so that filling with zeros is not timed; inflate writes over it.
            QByteArray out(qsizetype(size), Qt::Uninitialized);
            z_stream zlib = {};
            // Negative window bits select raw deflate, without the zlib header and checksum, which
            // is how zip entries are stored.
            inflateInit2(&zlib, -MAX_WBITS);
            zlib.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
            zlib.avail_in = uInt(stream.size());
            zlib.next_out = reinterpret_cast<Bytef *>(out.data());
            zlib.avail_out = uInt(out.size());
            // The buffer has the entry's exact size, so one call with Z_FINISH can complete the
            // stream.
            inflate(&zlib, Z_FINISH);
            total += qint64(zlib.total_out);
            inflateEnd(&zlib);
            benchmark::DoNotOptimize(out);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * archive.uncompressedBytes);
}
BENCHMARK(ZipBaselineZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

} // namespace
