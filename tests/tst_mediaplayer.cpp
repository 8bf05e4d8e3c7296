// The player adapter on libmpv, playing the committed fixtures for real.
#include "TestSupport.h"

#include "media/BarIcons.h"
#include "media/MediaPlayer.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using namespace TestSupport;

class TestMediaPlayer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { useFastEngine(); }
    void everyFixturePlaysToItsEnd_data();
    void everyFixturePlaysToItsEnd();
    void fileNameReadsBack();
    void playAfterTheEndReplays();
    void playResumesAPausedFile();
    void settingThePositionMovesIt();
    void soundOutputIsKeptOnlyOnceAFilePlays();
    void soundOutputThatStopsReadingIsDropped_data();
    void soundOutputThatStopsReadingIsDropped();
    void seekingNeverWaitsOnTheEngine();
    void positionFailsWithNothingLoaded();
    void stoppedLooksStopped_data();
    void stoppedLooksStopped();
    void controlBarFollowsThePosition_data();
    void controlBarFollowsThePosition();
    void controlBarNamesFollowTheState();
    void mouseDownReportsTheButton_data();
    void mouseDownReportsTheButton();
    void folderNamesLeaveThePlayerIdle();
    void unplayableNamesEndAtOnce_data();
    void unplayableNamesEndAtOnce();
    void failuresInARowAreBounded();
    void newNameSupersedesTheOldEnd();
    void displaySizesAreChecked();
    void playRightAfterTheWarmUpWaitsForItsEngine();
    void requestsBeforeTheEngineAreKept_data();
    void requestsBeforeTheEngineAreKept();
    void teardownDuringTheWarmUp();
};

void TestMediaPlayer::everyFixturePlaysToItsEnd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pictureWidth"); // 0: sound alone
    QTest::newRow("tone.dat") << "tone.dat" << 352;
    // As on a Video CD: raw sectors behind a RIFF "CDXA" header.
    QTest::newRow("vcd.dat") << "vcd.dat" << 352;
    QTest::newRow("tone.mp3") << "tone.mp3" << 0;
    QTest::newRow("tone.mp2") << "tone.mp2" << 0;
    QTest::newRow("tone.avi") << "tone.avi" << 160;
    QTest::newRow("tone.mpa") << "tone.mpa" << 0;
    QTest::newRow("tone.mpe") << "tone.mpe" << 176;
    QTest::newRow("tone.wma") << "tone.wma" << 0;
}

void TestMediaPlayer::everyFixturePlaysToItsEnd()
{
    QFETCH(QString, name);
    // In real time: an untimed engine can play the whole second between two reads of its
    // events, and the length it reported in between is then never seen.
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}});
    MediaPlayer player;
    QSignalSpy started(&player, &MediaPlayer::playbackStarted);
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    QFETCH(int, pictureWidth);
    double longest = 0;
    int widest = 0;
    connect(&player, &MediaPlayer::durationChanged, this,
            [&](double seconds) { longest = qMax(longest, seconds); });
    connect(&player, &MediaPlayer::positionChanged, this,
            [&] { widest = qMax(widest, player.videoSize().width()); });
    player.setFileName(fixture(name));
    QVERIFY(ends.wait(10000));
    QCOMPARE(widest, pictureWidth);
    QCOMPARE(started.count(), 1);
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.first().first().toInt(), 0); // played to its end, not a failure
    QVERIFY2(longest > 0.5 && longest < 2, qPrintable(QString::number(longest)));
}

void TestMediaPlayer::fileNameReadsBack()
{
    MediaPlayer player;
    QCOMPARE(player.FileName(), QString());
    const QString odd = QDir::cleanPath(fixture("tone.mp3")) + "//../fixtures/tone.mp3";
    player.setFileName(odd);
    QCOMPARE(player.FileName(), odd); // exactly the name set, not a cleaned one
    QVERIFY(waitForEnds(player, 1));
    player.setFileName(QString());
    QCOMPARE(player.FileName(), QString());
    QVERIFY(!player.isPlaying());
}

