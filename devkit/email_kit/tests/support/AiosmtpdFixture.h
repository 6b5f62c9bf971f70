#pragma once

#include "support/AiosmtpdServer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace email_kit_test {

// A test suite that talks to real SMTP servers: one server per set of options, started on
// first use, shared by the suite's tests and stopped after the suite.
class AiosmtpdFixture : public ::testing::Test
{
protected:
    static void TearDownTestSuite() { servers().clear(); }

    // Null, with *errorText, when the server could not be started.
    static AiosmtpdServer *server(AiosmtpdServer::Options options, QString *errorText)
    {
        std::unique_ptr<AiosmtpdServer> &server = servers()[options.toInt()];
        if (!server) {
            auto started = std::make_unique<AiosmtpdServer>();
            if (!started->start(options, errorText)) {
                return nullptr;
            }
            server = std::move(started);
        }
        return server.get();
    }

private:
    static std::map<int, std::unique_ptr<AiosmtpdServer>> &servers()
    {
        static std::map<int, std::unique_ptr<AiosmtpdServer>> servers;
        return servers;
    }
};

} // namespace email_kit_test
