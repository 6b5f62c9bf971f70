#pragma once

namespace test_support {

// A self-signed P-256 certificate of 127.0.0.1 (valid until 2126) and its private key, for the
// TLS servers of tests and benchmarks, so that none has to make a key.
inline constexpr char TestCertificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBfjCCASWgAwIBAgIUPrK8RCyF5hqUMJrOohG3F6rLkJ0wCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxMjExMTMyMloYDzIxMjYxMTE4
MTExMzIyWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAR3ULlnmusP1J3QVbB/QoG1QB+4e8Ll6byVQX/GppuSh64j3/AEPgXM
KYw3+39xdOcKOtRPvbmRp8qDh/ymPrDao1MwUTAdBgNVHQ4EFgQUBsyrzsUMQcdk
T/XCFYZTfm0q92kwHwYDVR0jBBgwFoAUBsyrzsUMQcdkT/XCFYZTfm0q92kwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiAEqJiNk6Kw3DuSfGvlJfB0
QCiWhPadGb+9tPvFCAPhwwIgRYeeRDjEjul0iaNT3gqMhlbi80JQ0RYu4bJ2xLsy
1i8=
-----END CERTIFICATE-----
)";

inline constexpr char TestPrivateKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgNq9R7gs2SV6JVV1I
PEJ+q8VjwNSI8c0L3Y0EE7byramhRANCAAR3ULlnmusP1J3QVbB/QoG1QB+4e8Ll
6byVQX/GppuSh64j3/AEPgXMKYw3+39xdOcKOtRPvbmRp8qDh/ymPrDa
-----END PRIVATE KEY-----
)";

} // namespace test_support