void TestMediaPlayer::playAfterTheEndReplays()
{
    MediaPlayer player;
    player.setFileName(fixture("tone.mp2"));
    QVERIFY(waitForEnds(player, 1));
    QSignalSpy started(&player, &MediaPlayer::playbackStarted);
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    player.Play();
    QVERIFY(ends.wait(10000));
    QCOMPARE(started.count(), 1);
    QCOMPARE(player.FileName(), fixture("tone.mp2"));
}

void TestMediaPlayer::playResumesAPausedFile()
{
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}}); // real time: 30 s to go
    MediaPlayer player;
    player.setFileName(fixture("long.mp3"));
    QVERIFY(waitForPlayback(player));
    player.togglePause();
    QTRY_VERIFY(player.isPaused());
    QSignalSpy started(&player, &MediaPlayer::playbackStarted);
    player.Play();
    QTRY_VERIFY(player.isPlaying());
    QCOMPARE(started.count(), 0); // resumed, not loaded again
    useFastEngine();
}

void TestMediaPlayer::settingThePositionMovesIt()
{
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}});
    MediaPlayer player;
    player.setFileName(fixture("long.mp3"));
    QVERIFY(waitForPlayback(player));
    player.togglePause();
    QTRY_VERIFY(player.isPaused());
    QVERIFY(player.setCurrentPosition(20.0));
    QTRY_COMPARE_WITH_TIMEOUT(qRound(player.CurrentPosition().value_or(-1)), 20, 5000);
    QVERIFY(player.setCurrentPosition(-5.0)); // the player clamps it to the start
    QTRY_COMPARE_WITH_TIMEOUT(qRound(player.CurrentPosition().value_or(-1)), 0, 5000);

    // While another file opens, the position is not known and cannot be set: mpv would still
    // tell, and seek, the file before it.
    QVERIFY(player.setCurrentPosition(20.0));
    QTRY_COMPARE_WITH_TIMEOUT(qRound(player.CurrentPosition().value_or(-1)), 20, 5000);
    player.setFileName(fixture("long.mp3"));
    QVERIFY(!player.CurrentPosition());
    QVERIFY(!player.setCurrentPosition(25.0));
    QVERIFY(waitForPlayback(player));
    QVERIFY(player.CurrentPosition().value_or(-1) < 5);
    useFastEngine();
}

void TestMediaPlayer::seekingNeverWaitsOnTheEngine()
{
    // Forward, Rewind and the desktop's Seek, back to back while a file plays: none of them may
    // wait on mpv's core from the window's thread (it can be waiting on this thread's drawing).
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}}); // in real time
    // No read or setting of the player's can wait: its table of libmpv's functions has none.
    static_assert(!hasWaitingPropertyCalls<MpvLibrary>);
    MediaPlayer player;
    player.setFileName(fixture("long.mp3"));
    QVERIFY(waitForPlayback(player));
    for (int i = 0; i < 200; ++i) {
        const std::optional<double> now = player.CurrentPosition();
        QVERIFY(now);
        QVERIFY(player.setCurrentPosition(*now + 15 > 25 ? 2 : *now + 15));
    }
    // Each step went on from the one before: the position set is the position read.
    const double last = *player.lastRequestedPosition();
    QCOMPARE(*player.CurrentPosition(), last);
    // And mpv plays on from there: no further than the time passed since. (A position read
    // while mpv still works through the queue of seeks may be an earlier one's, for a moment.)
    QElapsedTimer sinceLastSeek;
    sinceLastSeek.start();
    QTRY_VERIFY(*player.CurrentPosition() > last + 0.5 &&
                *player.CurrentPosition() < last + sinceLastSeek.elapsed() / 1000.0 + 1);
    useFastEngine();
}

