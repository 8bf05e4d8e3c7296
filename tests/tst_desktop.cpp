// The player on the desktop: MPRIS 2 on a private session bus, called by a client connection of
// its own as a desktop shell would, and the screen saver held off while a video plays (a screen
// saver service of our own on the bus, and the X server's own screen saver).
// Runs under a private bus and a virtual X display (tests/CMakeLists.txt).
#include "TestSupport.h"
#include "XScreenSaverProbe.h"

#include "app/Module1.h"
#include "app/Program.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "desktop/DesktopIntegration.h"
#include "desktop/MprisService.h"
#include "desktop/ScreenSaverGuard.h"
#include "media/MediaPlayer.h"
#include "player/Form1.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <limits>

using namespace TestSupport;

namespace {

const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A desktop's screen saver service, as small as it gets: it hands out cookies and takes them
// back, and tells which are still out.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QSet<uint> held;
    QStringList calls;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString&)
    {
        calls << QStringLiteral("Inhibit ") + application;
        held.insert(++m_lastCookie);
        return m_lastCookie;
    }
    void UnInhibit(uint cookie)
    {
        calls << QStringLiteral("UnInhibit");
        held.remove(cookie);
    }

private:
    uint m_lastCookie = 0;
};

// Unpacks a{sv} as it comes off the bus.
QVariantMap mapOf(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void identityOnTheBus();
    void anotherPlayerHoldingTheNameGetsTheInstanceSuffix();
    void methodsRunTheWindowsCommands_data();
    void methodsRunTheWindowsCommands();
    void playPauseStopAsTheControlBar();
    void playPauseWithNothingLoadedRunsPlay();
    void metadataOfThePlayingFile();
    void seekAndSetPositionMoveThePosition();
    void volumeFromTheDesktop();
    void openUriIsRefused();
    void quitRunsTheExitStepsOnce();
    void raiseBringsTheWindowBack();

    void screenSaverHeldOnlyWhileAVideoPlaysInSight();
    void screenSaverNotHeldForSoundAlone_data();
    void screenSaverNotHeldForSoundAlone();
    void screenSaverLetGoWhenTheProgramEnds();
    void xScreenSaverSuspendedWhileAVideoPlays();

    // For the signals the client connection receives.
    void onPropertiesChanged(const QDBusMessage& message);
    void onSeeked(const QDBusMessage& message);

private:
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& arguments = {});
    QVariant property(const QString& interface, const QString& name);
    QDBusMessage setProperty(const QString& interface, const QString& name, const QVariant& value);
    void startProgram(const QString& folder);
    void playPaused(const QString& name, double at);

    std::unique_ptr<FakeMachine> m_machine;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<DesktopIntegration> m_desktop;
    QTemporaryDir m_programFolder;
    QString m_abc;
    int m_ends = 0;
    QList<QVariantMap> m_changes; // PropertiesChanged as the client saw them
    QList<qlonglong> m_seeks;
    QDBusConnection m_client{QString()};
    int m_clients = 0;
    QDBusConnection m_saverBus{QString()};
    FakeScreenSaver m_saver;
};

void TestDesktop::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
    m_saverBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver"));
    QVERIFY(m_saverBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    QVERIFY(m_saverBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &m_saver,
                                      QDBusConnection::ExportAllSlots));
}

void TestDesktop::init()
{
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}}); // real time: files stay loaded
    Module1::SkinPath.clear();
    Module1::SkinFolder.clear();
    m_machine = std::make_unique<FakeMachine>();
    m_abc = m_machine->disk + "/abc";
    makeThreeEntryFolder(m_abc);
    m_saver.calls.clear();
    // A client of its own for each test: signals of the last test's player may still be on their
    // way to the last one.
    m_client = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("client %1").arg(++m_clients));
    QVERIFY(m_client.isConnected());
    QVERIFY(m_client.connect(QString(), MprisService::ObjectPath, PropertiesInterface,
                             QStringLiteral("PropertiesChanged"), this,
                             SLOT(onPropertiesChanged(QDBusMessage))));
    QVERIFY(m_client.connect(QString(), MprisService::ObjectPath, PlayerInterface,
                             QStringLiteral("Seeked"), this, SLOT(onSeeked(QDBusMessage))));
    QCoreApplication::sendPostedEvents(this); // what the last client still had for us
    m_changes.clear();
    m_seeks.clear();
}

