#pragma once

#include <QByteArray>

typedef struct bio_st BIO;
typedef struct ssl_st SSL;

#include <cstddef>

namespace qtaux_network_impl {

// The transport of one server-side TLS connection: an OpenSSL BIO that reads and writes a
// non-blocking socket descriptor directly (no buffers of its own), after first giving out the
// bytes that were read before TLS began (the start of the ClientHello, taken while the
// protocol was being detected). The state outlives the BIO's use: the owner frees the SSL
// object, and with it the BIO, before the state.
struct TlsDescriptorBioState
{
    int descriptor = -1;
    QByteArray prefix;
    qsizetype prefixOffset = 0;
    // The system's error of the last failed call, 0 for none; reset before every TLS call.
    int lastErrno = 0;
    // The peer ended its stream (a read found its end).
    bool endOfStream = false;
    // Key updates received and not yet counted by the owner (the message callback adds them).
    int keyUpdates = 0;
    // This side sent a fatal alert: it refused what the peer sent.
    bool hasSentFatalAlert = false;

    // Before a TLS call: what it reports is its own.
    void resetErrno() { lastErrno = 0; }
};

// Counts the peer's key updates, and notes a fatal alert sent, into the state given as the
// callback's argument: set with SSL_set_msg_callback and SSL_set_msg_callback_arg.
void noteTlsMessages(
    int writing, int version, int contentType, const void *bytes, size_t length, SSL *ssl, void *state);

// A new BIO over the state; null when OpenSSL cannot make one.
BIO *newTlsDescriptorBio(TlsDescriptorBioState *state);

} // namespace qtaux_network_impl
