/*
 * Builds the list of characters in the constructor: load() turns the picture files into characters
 * and skips the others, then shuffle() mixes them once. next() only cycles through that fixed
 * order, so a second round repeats the first.
 */
#include "impl/CharacterSource.h"

#include "impl/TestDataFileWalk.h"

#include <random>
#include <utility>

namespace initial_data_filler_impl {

CharacterSource::CharacterSource(const QStringList &charactersDirs, quint32 shuffleSeed)
{
    load(charactersDirs);
    shuffle(shuffleSeed);
}

Character CharacterSource::characterFromFileName(const QString &fileName, const QString &pictureFilePath)
{
    const qsizetype lastDot = fileName.lastIndexOf(QLatin1Char('.'));
    if (lastDot < 0 || fileName.mid(lastDot + 1).compare(QLatin1String("jpg"), Qt::CaseInsensitive) != 0)
        return Character();
    // The type is judged after the last dot but the name ends at the first: "Mary_Ann.old.JPG" is
    // accepted and gives "mary" and "Mary Ann".
    const QString baseName = fileName.left(fileName.indexOf(QLatin1Char('.')));
    // Even an empty base name yields one (empty) part, so first() below is valid.
    const QStringList parts = baseName.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    return Character(parts.first().toLower(), parts.join(QLatin1Char(' ')), pictureFilePath);
}

void CharacterSource::load(const QStringList &charactersDirs)
{
    m_characters.clear();
    TestDataFileWalk walk(charactersDirs);
    for (QFileInfo file = walk.nextFile(); !file.filePath().isEmpty(); file = walk.nextFile()) {
        const Character character = characterFromFileName(file.fileName(), file.absoluteFilePath());
        if (!character.isNull())
            m_characters.append(character);
    }
}

void CharacterSource::shuffle(quint32 seed)
{
    std::mt19937 generator(seed);
    // Each position from the end swaps with a random one at or before it. An empty list starts at
    // -1 and skips the loop. The distribution is implementation-defined, so another standard
    // library may give another order for the same seed.
    for (qsizetype index = m_characters.size() - 1; index > 0; --index) {
        std::uniform_int_distribution<qsizetype> distribution(0, index);
        std::swap(m_characters[index], m_characters[distribution(generator)]);
    }
}

Character CharacterSource::next()
{
    if (m_characters.isEmpty())
        return Character();
    if (m_nextIndex < 0 || m_nextIndex >= m_characters.size())
        m_nextIndex = 0;
    return m_characters.at(m_nextIndex++);
}

} // namespace initial_data_filler_impl
