// Opening from the desktop: the command line and file: URIs as the program reads them, and the
// one route that opens a path handed over (the window's OpenPath command), reached through the
// command table and by drops on the real window.
#include "TestSupport.h"

#include "app/CommandLine.h"
#include "app/Module1.h"
#include "app/Program.h"
#include "base/FileUri.h"
#include "base/LocalFiles.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// The usage text that the help and misuse rows expect.
const QByteArray Usage = "Usage: tembro-player [--] [PATH]\n";

// Builds a QString from raw bytes through LocalFiles::decode, so names that are not UTF-8, such as
// "\xff", can be made and compared.
QString rawName(const char* bytes)
{
    return LocalFiles::decode(QByteArray(bytes));
}

// A copy of a fixture under a name of any bytes.
void copyFixtureAs(const QString& fixtureName, const QString& target)
{
    // The copy first lands under the ASCII name "copying" in the target's own folder; ::rename
    // then gives it the target's exact bytes from LocalFiles::systemName. Both names share one
    // folder, so the rename never crosses file systems.
    const QString plain = LocalFiles::parentFolder(target) + QStringLiteral("/copying");
    copyFixture(fixtureName, plain);
    if (::rename(QFile::encodeName(plain).constData(), LocalFiles::systemName(target).constData()))
        qFatal("cannot name a copy %s", qPrintable(LocalFiles::displayText(target)));
}

QByteArray fileUriOf(const QString& path)
{
    return "file://" + LocalFiles::encode(path).toPercentEncoding("/");
}

QByteArray settingsLine(const QString& folder)
{
    // The folder's bytes in quotes, ended by CRLF: the line init writes to "dir" and openPath
    // expects there after exit.
    return '"' + LocalFiles::encode(folder) + "\"\r\n";
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// A drag over the window and a drop at `at`, as the window system hands them to the window.
struct DragOutcome {
    // True only when both the enter and the move event were accepted.
    bool taken = false; // the cursor says the window takes it
    // The action the move event settled on; meaningful only when taken is true.
    Qt::DropAction action = Qt::IgnoreAction;
};

DragOutcome dragAndDrop(QWidget& window, QPoint at, const QMimeData& data, Qt::DropActions actions)
{
    // The events go to the window's QWindow, so Qt routes them to the widget under the point as it
    // does for the window system's own events.
    QWindow* handle = window.windowHandle();
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    DragOutcome outcome{enter.isAccepted() && move.isAccepted(), move.dropAction()};
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    // Only a warning: the test compares what the drag answered, not the drop.
    if (drop.isAccepted() != outcome.taken)
        qWarning("the drop was answered otherwise than the drag");
    return outcome;
}

// A point of the window's background: no control under it (the labels let clicks through).
QPoint backgroundPoint(QWidget& window)
{
    // Scans from near the bottom upward in 7 px steps, 4 px inside the edges, and takes the first
    // point where childAt finds no child.
    for (int y = window.height() - 4; y > 0; y -= 7) {
        for (int x = 4; x < window.width(); x += 7) {
            if (!window.childAt(QPoint(x, y)))
                return {x, y};
        }
    }
    // Ends the run when every probed point lies on a control.
    qFatal("the window has no background to drop on");
}

} // namespace

// init builds a fresh machine and Program before each test; m_programFolder lives as long as the
// test object, so its files are shared by every test.
class TestOpen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void commandLine_data();
    void commandLine();
    void fileUri_data();
    void fileUri();
    void uriList();
    void openPath_data();
    void openPath();
    void aFileNewToTheFolderShownPlays();
    void videoCdRootPlaysTheDisc();
    void drops_data();
    void drops();

private:
    QString resolve(QString text) const;
    QString refusalShown() const;
    // A null string when nothing has started playing yet.
    QString firstStarted() const { return m_started.isEmpty() ? QString() : m_started.first(); }
    std::unique_ptr<FakeMachine> m_machine;
    std::unique_ptr<Program> m_program;
    QTemporaryDir m_programFolder;
    QString m_music, m_odd, m_start;
    QStringList m_started; // the names the player began to play
};

void TestOpen::initTestCase()
{
    // Real time: a file stays the one playing while it is checked.
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}});
}

