#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// file: URIs as the desktop hands them over: a drag's text/uri-list, a remote control's
// OpenUri. The path is percent-decoded to its bytes, which need not be UTF-8 (LocalFiles).
namespace FileUri {

struct LocalPath {
    enum class Verdict {
        Local,       // a file: URI of this machine; `path` holds its path
        OtherScheme, // a URI of another scheme (http:, smb:...); `scheme` names it
        OtherHost,   // a file: URI of another machine
        Malformed,   // no URI, a broken escape, a NUL, a query or a fragment
    };
    Verdict verdict = Verdict::Malformed;
    QString path;
    QByteArray scheme;
};

// "file:///a/b", "file://localhost/a/b" and "file:/a/b" name /a/b. The scheme is matched
// without regard to case. A '?' or '#' left unescaped is refused: a sender that did not escape
// it in a name would otherwise have the URI name another file (or the folder above it).
LocalPath toLocalPath(QByteArrayView uri);

// The URIs of a text/uri-list, in order, without its comment lines and blank lines.
QList<QByteArray> uriList(QByteArrayView text);

} // namespace FileUri
