#pragma once

#include <QString>

// One SQLite result code. Every code but OK, ROW and DONE is an error; its text is
// SQLite's generic English text of the code.
class SQLiteResult
{
public:
    explicit SQLiteResult(int code);

    int code() const { return m_code; }
    bool isError() const;
    QString toString() const;

private:
    int m_code;
};
