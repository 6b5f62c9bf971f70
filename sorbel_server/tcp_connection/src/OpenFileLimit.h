#pragma once

#include <QtGlobal>

// The number of files (sockets included) the process may hold open. Every client
// connection costs a descriptor, so the server raises its soft limit to the hard limit at
// start-up.
class OpenFileLimit
{
public:
    // Raises the soft limit to the hard limit. Returns false (logged at Critical) when the
    // limits cannot be read or changed; *limit then holds the limit in force (-1 when
    // unknown).
    static bool raiseToHardLimit(qint64 *limit = nullptr);
    // The soft limit in force; -1 when it cannot be read.
    static qint64 current();
};
