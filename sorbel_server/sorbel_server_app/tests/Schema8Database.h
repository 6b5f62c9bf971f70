#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

// A database of the previous release (schema 8) written by a test: the eleven tables with
// their old columns, filled row by row.
class Schema8Database
{
public:
    // Creates the file with the tables; tableToLeaveOut is not created.
    explicit Schema8Database(const QString &filePath, const QString &tableToLeaveOut = QString());
    ~Schema8Database();

    bool isValid() const { return m_valid; }

    // Inserts one row; the values in the order of the table's old columns.
    bool insert(const QString &table, const QVariantList &values);

    // A database of one of every kind of row, with the blobs of the worked examples.
    void fillWithSampleRows();

    // Closes the connection (the file stays).
    void close();

private:
    QString m_connectionName;
    bool m_valid = false;
};
