#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A list of name patterns separated by semicolons ("*.dat ;*.mp3"). Blanks around each entry are
// ignored, "*" stands for any run of characters, and letter case is ignored.
class NamePattern {
public:
    NamePattern() = default;
    explicit NamePattern(const QString& pattern);

    QString text() const { return m_text; }
    bool matches(const QString& name) const;
    // The same for a name as the file system spells it (UTF-8).
    bool matches(const QByteArray& name) const;

private:
    QString m_text;
    QList<QByteArray> m_entries; // case-folded UTF-8, trimmed
};

// Glob match of a folded name against one folded entry; "*" matches any run of bytes.
bool matchesGlob(const char* name, qsizetype nameLength, const QByteArray& glob);
// The same, folding each byte of the name with `fold` as it goes.
bool matchesGlob(const char* name, qsizetype nameLength, const QByteArray& glob,
                 char (*fold)(char));
