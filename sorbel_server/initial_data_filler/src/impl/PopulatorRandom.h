#pragma once

#include <QList>
#include <QtGlobal>

// The random choices of the test-data populators. All draws come from the framework's
// process-wide generator.
namespace initial_data_filler_impl {

// A uniform index below n (0 for an n of 1 or less): the lowest bits of 64-bit draws, as
// many as n - 1 has, drawn again until below n.
qint64 randomIndex(qint64 n);

// A uniform count in [minimum, maximum] (minimum not above maximum) from one 32-bit draw.
qint32 randomCount(qint32 minimum, qint32 maximum);
// The same for a given draw: minimum + ((draw * (maximum + 1 - minimum)) >> 32).
qint32 randomCount(qint32 minimum, qint32 maximum, quint32 draw);

// A uniform fraction in [0, 1): 53 bits of a 64-bit draw.
double randomFraction();

// The list's elements in random order: each taken out of a copy at a random index.
template<typename T> QList<T> shuffled(const QList<T> &list)
{
    QList<T> rest = list;
    QList<T> result;
    result.reserve(rest.size());
    while (!rest.isEmpty())
        result.append(rest.takeAt(randomIndex(rest.size())));
    return result;
}

} // namespace initial_data_filler_impl
