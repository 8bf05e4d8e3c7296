// Bad input of every kind: broken and odd media in the real folder loop, folders and volumes
// that vanish, a kill while the settings are written, and a player that media cannot steer.
#include "TestSupport.h"

#include "app/SettingsFile.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

QByteArray fixtureBytes(const QString& name)
{
    QFile file(fixture(name));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A UDP port on loopback that nobody uses at this moment.
quint16 freeLoopbackUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Whether any UDP socket, on any address, is bound to the port: /proc lists them as
// "sl local_address:PORT ..." with the port in hexadecimal.
bool udpPortInUse(quint16 port)
{
    const QByteArray needle = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char* table : {"/proc/self/net/udp", "/proc/self/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) {
            const QList<QByteArray> columns = line.simplified().split(' ');
            if (columns.size() > 1 && columns.at(1).endsWith(needle))
                return true;
        }
    }
    return false;
}

// An ID3v2.3 tag that carries `picture` as the front cover (APIC), to go in front of an mp3.
QByteArray tagWithCover(const QByteArray& mimeType, const QByteArray& picture)
{
    const QByteArray body = '\0' + mimeType + '\0' + '\x03' + '\0' + picture;
    QByteArray frame = "APIC";
    for (const int shift : {24, 16, 8, 0})
        frame += char((body.size() >> shift) & 0xff);
    frame += QByteArray(2, '\0') + body;
    QByteArray tag = QByteArray("ID3\x03\0\0", 6);
    for (const int shift : {21, 14, 7, 0}) // its size, seven bits a byte
        tag += char((frame.size() >> shift) & 0x7f);
    return tag + frame;
}

// The largest this process has been, in megabytes.
long peakResidentMb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

class TestHardEdges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useFastEngine(); }
    void loopCarriesOnPastBrokenAndOddFiles();
    void folderOfBrokenFilesDoesNotSpin();
    void videoCdAndFolderVanishWhilePlaying();
    void killDuringTheWriteNeverLeavesAHalfFile();
    void mediaCannotMakeThePlayerOpenOtherFiles_data();
    void mediaCannotMakeThePlayerOpenOtherFiles();
    void userMpvConfigurationHasNoEffect();
    void soundOutputThatDiesIsDropped();
    void coverTooLargeIsNeitherDecodedNorShown();
    void streamDescriptionOpensNoSocket();
    void onlyTheListedFormatsOpenWhateverTheName_data();
    void onlyTheListedFormatsOpenWhateverTheName();
};

void TestHardEdges::loopCarriesOnPastBrokenAndOddFiles()
{
    FakeMachine machine;
    const QString folder = machine.disk + "/corpus";
    QDir().mkpath(folder);
    int good = 0;
    // Every media fixture, whole and truncated at several points.
    for (const char* name :
         {"tone.dat", "tone.mp3", "tone.mp2", "tone.avi", "tone.mpa", "tone.mpe", "tone.wma"}) {
        const QByteArray bytes = fixtureBytes(name);
        const QString ending = QString::fromLatin1(name).mid(4);
        makeFile(folder + "/whole" + ending, bytes);
        ++good;
        for (int percent : {1, 30, 70})
            makeFile(folder + QStringLiteral("/cut %1%2").arg(percent).arg(ending),
                     bytes.left(bytes.size() * percent / 100));
        makeFile(folder + "/empty" + ending);
        QByteArray noise(3000, '\0');
        for (char& c : noise)
            c = char(QRandomGenerator::global()->bounded(256));
        makeFile(folder + "/noise" + ending, noise);
    }
    // Odd names, playable ones among them.
    for (const char* odd : {"-leading dash.mp3", "with, comma.mp3", "\"quoted\".mp3",
                            "spaces  in  name.mp3", "Ünïcödé 日本.mp3", "--.mp3"}) {
        copyFixture("tone.mp3", folder + '/' + QString::fromUtf8(odd));
        ++good;
    }
    QDir().mkpath(folder + "/folder.mp3"); // a folder whose name matches: not listed
    makeFile(folder + "/unreadable.mp3", fixtureBytes("tone.mp3"));
    QFile::setPermissions(folder + "/unreadable.mp3", QFileDevice::Permissions());

    Form1 form(*machine.volumes);
    QVERIFY(form.Dir1->setPath(folder));
    const int entries = form.File1->count();
    QCOMPARE(entries, 7 * 6 + 6 + 1);
    QSignalSpy started(form.MediaPlayer1, &MediaPlayer::playbackStarted);
    QSignalSpy ends(form.MediaPlayer1, &MediaPlayer::EndOfStream);
    form.Command2->click();
    // Twice round the whole folder, with no user action.
    QTRY_VERIFY_WITH_TIMEOUT(ends.count() >= 2 * entries, 120000);
    QVERIFY2(started.count() >= 2 * good, qPrintable(QString::number(started.count())));
    QCOMPARE(form.File1->count(), entries);
    // The window still answers: Previous steps back from where the loop stands.
    const qint16 at = form.CurrentIndex;
    form.Command4->click();
    QCOMPARE(form.CurrentIndex, qint16(at == 0 ? 0 : at - 1));
}