void TestOpen::init()
{
    // These are statics, so they are cleared before each test and none starts with the previous
    // test's skin.
    Module1::SkinPath.clear();
    Module1::SkinFolder.clear();
    m_machine = std::make_unique<FakeMachine>();
    m_music = m_machine->disk + "/music";
    copyFixture("tone.mp3", m_music + "/a.mp3");
    copyFixture("tone.mp2", m_music + "/b.mp2");
    copyFixture("tone.wma", m_music + "/c.wma");
    // A file of a type the list does not admit, next to the media.
    makeFile(m_music + "/notes.txt", "not in the playlist");
    copyFixture("tone.mp3", m_music + "/.hidden.mp3");
    QDir().mkpath(m_machine->disk + "/empty");
    // Names as people have them: a leading dash, a newline, bytes that are not UTF-8.
    m_odd = m_machine->disk + "/odd";
    QDir().mkpath(m_odd);
    copyFixtureAs("tone.mp3", m_odd + "/-x.mp3");
    copyFixtureAs("tone.mp3", m_odd + "/new\nline.mp3");
    copyFixtureAs("tone.mp3", m_odd + '/' + rawName("\xff.mp3"));
    // A pipe under a media name, for the row that must refuse it.
    QVERIFY(::mkfifo(LocalFiles::systemName(m_odd + "/fifo.mp3").constData(), 0600) == 0);
    // The folder remembered from the last run, where the window starts.
    m_start = m_machine->disk + "/start";
    copyFixture("tone.mp3", m_start + "/z.mp3");
    // The window starts in the folder this file names.
    makeFile(m_programFolder.path() + "/dir", settingsLine(m_start));
    // m_programFolder persists between tests, so any "sk" left by an earlier test is removed.
    QFile::remove(m_programFolder.path() + "/sk");
    m_program = std::make_unique<Program>(m_programFolder.path(), *m_machine->volumes, [] {});
    m_started.clear();
    MediaPlayer* player = m_program->window().MediaPlayer1;
    // Each new player gets its own connection, and m_started was just emptied.
    connect(player, &MediaPlayer::playbackStarted, this,
            [this, player] { m_started << player->FileName(); });
    showActive(m_program->window());
}

void TestOpen::cleanup()
{
    // The program goes first, ending any playback from the test's folders.
    m_program.reset();
    // openPath makes m_odd the current folder; leaving it lets the temporary folders go.
    QDir::setCurrent(QDir::tempPath());
    ::chmod(QFile::encodeName(m_machine->disk + "/locked").constData(), 0700);
    // Qt's removal of the temporary folder cannot name a file whose name is not UTF-8.
    ::unlink(LocalFiles::systemName(m_odd + '/' + rawName("\xff.mp3")).constData());
}

// Replaces the placeholders of the data rows with this test's folders, so "@odd/@ff.mp3" becomes
// m_odd, a slash, the decoded 0xFF byte and ".mp3".
QString TestOpen::resolve(QString text) const
{
    return text.replace("@music", m_music)
        .replace("@odd", m_odd)
        .replace("@start", m_start)
        .replace("@disk", m_machine->disk)
        .replace("@ff", rawName("\xff"));
}

// The text of the box that says why a path did not play, while it is up.
QString TestOpen::refusalShown() const
{
    // The box is found by object name; a missing or hidden box yields a null string.
    auto* box = m_program->window().findChild<QMessageBox*>("openRefusal");
    return box && box->isVisible() ? box->text() : QString();
}