void TestMediaPlayer::soundOutputIsKeptOnlyOnceAFilePlays()
{
    // Without a sound device mpv falls back to none, and the player then keeps it there. Set
    // while mpv still opens the first file's sound, it left that file stuck on its first frame
    // now and then, and the folder loop with it.
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}});
    MediaPlayer player;
    QVERIFY(MpvLibrary::get());
    const MpvPropertyCalls mpvCalls;
    qsizetype callsWhenPlaying = -1;
    connect(&player, &MediaPlayer::playbackStarted, this,
            [&] { callsWhenPlaying = mpvCalls.calls().size(); });
    player.setFileName(fixture("long.mp3"));
    QVERIFY(waitForPlayback(player));
    QTRY_VERIFY(mpvCalls.firstSettingOf("ao") >= 0);
    QVERIFY2(mpvCalls.firstSettingOf("ao") >= callsWhenPlaying,
             "the sound output was set before the file played");
    QTRY_VERIFY(player.CurrentPosition().value_or(0) > 0.3); // and the file plays on
    useFastEngine();
}

void TestMediaPlayer::soundOutputThatStopsReadingIsDropped_data()
{
    // What stands behind the sound output: ALSA's file plugin writing into a command's pipe.
    QTest::addColumn<QString>("reader");
    // A command that never reads: the write blocks once the pipe is full.
    QTest::newRow("reads nothing") << "exec tail --pid=%1 -f /dev/null";
    // A network sink gone, a hung device: it reads a while, then stops.
    QTest::newRow("stops reading after a while")
        << "head -c 400000 >/dev/null; exec tail --pid=%1 -f /dev/null";
}

// A write into a sound output that stops reading never ends, and mpv's core waits on it for good:
// playback stands still, and the next file never starts. No error is logged. The player notices
// the clock standing still and plays on without sound, on a core of its own.
void TestMediaPlayer::soundOutputThatStopsReadingIsDropped()
{
    QFETCH(QString, reader);
    QTemporaryDir alsa;
    // The reader ends with this process (tail --pid), so nothing is left behind.
    const QString command = reader.arg(QCoreApplication::applicationPid()) + " >/dev/null 2>&1";
    makeFile(alsa.filePath("asound.conf"),
             "pcm.blocked { type file; slave.pcm \"nothing\"; format \"raw\"; file \"|" +
                 command.toUtf8() + "\" }\npcm.nothing { type null }\n");
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(alsa.filePath("asound.conf")));
    MediaPlayer::setExtraEngineOptions({{"ao", "alsa"}, {"audio-device", "alsa/blocked"}});
    MediaPlayer player;
    QSignalSpy starts(&player, &MediaPlayer::playbackStarted);
    player.setFileName(fixture("long.mp3"));
    QVERIFY(starts.wait(10000));
    // Stood still, then started again from its start, and playing on.
    QTRY_COMPARE_WITH_TIMEOUT(starts.size(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(player.CurrentPosition().value_or(0) > 1, 10000);
    QCOMPARE(player.FileName(), fixture("long.mp3"));
    QVERIFY(player.isPlaying());
    // And the next file starts, and plays to its end.
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    player.setFileName(fixture("tone.mp3"));
    QVERIFY(starts.wait(10000));
    QVERIFY(ends.wait(10000));
    QCOMPARE(ends.first().first().toInt(), 0);
    qunsetenv("ALSA_CONFIG_PATH");
    useFastEngine();
}

namespace {

// Where the style draws a slider's handle for a value.
int handlePixel(const QSlider& slider, int value)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = option.sliderValue = value;
    return slider.style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider)
        .x();
}

} // namespace

void TestMediaPlayer::controlBarFollowsThePosition_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("the player's area") << 239;
    // Half a second of the file to a pixel: most steps of the position leave the handle still.
    QTest::newRow("narrow") << 80;
}