void TestHardEdges::folderOfBrokenFilesDoesNotSpin()
{
    FakeMachine machine;
    const QString folder = machine.disk + "/broken";
    for (int i = 0; i < 5; ++i)
        makeFile(folder + QStringLiteral("/broken %1.mp3").arg(i), "no sound here");
    Form1 form(*machine.volumes);
    QVERIFY(form.Dir1->setPath(folder));
    QSignalSpy ends(form.MediaPlayer1, &MediaPlayer::EndOfStream);
    form.Command2->click();
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), MediaPlayer::MaxFailuresInRow, 30000);
    // The window handed over the next broken name at the last end: the player stops playing it
    // in the very step that would raise its end.
    QTRY_VERIFY(!form.MediaPlayer1->isPlaying());
    QCOMPARE(ends.count(), MediaPlayer::MaxFailuresInRow); // idle now, not spinning
}

void TestHardEdges::videoCdAndFolderVanishWhilePlaying()
{
    FakeMachine machine;
    Form1 form(*machine.volumes);
    form.Command1->click(); // Play VCD
    QVERIFY(waitForPlayback(*form.MediaPlayer1));
    QDir(machine.videoCd).removeRecursively(); // the disc is taken out
    form.Command5->click();                    // Next: a name that is gone now
    QVERIFY(waitForEnds(*form.MediaPlayer1, 1));
    form.Dir1->refresh();
    QVERIFY(form.Dir1->path().startsWith(machine.root.path()));
    QCOMPARE(form.File1->count(), 0);
    form.Command1->click(); // Play VCD again on the empty drive
    QCOMPARE(form.CurrentIndex, qint16(0));
    QVERIFY(form.Drive1->setDrive(machine.disk + '/'));
    QCOMPARE(form.Dir1->path(), machine.disk + '/');
}

void TestHardEdges::killDuringTheWriteNeverLeavesAHalfFile()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/dir";
    const QByteArray old = SettingsFile::encode({"/old"});
    makeFile(path, old);
    const int valueSize = 4 << 20; // a write long enough to be caught in the middle
    const QByteArray fresh = SettingsFile::encode({"/new" + QByteArray(valueSize, 'x')});
    for (int round = 0; round < 12; ++round) {
        // The writer is killed after a random number of whole writes, in the middle of the next.
        const int writesBeforeKill = QRandomGenerator::global()->bounded(4);
        QProcess writer;
        writer.start(QStringLiteral(SETTINGS_WRITER), {path, QString::number(valueSize)});
        QVERIFY(writer.waitForStarted());
        int written = 0;
        while (written < writesBeforeKill) {
            QVERIFY(writer.canReadLine() || writer.waitForReadyRead(60000));
            while (writer.canReadLine()) {
                QCOMPARE(writer.readLine(), QByteArray("written\n"));
                ++written;
            }
        }
        writer.kill();
        writer.waitForFinished();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray now = file.readAll();
        QVERIFY2(now == old || now == fresh, "a half-written settings file");
        if (writesBeforeKill > 0)
            QVERIFY2(now == fresh, "a whole write was lost");
    }
}

void TestHardEdges::mediaCannotMakeThePlayerOpenOtherFiles_data()
{
    QTest::addColumn<QByteArray>("contents");
    const QByteArray target = QFile::encodeName(fixture("tone.mp3"));
    QTest::newRow("playlist named mp3") << "#EXTM3U\n" + target + "\n";
    QTest::newRow("bare list of paths") << target + "\n" + target + "\n";
    QTest::newRow("EDL named mp3") << "# mpv EDL v0\n" + target + ",0,1\n";
    QTest::newRow("file URL") << "#EXTM3U\nfile://" + target + "\n";
    QTest::newRow("network URL") << QByteArray("#EXTM3U\nhttp://127.0.0.1:9/x.mp3\n");
    QTest::newRow("ffconcat") << "ffconcat version 1.0\nfile '" + target + "'\n";
}

