/*
 * Returns the signWithDigest() bytes unchanged, since JWS takes an RSA signature as it is.
 */
#include "impl/RSA.h"

namespace push_token_provider_impl {

RSA::RSA(int digestIndex)
    : SigningAlgorithm(digestIndex)
{ }

QByteArray RSA::sign(const QByteArray &data) const
{
    return signWithDigest(data);
}

} // namespace push_token_provider_impl