void TestOpen::commandLine_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    // The expected CommandLine::Action, stored as int.
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("path"); // "<none>" when none
    QTest::addColumn<int>("status");      // -1: the program runs
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    const int run = int(CommandLine::Action::Run), misuse = int(CommandLine::Action::Misuse);
    const QByteArray none = "<none>";
    QTest::newRow("nothing") << QByteArrayList{} << run << none << -1 << QByteArray()
                             << QByteArray();
    QTest::newRow("a file") << QByteArrayList{"song.mp3"} << run << QByteArray("song.mp3") << -1
                            << QByteArray() << QByteArray();
    // After "--", "-x.mp3" is a path; alone, as the unknown-option row shows, it is an option.
    QTest::newRow("a dash name after --")
        << QByteArrayList{"--", "-x.mp3"} << run << QByteArray("-x.mp3") << -1 << QByteArray()
        << QByteArray();
    QTest::newRow("a dash name as ./")
        << QByteArrayList{"./-x.mp3"} << run << QByteArray("./-x.mp3") << -1 << QByteArray()
        << QByteArray();
    QTest::newRow("-- after --") << QByteArrayList{"--", "--"} << run << QByteArray("--") << -1
                                 << QByteArray() << QByteArray();
    QTest::newRow("a lone dash") << QByteArrayList{"-"} << run << QByteArray("-") << -1
                                 << QByteArray() << QByteArray();
    QTest::newRow("bytes and a newline")
        << QByteArrayList{"/m/\xff\nb.mp3"} << run << QByteArray("/m/\xff\nb.mp3") << -1
        << QByteArray() << QByteArray();
    // Only the first path opens; each further path, even one after "--", gets its own line on
    // standard error, and the program still runs.
    QTest::newRow("a selection: the first counts")
        << QByteArrayList{"/m/a.mp3", "/m/b.mp3", "--", "-c.mp3"} << run << QByteArray("/m/a.mp3")
        << -1 << QByteArray()
        << QByteArray("tembro-player: only the first path opens; ignored: '/m/b.mp3'\n"
                      "tembro-player: only the first path opens; ignored: '-c.mp3'\n");
    QTest::newRow("an unknown option")
        << QByteArrayList{"-x.mp3"} << misuse << none << 2 << QByteArray()
        << "tembro-player: unknown option '-x.mp3'\n" + Usage;
    // An option after a path is still an option, and an unknown one is misuse with status 2.
    QTest::newRow("an option after a path")
        << QByteArrayList{"a.mp3", "--full"} << misuse << none << 2 << QByteArray()
        << "tembro-player: unknown option '--full'\n" + Usage;
    // Qt's own options are none of the program's.
    QTest::newRow("Qt's -stylesheet")
        << QByteArrayList{"-stylesheet", "x.qss"} << misuse << none << 2 << QByteArray()
        << "tembro-player: unknown option '-stylesheet'\n" + Usage;
    // --help wins over a path given before it and exits with status 0.
    QTest::newRow("help") << QByteArrayList{"a.mp3", "--help"} << int(CommandLine::Action::ShowHelp)
                          << none << 0 << Usage << QByteArray();
    QTest::newRow("-h") << QByteArrayList{"-h"} << int(CommandLine::Action::ShowHelp) << none << 0
                        << Usage << QByteArray();
    QTest::newRow("version") << QByteArrayList{"--version"} << int(CommandLine::Action::ShowVersion)
                             << none << 0 << QByteArray("Tembro Player 1.00\n") << QByteArray();
}

void TestOpen::commandLine()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(int, action);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const CommandLine line = CommandLine::parse(arguments);
    QCOMPARE(int(line.action()), action);
    // The path is optional; its bytes are compared, so names that are not UTF-8 compare exactly.
    QCOMPARE(line.path() ? LocalFiles::encode(*line.path()) : QByteArray("<none>"), path);
    QCOMPARE(line.exitStatus().value_or(-1), status);
    // The output need only begin with the expected text, which is printed on failure.
    QVERIFY2(line.standardOutput().startsWith(out), line.standardOutput().constData());
    // Output expected empty must be empty, and output expected non-empty must not be.
    QCOMPARE(out.isEmpty(), line.standardOutput().isEmpty());
    QCOMPARE(line.standardError(), err);
}

