// A 256 MiB multipart/form-data upload read by the HTTP kit's request stream reader over a
// loopback socket into a temporary file, beside writing the same bytes to a file with
// plain 512 KiB writes.

#include "BenchmarkSupport.h"
#include "HttpMultipartPartDevice.h"
#include "HttpRequest.h"
#include "HttpRequestBody.h"
#include "impl/HttpRequestStreamReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Must stay a multiple of httpUploadBlock: the sender adds whole blocks, here 512 of them, and the
// stored part is compared with this exact size.
constexpr qint64 httpUploadSize = 256 * 1048576;
constexpr qint64 httpUploadBlock = 524288;

// The fixed seed gives the upload and its baseline the same 524288 bytes, filled as 131072 words
// of four bytes.
QByteArray httpUploadBlockBytes()
{
    QByteArray block(httpUploadBlock, Qt::Uninitialized);
    QRandomGenerator random(11);
    random.fillRange(reinterpret_cast<quint32 *>(block.data()), httpUploadBlock / 4);
    return block;
}

// Sends all bytes on a blocking socket of its own thread.
void httpUploadSend(quint16 port, const QByteArray &head, const QByteArray &block, const QByteArray &tail)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(descriptor);
        return;
    }
    // send may take only part of the bytes, so the rest is offered again from the new offset.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    const auto sendAll = [descriptor](const QByteArray &bytes) {
        qint64 sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n
                = ::send(descriptor, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += n;
        }
        return true;
    };
    bool ok = sendAll(head);
    for (qint64 sent = 0; ok && sent < httpUploadSize; sent += block.size()) {
        ok = sendAll(block);
    }
    if (ok) {
        sendAll(tail);
    }
    // Holds the connection open until the benchmark writes its one byte, so that a disconnect does
    // not reach the reader in the middle of its work. A close from the other side ends the wait
    // too.
    char byte;
    ::recv(descriptor, &byte, 1, 0);
    ::close(descriptor);
}

void BM_HttpMultipartUploadThroughReader(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    QTemporaryDir folder;
    HttpServerLimits limits;
    limits.temporaryFolder = folder.path();
    // The body is larger than the file, as it also carries the part's headers and the boundary
    // lines; twice the size leaves ample room.
    limits.maxMultipartBodySize = 2 * httpUploadSize;
    const QByteArray block = httpUploadBlockBytes();
    const QByteArray body
        = "--BenchBoundary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"b.bin\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\n";
    // The head states no body length, so the closing boundary in tail is the only end mark sent.
    const QByteArray head
        = "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=BenchBoundary\r\n\r\n" + body;
    const QByteArray tail("\r\n--BenchBoundary--\r\n");

    for (auto _ : state) {
        QTcpServer listener;
        listener.listen(QHostAddress::LocalHost, 0);
        // std::thread copies its arguments, but QByteArray shares its data, so the block is not
        // duplicated.
        std::thread client(httpUploadSend, listener.serverPort(), head, block, tail);
        // Accepts by blocking in turns of 100 ms, with no event loop running yet.
        while (!listener.hasPendingConnections()) {
            listener.waitForNewConnection(100);
        }
        QTcpSocket *socket = listener.nextPendingConnection();
        http_server_core_impl::HttpRequestStreamReader reader(socket, limits, nullptr);
        QPointer<HttpRequest> request;
        bool complete = false;
        QObject::connect(&reader, &http_server_core_impl::HttpRequestStreamReader::httpRequestHeadReady,
            &reader, [&request, &complete, socket](HttpRequest *announced) {
                request = announced;
                // Makes the socket the owner, so deleting the socket below frees the request too
                // and clears the QPointer.
                announced->setParent(socket);
                // The first readyRead of the body ends the wait, so the measure relies on it
                // coming when the whole body is stored. The size check below reports an upload
                // that was still partial.
                QObject::connect(
                    announced->body(), &HttpRequestBody::readyRead, [&complete] { complete = true; });
            });
        // Sleeps between events instead of spinning; the reader gets its socket data through this
        // loop.
        while (!complete) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // The check and the teardown stay out of the measured time; accepting the connection and
        // starting the sender are in it.
        state.PauseTiming();
        const qint64 stored = request->body()->part(0)->size();
        if (stored != httpUploadSize) {
            state.SkipWithError("the part does not hold the upload");
        }
        // Releases the sender from its recv. The flush is needed because no event loop runs before
        // the join, which would otherwise wait on a byte still in Qt's buffer.
        socket->write("x");
        socket->flush();
        client.join();
        delete socket;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * httpUploadSize);
}
BENCHMARK(BM_HttpMultipartUploadThroughReader)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Writes 512 blocks per iteration. WriteOnly truncates the file, so each iteration starts from an
// empty one, and Unbuffered passes each block on without QFile's buffer. Nothing forces the data
// to disk, so the time covers handing it to the system.
void BM_HttpUploadBaselinePlainFileWrites(benchmark::State &state)
{
    QTemporaryDir folder;
    const QByteArray block = httpUploadBlockBytes();
    for (auto _ : state) {
        QFile file(folder.filePath("plain.bin"));
        file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        for (qint64 written = 0; written < httpUploadSize; written += block.size()) {
            file.write(block);
        }
        file.close();
    }
    state.SetBytesProcessed(state.iterations() * httpUploadSize);
}
BENCHMARK(BM_HttpUploadBaselinePlainFileWrites)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
