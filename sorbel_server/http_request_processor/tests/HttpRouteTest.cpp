/*
 * Checks, without starting a server, which spellings of a Host value the static validation
 * function accepts and which it refuses.
 */
#include "impl/HttpRequestProcessorImpl.h"

#include <gtest/gtest.h>

using http_request_processor_impl::HttpRequestProcessorImpl;

TEST(HttpHostValidationTest, HostNamesAndAddressesWithOptionalPorts)
{
    struct Case
    {
        const char *host;
        bool isValid;
    };
    // The port has to fit 16 bits, so 65535 passes and 65536 fails; a colon without digits fails
    // as well.
    const Case cases[] = {
        {"example.org", true},
        {"localhost:8443", true},
        {"127.0.0.1:65535", true},
        {"[::1]:443", true},
        {"a-b.c", true},
        {"127.0.0.1:65536", false},
        {"[zz::1]", false},
        {"exa mple.org", false},
        {"example.org\r\nX-Injected: 1", false},
        {"evil.org/path", false},
        {"user@example.org", false},
        {"-leading.org", false},
        {"example.org:", false},
    };
    for (const Case &testCase : cases) {
        EXPECT_EQ(HttpRequestProcessorImpl::isValidHost(QString::fromUtf8(testCase.host)), testCase.isValid)
            << testCase.host;
    }
}
