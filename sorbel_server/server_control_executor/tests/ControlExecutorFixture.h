#pragma once

#include "ControlServerDouble.h"
#include "ControlTestCertificate.h"
#include "SorbelServerControlExecutor.h"

#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

class Engine;
class HostPort;

// An engine over a fresh database, a control-server double with a certificate issued to
// another name than 127.0.0.1, and executors linked to it with short times.
class ControlExecutorFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings with short times and the double's certificate pinned.
    SorbelServerControlExecutorSettings shortSettings() const;
    // An executor linked to the double (or to the given address), started.
    SorbelServerControlExecutor *startExecutor(const SorbelServerControlExecutorSettings &settings);
    SorbelServerControlExecutor *startExecutor(
        const HostPort &controlServer, const SorbelServerControlExecutorSettings &settings);
    // Runs the event loop until the double has received count messages.
    bool waitForReceived(int count, int timeoutMilliseconds = 30000);

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<Engine> m_engine;
    ControlTestCertificate m_certificate;
    std::unique_ptr<ControlServerDouble> m_double;
    std::unique_ptr<SorbelServerControlExecutor> m_executor;
};
