// The settings files' format: reading and writing, byte for byte.
#include "app/SettingsFile.h"
#include "base/LocalFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SettingsFile;

namespace {

// All the values a reader gives, "<fail>" marking a failed read.
QStringList readAll(const QByteArray& bytes, int reads)
{
    // Every read is attempted even after one has failed, so a row can check that a failure lasts.
    Reader reader(bytes);
    QStringList values;
    for (int i = 0; i < reads; ++i) {
        const auto value = reader.readValue();
        values << (value ? QString::fromUtf8(*value) : QStringLiteral("<fail>"));
    }
    return values;
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reading_data();
    void reading();
    void writingIsByteExact_data();
    void writingIsByteExact();
    void roundTripOfOddNames();
    void unrepresentableValueIsNotWritten();
    void readOnlyFolderWritesNothing();
    void hugeFileIsReadOnlyAtItsHead();
    void entriesThatAreNotRegularFilesAreLeftAlone_data();
    void entriesThatAreNotRegularFilesAreLeftAlone();
    void failedWriteLeavesTheOldFile_data();
    void failedWriteLeavesTheOldFile();
    void writtenFileIsTheUsersAlone_data();
    void writtenFileIsTheUsersAlone();
};

void TestSettings::reading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("values"); // two reads
    // Values are quoted and end with CR LF. A second read with nothing left fails.
    QTest::newRow("dir example") << QByteArray("\"C:\\Music\"\r\n")
                                 << QStringList{"C:\\Music", "<fail>"};
    QTest::newRow("sk pair") << QByteArray("\"C:\\Skins\\Sunset.jpg\"\r\n\"C:\\Skins\"\r\n")
                             << QStringList{"C:\\Skins\\Sunset.jpg", "C:\\Skins"};
    QTest::newRow("empty value") << QByteArray("\"\"\r\n\"/skins\"\r\n")
                                 << QStringList{"", "/skins"};
    QTest::newRow("comma inside quotes")
        << QByteArray("\"/m/Music, old\"\r\n") << QStringList{"/m/Music, old", "<fail>"};
    // Without quotes, a value ends at a line end or a comma, so a comma inside it splits it in
    // two, as the next row shows.
    QTest::newRow("unquoted") << QByteArray("/a/b\r\n/c\r\n") << QStringList{"/a/b", "/c"};
    QTest::newRow("unquoted comma splits") << QByteArray("/a,/b\r\n") << QStringList{"/a", "/b"};
    // LF alone or CR alone also ends a line, for quoted and unquoted values alike.
    QTest::newRow("lone LF") << QByteArray("\"/a\"\n\"/b\"\n") << QStringList{"/a", "/b"};
    QTest::newRow("lone CR") << QByteArray("\"/a\"\r\"/b\"\r") << QStringList{"/a", "/b"};
    QTest::newRow("unquoted lone CR") << QByteArray("/a\r/b") << QStringList{"/a", "/b"};
    // Blanks and tabs before a value are skipped, whether it is quoted or not.
    QTest::newRow("blanks and tabs first")
        << QByteArray(" \t \"/a\"\r\n\t/b\r\n") << QStringList{"/a", "/b"};
    // After a closing quote, the reader skips everything up to the next comma or line end.
    QTest::newRow("junk after the quote")
        << QByteArray("\"/a\" junk, \"/b\"\r\n") << QStringList{"/a", "/b"};
    QTest::newRow("junk to line end")
        << QByteArray("\"/a\"xyz\r\n\"/b\"") << QStringList{"/a", "/b"};
    // Without a closing quote the value runs to the end of the data, CR LF included, and nothing
    // is left for a second read.
    QTest::newRow("missing closing quote")
        << QByteArray("\"/a/b\r\n/c") << QStringList{"/a/b\r\n/c", "<fail>"};
    QTest::newRow("one value only")
        << QByteArray("\"/pic.jpg\"\r\n") << QStringList{"/pic.jpg", "<fail>"};
    // Empty data, or blanks alone, give no value at all.
    QTest::newRow("empty file") << QByteArray() << QStringList{"<fail>", "<fail>"};
    QTest::newRow("only blanks") << QByteArray("  \t") << QStringList{"<fail>", "<fail>"};
    // The first byte is not a quote, so all four bytes, the trailing quote included, are read as
    // one unquoted value.
    QTest::newRow("binary garbage")
        << QByteArray("\x00\xff\x01\"", 4)
        << QStringList{QString::fromUtf8(QByteArray("\x00\xff\x01\"", 4)), "<fail>"};
}

void TestSettings::reading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, values);
    QCOMPARE(readAll(bytes, 2), values);
}

