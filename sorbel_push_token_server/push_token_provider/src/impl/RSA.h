#pragma once

#include "impl/SigningAlgorithm.h"

namespace push_token_provider_impl {

// RSASSA-PKCS1-v1_5 signatures (RS256, RS384, RS512).
class RSA : public SigningAlgorithm
{
public:
    explicit RSA(int digestIndex);

    QByteArray sign(const QByteArray &data) const override;
};

} // namespace push_token_provider_impl
