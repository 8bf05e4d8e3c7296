#include "controls/NamePattern.h"

#include "controls/NaturalSort.h"

NamePattern::NamePattern(const QString& pattern) : m_text(pattern)
{
    for (const QString& entry : pattern.split(QLatin1Char(';'))) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            m_entries.append(foldCase(trimmed.toUtf8()));
    }
}

bool NamePattern::matches(const QString& name) const
{
    return matches(name.toUtf8());
}

bool NamePattern::matches(const QByteArray& name) const
{
    const QByteArray folded = foldCase(name);
    for (const QByteArray& entry : m_entries) {
        if (matchesGlob(folded.constData(), folded.size(), entry))
            return true;
    }
    return false;
}

bool matchesGlob(const char* name, qsizetype nameLength, const QByteArray& glob)
{
    // Iterative matcher with one backtrack point: linear for the patterns we meet.
    qsizetype n = 0, g = 0, starG = -1, starN = 0;
    while (n < nameLength) {
        if (g < glob.size() && glob[g] == '*') {
            starG = g++;
            starN = n;
        } else if (g < glob.size() && glob[g] == name[n]) {
            ++g;
            ++n;
        } else if (starG >= 0) {
            g = starG + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*')
        ++g;
    return g == glob.size();
}
