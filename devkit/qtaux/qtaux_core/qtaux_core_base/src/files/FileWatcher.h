#pragma once

#include <QObject>
#include <QString>

class GreenTimer;

// Tells when one file is created, deleted or modified, by polling its state with a light
// timer (every second unless set otherwise). Only an existing regular file counts as
// present. Belongs to the constructing thread, which must run an event loop.
class FileWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FileWatcher(const QString &filePath, QObject *parent = nullptr);

    // Later polls use the new interval; the poll already scheduled keeps its time.
    void setInterval(int msec);

    QString filePath() const { return m_filePath; }

public slots:
    // One poll; emits at most one of the specific signals, then the combined one.
    void service();

signals:
    void fileCreated();
    void fileDeleted();
    void fileTouched();
    void fileEitherCreatedOrDeletedOrTouched();

private:
    struct State
    {
        bool isFile = false;
        qint64 lastModified = -1;
    };
    State readState() const;

    GreenTimer *m_timer;
    QString m_filePath;
    bool m_isFile = false;
    qint64 m_lastModified = -1;
};
