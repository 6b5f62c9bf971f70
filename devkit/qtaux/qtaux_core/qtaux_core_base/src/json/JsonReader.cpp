/*
 * Turns textual paths into values of a parsed JSON document. parsePath() splits a path into steps,
 * valueAt() follows them from m_root, and readString() and readInt64() convert what was found,
 * sharing stringFromValue(). Failures on the way are added to m_errors, and the reader goes on
 * with a null value, an empty text or 0.
 */
#include "json/JsonReader.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <limits>

#include "prime/ConvertUtil.h"

namespace {

// The largest magnitude up to which every integer has an exact double.
constexpr qint64 maxExactInteger = qint64(1) << 53;

// Built on the first call and reused by later ones.
const QRegularExpression &keyExpression()
{
    static const QRegularExpression expression(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return expression;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString requiredText(const QString &path)
{
    return QStringLiteral("The ") + quoted(path) + QStringLiteral(" is required");
}

QString blankText(const QString &path)
{
    return QStringLiteral("The ") + quoted(path) + QStringLiteral(" cannot be blank");
}

// Six significant digits: 2.0 gives "2", but 1234567 gives "1.23457e+06", which is why readInt64()
// tries the number itself first.
QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

// After a failure m_root stays null, so each later read through a non-empty path adds an error of
// its own.
JsonReader::JsonReader(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull()) {
        m_errors.append(parseError.errorString());
    } else if (document.isObject()) {
        m_root = document.object();
    } else if (document.isArray()) {
        m_root = document.array();
    } else {
        m_errors.append(QStringLiteral("Object or array expected"));
    }
}

// "items[2].name" gives the steps "items", "2", "name". An empty list alone is no failure, since a
// blank path gives one too; only *error tells them apart.
QStringList JsonReader::parsePath(const QString &path, QString *error)
{
    error->clear();
    QStringList steps;
    if (path.trimmed().isEmpty()) {
        return steps;
    }

    const QStringList pieces = path.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (const QString &rawPiece : pieces) {
        QString piece = rawPiece.trimmed();
        if (piece.isEmpty()) {
            *error = QStringLiteral("Empty path part encountered: ") + path;
            return {};
        }

        QStringList indexes;
        // Indexes are peeled off from the right and prepended to keep their order: "a[1][2]"
        // yields "2", then "1", and leaves "a" as the key.
        while (piece.endsWith(QLatin1Char(']'))) {
            const qsizetype open = piece.lastIndexOf(QLatin1Char('['));
            if (open < 0) {
                *error = QStringLiteral("Invalid path format, \"[\" expected: ") + path;
                return {};
            }
            const QString indexText = piece.mid(open + 1, piece.size() - open - 2).trimmed();
            qint64 index = 0;
            if (!ConvertUtil::toInt64(indexText, &index, 10) || index < 0) {
                *error = QStringLiteral("Positive integer expected: ") + path;
                return {};
            }
            indexes.prepend(indexText);
            piece = piece.left(open).trimmed();
        }

        // Only the first part may lack a key: "[0].name" passes, while "a.[0]" is refused.
        if (!piece.isEmpty()) {
            if (!keyExpression().match(piece).hasMatch()) {
                *error = QStringLiteral("Invalid JSON key encountered: ") + path;
                return {};
            }
            steps.append(piece);
        } else if (!steps.isEmpty()) {
            *error = QStringLiteral("Empty path part before array index: ") + path;
            return {};
        }
        steps.append(indexes);
    }
    return steps;
}

QJsonValue JsonReader::valueAt(const QString &path)
{
    QString error;
    const QStringList steps = parsePath(path, &error);
    if (!error.isEmpty()) {
        m_errors.append(error);
        return QJsonValue();
    }

    QJsonValue current = m_root;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        // An object takes any step as a member name, even one written as an index: "[2]" looks up
        // the member "2", and "length" is an ordinary member here.
        if (current.isObject()) {
            current = current.toObject().value(step);
            continue;
        }
        // Also reached when a member is missing with steps still left: for "a.b" without an "a",
        // current is undefined here, so even an Optional read records an error.
        if (!current.isArray()) {
            m_errors.append(QStringLiteral("Cannot traverse further: ") + path);
            return QJsonValue();
        }

        const QJsonArray array = current.toArray();
        if (step == QLatin1String("length")) {
            if (i != steps.size() - 1) {
                m_errors.append(QStringLiteral("The \"length\" must be last part in path: ") + path);
                return QJsonValue();
            }
            current = QJsonValue(static_cast<qint64>(array.size()));
            continue;
        }
        qint64 index = 0;
        // Steps carry no mark of key or index, so a key applied to an array, as in "items.name",
        // ends here.
        if (!ConvertUtil::toInt64(step, &index, 10) || index < std::numeric_limits<qint32>::min()
            || index > std::numeric_limits<qint32>::max()) {
            m_errors.append(QStringLiteral("Invalid index, integer expected: ") + path);
            return QJsonValue();
        }
        // QJsonArray::at() would give an undefined value for a bad index, which would then look
        // like a missing member instead of an error.
        if (index < 0 || index >= array.size()) {
            m_errors.append(QStringLiteral("Index out of bounds: ") + path);
            return QJsonValue();
        }
        current = array.at(index);
    }
    return current;
}

// When valueAt() fails it returns null, so NotBlank and Required add a second error, "is
// required", after the one about the path; Optional adds none.
QString JsonReader::readString(const QString &path, StringReadMode mode)
{
    return stringFromValue(valueAt(path), path, mode);
}

QString JsonReader::stringFromValue(const QJsonValue &value, const QString &path, StringReadMode mode)
{
    // The mode matters only for strings and absent values; booleans and numbers return from this
    // switch, and containers are an error even when Optional.
    switch (value.type()) {
    case QJsonValue::String:
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Array:
    case QJsonValue::Object: {
        const QString error = QStringLiteral("Unexpected QJsonValue::Type: ") + QString::number(value.type());
        m_errors.append(error);
        qCritical().noquote() << error;
        return QString();
    }
    default: {
        const QString error = QStringLiteral("Unhandled case: ") + QString::number(value.type());
        m_errors.append(error);
        qCritical().noquote() << error;
        return QString();
    }
    }

    // A string is present even when it is empty; null and a missing member are not.
    const bool isPresent = value.isString();
    const QString text = isPresent ? value.toString() : QString();
    // For the text " a ", NotBlank gives "a" while the other modes keep the spaces; an empty
    // string passes Required but not NotBlank.
    switch (mode) {
    case NotBlank: {
        if (!isPresent) {
            m_errors.append(requiredText(path));
            return QString();
        }
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty()) {
            m_errors.append(blankText(path));
            return QString();
        }
        return trimmed;
    }
    case Required:
        if (!isPresent) {
            m_errors.append(requiredText(path));
            return QString();
        }
        return text;
    case Optional:
        return text;
    }
    // Reached only when mode holds a number that is none of the enumerators.
    m_errors.append(QStringLiteral("Unhandled StringReadMode: ") + QString::number(static_cast<int>(mode)));
    return QString();
}