void TestDesktop::startProgram(const QString& folder)
{
    makeFile(m_programFolder.path() + "/dir", '"' + QFile::encodeName(folder) + "\"\r\n");
    QFile::remove(m_programFolder.path() + "/sk");
    m_ends = 0;
    m_program = std::make_unique<Program>(m_programFolder.path(), *m_machine->volumes,
                                          [this] { ++m_ends; });
    showActive(m_program->window());
    m_desktop = std::make_unique<DesktopIntegration>(m_program->window());
    QVERIFY(m_desktop->mpris());
}

void TestDesktop::cleanup()
{
    m_desktop.reset();
    m_program.reset();
    QDBusConnection::disconnectFromBus(m_client.name());
    // Whatever a test left held is given back by now.
    QTRY_VERIFY(m_saver.held.isEmpty());
}

QDBusMessage TestDesktop::call(const QString& interface, const QString& method,
                               const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        m_desktop->mpris()->registeredName(), MprisService::ObjectPath, interface, method);
    message.setArguments(arguments);
    // The player answers from this very thread: keep its events flowing while waiting.
    return m_client.call(message, QDBus::BlockWithGui, 5000);
}

QVariant TestDesktop::property(const QString& interface, const QString& name)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        m_desktop->mpris()->registeredName(), MprisService::ObjectPath, PropertiesInterface,
        QStringLiteral("Get"));
    message << interface << name;
    const QDBusMessage reply = m_client.call(message, QDBus::BlockWithGui, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

QDBusMessage TestDesktop::setProperty(const QString& interface, const QString& name,
                                      const QVariant& value)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        m_desktop->mpris()->registeredName(), MprisService::ObjectPath, PropertiesInterface,
        QStringLiteral("Set"));
    message << interface << name << QVariant::fromValue(QDBusVariant(value));
    return m_client.call(message, QDBus::BlockWithGui, 5000);
}

void TestDesktop::onPropertiesChanged(const QDBusMessage& message)
{
    if (message.arguments().value(0).toString() == PlayerInterface)
        m_changes << mapOf(message.arguments().value(1));
}

void TestDesktop::onSeeked(const QDBusMessage& message)
{
    m_seeks << message.arguments().value(0).toLongLong();
}

// Plays a file and pauses it at a settled position.
void TestDesktop::playPaused(const QString& name, double at)
{
    MediaPlayer& player = *m_program->window().MediaPlayer1;
    player.setFileName(name);
    QVERIFY(waitForPlayback(player));
    player.togglePause();
    QTRY_VERIFY(player.isPaused());
    player.setCurrentPosition(at);
    // The desktop hears of that seek too; and the paused position settles where the seek lands.
    QTRY_VERIFY(m_seeks.contains(qlonglong(std::llround(at * 1e6))));
    double last = -1;
    const auto settled = [&] {
        const double now = player.CurrentPosition().value_or(-2);
        return std::exchange(last, now) == now;
    };
    QTRY_VERIFY(settled());
    m_seeks.clear();
}

