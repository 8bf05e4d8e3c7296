#include "base/FileUri.h"

#include "base/LocalFiles.h"

#include <optional>

namespace FileUri {

namespace {

bool isSchemeCharacter(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme before the first ':', or nothing when the text does not start with one.
std::optional<QByteArray> schemeOf(QByteArrayView uri)
{
    const qsizetype colon = uri.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(uri[i], i == 0))
            return std::nullopt;
    }
    return uri.first(colon).toByteArray().toLower();
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The bytes the escapes stand for; nothing for a broken escape or a NUL, which would end the
// name short of what was written.
std::optional<QByteArray> percentDecoded(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0')
            return std::nullopt;
        bytes.append(c);
    }
    return bytes;
}

} // namespace

LocalPath toLocalPath(QByteArrayView uri)
{
    LocalPath result;
    const std::optional<QByteArray> scheme = schemeOf(uri);
    if (!scheme)
        return result;
    result.scheme = *scheme;
    if (*scheme != "file") {
        result.verdict = LocalPath::Verdict::OtherScheme;
        return result;
    }
    QByteArrayView rest = uri.sliced(scheme->size() + 1);
    if (rest.contains('?') || rest.contains('#'))
        return result;
    if (rest.startsWith("//")) {
        rest = rest.sliced(2);
        const qsizetype slash = rest.indexOf('/');
        const QByteArrayView host = slash < 0 ? rest : rest.first(slash);
        if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0) {
            result.verdict = LocalPath::Verdict::OtherHost;
            return result;
        }
        rest = slash < 0 ? QByteArrayView() : rest.sliced(slash);
    }
    if (!rest.startsWith('/'))
        return result;
    const std::optional<QByteArray> bytes = percentDecoded(rest);
    if (!bytes)
        return result;
    result.verdict = LocalPath::Verdict::Local;
    result.path = LocalFiles::decode(*bytes);
    return result;
}

QList<QByteArray> uriList(QByteArrayView text)
{
    QList<QByteArray> uris;
    for (const QByteArray& line : text.toByteArray().split('\n')) {
        // Lines end in CR LF; blanks around a URI are no part of it (a space in a name is %20).
        const QByteArray uri = line.trimmed();
        if (!uri.isEmpty() && !uri.startsWith('#'))
            uris.append(uri);
    }
    return uris;
}

} // namespace FileUri