void TestMediaPlayer::controlBarFollowsThePosition()
{
    QFETCH(int, width);
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}}); // in real time
    MediaPlayer player;
    player.resize(width, 251);
    showActive(player);
    auto* slider = player.findChild<QSlider*>("positionSlider");
    auto* time = player.findChild<QLabel*>("positionTime");
    QVERIFY(slider && time);
    QList<int> handleMoves; // the handle's pixel at each change of the slider
    connect(slider, &QSlider::valueChanged, this,
            [&](int value) { handleMoves.append(handlePixel(*slider, value)); });
    player.setFileName(fixture("long.mp3"));
    QVERIFY(waitForPlayback(player));
    QTRY_COMPARE_WITH_TIMEOUT(time->text(), QStringLiteral("0:02 / 0:30"), 5000);
    QVERIFY(slider->value() >= 10 && slider->value() <= 30);

    QVERIFY(player.setCurrentPosition(20.0));
    QTRY_COMPARE_WITH_TIMEOUT(time->text(), QStringLiteral("0:21 / 0:30"), 5000);
    QVERIFY2(slider->value() >= 190 && slider->value() <= 220,
             qPrintable(QString::number(slider->value())));
    QVERIFY(player.setCurrentPosition(5.0)); // and back
    QTRY_COMPARE_WITH_TIMEOUT(time->text(), QStringLiteral("0:06 / 0:30"), 5000);
    QVERIFY2(slider->value() >= 40 && slider->value() <= 70,
             qPrintable(QString::number(slider->value())));

    // Every redraw of the slider moved its handle.
    QVERIFY(handleMoves.size() >= 4);
    for (qsizetype i = 1; i < handleMoves.size(); ++i)
        QVERIFY2(handleMoves[i] != handleMoves[i - 1], qPrintable(QString::number(i)));
    useFastEngine();
}

namespace {

bool showsIcon(const QToolButton& button, BarIcons::Kind kind)
{
    return button.icon().pixmap(12, 12).toImage() == BarIcons::icon(kind).pixmap(12, 12).toImage();
}

} // namespace

void TestMediaPlayer::stoppedLooksStopped_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("timeShown");
    QTest::newRow("stopped") << "stop"
                             << "0:00 / 0:30";
    // Names without a length: nothing is left to show of the file that played.
    QTest::newRow("a folder of broken files gave up") << "broken"
                                                      << "0:00 / 0:00";
}

void TestMediaPlayer::stoppedLooksStopped()
{
    QFETCH(QString, how);
    QFETCH(QString, timeShown);
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}}); // in real time
    MediaPlayer player;
    player.resize(239, 251);
    showActive(player);
    auto* playPause = player.findChild<QToolButton*>("playPauseButton");
    auto* time = player.findChild<QLabel*>("positionTime");
    QVERIFY(playPause && time);
    player.setFileName(fixture("long.mp3"));
    QVERIFY(waitForPlayback(player));
    QTRY_VERIFY(showsIcon(*playPause, BarIcons::Kind::Pause));
    QTRY_COMPARE(time->text(), QStringLiteral("0:01 / 0:30"));
    if (how == "stop") {
        player.stop(); // as the window's Stop, which the bar asks of it
    } else {
        connect(&player, &MediaPlayer::EndOfStream, &player,
                [&] { player.setFileName(fixture("damaged/text.mp3")); });
        player.setFileName(fixture("damaged/text.mp3"));
        QTRY_COMPARE_WITH_TIMEOUT(player.failuresInRow(), MediaPlayer::MaxFailuresInRow, 20000);
    }
    QTRY_VERIFY(showsIcon(*playPause, BarIcons::Kind::Play));
    QVERIFY(!player.isPlaying());
    QTRY_COMPARE(time->text(), timeShown);
    useFastEngine();
}

void TestMediaPlayer::positionFailsWithNothingLoaded()
{
    MediaPlayer player;
    QVERIFY(!player.CurrentPosition());
    QVERIFY(!player.setCurrentPosition(10));
}

void TestMediaPlayer::mouseDownReportsTheButton_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("shift");
    QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers() << 2 << 0;
    QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers() << 1 << 0;
    QTest::newRow("middle with shift")
        << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << 4 << 1;
}

void TestMediaPlayer::mouseDownReportsTheButton()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, value);
    QFETCH(int, shift);
    MediaPlayer player;
    player.resize(239, 251);
    showActive(player);
    QSignalSpy down(&player, &MediaPlayer::MouseDown);
    // Over the picture, and over the control bar, where a right press must still count.
    QTest::mousePress(player.videoWidget(), button, modifiers, QPoint(50, 60));
    QCOMPARE(down.count(), 1);
    QCOMPARE(down.first().at(0).value<short>(), short(value));
    QCOMPARE(down.first().at(1).value<short>(), short(shift));
    if (button == Qt::RightButton) {
        QWidget* bar = player.findChild<QWidget*>("positionSlider");
        QTest::mousePress(bar, button, modifiers, QPoint(5, 5));
        QCOMPARE(down.count(), 2);
        QCOMPARE(down.last().at(0).value<short>(), short(2));
    }
}