void TestDesktop::identityOnTheBus()
{
    startProgram(m_abc);
    QCOMPARE(m_desktop->mpris()->registeredName(),
             QStringLiteral("org.mpris.MediaPlayer2.tembro_player"));
    QVERIFY(m_client.interface()->isServiceRegistered(MprisService::ServiceName));
    QCOMPARE(property(RootInterface, "Identity").toString(), QStringLiteral("Tembro Player XP"));
    QCOMPARE(property(RootInterface, "DesktopEntry").toString(), QStringLiteral("tembro-player"));
    QCOMPARE(property(RootInterface, "CanRaise").toBool(), true);
    QCOMPARE(property(RootInterface, "CanQuit").toBool(), true);
    QCOMPARE(property(RootInterface, "HasTrackList").toBool(), false);
    QCOMPARE(property(RootInterface, "SupportedUriSchemes").toStringList(), QStringList{"file"});
    const QStringList types = property(RootInterface, "SupportedMimeTypes").toStringList();
    for (const char* type : {"audio/mpeg", "video/mpeg", "video/x-msvideo", "audio/x-ms-wma"})
        QVERIFY2(types.contains(type), type);
    QCOMPARE(property(PlayerInterface, "PlaybackStatus").toString(), QStringLiteral("Stopped"));
    QCOMPARE(property(PlayerInterface, "Rate").toDouble(), 1.0);
    QCOMPARE(property(PlayerInterface, "MinimumRate").toDouble(), 1.0);
    QCOMPARE(property(PlayerInterface, "MaximumRate").toDouble(), 1.0);
    for (const char* flag : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanControl"})
        QVERIFY2(property(PlayerInterface, flag).toBool(), flag);
    QCOMPARE(property(PlayerInterface, "CanSeek").toBool(), false); // nothing loaded
}

void TestDesktop::anotherPlayerHoldingTheNameGetsTheInstanceSuffix()
{
    startProgram(m_abc);
    QDBusConnection second =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    {
        MprisService other(m_program->window(), second);
        QVERIFY(other.registerOnBus());
        QCOMPARE(other.registeredName(), MprisService::ServiceName + ".instance" +
                                             QString::number(QCoreApplication::applicationPid()));
        QVERIFY(m_client.interface()->isServiceRegistered(other.registeredName()));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    QCOMPARE(m_desktop->mpris()->registeredName(), MprisService::ServiceName);
}

void TestDesktop::methodsRunTheWindowsCommands_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("file");
    QTest::newRow("Next") << "Next" << 0 << "Command5" << 1 << "b.mp2";
    QTest::newRow("Next past the end") << "Next" << 2 << "Command5" << 0 << "a.mp3";
    QTest::newRow("Previous") << "Previous" << 2 << "Command4" << 1 << "b.mp2";
    QTest::newRow("Play") << "Play" << 0 << "Command2" << 0 << "a.mp3";
}

void TestDesktop::methodsRunTheWindowsCommands()
{
    QFETCH(QString, method);
    QFETCH(int, startIndex);
    QFETCH(QString, focus);
    QFETCH(int, index);
    QFETCH(QString, file);
    // The same names, each 30 s long: a 1 s entry may have played to its end on a busy machine
    // before the checks, and the loop moved on.
    const QString folder = m_machine->disk + "/long";
    for (const char* name : {"a.mp3", "b.mp2", "c long.mp3"})
        copyFixture("long.mp3", folder + '/' + name);
    startProgram(folder);
    Form1& form = m_program->window();
    form.CurrentIndex = qint16(startIndex);
    form.Drive1->setFocus();
    const QDBusMessage reply = call(PlayerInterface, method);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(form.focusWidget()->objectName(), focus);
    QCOMPARE(form.CurrentIndex, qint16(index));
    QCOMPARE(form.MediaPlayer1->FileName(), folder + '/' + file);
    QCOMPARE(m_ends, 0);
    // The desktop learns of the new file and that it plays.
    QTRY_COMPARE(property(PlayerInterface, "PlaybackStatus").toString(), QStringLiteral("Playing"));
    QTRY_VERIFY(std::any_of(m_changes.cbegin(), m_changes.cend(), [](const QVariantMap& change) {
        return change.value("PlaybackStatus").toString() == "Playing";
    }));
}

void TestDesktop::playPauseStopAsTheControlBar()
{
    startProgram(m_abc);
    MediaPlayer& player = *m_program->window().MediaPlayer1;
    player.setFileName(m_abc + "/c long.mp3");
    QVERIFY(waitForPlayback(player));
    QCOMPARE(property(PlayerInterface, "PlaybackStatus").toString(), QStringLiteral("Playing"));

    call(PlayerInterface, "Pause");
    QTRY_VERIFY(player.isPaused());
    QTRY_COMPARE(property(PlayerInterface, "PlaybackStatus").toString(), QStringLiteral("Paused"));
    QTRY_VERIFY(!m_changes.isEmpty() &&
                m_changes.last().value("PlaybackStatus").toString() == "Paused");
    call(PlayerInterface, "Pause"); // paused stays paused
    QTest::qWait(100);
    QVERIFY(player.isPaused());

    call(PlayerInterface, "PlayPause");
    QTRY_VERIFY(player.isPlaying());
    call(PlayerInterface, "PlayPause");
    QTRY_VERIFY(player.isPaused());
    call(PlayerInterface, "Play"); // the Play command resumes the loaded file
    QTRY_VERIFY(player.isPlaying());
    QCOMPARE(player.FileName(), m_abc + "/c long.mp3");

    call(PlayerInterface, "Stop");
    QTRY_COMPARE(property(PlayerInterface, "PlaybackStatus").toString(), QStringLiteral("Stopped"));
    QVERIFY(!player.isPlaying());
    QCOMPARE(player.FileName(), m_abc + "/c long.mp3"); // as the control bar's stop: name kept
    QCOMPARE(m_ends, 0);
}

void TestDesktop::playPauseWithNothingLoadedRunsPlay()
{
    startProgram(m_abc);
    Form1& form = m_program->window();
    form.Dir1->setFocus();
    call(PlayerInterface, "PlayPause");
    QCOMPARE(form.MediaPlayer1->FileName(), m_abc + "/a.mp3");
    QCOMPARE(form.focusWidget(), form.Command2);
    QVERIFY(form.Timer1->isActive());
}

void TestDesktop::metadataOfThePlayingFile()
{
    startProgram(m_abc);
    QVariantMap metadata = mapOf(property(PlayerInterface, "Metadata"));
    QCOMPARE(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(),
             QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));

    m_program->window().MediaPlayer1->setFileName(m_abc + "/c long.mp3");
    QVERIFY(waitForPlayback(*m_program->window().MediaPlayer1));
    QTRY_VERIFY(mapOf(property(PlayerInterface, "Metadata")).contains("mpris:length"));
    metadata = mapOf(property(PlayerInterface, "Metadata"));
    QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("c long.mp3"));
    QCOMPARE(metadata.value("xesam:url").toString(),
             QString::fromLatin1(QUrl::fromLocalFile(m_abc + "/c long.mp3").toEncoded()));
    QVERIFY(metadata.value("xesam:url").toString().endsWith("/abc/c%20long.mp3"));
    QCOMPARE(metadata.value("mpris:length").userType(), QMetaType::LongLong);
    QVERIFY(std::abs(metadata.value("mpris:length").toLongLong() - 30'000'000) < 200'000);
    const QString track = metadata.value("mpris:trackid").value<QDBusObjectPath>().path();
    QVERIFY(track.startsWith("/org/mpris/MediaPlayer2/"));
    QVERIFY(!track.endsWith("NoTrack"));
    QTRY_VERIFY(property(PlayerInterface, "Position").toLongLong() > 0);
    // A new file: a new track id, announced with the new title.
    m_program->window().MediaPlayer1->setFileName(m_abc + "/a.mp3");
    QTRY_VERIFY(std::any_of(m_changes.cbegin(), m_changes.cend(), [](const QVariantMap& change) {
        return mapOf(change.value("Metadata")).value("xesam:title").toString() == "a.mp3";
    }));
    const QVariantMap next = mapOf(property(PlayerInterface, "Metadata"));
    QVERIFY(next.value("mpris:trackid").value<QDBusObjectPath>().path() != track);
}

