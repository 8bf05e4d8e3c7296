/*
 * Case-folds UTF-8 names and orders them naturally. foldCase lowers ASCII in place and decodes to
 * Unicode only when a byte of 0x80 or above appears. naturalLess walks two folded keys together,
 * comparing bytes one by one except where both hold a digit; there compareNumbers compares the
 * whole digit runs by value and moves both indices past them. sortNaturally builds each key once,
 * sorts by key, breaks equal keys by the raw bytes, and decodes the names through LocalFiles.
 */
#include "controls/NaturalSort.h"

#include "base/LocalFiles.h"

#include <QString>

#include <algorithm>
#include <cstring>

QByteArray foldCase(const QByteArray& utf8)
{
    QByteArray folded = utf8;
    bool ascii = true;
    for (char& c : folded) {
        // On the first non-ASCII byte the partly lowered copy is abandoned and the untouched input
        // is folded whole.
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    if (ascii)
        return folded;
    return QString::fromUtf8(utf8).toCaseFolded().toUtf8();
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Compares the digit runs starting at a[i] and b[j] by value; advances both past their runs.
int compareNumbers(const QByteArray& a, qsizetype& i, const QByteArray& b, qsizetype& j)
{
    // Leading zeros are skipped but the last digit is kept, so "007" compares as "7" and "0" stays
    // "0"; then a longer run is a larger number, so "2" against "10" gives -1 by length alone, and
    // equal lengths compare digit by digit.
    while (i < a.size() && a[i] == '0' && i + 1 < a.size() && isDigit(a[i + 1]))
        ++i;
    while (j < b.size() && b[j] == '0' && j + 1 < b.size() && isDigit(b[j + 1]))
        ++j;
    qsizetype endA = i, endB = j;
    while (endA < a.size() && isDigit(a[endA]))
        ++endA;
    while (endB < b.size() && isDigit(b[endB]))
        ++endB;
    int result = 0;
    if (endA - i != endB - j)
        result = endA - i < endB - j ? -1 : 1;
    else
        result = std::memcmp(a.constData() + i, b.constData() + j, endA - i);
    i = endA;
    j = endB;
    return result;
}

} // namespace

bool naturalLess(const QByteArray& a, const QByteArray& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const int byValue = compareNumbers(a, i, b, j);
            if (byValue != 0)
                return byValue < 0;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // One key ran out first: the shorter remainder sorts first, so "track" comes before "track 2".
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b; // "Track 02" and "Track 2": a fixed order all the same
}

QStringList sortNaturally(std::vector<QByteArray> names)
{
    struct Keyed {
        QByteArray key;
        QByteArray name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (QByteArray& name : names) {
        QByteArray key = foldCase(name);
        keyed.push_back({std::move(key), std::move(name)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Keys equal after folding, as for "ABC" and "abc", are ordered by their raw bytes, so
        // equal keys still get one fixed order.
        if (a.key == b.key)
            return a.name < b.name;
        return naturalLess(a.key, b.key);
    });
    QStringList result;
    result.reserve(static_cast<qsizetype>(keyed.size()));
    for (const Keyed& k : keyed)
        result.append(LocalFiles::decode(k.name));
    return result;
}