void TestMediaPlayer::folderNamesLeaveThePlayerIdle()
{
    MediaPlayer player;
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    for (const QString& name : {QString(TEMBRO_FIXTURES), QString(TEMBRO_FIXTURES "/"),
                                QStringLiteral("/no/such/folder/")}) {
        player.setFileName(name);
        QCOMPARE(player.FileName(), name);
        QVERIFY(!player.isPlaying());
    }
    // An end raised for any of them would come before the next file's start.
    QCOMPARE(endsAtNextStart(player, ends, [&] { player.setFileName(fixture("tone.mp3")); }), 0);
}

void TestMediaPlayer::unplayableNamesEndAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << fixture("nothing-here.mp3");
    QTest::newRow("text named mp3") << fixture("damaged/text.mp3");
    QTest::newRow("truncated mp3") << fixture("damaged/truncated.mp3");
    QTest::newRow("truncated dat") << fixture("damaged/truncated.dat");
    QTest::newRow("noise avi") << fixture("damaged/noise.avi");
    // Not regular files: nothing would ever end them.
    QTest::newRow("a link to /dev/zero") << "fifo:/dev/zero";
    QTest::newRow("a FIFO") << "fifo:";
}

void TestMediaPlayer::unplayableNamesEndAtOnce()
{
    QFETCH(QString, name);
    QTemporaryDir folder;
    if (name.startsWith("fifo:")) {
        const QString target = name.mid(5);
        name = folder.filePath("entry.mp3");
        if (target.isEmpty())
            QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(target, name));
    }
    MediaPlayer player;
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    player.setFileName(name);
    QVERIFY(ends.wait(10000));
    // The player is still good for a real file afterwards, and a second end for the broken name
    // would come before that file's start.
    QCOMPARE(endsAtNextStart(player, ends, [&] { player.setFileName(fixture("tone.mp3")); }), 1);
}

void TestMediaPlayer::failuresInARowAreBounded()
{
    MediaPlayer player;
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    // A folder loop over broken files: every end loads the next broken name.
    connect(&player, &MediaPlayer::EndOfStream, &player,
            [&] { player.setFileName(fixture("damaged/text.mp3")); });
    player.setFileName(fixture("damaged/text.mp3"));
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), MediaPlayer::MaxFailuresInRow, 20000);
    // The last end loaded the broken name once more: the player stops playing it in the very
    // step that would raise its end.
    QTRY_VERIFY(!player.isPlaying());
    QCOMPARE(ends.count(), MediaPlayer::MaxFailuresInRow); // then it stays idle
    disconnect(&player, &MediaPlayer::EndOfStream, &player, nullptr);
    // Something that plays resets the count.
    player.setFileName(fixture("tone.mp3"));
    QVERIFY(waitForPlayback(player));
    QCOMPARE(player.failuresInRow(), 0);
}

void TestMediaPlayer::newNameSupersedesTheOldEnd()
{
    MediaPlayer player;
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    player.setFileName(fixture("tone.mp3"));
    player.setFileName(fixture("tone.mp2")); // the first file's end never counts
    QVERIFY(ends.wait(10000));
    // An end of the first file would come before the second's; both before the replay's start.
    QCOMPARE(endsAtNextStart(player, ends, [&] { player.Play(); }), 1);
}

void TestMediaPlayer::displaySizesAreChecked()
{
    MediaPlayer player;
    for (int refused : {0, 2, 5, 6, 8, -1})
        QVERIFY(!player.setDisplaySize(refused));
    QCOMPARE(player.displaySize(), int(MediaPlayer::FitToArea));
}