void TestSettings::writingIsByteExact_data()
{
    QTest::addColumn<QList<QByteArray>>("values");
    QTest::addColumn<QByteArray>("bytes");
    // Each value is written in quotes and followed by CR LF, one value per line.
    QTest::newRow("dir") << QList<QByteArray>{"C:\\Music"}
                         << QByteArray::fromHex("22433A5C4D7573696322"
                                                "0D0A");
    QTest::newRow("sk") << QList<QByteArray>{"C:\\Skins\\Sunset.jpg", "C:\\Skins"}
                        << QByteArray("\"C:\\Skins\\Sunset.jpg\"\r\n\"C:\\Skins\"\r\n");
    // An empty value is still written as a pair of quotes.
    QTest::newRow("empty skin") << QList<QByteArray>{"", "/skins"}
                                << QByteArray("\"\"\r\n\"/skins\"\r\n");
}

void TestSettings::writingIsByteExact()
{
    QFETCH(QList<QByteArray>, values);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.path() + "/dir";
    QVERIFY(write(path, values));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    // The sizes pin the rows down. For sk, 19 bytes of picture path plus two quotes and CR LF make
    // 23, and 8 bytes of folder plus 4 make 12: 35 in all.
    if (QTest::currentDataTag() == QByteArray("dir"))
        QCOMPARE(bytes.size(), 12);
    if (QTest::currentDataTag() == QByteArray("sk"))
        QCOMPARE(bytes.size(), 35);
}

void TestSettings::roundTripOfOddNames()
{
    // Non-ASCII letters, commas, blanks and single quotes must all come back unchanged.
    const QList<QByteArray> names = {"/home/ünïcödé/Müsik, alt", "/a b/c,d,e", "/-dash/'q'",
                                     "/日本語/フォルダ"};
    QTemporaryDir dir;
    const QString path = dir.path() + "/sk";
    QVERIFY(write(path, names));
    // readHead returns the file's head as an optional; the reader then gives the values back in
    // the order written.
    Reader reader(*readHead(path));
    for (const QByteArray& name : names)
        QCOMPARE(reader.readValue().value_or("<fail>"), name);
    // After the last value, a further read fails.
    QVERIFY(!reader.readValue());
}

void TestSettings::unrepresentableValueIsNotWritten()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/dir";
    QVERIFY(write(path, {"/before"}));
    // A double quote, CR or LF cannot be stored in the quoted format. canHold rejects each of
    // them, and write refuses them.
    for (const QByteArray& bad : {QByteArray("/a\"b"), QByteArray("/a\rb"), QByteArray("/a\nb")}) {
        QVERIFY(!canHold(bad));
        QVERIFY(!write(path, {bad}));
        // Each refused write leaves the earlier file as it was, byte for byte.
        QCOMPARE(*readHead(path), QByteArray("\"/before\"\r\n"));
    }
    // One bad value among good ones is enough to refuse the whole write, and the file is not even
    // created.
    QVERIFY(!write(dir.path() + "/sk", {"/fine.jpg", "/bad\"folder"}));
    QVERIFY(!QFile::exists(dir.path() + "/sk"));
}

void TestSettings::readOnlyFolderWritesNothing()
{
    QTemporaryDir dir;
    // A folder nobody can write into, root included: its path runs through a regular file.
    QFile blocker(dir.path() + "/file");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Writing under a path whose parent is a regular file fails for any user.
    QVERIFY(!write(dir.path() + "/file/dir", {"/x"}));
    // Root can write into a folder whatever its permissions, so the permission case runs only for
    // other users.
    if (geteuid() != 0) {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(!write(dir.path() + "/dir", {"/x"}));
        // Write permission is given back so that QTemporaryDir can remove the folder.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

void TestSettings::hugeFileIsReadOnlyAtItsHead()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/dir";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\"");
    // resize makes the file 300 MB long with only its first byte written.
    file.resize(300LL * 1024 * 1024); // sparse: no closing quote for 300 MB
    file.close();
    const auto head = readHead(path);
    QVERIFY(head);
    // Only MaxBytesRead bytes are read, however long the file is.
    QCOMPARE(head->size(), MaxBytesRead);
}

void TestSettings::entriesThatAreNotRegularFilesAreLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file of the user's") << "link";
    QTest::newRow("link to /dev/null") << "device link";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("folder") << "folder";
}

