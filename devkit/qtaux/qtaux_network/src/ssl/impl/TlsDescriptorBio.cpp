/*
 * Lets OpenSSL run a server connection over a socket descriptor that stays with its owner. A BIO
 * from newTlsDescriptorBio points at the owner's state; its read and write callbacks fetch that
 * state again on each call and leave in it the errno or the end of stream they met.
 * noteTlsMessages works beside the BIO: OpenSSL's message callback hands it the same state.
 */
#include "ssl/impl/TlsDescriptorBio.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace qtaux_network_impl {

namespace {

bool isTransient(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int bioWrite(BIO *bio, const char *data, int length)
{
    auto *state = static_cast<TlsDescriptorBioState *>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    // MSG_NOSIGNAL makes a write to a closed connection fail with EPIPE; SIGPIPE would by default
    // end the process.
    const ssize_t written = ::send(state->descriptor, data, size_t(length), MSG_NOSIGNAL);
    if (written >= 0) {
        return int(written);
    }
    state->lastErrno = errno;
    // Only the retry flag tells OpenSSL that a full socket buffer is a reason to wait and not a
    // failed connection.
    if (isTransient(state->lastErrno)) {
        BIO_set_retry_write(bio);
    }
    return -1;
}

int bioRead(BIO *bio, char *data, int length)
{
    auto *state = static_cast<TlsDescriptorBioState *>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    // A recv of zero bytes returns 0, which would be taken for the end of the stream below.
    if (length <= 0) {
        return 0;
    }
    // One call never mixes prefix and socket bytes: with 8 left and 5 asked for, it gives 5, the
    // next call gives 3, and the one after reaches recv.
    const qsizetype prefixLeft = state->prefix.size() - state->prefixOffset;
    if (prefixLeft > 0) {
        const int taken = int(qMin<qsizetype>(prefixLeft, length));
        std::memcpy(data, state->prefix.constData() + state->prefixOffset, size_t(taken));
        state->prefixOffset += taken;
        if (state->prefixOffset >= state->prefix.size()) {
            state->prefix = QByteArray();
            state->prefixOffset = 0;
        }
        return taken;
    }
    const ssize_t received = ::recv(state->descriptor, data, size_t(length), 0);
    if (received >= 0) {
        if (received == 0) {
            state->endOfStream = true;
        }
        return int(received);
    }
    state->lastErrno = errno;
    if (isTransient(state->lastErrno)) {
        BIO_set_retry_read(bio);
    }
    return -1;
}

// OpenSSL flushes after writing handshake messages and takes 0 as a failure, so the flush must
// answer 1.
long bioControl(BIO *, int command, long, void *)
{
    // Writes go straight to the socket: there is nothing to flush.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int bioCreate(BIO *bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

// Neither closes the descriptor nor frees the state: both remain the owner's.
int bioDestroy(BIO *)
{
    return 1;
}

BIO_METHOD *descriptorBioMethod()
{
    // Built once, on the first call, and shared by every BIO; a failed build stays null for the
    // life of the process.
    static BIO_METHOD *const method = [] {
        BIO_METHOD *created = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "server socket");
        if (created != nullptr) {
            BIO_meth_set_write(created, bioWrite);
            BIO_meth_set_read(created, bioRead);
            BIO_meth_set_ctrl(created, bioControl);
            BIO_meth_set_create(created, bioCreate);
            BIO_meth_set_destroy(created, bioDestroy);
        }
        return created;
    }();
    return method;
}

} // namespace

void noteTlsMessages(int writing, int, int contentType, const void *bytes, size_t length, SSL *, void *state)
{
    // The first byte is read below: the level of an alert, or the type of a handshake message.
    if (state == nullptr || length == 0)
        return;
    auto *noted = static_cast<TlsDescriptorBioState *>(state);
    const auto *first = static_cast<const unsigned char *>(bytes);
    if (contentType == SSL3_RT_ALERT) {
        if (writing != 0 && first[0] == SSL3_AL_FATAL)
            noted->hasSentFatalAlert = true;
    } else if (writing == 0 && contentType == SSL3_RT_HANDSHAKE && first[0] == SSL3_MT_KEY_UPDATE) {
        ++noted->keyUpdates;
    }
}

BIO *newTlsDescriptorBio(TlsDescriptorBioState *state)
{
    BIO_METHOD *method = descriptorBioMethod();
    if (method == nullptr) {
        return nullptr;
    }
    BIO *bio = BIO_new(method);
    if (bio != nullptr) {
        BIO_set_data(bio, state);
    }
    return bio;
}

} // namespace qtaux_network_impl
