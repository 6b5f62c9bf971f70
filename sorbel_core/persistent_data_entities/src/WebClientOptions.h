#pragma once

#include <QByteArray>
#include <QString>

// Whether the REST interface (web API) and the browser client are served.
class WebClientOptions
{
public:
    // The null object: both flags false.
    WebClientOptions();
    WebClientOptions(bool isWebApiEnabled, bool isWebClientEnabled);

    // Web API on, web client on.
    static const WebClientOptions &defaultOptions();

    // Empty bytes give the null object silently; unreadable bytes are logged and give it too.
    static WebClientOptions fromByteArray(const QByteArray &data);
    // Empty for the null object, else two Bools.
    QByteArray toByteArray() const;

    QString toString() const;

    bool isNull() const { return m_isNull; }
    bool isWebApiEnabled() const { return m_isWebApiEnabled; }
    bool isWebClientEnabled() const { return m_isWebClientEnabled; }

    friend bool operator==(const WebClientOptions &, const WebClientOptions &) = default;

private:
    bool m_isNull = true;
    bool m_isWebApiEnabled = false;
    bool m_isWebClientEnabled = false;
};