void TestSettings::entriesThatAreNotRegularFilesAreLeftAlone()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.path() + "/dir";
    const QString target = dir.path() + "/letter.txt";
    const QByteArray letter("Dear user, this file is not a settings file.\n");
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(letter);
    file.close();
    if (kind == "link")
        QVERIFY(QFile::link(target, path));
    else if (kind == "device link")
        QVERIFY(QFile::link("/dev/null", path));
    else if (kind == "dangling")
        QVERIFY(QFile::link(dir.path() + "/nowhere", path));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(path));
    // The entry's kind and link target are taken before the write, so the checks can show that
    // neither changed.
    const LocalFiles::Kind before = LocalFiles::kindOfEntry(path);
    const QString linkTarget = QFile::symLinkTarget(path);

    // write refuses all five kinds of entry.
    QVERIFY(!write(path, {"/Music"}));
    QCOMPARE(LocalFiles::kindOfEntry(path), before);
    QCOMPARE(QFile::symLinkTarget(path), linkTarget);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A link's target keeps its content, and writing through the dangling link creates no file at
    // its target.
    QCOMPARE(file.readAll(), letter);
    QVERIFY(!QFile::exists(dir.path() + "/nowhere"));
    // Only letter.txt and the entry at path remain, so no temporary or leftover file is left.
    QCOMPARE(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(),
        2);
    // Reading one that is not a regular file fails at once; a FIFO never waits for a writer.
    if (kind == "fifo" || kind == "folder" || kind == "dangling")
        QVERIFY(!readHead(path));
}

void TestSettings::failedWriteLeavesTheOldFile_data()
{
    QTest::addColumn<int>("fileSizeLimit");
    QTest::addColumn<int>("valueSize");
    QTest::addColumn<bool>("written");
    // Each row writes "/new" plus valueSize x's under a file size limit; 1 MB is plenty for 100
    // bytes.
    QTest::newRow("fits") << (1 << 20) << 100 << true;
    QTest::newRow("disk full at the first byte") << 0 << 100 << false;
    QTest::newRow("disk full in the middle") << 4096 << 100000 << false;
    // The quoted value is 9 bytes, exactly the limit, so the write fails only at the CR LF.
    QTest::newRow("disk full at the line end") << 9 << 3 << false; // "/new" + 3 + quotes: 11
}

// The writer runs in a child whose files cannot grow past a limit, as on a full disk: writing
// past it fails with EFBIG (SIGXFSZ ignored), as a root-free stand-in for ENOSPC.
void TestSettings::failedWriteLeavesTheOldFile()
{
    QFETCH(int, fileSizeLimit);
    QFETCH(int, valueSize);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString path = dir.path() + "/dir";
    // The old file holds a validly encoded value, so a failed write can be checked byte for byte
    // against it.
    const QByteArray old = encode({"/old/folder"});
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(old);
    file.close();

    QProcess writer;
    // The modifier runs in the child before the writer program starts, so only the writer gets the
    // limit and ignores SIGXFSZ.
    writer.setChildProcessModifier([fileSizeLimit] {
        const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
    });
    // The writer is given the file path and the value size. It prints "written" or "failed" and
    // exits with 0 or 1.
    writer.start(QStringLiteral(SETTINGS_WRITER), {path, QString::number(valueSize), "1"});
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.readAll(), QByteArray(written ? "written\n" : "failed\n"));
    QCOMPARE(writer.exitCode(), written ? 0 : 1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Success gives the new content; failure leaves the old bytes unchanged.
    QCOMPARE(file.readAll(), written ? encode({"/new" + QByteArray(valueSize, 'x')}) : old);
    // Nothing is left behind beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"dir"});
}

void TestSettings::writtenFileIsTheUsersAlone_data()
{
    QTest::addColumn<int>("oldMode"); // -1: no file yet
    QTest::newRow("new file") << -1;
    QTest::newRow("replacing one all may write") << 0666;
    QTest::newRow("replacing one others may read") << 0644;
    QTest::newRow("replacing one nobody may write") << 0444;
}

// Whatever the mode of the file it replaces and whatever the umask, the new file is 0600.
void TestSettings::writtenFileIsTheUsersAlone()
{
    QFETCH(int, oldMode);
    QTemporaryDir dir;
    const QString path = dir.path() + "/sk";
    const QByteArray name = QFile::encodeName(path);
    // The old file is created empty, and chmod then sets its mode exactly, whatever the umask.
    if (oldMode >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(::chmod(name.constData(), mode_t(oldMode)), 0);
    }
    // With umask 0, a file left at a default creation mode would show wider bits. The old mask is
    // put back right after the write.
    const mode_t umask = ::umask(0);
    const bool written = write(path, {"/new.jpg", "/"});
    ::umask(umask);
    QVERIFY(written);
    struct stat st;
    QCOMPARE(::stat(name.constData(), &st), 0);
    // Only the permission bits are compared.
    QCOMPARE(int(st.st_mode & 07777), 0600);
    QCOMPARE(*readHead(path), encode({"/new.jpg", "/"}));
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