void TestDesktop::seekAndSetPositionMoveThePosition()
{
    startProgram(m_abc);
    MediaPlayer& player = *m_program->window().MediaPlayer1;
    playPaused(m_abc + "/c long.mp3", 10);
    const double before = *player.CurrentPosition();
    const auto requested = [&] { return player.lastRequestedPosition().value_or(-1); };

    call(PlayerInterface, "Seek", {qlonglong(5'000'000)});
    QVERIFY(std::abs(requested() - (before + 5.0)) < 0.01);
    QTRY_COMPARE(m_seeks.size(), 1);
    QCOMPARE(m_seeks.last(), qlonglong(std::llround(requested() * 1e6)));

    call(PlayerInterface, "Seek", {std::numeric_limits<qlonglong>::min()});
    QCOMPARE(requested(), 0.0); // not before the start

    const QDBusObjectPath track = mapOf(property(PlayerInterface, "Metadata"))
                                      .value("mpris:trackid")
                                      .value<QDBusObjectPath>();
    call(PlayerInterface, "SetPosition", {QVariant::fromValue(track), qlonglong(12'000'000)});
    QCOMPARE(requested(), 12.0);
    QTRY_COMPARE(m_seeks.last(), qlonglong(12'000'000));

    // Ignored: another track, a negative position, a position past the end.
    const QDBusObjectPath stale(QStringLiteral("/org/mpris/MediaPlayer2/tembro_player/track/0"));
    call(PlayerInterface, "SetPosition", {QVariant::fromValue(stale), qlonglong(3'000'000)});
    call(PlayerInterface, "SetPosition", {QVariant::fromValue(track), qlonglong(-3'000'000)});
    call(PlayerInterface, "SetPosition", {QVariant::fromValue(track), qlonglong(99'000'000)});
    QCOMPARE(requested(), 12.0);
    QCOMPARE(player.FileName(), m_abc + "/c long.mp3");

    // Forward, the window's own seek, is told too; it steps from the position the player has
    // heard of, which may come after the Seeked signal.
    QTRY_VERIFY(std::abs(player.CurrentPosition().value_or(-1) - 12.0) < 0.5);
    m_program->window().forward();
    QVERIFY(requested() > 20.0);
    QTRY_COMPARE(m_seeks.last(), qlonglong(std::llround(requested() * 1e6)));

    // And a drag of the control bar's slider, back to near the start (the file was handed to
    // the player directly: the window's Play would have shown it).
    player.show();
    auto* slider = player.findChild<QSlider*>(QStringLiteral("positionSlider"));
    QVERIFY(slider && slider->isVisible());
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    const QPoint grip =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    const int seeksBefore = m_seeks.size();
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    QTest::mouseMove(slider, QPoint(2, grip.y()));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(2, grip.y()));
    QVERIFY(requested() < 5.0);
    QTRY_VERIFY(m_seeks.size() > seeksBefore);
    QCOMPARE(m_seeks.last(), qlonglong(std::llround(requested() * 1e6)));

    // Past the end: the next file, as the desktop expects.
    m_program->window().CurrentIndex = 2;
    call(PlayerInterface, "Seek", {qlonglong(3'600'000'000)});
    QCOMPARE(player.FileName(), m_abc + "/a.mp3");
}

void TestDesktop::volumeFromTheDesktop()
{
    startProgram(m_abc);
    MediaPlayer& player = *m_program->window().MediaPlayer1;
    player.setFileName(m_abc + "/c long.mp3");
    QVERIFY(waitForPlayback(player));
    QCOMPARE(setProperty(PlayerInterface, "Volume", 0.5).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(property(PlayerInterface, "Volume").toDouble(), 0.5);
    QTRY_VERIFY(std::any_of(m_changes.cbegin(), m_changes.cend(), [](const QVariantMap& change) {
        return change.value("Volume").toDouble() == 0.5;
    }));
    setProperty(PlayerInterface, "Volume", std::nan(""));
    setProperty(PlayerInterface, "Volume", -2.0);
    QTRY_COMPARE(property(PlayerInterface, "Volume").toDouble(), 0.0);
    setProperty(PlayerInterface, "Volume", 7.0);
    QTRY_COMPARE(property(PlayerInterface, "Volume").toDouble(), 1.0);
}

void TestDesktop::openUriIsRefused()
{
    startProgram(m_abc);
    const QDBusMessage reply =
        call(PlayerInterface, "OpenUri", {QStringLiteral("file:///etc/passwd")});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
    QCOMPARE(m_program->window().MediaPlayer1->FileName(), QString());
}

void TestDesktop::quitRunsTheExitStepsOnce()
{
    startProgram(m_abc);
    Form1& form = m_program->window();
    const QString elsewhere = m_machine->disk + "/elsewhere";
    QDir().mkpath(elsewhere);
    form.Dir1->setPath(elsewhere);
    QCOMPARE(call(RootInterface, "Quit").type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(m_ends, 1);
    QFile dir(m_programFolder.path() + "/dir");
    QVERIFY(dir.open(QIODevice::ReadOnly));
    QCOMPARE(dir.readAll(), '"' + QFile::encodeName(elsewhere) + "\"\r\n");
    call(RootInterface, "Quit");
    QTest::qWait(100);
    QCOMPARE(m_ends, 1);
}

void TestDesktop::raiseBringsTheWindowBack()
{
    startProgram(m_abc);
    Form1& form = m_program->window();
    form.showMinimized();
    QTRY_VERIFY(form.isMinimized());
    call(RootInterface, "Raise");
    QTRY_VERIFY(!form.isMinimized());
    QVERIFY(form.isVisible());
}

void TestDesktop::screenSaverHeldOnlyWhileAVideoPlaysInSight()
{
    // An endless video: the file itself loops, so nothing ends while the test looks.
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}, {"loop-file", "inf"}});
    const QString films = m_machine->disk + "/films";
    copyFixture("tone.avi", films + "/film.avi");
    startProgram(films);
    Form1& form = m_program->window();
    ScreenSaverGuard& guard = m_desktop->screenSaver();
    QVERIFY(!guard.isHolding());

    form.runRemoteCommand(RemoteCommand::Play);
    QTRY_VERIFY(guard.isHolding());
    QTRY_COMPARE(m_saver.held.size(), 1);
    QCOMPARE(m_saver.calls.first(), QStringLiteral("Inhibit Tembro Player XP"));

    form.MediaPlayer1->togglePause(); // paused
    QTRY_VERIFY(!guard.isHolding());
    QTRY_VERIFY(m_saver.held.isEmpty());
    form.MediaPlayer1->togglePause();
    QTRY_COMPARE(m_saver.held.size(), 1);

    form.MediaPlayer1->setVisible(false); // hidden
    QTRY_VERIFY(m_saver.held.isEmpty());
    form.MediaPlayer1->setVisible(true);
    QTRY_COMPARE(m_saver.held.size(), 1);

    form.showMinimized(); // out of sight with its window
    QTRY_VERIFY(m_saver.held.isEmpty());
    form.showNormal();
    QTRY_COMPARE(m_saver.held.size(), 1);

    form.fullScreen(); // a window of its own still shows it
    QTRY_VERIFY(form.MediaPlayer1->videoWindow()->isVisible());
    QTest::qWait(ScreenSaverGuard::ReleaseDelayMs * 2);
    QCOMPARE(m_saver.held.size(), 1);
    form.originalSize();

    form.MediaPlayer1->stop(); // stopped
    QTRY_VERIFY(m_saver.held.isEmpty());
    QVERIFY(!guard.isHolding());
}

void TestDesktop::screenSaverNotHeldForSoundAlone_data()
{
    QTest::addColumn<QString>("fixtureName");
    QTest::newRow("music") << "long.mp3";
    // Its album cover gives the player a picture size, yet nothing moves.
    QTest::newRow("music with its cover") << "covered.mp3";
}

void TestDesktop::screenSaverNotHeldForSoundAlone()
{
    QFETCH(QString, fixtureName);
    copyFixture(fixtureName, m_abc + "/sound/" + fixtureName);
    startProgram(m_abc);
    MediaPlayer& player = *m_program->window().MediaPlayer1;
    player.setVisible(true);
    player.setFileName(m_abc + "/sound/" + fixtureName);
    QVERIFY(waitForPlayback(player));
    QTRY_VERIFY(player.CurrentPosition().value_or(0) > 0.5);
    QVERIFY(!m_desktop->screenSaver().isHolding());
    QVERIFY(m_saver.calls.isEmpty());
}

void TestDesktop::screenSaverLetGoWhenTheProgramEnds()
{
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}, {"loop-file", "inf"}});
    const QString films = m_machine->disk + "/films";
    copyFixture("tone.dat", films + "/AVSEQ01.DAT");
    startProgram(films);
    m_program->window().runRemoteCommand(RemoteCommand::Play);
    QTRY_COMPARE(m_saver.held.size(), 1);
    m_desktop.reset();
    QTRY_VERIFY(m_saver.held.isEmpty());
}

void TestDesktop::xScreenSaverSuspendedWhileAVideoPlays()
{
    XScreenSaverProbe xserver;
    QVERIFY(xserver.isOpen());
    MediaPlayer::setExtraEngineOptions({{"ao", "null"}, {"loop-file", "inf"}});
    const QString films = m_machine->disk + "/films";
    copyFixture("tone.avi", films + "/film.avi");
    startProgram(films);
    xserver.setTimeout(1);
    // The screen saver works here: with nothing playing it comes on by itself.
    xserver.reset();
    QTRY_VERIFY_WITH_TIMEOUT(xserver.isOn(), 10000);

    m_program->window().runRemoteCommand(RemoteCommand::Play);
    QTRY_VERIFY(m_desktop->screenSaver().isHolding());
    xserver.reset();
    // Three times its time without input, and it never came on.
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 3000) {
        QVERIFY(!xserver.isOn());
        QTest::qWait(100);
    }
    m_program->window().MediaPlayer1->togglePause();
    QTRY_VERIFY_WITH_TIMEOUT(xserver.isOn(), 10000);
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