void TestOpen::fileUri_data()
{
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QByteArray>("path"); // the bytes of the path, or the scheme
    using Verdict = FileUri::LocalPath::Verdict;
    // Only Local rows compare a path, and only OtherScheme rows compare a scheme.
    const int local = int(Verdict::Local), malformed = int(Verdict::Malformed);
    QTest::newRow("file:///") << QByteArray("file:///m/a%20b.mp3") << local
                              << QByteArray("/m/a b.mp3");
    // Scheme and host compare without regard to case, and localhost counts as this machine.
    QTest::newRow("localhost, capitals")
        << QByteArray("FILE://LocalHost/m/a.mp3") << local << QByteArray("/m/a.mp3");
    QTest::newRow("file:/ alone") << QByteArray("file:/m/a.mp3") << local << QByteArray("/m/a.mp3");
    // Escaped bytes are taken as bytes, even when they are not UTF-8.
    QTest::newRow("not UTF-8") << QByteArray("file:///m/%FF%fe.mp3") << local
                               << QByteArray("/m/\xff\xfe.mp3");
    QTest::newRow("UTF-8 left unescaped")
        << QByteArray("file:///m/\xc3\xa9.mp3") << local << QByteArray("/m/\xc3\xa9.mp3");
    QTest::newRow("an escaped newline")
        << QByteArray("file:///m/a%0Ab.mp3") << local << QByteArray("/m/a\nb.mp3");
    QTest::newRow("http") << QByteArray("http://127.0.0.1/a.mp3") << int(Verdict::OtherScheme)
                          << QByteArray("http");
    QTest::newRow("smb") << QByteArray("smb://server/share/a.mp3") << int(Verdict::OtherScheme)
                         << QByteArray("smb");
    QTest::newRow("another machine")
        << QByteArray("file://server/m/a.mp3") << int(Verdict::OtherHost) << QByteArray();
    QTest::newRow("a plain path") << QByteArray("/m/a.mp3") << malformed << QByteArray();
    QTest::newRow("no path") << QByteArray("file://") << malformed << QByteArray();
    QTest::newRow("a relative path") << QByteArray("file:a.mp3") << malformed << QByteArray();
    // An escaped NUL cannot be part of a local path.
    QTest::newRow("a NUL") << QByteArray("file:///m/a%00.mp3") << malformed << QByteArray();
    QTest::newRow("a broken escape")
        << QByteArray("file:///m/a%G1.mp3") << malformed << QByteArray();
    QTest::newRow("a cut escape") << QByteArray("file:///m/a%F") << malformed << QByteArray();
    // A '#' or a '?' inside the URI makes it malformed rather than part of the name.
    QTest::newRow("a fragment") << QByteArray("file:///m/#1.mp3") << malformed << QByteArray();
    QTest::newRow("a query") << QByteArray("file:///m/what?.mp3") << malformed << QByteArray();
}

void TestOpen::fileUri()
{
    QFETCH(QByteArray, uri);
    QFETCH(int, verdict);
    QFETCH(QByteArray, path);
    const FileUri::LocalPath local = FileUri::toLocalPath(uri);
    QCOMPARE(int(local.verdict), verdict);
    // For OtherHost and Malformed only the verdict is checked.
    if (local.verdict == FileUri::LocalPath::Verdict::Local)
        QCOMPARE(LocalFiles::encode(local.path), path);
    else if (local.verdict == FileUri::LocalPath::Verdict::OtherScheme)
        QCOMPARE(local.scheme, path);
}

void TestOpen::uriList()
{
    // Comment and blank lines are dropped, spaces around a URI are trimmed, and lines may end with
    // CRLF or LF alone.
    QCOMPARE(FileUri::uriList("# from a file manager\r\nfile:///m/a.mp3\r\n\r\n"
                              "  file:///m/b.mp3  \r\nhttp://127.0.0.1/c\n"),
             (QByteArrayList{"file:///m/a.mp3", "file:///m/b.mp3", "http://127.0.0.1/c"}));
    // Empty input yields an empty list.
    QCOMPARE(FileUri::uriList(""), QByteArrayList());
}

