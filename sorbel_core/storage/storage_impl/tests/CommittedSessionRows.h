#pragma once

#include <QByteArray>

class SQLiteDatabase;

namespace storage_test {

// The rows stored for a session id in the file that the database writes, in any form of its hex
// digits (upper or lower case, blob or text), as a connection of its own sees them: only what
// has been committed. A file that cannot be read fails the test, and the count is then -1.
int committedSessionRowCount(SQLiteDatabase *database, const QByteArray &userSessionId);

} // namespace storage_test
