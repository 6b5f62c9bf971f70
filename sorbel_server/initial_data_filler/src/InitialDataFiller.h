#pragma once

#include "impl/TestDataFillerTimings.h"

#include <QString>

class Engine;
class QObject;
class SorbelServer;

// The last step of the server's start-up. A database that holds any account is left alone.
// An empty one receives the first-start content (an administrator, two test users, their
// rooms and welcome messages) before fill returns, or, when a test-data configuration file is
// given, bulk test data: its administrator account before fill returns, everything else step
// by step on the event loop afterwards.
class InitialDataFiller
{
public:
    // In the managed (cloud) mode the first-start administrator's times are 0.
    enum class CloudMode { Disabled, Enabled };

    // Fills the database of the server's engine; the server owns the attachment file store and
    // the test data's filler. False when the start-up must fail (see below).
    [[nodiscard]] static bool fill(
        const QString &testDataFillerConfigPath, CloudMode cloudMode, SorbelServer *server);

    // The engine's database is filled; storeOwner owns the attachment file store (it implements
    // AttachmentFileStorageOwner), which is created first, and becomes the parent of the test
    // data's filler. False, after logging why and with nothing created, when the configuration
    // file is missing, not a regular file, unreadable or not JSON: the start-up then fails.
    [[nodiscard]] static bool fill(const QString &testDataFillerConfigPath, CloudMode cloudMode,
        Engine *engine, QObject *storeOwner,
        const initial_data_filler_impl::TestDataFillerTimings &timings
        = initial_data_filler_impl::TestDataFillerTimings());
};