// Each row hands the window a path through its command table; at exit, `dir` holds the folder
// shown, as browsing there would have left it ("@start": the folder remembered before).
void TestOpen::openPath_data()
{
    QTest::addColumn<QString>("given");
    // "@start" in this column means the window stayed where it started.
    QTest::addColumn<QString>("folder"); // the folder the lists show afterwards
    QTest::addColumn<QString>("plays");  // the full name that plays; empty: nothing
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a file") << "@music/b.mp2"
                            << "@music"
                            << "@music/b.mp2" << QString();
    QTest::newRow("a folder: entry 0") << "@music"
                                       << "@music"
                                       << "@music/a.mp3" << QString();
    QTest::newRow("a path with . and ..") << "@music/./../music//c.wma"
                                          << "@music"
                                          << "@music/c.wma" << QString();
    // Relative to m_odd, which openPath makes the current folder.
    QTest::newRow("relative, a leading dash") << "./-x.mp3"
                                              << "@odd"
                                              << "@odd/-x.mp3" << QString();
    QTest::newRow("a newline in the name") << "@odd/new\nline.mp3"
                                           << "@odd"
                                           << "@odd/new\nline.mp3" << QString();
    QTest::newRow("bytes that are not UTF-8") << "@odd/@ff.mp3"
                                              << "@odd"
                                              << "@odd/@ff.mp3" << QString();
    // A refused file still opens its folder when the folder exists; the box says why nothing
    // plays.
    QTest::newRow("a type the list does not admit: the folder opens")
        << "@music/notes.txt"
        << "@music" << QString()
        << "\"@music/notes.txt\" is not a file the player plays: it plays .dat, .mp3, .mp2, "
           ".avi, .mpa, .mpe and .wma files.";
    QTest::newRow("a hidden file: the folder opens")
        << "@music/.hidden.mp3"
        << "@music" << QString()
        << "\"@music/.hidden.mp3\" is hidden, and the file list shows no hidden files.";
    QTest::newRow("a folder without media")
        << "@disk/empty"
        << "@disk/empty" << QString()
        << "\"@disk/empty\" holds no file the player plays: it plays .dat, .mp3, .mp2, .avi, "
           ".mpa, .mpe and .wma files.";
    // Browsing into it opens it too; root reads every folder, so the row needs another user.
    QTest::newRow("an unreadable folder: it opens, nothing plays")
        << "@disk/locked"
        << "@disk/locked" << QString() << "The folder \"@disk/locked\" cannot be read.";
    // A missing path opens nothing, so the lists stay on the remembered folder.
    QTest::newRow("missing") << "@music/gone.mp3"
                             << "@start" << QString() << "\"@music/gone.mp3\" does not exist.";
    QTest::newRow("on a drive that has gone")
        << "/media/tembro-gone/a.mp3"
        << "@start" << QString() << "\"/media/tembro-gone/a.mp3\" does not exist.";
    QTest::newRow("a FIFO") << "@odd/fifo.mp3"
                            << "@start" << QString()
                            << "\"@odd/fifo.mp3\" is a pipe, device or socket, not a file: only "
                               "files play.";
    QTest::newRow("a device") << "/dev/null"
                              << "@start" << QString()
                              << "\"/dev/null\" is a pipe, device or socket, not a file: only "
                                 "files play.";
    // An empty name is refused before anything opens.
    QTest::newRow("an empty name") << ""
                                   << "@start" << QString() << "No file or folder was named.";
}

void TestOpen::openPath()
{
    QFETCH(QString, given);
    QFETCH(QString, folder);
    QFETCH(QString, plays);
    QFETCH(QString, refusal);
    given = resolve(given), folder = resolve(folder), plays = resolve(plays);
    // The refusal text is expected with U+FFFD wherever a name holds the decoded 0xFF byte.
    refusal = resolve(refusal).replace(rawName("\xff"), QChar(0xFFFD));
    Form1& form = m_program->window();
    // The locked folder is made here, with a media file in it, and then set to mode 0; cleanup
    // restores its mode.
    if (given.endsWith("/locked")) {
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        QVERIFY(QDir().mkpath(given));
        copyFixture("tone.mp3", given + "/a.mp3");
        QVERIFY(::chmod(QFile::encodeName(given).constData(), 0) == 0);
    }
    QDir::setCurrent(m_odd); // where a relative name is taken from
    // runRemoteCommand returns the refusal text, empty when the path opened; the same text must be
    // in the box while it is up.
    QCOMPARE(form.runRemoteCommand(RemoteCommand::OpenPath, given), refusal);
    QCOMPARE(refusalShown(), refusal);
    QCOMPARE(form.Dir1->path(), folder);
    QCOMPARE(form.File1->path(), folder);
    // Every row stays on the disk drive.
    QCOMPARE(form.Drive1->drive(), m_machine->disk + '/');
    QCOMPARE(form.MediaPlayer1->FileName(), plays);
    if (!plays.isEmpty()) {
        // Started as a double-click on its entry starts it: Previous, Next and the loop go on
        // from there.
        const int index = form.File1->selectedIndex();
        // The entry selected is the file that plays, and the index follows that entry.
        QCOMPARE(form.File1->entryName(index), LocalFiles::fileName(plays));
        QCOMPARE(form.CurrentIndex, qint16(index));
        QCOMPARE(form.Label1->text(), LocalFiles::displayText(LocalFiles::fileName(plays)));
        QVERIFY(form.MediaPlayer1->isVisible());
        QVERIFY(form.Label3->isHidden());
        QVERIFY(form.Timer1->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!m_started.isEmpty(), 15000);
        QCOMPARE(firstStarted(), plays);
    } else {
        QVERIFY(!form.MediaPlayer1->isVisible());
        // When nothing plays, the index is expected to be 0.
        QCOMPARE(form.CurrentIndex, qint16(0));
    }
    // Exit writes "dir"; it must name the folder the lists showed.
    m_program->exit();
    QCOMPARE(contents(m_programFolder.path() + "/dir"), settingsLine(folder));
}

