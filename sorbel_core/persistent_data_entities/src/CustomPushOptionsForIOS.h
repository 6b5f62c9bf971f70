#pragma once

#include <QByteArray>
#include <QString>

// The place of the organisation's own APNs settings; it holds none yet.
class CustomPushOptionsForIOS
{
public:
    // The input is ignored.
    static CustomPushOptionsForIOS fromByteArray(const QByteArray &data);
    // Always empty.
    QByteArray toByteArray() const;

    QString toString() const;

    friend bool operator==(const CustomPushOptionsForIOS &, const CustomPushOptionsForIOS &) { return true; }
};
