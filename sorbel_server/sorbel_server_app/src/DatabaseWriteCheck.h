#pragma once

#include <QString>

// Whether the server may write an existing database file. SQLite opens a file that the
// process may only read (or whose folder refuses the journal) without complaint and serves
// reads from it; the first write fails much later. The check finds that out at start: it
// opens the file with a connection of its own and rewrites the header page inside a
// transaction that it rolls back, so nothing changes.
class DatabaseWriteCheck
{
public:
    enum class Result {
        Writable,
        // The file or its journal cannot be written, or the file cannot be opened at all.
        NotWritable,
        // Something else failed (a file that is no database, a lock held by another
        // connection): left to the storage, which reports it when it opens the file.
        Undecided,
    };

    // For NotWritable and Undecided, *errorText holds SQLite's text.
    static Result check(const QString &databasePath, QString *errorText);
};