// The folder shown was listed before the file came: it is read again.
void TestOpen::aFileNewToTheFolderShownPlays()
{
    Form1& form = m_program->window();
    QCOMPARE(form.Dir1->path(), m_start);
    copyFixture("tone.mp2", m_start + "/new.mp2");
    // new.mp2 sorts before z.mp3, so the folder read again puts it at entry 0.
    QCOMPARE(form.runRemoteCommand(RemoteCommand::OpenPath, m_start + "/new.mp2"), QString());
    QCOMPARE(form.MediaPlayer1->FileName(), m_start + "/new.mp2");
    QCOMPARE(form.CurrentIndex, qint16(0));
}

// The desktop hands over a Video CD's mount folder: it plays as Play VCD plays, from that disc
// (here the first drive, where Play VCD would take the last).
void TestOpen::videoCdRootPlaysTheDisc()
{
    // A second program over volumes that list the disk last, sharing the settings folder with
    // m_program.
    Program program(m_programFolder.path(), *m_machine->diskLastVolumes, [] {});
    Form1& form = program.window();
    showActive(form);
    // Starts away from 0, so the 0 expected below comes from opening the disc.
    form.CurrentIndex = 2;
    QCOMPARE(form.openPath(m_machine->videoCd), QString());
    QCOMPARE(form.Drive1->drive(), m_machine->videoCd + '/');
    // The disc's root leads to its MPEGAV folder and to AVSEQ01.DAT there.
    QCOMPARE(form.Dir1->path(), m_machine->videoCd + "/MPEGAV");
    QCOMPARE(form.MediaPlayer1->FileName(), m_machine->videoCd + "/MPEGAV/AVSEQ01.DAT");
    QCOMPARE(form.File1->selectedIndex(), 0);
    QCOMPARE(form.CurrentIndex, qint16(0));
    QVERIFY(form.MediaPlayer1->isVisible());
    // As Play VCD: the title and the welcome text as they were.
    QCOMPARE(form.Label1->text(), QString());
    QVERIFY(!form.Label3->isHidden());
    // Any other folder of the disc is a folder like others.
    QCOMPARE(form.openPath(m_machine->videoCd + "/MPEGAV/"), QString());
    QCOMPARE(form.MediaPlayer1->FileName(), m_machine->videoCd + "/MPEGAV/AVSEQ01.DAT");
    QVERIFY(form.Label3->isHidden());
}

