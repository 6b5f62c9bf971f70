// libFuzzer entry point: the first byte of an input sets the piece size, the rest is a
// request stream handed to the reader in pieces of that size. Every input must end in
// requests or in one refusal, with nothing left behind.

#include "HttpMultipartPartDevice.h"
#include "HttpRequest.h"
#include "HttpRequestBody.h"
#include "MemoryPipeDevice.h"
#include "impl/HttpRequestStreamReader.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void discardHttpFuzzMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

void httpFuzzCheck(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    qInstallMessageHandler(discardHttpFuzzMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    static QTemporaryDir folder;
    HttpServerLimits limits;
    limits.temporaryFolder = folder.path();
    limits.maxMultipartParts = 8;
    limits.maxRawBodySize = 65536;
    limits.maxMultipartBodySize = 1 << 20;

    const qsizetype piece = 1 + data[0];
    const QByteArray input(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    {
        QObject owner;
        MemoryPipeDevice device;
        http_server_core_impl::HttpRequestStreamReader reader(&device, limits, nullptr);
        int errors = 0;
        QObject::connect(&reader, &http_server_core_impl::HttpRequestStreamReader::httpRequestHeadReady,
            &owner, [&owner](HttpRequest *request) { request->setParent(&owner); });
        QObject::connect(
            &reader, &http_server_core_impl::HttpRequestStreamReader::error, &owner, [&errors] { ++errors; });
        QObject::connect(&reader, &http_server_core_impl::HttpRequestStreamReader::httpRequestReady, &owner,
            [](HttpRequest *request) {
                httpFuzzCheck(request->body() != nullptr);
                if (!request->body()->isComplete()) {
                    return;
                }
                for (int i = 0; auto part = request->body()->part(i); ++i) {
                    httpFuzzCheck(part->open(QIODevice::ReadOnly));
                }
            });
        for (qsizetype position = 0; position < input.size(); position += piece) {
            device.append(input.mid(position, piece));
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        httpFuzzCheck(errors <= 1);
        httpFuzzCheck(errors == 0 || reader.isStopped());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
