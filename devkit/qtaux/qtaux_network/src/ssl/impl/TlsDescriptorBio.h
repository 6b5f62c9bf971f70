#pragma once

#include <QByteArray>

typedef struct bio_st BIO;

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
    // The system's error of the last failed call, 0 for none.
    int lastErrno = 0;
};

// A new BIO over the state; null when OpenSSL cannot make one.
BIO *newTlsDescriptorBio(TlsDescriptorBioState *state);

} // namespace qtaux_network_impl
