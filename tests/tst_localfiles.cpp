// Local file names as bytes, and files opened only when they are regular files.
#include "base/LocalFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace LocalFiles;

// Every row works inside one temporary folder that lives as long as the test object, so each data
// function makes its fixtures under its own names in it.
class TestLocalFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesKeepEveryByte_data();
    void namesKeepEveryByte();
    void randomBytesRoundTrip();
    void kinds_data();
    void kinds();
    void onlyRegularFilesAreOpened_data();
    void onlyRegularFilesAreOpened();
    void relativePaths_data();
    void relativePaths();
    void walkingUpAlwaysEnds();
    void makeFoldersMakesTheWholePath();

private:
    QTemporaryDir m_dir;
};

void TestLocalFiles::namesKeepEveryByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // Each byte that is not part of a valid UTF-8 sequence shows as one U+FFFD, so "caf\xe9.mp3"
    // shows as "caf", one replacement character, ".mp3".
    const QString bad(QChar::ReplacementCharacter);
    QTest::newRow("ascii") << QByteArray("Track 01.mp3") << "Track 01.mp3";
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5")
                           << QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5");
    QTest::newRow("latin-1") << QByteArray("caf\xe9.mp3") << "caf" + bad + ".mp3";
    // Overlong, surrogate and too-large sequences count as invalid byte by byte: "\xc0\xaf" gives
    // two replacement characters, not a slash.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                  "b")
                                    << "a" + bad + bad + "b";
    QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << bad + bad + bad;
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << bad + bad + bad;
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << bad + bad + bad + bad;
    QTest::newRow("cut sequence at the end") << QByteArray("x\xe2\x82") << "x" + bad + bad;
    QTest::newRow("lone continuation") << QByteArray("\x80x\xbf") << bad + "x" + bad;
    QTest::newRow("ff fe") << QByteArray("\xff\xfe") << bad + bad;
    // U+278E0's second half, DCE0, lies in the range that stands for bytes: it is no byte here.
    QTest::newRow("above U+FFFF beside a byte")
        << QByteArray("\xf0\xa7\xa3\xa0\xaa") << QString::fromUtf8("\xf0\xa7\xa3\xa0") + bad;
    // A bad lead byte spoils only itself: after "\xe9" the valid "\xc3\xa9" still decodes to é.
    QTest::newRow("valid after invalid")
        << QByteArray("\xe9\xc3\xa9") << bad + QString::fromUtf8("\xc3\xa9");
}

void TestLocalFiles::namesKeepEveryByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // The decoded name must give back exactly the original bytes, while displayText gives the
    // readable form the rows expect.
    const QString name = decode(bytes);
    QCOMPARE(encode(name), bytes);
    QCOMPARE(displayText(name), shown);
    // Joined with other text, the bytes still come back: a full name built from the name.
    QCOMPARE(encode("/music/" + name + "/x"), "/music/" + bytes + "/x");
}

void TestLocalFiles::randomBytesRoundTrip()
{
    // A fixed seed makes every run draw the same 5000 names, so a failure can be repeated.
    QRandomGenerator random(20261213);
    for (int i = 0; i < 5000; ++i) {
        // Lengths run from 1 to 23 bytes.
        QByteArray bytes(random.bounded(1, 24), '\0');
        for (char& c : bytes) {
            // Mostly high bytes, so that valid and invalid sequences of every length turn up.
            c = char(random.bounded(3) == 0 ? random.bounded(1, 0x80)
                                            : random.bounded(0x80, 0x100));
        }
        QCOMPARE(encode(decode(bytes)), bytes);
    }
}

void TestLocalFiles::kinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("entryKind"); // the name itself, a link not followed
    const QString d = m_dir.path();
    QFile(d + "/file").open(QIODevice::WriteOnly);
    QDir().mkpath(d + "/folder");
    ::mkfifo(QFile::encodeName(d + "/fifo").constData(), 0600);
    QFile::link(d + "/file", d + "/link-to-file");
    QFile::link(d + "/nowhere", d + "/dangling");
    // kindOf follows links and kindOfEntry does not, so a link to a file is RegularFile and Other,
    // and a dangling link is Missing and Other.
    const auto R = int(Kind::RegularFile), F = int(Kind::Folder), O = int(Kind::Other),
               M = int(Kind::Missing);
    QTest::newRow("regular file") << d + "/file" << R << R;
    QTest::newRow("folder") << d + "/folder" << F << F;
    QTest::newRow("fifo") << d + "/fifo" << O << O;
    QTest::newRow("device") << "/dev/null" << O << O;
    QTest::newRow("link to a file") << d + "/link-to-file" << R << O;
    QTest::newRow("dangling link") << d + "/dangling" << M << O;
    QTest::newRow("missing") << d + "/missing" << M << M;
    // Cut at the NUL it would name the folder: it names nothing.
    QTest::newRow("NUL inside") << d + QChar(0) + "x" << M << M;
    // An empty path names nothing and must give Missing, not the working folder.
    QTest::newRow("empty") << QString() << M << M;
}

void TestLocalFiles::kinds()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(int, entryKind);
    QCOMPARE(int(kindOf(path)), kind);
    QCOMPARE(int(kindOfEntry(path)), entryKind);
}

