/*
 * Decides whether a file name matches any entry of a semicolon-separated pattern, ignoring letter
 * case. The constructor splits and trims the text and folds each entry once with foldCase, so
 * every match compares against folded bytes. A QString name is first encoded to the bytes the file
 * system uses. Pure-ASCII byte names are lowered byte by byte during the comparison, with a
 * shortcut for entries like "*.mp3". Any other name is folded whole with foldCase and then
 * globbed.
 */
#include "controls/NamePattern.h"

#include "base/LocalFiles.h"
#include "controls/NaturalSort.h"

NamePattern::NamePattern(const QString& pattern)
    : m_text(pattern)
{
    // Empty entries, as in "*.dat;;" or after a trailing semicolon, are dropped, so an empty
    // pattern has no entries and matches nothing.
    for (const QString& entry : pattern.split(QLatin1Char(';'))) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            m_entries.append(foldCase(trimmed.toUtf8()));
    }
}

bool NamePattern::matches(const QString& name) const
{
    return matches(LocalFiles::encode(name));
}

namespace {

bool isAscii(const QByteArray& bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

bool NamePattern::matches(const QByteArray& name) const
{
    // Most names are ASCII: compare them case-insensitively as they stand, without a copy.
    if (isAscii(name)) {
        for (const QByteArray& entry : m_entries) {
            // Only a leading star with no other star takes the shortcut; "*" alone (size 1) and
            // "a*b" go to the glob matcher.
            if (entry.size() > 1 && entry[0] == '*' && entry.indexOf('*', 1) < 0) {
                // "*.mp3": only the ending counts.
                const qsizetype tail = entry.size() - 1;
                if (name.size() < tail)
                    continue;
                const char* end = name.constData() + name.size() - tail;
                qsizetype i = 0;
                while (i < tail && lowerAscii(end[i]) == entry[i + 1])
                    ++i;
                if (i == tail)
                    return true;
            } else if (matchesGlob(name.constData(), name.size(), entry, lowerAscii)) {
                return true;
            }
        }
        return false;
    }
    const QByteArray folded = foldCase(name);
    for (const QByteArray& entry : m_entries) {
        if (matchesGlob(folded.constData(), folded.size(), entry))
            return true;
    }
    return false;
}

bool matchesGlob(const char* name, qsizetype nameLength, const QByteArray& glob)
{
    return matchesGlob(name, nameLength, glob, [](char c) { return c; });
}

bool matchesGlob(const char* name, qsizetype nameLength, const QByteArray& glob, char (*fold)(char))
{
    // Iterative matcher with one backtrack point: linear for the patterns we meet.
    qsizetype n = 0, g = 0, starG = -1, starN = 0;
    // When a byte fails after a star, the star swallows one more name byte and matching resumes
    // after it: "*b" against "abab" first matches "ab", then fails at the third byte, backtracks
    // twice and ends on the last "b".
    while (n < nameLength) {
        if (g < glob.size() && glob[g] == '*') {
            starG = g++;
            starN = n;
        } else if (g < glob.size() && glob[g] == fold(name[n])) {
            ++g;
            ++n;
        } else if (starG >= 0) {
            g = starG + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc*" matches "abc".
    while (g < glob.size() && glob[g] == '*')
        ++g;
    return g == glob.size();
}