// Drags of every kind over the lists, the picture and the background; what is taken opens.
void TestOpen::drops_data()
{
    QTest::addColumn<QString>("over"); // a control's object name, or "" for the background
    QTest::addColumn<QString>("format");
    // Each @uri(path) becomes that path's file: URI before the drop.
    QTest::addColumn<QString>("payload"); // @uri(path) stands for that path's file: URI
    QTest::addColumn<int>("actions");
    // The action the cursor is expected to show; 0 means the drag is refused.
    QTest::addColumn<int>("action"); // what the cursor says: 0 the drag is refused
    QTest::addColumn<QString>("plays");
    const int copyOrMove = Qt::CopyAction | Qt::MoveAction;
    const QString uriList = "text/uri-list";
    QTest::newRow("a file on the file list") << "File1" << uriList << "@uri(@music/b.mp2)\r\n"
                                             << copyOrMove << int(Qt::CopyAction) << "@music/b.mp2";
    QTest::newRow("a folder on the folder list")
        << "Dir1" << uriList << "@uri(@music)\r\n"
        << copyOrMove << int(Qt::CopyAction) << "@music/a.mp3";
    QTest::newRow("bytes not UTF-8 on the picture")
        << "MediaPlayer1" << uriList << "@uri(@odd/@ff.mp3)\r\n"
        << copyOrMove << int(Qt::CopyAction) << "@odd/@ff.mp3";
    QTest::newRow("a selection on the background: the first counts")
        << "" << uriList << "# two files\r\nfile://localhost@music/c.wma\r\n@uri(@music/a.mp3)\r\n"
        << copyOrMove << int(Qt::CopyAction) << "@music/c.wma";
    // A drag offering only a link is taken as a link.
    QTest::newRow("a link offered on the drive list")
        << "Drive1" << uriList << "@uri(@music/b.mp2)\r\n"
        << int(Qt::LinkAction) << int(Qt::LinkAction) << "@music/b.mp2";
    // A missing file is a file: URI like others: the drop is taken, and the box says why.
    QTest::newRow("a file gone") << "File1" << uriList << "@uri(@music/gone.mp3)\r\n"
                                 << copyOrMove << int(Qt::CopyAction) << QString();
    QTest::newRow("a move alone, which would take the file away")
        << "File1" << uriList << "@uri(@music/b.mp2)\r\n"
        << int(Qt::MoveAction) << 0 << QString();
    QTest::newRow("text") << "File1"
                          << "text/plain"
                          << "@music/b.mp2" << copyOrMove << 0 << QString();
    // A URI list whose first URI is not local is refused as a whole, even when a file follows, as
    // the next row shows.
    QTest::newRow("an http URL") << "Dir1" << uriList << "http://127.0.0.1/a.mp3\r\n"
                                 << copyOrMove << 0 << QString();
    QTest::newRow("http first, a file after")
        << "" << uriList << "http://127.0.0.1/a.mp3\r\n@uri(@music/b.mp2)\r\n"
        << copyOrMove << 0 << QString();
    QTest::newRow("another machine's file") << "" << uriList << "file://server/m/b.mp2\r\n"
                                            << copyOrMove << 0 << QString();
}

void TestOpen::drops()
{
    QFETCH(QString, over);
    QFETCH(QString, format);
    QFETCH(QString, payload);
    QFETCH(int, actions);
    QFETCH(int, action);
    QFETCH(QString, plays);
    Form1& form = m_program->window();
    // The player is shown so it has an area to drop on.
    form.MediaPlayer1->show(); // the picture's place, to drop on
    // The resolved payload becomes bytes first, so names that are not UTF-8 survive into the URI.
    QByteArray bytes = LocalFiles::encode(resolve(payload));
    // @uri(...) stands for a file: URI, escaped as a file manager escapes it.
    for (qsizetype at; (at = bytes.indexOf("@uri(")) >= 0;) {
        const qsizetype end = bytes.indexOf(')', at);
        bytes.replace(at, end + 1 - at,
                      fileUriOf(LocalFiles::decode(bytes.mid(at + 5, end - at - 5))));
    }
    QMimeData data;
    data.setData(format, bytes);
    // An empty name drops on the window itself, at a point with no control under it.
    QWidget* target = over.isEmpty() ? &form : form.findChild<QWidget*>(over);
    QVERIFY(target);
    const QPoint at =
        over.isEmpty() ? backgroundPoint(form) : target->mapTo(&form, target->rect().center());
    const DragOutcome outcome = dragAndDrop(form, at, data, Qt::DropActions(actions));
    QCOMPARE(outcome.taken, action != 0);
    // The action is compared only for a drag that was taken.
    if (outcome.taken)
        QCOMPARE(int(outcome.action), action);
    QCOMPARE(form.MediaPlayer1->FileName(), resolve(plays));
    if (!plays.isEmpty()) {
        // A drop that plays opens the file's own folder in the folder list.
        QCOMPARE(form.Dir1->path(), LocalFiles::parentFolder(resolve(plays)));
        QTRY_VERIFY_WITH_TIMEOUT(!m_started.isEmpty(), 15000);
        QCOMPARE(firstStarted(), resolve(plays));
    } else {
        // A drop that plays nothing leaves the lists on the remembered folder.
        QCOMPARE(form.Dir1->path(), m_start);
    }
    // Only the row with the missing file shows a box; refused drags show none.
    QCOMPARE(refusalShown().isEmpty(), QTest::currentDataTag() != QByteArray("a file gone"));
}

QTEST_MAIN(TestOpen)
#include "tst_open.moc"