void TestHardEdges::mediaCannotMakeThePlayerOpenOtherFiles()
{
    QFETCH(QByteArray, contents);
    QTemporaryDir dir;
    const QString trap = dir.path() + "/trap.mp3";
    makeFile(trap, contents);
    MediaPlayer player;
    QSignalSpy started(&player, &MediaPlayer::playbackStarted);
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    player.setFileName(trap);
    QVERIFY(ends.wait(10000));
    QCOMPARE(started.count(), 0);
    QCOMPARE(ends.first().first().toInt(), 1); // a file that could not be played
    // Whatever it names would start, or end, before the next file's start.
    QCOMPARE(endsAtNextStart(player, ends, [&] { player.setFileName(fixture("tone.mp3")); }), 1);
    QCOMPARE(started.count(), 1); // nothing it names was played
}

void TestHardEdges::userMpvConfigurationHasNoEffect()
{
    QTemporaryDir home;
    const QByteArray conf = "volume=13\nmute=yes\nstart=20\nloop-file=inf\n";
    makeFile(home.path() + "/.config/mpv/mpv.conf", conf);
    makeFile(home.path() + "/.mpv/config", conf);
    makeFile(home.path() + "/.config/mpv/scripts/quit.lua", "mp.command('quit')\n");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    MediaPlayer player;
    int volume = -1;
    bool muted = true;
    connect(&player, &MediaPlayer::volumeChanged, this, [&](int v, bool m) {
        volume = v;
        muted = m;
    });
    player.setFileName(fixture("long.mp3"));
    QVERIFY(waitForPlayback(player));
    QTRY_COMPARE(volume, 100);
    QVERIFY(!muted);
    QVERIFY(player.CurrentPosition().value_or(99) < 15); // not started at 20 s
    QVERIFY(waitForEnds(player, 1, 20000)); // it ends: no endless loop, no script quit it
    qputenv("HOME", oldHome);
    qunsetenv("XDG_CONFIG_HOME");
}

void TestHardEdges::streamDescriptionOpensNoSocket()
{
    // An RTP stream description named as media: FFmpeg would listen on its port for packets.
    const quint16 port = freeLoopbackUdpPort();
    QVERIFY(port != 0);
    QVERIFY(!udpPortInUse(port));
    QTemporaryDir dir;
    const QString trap = dir.path() + "/stream.mp3";
    makeFile(trap, "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=trap\r\nc=IN IP4 127.0.0.1\r\n"
                   "t=0 0\r\nm=audio " +
                       QByteArray::number(port) + " RTP/AVP 14\r\n");
    MediaPlayer player;
    QSignalSpy started(&player, &MediaPlayer::playbackStarted);
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    player.setFileName(trap);
    bool listened = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            listened = listened || udpPortInUse(port);
            return listened || !ends.isEmpty();
        },
        10000));
    QVERIFY2(!listened, "the player opened a UDP socket for a file");
    QCOMPARE(started.count(), 0);
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.first().first().toInt(), 1); // a file that could not be played
}

void TestHardEdges::onlyTheListedFormatsOpenWhateverTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    // Matroska is read by the engine's own demuxer, not FFmpeg's, which alone the list binds.
    const QByteArray matroska = fixtureBytes("tone.mkv");
    QTest::newRow("Matroska named mp3") << "trap.mp3" << matroska;
    QTest::newRow("Matroska named avi") << "trap.avi" << matroska;
    QTest::newRow("Matroska named dat") << "trap.dat" << matroska;
    QTest::newRow("Matroska named wma") << "trap.wma" << matroska;
    // The engine's other demuxers that read a file's contents.
    const QByteArray target = QFile::encodeName(fixture("tone.mp3"));
    QTest::newRow("cue sheet named mp3")
        << "trap.mp3"
        << "FILE \"" + target + "\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
}

// A file opens only when FFmpeg reads it as one of the listed formats: under a name the player
// lists, bytes of another format are a file that cannot be played, and nothing of it plays.
void TestHardEdges::onlyTheListedFormatsOpenWhateverTheName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QVERIFY(!contents.isEmpty());
    QTemporaryDir dir;
    makeFile(dir.path() + '/' + name, contents);
    MediaPlayer player;
    QSignalSpy started(&player, &MediaPlayer::playbackStarted);
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    player.setFileName(dir.path() + '/' + name);
    QVERIFY(ends.wait(10000));
    // Playing would have started before any end.
    QCOMPARE(started.count(), 0);
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.first().first().toInt(), 1); // a file that could not be played
}

