#pragma once

#include "impl/SigningAlgorithm.h"

namespace push_token_provider_impl {

// ECDSA signatures (ES256, ES384, ES512) in the fixed-length form of JWS: r and s as unsigned
// big-endian numbers, each padded with leading zeros to the key's component size. The length
// follows the key's curve, whatever the digest.
class ECDSA : public SigningAlgorithm
{
public:
    explicit ECDSA(int digestIndex);

    QByteArray sign(const QByteArray &data) const override;

    // The fixed-length form of a DER-encoded ECDSA signature, for the held key's curve; empty
    // (with a Warning) when the bytes are no such signature or r or s does not fit.
    QByteArray unpack(const QByteArray &der) const;
};

} // namespace push_token_provider_impl