// The result 0 may be a real value or a failure; only the recorded errors tell which.
qint64 JsonReader::readInt64(const QString &path)
{
    const QJsonValue value = valueAt(path);
    if (value.isDouble()) {
        // Integral numbers are read exactly, not through their six-digit text form.
        const double number = value.toDouble();
        // The default lies just outside the accepted range, so a number with no integer form fails
        // the test below: 2.5 gives 2^53 + 1 and goes on as the text "2.5".
        const qint64 integer = value.toInteger(maxExactInteger + 1);
        if (integer >= -maxExactInteger && integer <= maxExactInteger
            && static_cast<double>(integer) == number) {
            return integer;
        }
    }

    // The count is taken after valueAt(), yet a failed path is still noticed, because its null
    // value makes NotBlank record one more error.
    const qsizetype errorCount = m_errors.size();
    const QString text = stringFromValue(value, path, NotBlank);
    if (m_errors.size() != errorCount) {
        // The read has already recorded why there is no number.
        return 0;
    }
    qint64 result = 0;
    if (!ConvertUtil::toInt64(text, &result, 10)) {
        m_errors.append(
            QStringLiteral("Cannot parse ") + QStringLiteral("qint64") + QStringLiteral(": ") + quoted(text));
        return 0;
    }
    return result;
}
