#pragma once

#include <functional>

// How the transaction of an event-loop turn ended.
enum class TransactionOutcome {
    // COMMIT returned: the turn's writes are in the database file.
    Committed,
    // The turn's writes are gone: a COMMIT failed and was rolled back, or SQLite rolled the
    // transaction back by itself after a failed statement.
    RolledBack,
};

using TransactionOutcomeListener = std::function<void(TransactionOutcome)>;
