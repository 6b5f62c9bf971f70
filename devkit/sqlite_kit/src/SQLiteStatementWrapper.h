#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class SQLiteDatabase;
class SQLiteStatement;

// A short-lived cursor over one statement: binds parameters in order and reads the
// columns of each row in order. A borrowed statement (from the statement cache) is reset
// when the wrapper ends; an owned one is finalized.
class SQLiteStatementWrapper
{
public:
    explicit SQLiteStatementWrapper(SQLiteStatement *cachedStatement);
    SQLiteStatementWrapper(const QString &sql, SQLiteDatabase *database);
    ~SQLiteStatementWrapper();
    SQLiteStatementWrapper(const SQLiteStatementWrapper &) = delete;
    SQLiteStatementWrapper &operator=(const SQLiteStatementWrapper &) = delete;

    void bind(const QByteArray &value);
    void bind(const QString &value);
    void bind(int value);
    void bind(qint64 value);
    void bind(bool value);
    // Literal texts would otherwise choose the bool overload.
    void bind(const char *value) = delete;

    void exec();
    bool nextRow();

    int readInt();
    qint64 readInt64();
    bool readBool();
    QString readString();
    QByteArray readByteArray();

private:
    std::unique_ptr<SQLiteStatement> m_ownedStatement;
    SQLiteStatement *m_statement = nullptr;
    int m_bindIndex = 1;
    int m_columnIndex = 0;
    bool m_isCached = false;
};
