#pragma once

#include <QString>

// One HTTP status code with its reason phrase.
class HttpResponseStatusCode
{
public:
    HttpResponseStatusCode(int value = 200)
        : m_value(value)
    { }

    int value() const { return m_value; }
    // The phrase of the code, or of its class; the decimal code outside 100 to 599.
    QString reasonPhrase() const;
    bool isRedirection() const { return m_value >= 300 && m_value <= 399; }

    bool operator==(const HttpResponseStatusCode &other) const = default;

private:
    int m_value;
};