void TestLocalFiles::onlyRegularFilesAreOpened_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("opens");
    const QString d = m_dir.path();
    QFile file(d + "/picture");
    file.open(QIODevice::WriteOnly);
    file.write("bytes");
    file.close();
    ::mkfifo(QFile::encodeName(d + "/waiting-fifo").constData(), 0600);
    QFile::link(d + "/waiting-fifo", d + "/link-to-fifo");
    // A socket of its own, bound and listening on no network: a name in the temporary folder.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(d + "/socket");
    // At most sizeof sun_path bytes are copied, terminator included, so a long temporary path is
    // cut rather than overrunning the address.
    qstrncpy(address.sun_path, socketName.constData(), sizeof address.sun_path);
    ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(sock);
    QTest::newRow("regular file") << d + "/picture" << true;
    QTest::newRow("fifo with no writer") << d + "/waiting-fifo" << false;
    QTest::newRow("link to a fifo") << d + "/link-to-fifo" << false;
    QTest::newRow("socket") << d + "/socket" << false;
    QTest::newRow("character device") << "/dev/zero" << false;
    QTest::newRow("folder") << d << false;
    QTest::newRow("missing") << d + "/missing" << false;
    // A NUL inside the path must refuse the open rather than cut the name back to the regular file
    // before it.
    QTest::newRow("NUL after a file's name") << d + "/picture" + QChar(0) + "x" << false;
}

void TestLocalFiles::onlyRegularFilesAreOpened()
{
    QFETCH(QString, path);
    QFETCH(bool, opens);
    // A FIFO opened for reading the ordinary way would wait here for a writer for ever.
    const int fd = openRegularFile(path);
    QCOMPARE(fd >= 0, opens);
    if (fd >= 0)
        ::close(fd);
    // The limit is 1 MiB; the five bytes written above fit well within it.
    const auto bytes = readRegularFile(path, 1 << 20);
    QCOMPARE(bytes.has_value(), opens);
    if (opens)
        QCOMPARE(*bytes, QByteArray("bytes"));
}

void TestLocalFiles::relativePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("absolute"); // below the working folder, "" for the folder itself
    QTest::newRow("dot") << "."
                         << "";
    QTest::newRow("name") << "x"
                          << "/x";
    QTest::newRow("tilde is a name") << "~/x"
                                     << "/~/x";
    QTest::newRow("dot dot inside") << "a/../b/./c/"
                                    << "/b/c";
}

void TestLocalFiles::relativePaths()
{
    QFETCH(QString, path);
    QFETCH(QString, absolute);
    const QString working = QDir::currentPath();
    // The relative path is resolved against the working folder, so it is set to the temporary
    // folder.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const QString result = absolutePath(path);
    // The working folder is put back before any comparison, because a failing QCOMPARE returns at
    // once and would leave it changed for later tests.
    QDir::setCurrent(working);
    QCOMPARE(result, m_dir.path() + absolute);
    // Empty parts, "." and ".." are folded away: "/a/b/../c//d/" loses b, the double slash and the
    // trailing slash, giving "/a/c/d".
    QCOMPARE(absolutePath("/a/b/../c//d/"), QString("/a/c/d"));
    QCOMPARE(absolutePath("/.."), QString("/"));
    // ".." at the root stays at the root, so "/../a/./../../b" goes /, /a, /, / and then to "/b".
    QCOMPARE(absolutePath("/../a/./../../b"), QString("/b"));
}

void TestLocalFiles::walkingUpAlwaysEnds()
{
    QStringList chain;
    // parentFolder of "/" gives an empty string, which ends the loop after "/".
    for (QString p = absolutePath("/a/b/c"); !p.isEmpty(); p = parentFolder(p))
        chain << p;
    QCOMPARE(chain, QStringList({"/a/b/c", "/a/b", "/a", "/"}));
    QCOMPARE(fileName("/a/b"), QString("b"));
    QCOMPARE(fileName("/"), QString("/"));
    // A relative name never reaches the walk as it stands: made absolute first, it ends too.
    int steps = 0;
    for (QString p = absolutePath("x/y"); !p.isEmpty(); p = parentFolder(p))
        QVERIFY(++steps < 4096);
}

void TestLocalFiles::makeFoldersMakesTheWholePath()
{
    // The byte 0xe9 on its own is not UTF-8, so one folder name holds a byte that is kept only
    // through decode.
    const QString deep = m_dir.path() + "/made/" + decode("caf\xe9") + "/tembro-player";
    QVERIFY(makeFolders(deep));
    QVERIFY(isFolder(deep));
    struct stat st;
    QCOMPARE(::stat(encode(deep).constData(), &st), 0);
    // Only the permission bits are compared: new folders must be readable by the owner alone.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QVERIFY(makeFolders(deep)); // already there
    // QTemporaryDir cannot remove what its own encoding cannot name.
    ::rmdir(encode(deep).constData());
    ::rmdir(encode(parentFolder(deep)).constData());
    QFile(m_dir.path() + "/plain").open(QIODevice::WriteOnly);
    // A path that has to pass through a regular file cannot be made, and makeFolders reports
    // false.
    QVERIFY(!makeFolders(m_dir.path() + "/plain/below-a-file"));
}

QTEST_GUILESS_MAIN(TestLocalFiles)
#include "tst_localfiles.moc"