void TestMediaPlayer::playRightAfterTheWarmUpWaitsForItsEngine()
{
    MediaPlayer player;
    QSignalSpy starts(&player, &MediaPlayer::playbackStarted);
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    player.warmUp();
    player.setFileName(fixture("tone.mp3")); // before the worker is done, most likely
    // Untimed, the file may start and end within one batch of the engine's events.
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 15000);
    QCOMPARE(starts.size(), 1);
}

void TestMediaPlayer::requestsBeforeTheEngineAreKept_data()
{
    QTest::addColumn<bool>("warmUp"); // started by the program, or by the first request
    QTest::newRow("during the warm-up") << true;
    QTest::newRow("before any warm-up") << false;
}

// A name, Play, the volume and mute, asked for before the engine is ready: the window's thread
// never waits for it, and each is done once it is there.
void TestMediaPlayer::requestsBeforeTheEngineAreKept()
{
    QFETCH(bool, warmUp);
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}}); // in real time: 30 s to go
    MediaPlayer player;
    QSignalSpy starts(&player, &MediaPlayer::playbackStarted);
    QSignalSpy volumes(&player, &MediaPlayer::volumeChanged);
    if (warmUp)
        player.warmUp();
    player.setVolume(30);
    player.toggleMute();
    player.setFileName(fixture("long.mp3"));
    player.Play();
    // The engine is taken over from the event loop only: a call that had waited for it would
    // have taken it over already.
    QVERIFY(!player.engineReady());
    QCOMPARE(player.FileName(), fixture("long.mp3"));
    QVERIFY(starts.wait(15000));
    QTRY_COMPARE(player.volume(), 30);
    QTRY_VERIFY(!volumes.isEmpty() && volumes.last().at(1).toBool()); // muted
    QTRY_VERIFY(player.CurrentPosition().value_or(0) > 0.3);
    QCOMPARE(starts.size(), 1);
    useFastEngine();
}

void TestMediaPlayer::teardownDuringTheWarmUp()
{
    auto player = std::make_unique<MediaPlayer>();
    player->warmUp();
    player.reset(); // waits for the engine and lets it go; nothing is left to call back
    QTest::qWait(50);
    MediaPlayer next;
    next.setFileName(fixture("tone.mp3"));
    QVERIFY(waitForPlayback(next));
}

namespace {

QAccessibleInterface* accessibleChild(const MediaPlayer& player, const char* name)
{
    auto* widget = player.findChild<QWidget*>(QLatin1String(name));
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

QString spokenName(const MediaPlayer& player, const char* name)
{
    QAccessibleInterface* iface = accessibleChild(player, name);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
}

} // namespace

void TestMediaPlayer::controlBarNamesFollowTheState()
{
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}}); // in real time
    MediaPlayer player;
    player.resize(239, 251);
    showActive(player);
    QAccessibleInterface* time = accessibleChild(player, "positionTime");
    QVERIFY(time);
    QCOMPARE(spokenName(player, "playPauseButton"), QStringLiteral("Play"));
    QCOMPARE(spokenName(player, "muteButton"), QStringLiteral("Mute"));
    QCOMPARE(time->text(QAccessible::Name), QStringLiteral("Time"));
    QCOMPARE(time->text(QAccessible::Description), QStringLiteral("Position 0:00 of 0:00"));

    player.setFileName(fixture("long.mp3"));
    QVERIFY(waitForPlayback(player));
    QTRY_COMPARE(spokenName(player, "playPauseButton"), QStringLiteral("Pause"));
    QTRY_COMPARE(time->text(QAccessible::Description), QStringLiteral("Position 0:01 of 0:30"));
    player.togglePause();
    QTRY_COMPARE(spokenName(player, "playPauseButton"), QStringLiteral("Play"));
    player.toggleMute();
    QTRY_COMPARE(spokenName(player, "muteButton"), QStringLiteral("Unmute"));
    player.toggleMute();
    QTRY_COMPARE(spokenName(player, "muteButton"), QStringLiteral("Mute"));
    QCOMPARE(spokenName(player, "stopButton"), QStringLiteral("Stop"));
    useFastEngine();
}

QTEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