void TestHardEdges::soundOutputThatDiesIsDropped()
{
    // The system's sound configuration, replaced by one whose default device writes into a
    // command that has exited at once: opening works, every write fails.
    QTemporaryDir alsa;
    makeFile(alsa.path() + "/asound.conf", "pcm.sink { type null }\n"
                                           "pcm.!default {\n"
                                           "    type file\n"
                                           "    slave.pcm \"sink\"\n"
                                           "    file \"|/bin/true\"\n"
                                           "    format \"raw\"\n"
                                           "}\n");
    const QByteArray oldConfig = qgetenv("ALSA_CONFIG_PATH");
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(alsa.path() + "/asound.conf"));
    auto restore = qScopeGuard([&] {
        qputenv("ALSA_CONFIG_PATH", oldConfig);
        useFastEngine();
    });
    std::signal(SIGPIPE, SIG_IGN); // as the program does: a pipe that has closed is an error
    // That device and real time.
    MediaPlayer::setExtraEngineOptions({{"ao", "alsa"}});
    FakeMachine machine;
    const QString folder = machine.disk + "/loop";
    copyFixture("tone.avi", folder + "/a.avi"); // a video first: its sound dies while it plays
    copyFixture("tone.mp3", folder + "/b.mp3");
    copyFixture("tone.mp3", folder + "/c.mp3");
    Form1 form(*machine.volumes);
    showActive(form);
    QVERIFY(form.Dir1->setPath(folder));
    MediaPlayer& player = *form.MediaPlayer1;

    // Each file in order, each for about its own length by its own clock (the window's thread
    // may hear of a start late on a busy machine, never of a position not yet reached).
    QStringList played;
    QList<qint64> playedMs;
    double length = 0;
    double reached = 0;
    connect(&player, &MediaPlayer::playbackStarted, this, [&] {
        const QString name = QFileInfo(player.FileName()).fileName();
        if (played.isEmpty() || played.last() != name) // the file whose sound died starts again
            played << name;
        reached = 0;
    });
    connect(&player, &MediaPlayer::positionChanged, this,
            [&](double s) { reached = std::max(reached, s); });
    connect(&player, &MediaPlayer::durationChanged, this, [&](double s) {
        if (s > 0)
            length = s;
    });
    connect(&player, &MediaPlayer::EndOfStream, this, [&](int result) {
        if (result == 0)
            playedMs << qint64(reached * 1000) - qint64(length * 500);
    });
    form.File1->select(0);
    const QRect first = form.File1->visualRect(form.File1->model()->index(0, 0));
    QTest::mouseDClick(form.File1->viewport(), Qt::LeftButton, {}, first.center());
    QTRY_VERIFY_WITH_TIMEOUT(played.size() >= 5, 20000);
    QCOMPARE(played.mid(0, 5), QStringList({"a.avi", "b.mp3", "c.mp3", "a.avi", "b.mp3"}));
    // Not one file ended before half its length had passed (a dead output ended them at once).
    for (const qint64 marginMs : std::as_const(playedMs))
        QVERIFY2(marginMs >= 0, qPrintable(QString::number(marginMs)));
}

void TestHardEdges::coverTooLargeIsNeitherDecodedNorShown()
{
    // A cover of 16000 x 16000 pixels in 750 KB: 768 MB once decoded, and seconds to decode.
    const QByteArray png = qUncompress(fixtureBytes("pictures/huge-cover.png.z"));
    QVERIFY(png.startsWith("\x89PNG"));
    QTemporaryDir dir;
    const QString name = dir.path() + "/bomb.mp3";
    makeFile(name, tagWithCover("image/png", png) + fixtureBytes("tone.mp3"));
    const long peakBefore = peakResidentMb();
    MediaPlayer player;
    QSize largestPicture;
    connect(&player, &MediaPlayer::pictureChanged, this,
            [&] { largestPicture = largestPicture.expandedTo(player.videoSize()); });
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    player.setFileName(name);
    QVERIFY(ends.wait(30000));
    QCOMPARE(ends.first().first().toInt(), 0); // its sound played to the end
    QVERIFY2(largestPicture.isEmpty(), qPrintable(QStringLiteral("shown at %1 x %2")
                                                      .arg(largestPicture.width())
                                                      .arg(largestPicture.height())));
    // Nothing near the picture's decoded size was ever taken.
    QVERIFY2(peakResidentMb() - peakBefore < 200,
             qPrintable(QStringLiteral("%1 MB more").arg(peakResidentMb() - peakBefore)));
}

QTEST_MAIN(TestHardEdges)
#include "tst_hardedges.moc"
