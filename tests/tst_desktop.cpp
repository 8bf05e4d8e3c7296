// The player on the desktop: MPRIS 2 on a private session bus, called by a client connection of
// its own as a desktop shell would, and the screen saver held off while a video plays (a screen
// saver service of our own on the bus, and the X server's own screen saver).
// Runs under a private bus and a virtual X display (tests/CMakeLists.txt).
#include "TestSupport.h"
#include "XScreenSaverProbe.h"

#include "app/Module1.h"
#include "app/Program.h"
#include "base/LocalFiles.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "desktop/DesktopIntegration.h"
#include "desktop/EmbeddedCover.h"
#include "desktop/MprisCoverFile.h"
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
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QDebug>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The MimeType list of the desktop entry the program installs.
QStringList desktopEntryTypes()
{
    QFile entry(QStringLiteral(TEMBRO_FIXTURES "/../../resources/tembro-player.desktop"));
    if (!entry.open(QIODevice::ReadOnly))
        qFatal("no desktop entry");
    for (const QByteArray& line : entry.readAll().split('\n')) {
        if (line.startsWith("MimeType="))
            return QString::fromUtf8(line.mid(9)).split(';', Qt::SkipEmptyParts);
    }
    return {};
}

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

// Properties as they come off the bus, with the metadata unpacked, so that two can be compared.
QVariantMap unpacked(QVariantMap properties)
{
    for (auto value = properties.begin(); value != properties.end(); ++value) {
        if (value->canConvert<QDBusArgument>())
            *value = mapOf(*value);
    }
    return properties;
}

// ID3v2 tags made by hand, good and bad, for the cover reader.
QByteArray syncsafe(quint32 size)
{
    const char bytes[] = {char((size >> 21) & 0x7f), char((size >> 14) & 0x7f),
                          char((size >> 7) & 0x7f), char(size & 0x7f)};
    return QByteArray(bytes, 4);
}

QByteArray bigEndian(quint32 size, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((size >> (8 * i)) & 0xff));
    return out;
}

QByteArray tag(int version, const QByteArray& frames, quint8 flags = 0)
{
    const char header[] = {'I', 'D', '3', char(version), 0, char(flags)};
    return QByteArray(header, 6) + syncsafe(quint32(frames.size())) + frames;
}

QByteArray frame(int version, const QByteArray& id, const QByteArray& body, quint16 flags = 0)
{
    if (version == 2)
        return id + bigEndian(quint32(body.size()), 3) + body;
    const QByteArray size =
        version == 4 ? syncsafe(quint32(body.size())) : bigEndian(quint32(body.size()), 4);
    return id + size + bigEndian(flags, 2) + body;
}

// The first bytes of pictures of a size, as far as a reader of their headers goes.
QByteArray jpegOfSize(int width, int height)
{
    // Start of image, an application segment, then a baseline frame header (SOF0).
    return QByteArray("\xff\xd8\xff\xe0\x00\x04JF\xff\xc0\x00\x0b\x08", 13) +
           bigEndian(quint32(height), 2) + bigEndian(quint32(width), 2) +
           QByteArray("\x01\x01\x11\x00", 4);
}

QByteArray pngOfSize(int width, int height)
{
    return QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16) + bigEndian(quint32(width), 4) +
           bigEndian(quint32(height), 4) + QByteArray("\x08\x02\x00\x00\x00crc!", 9);
}

const QByteArray Jpeg = jpegOfSize(48, 64) + "a small picture";
const QByteArray Png = pngOfSize(48, 64) + "another one";

QByteArray apic(quint8 type, const QByteArray& picture, const QByteArray& description = "front")
{
    return QByteArray(1, 0) + "image/jpeg" + QByteArray(1, 0) + char(type) + description +
           QByteArray(1, 0) + picture;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void identityOnTheBus();
    void everyPropertyAndSignalInEachState_data();
    void everyPropertyAndSignalInEachState();
    void anotherPlayerHoldingTheNameGetsTheInstanceSuffix();
    void methodsRunTheWindowsCommands_data();
    void methodsRunTheWindowsCommands();
    void playPauseStopAsTheControlBar();
    void playPauseWithNothingLoadedRunsPlay();
    void metadataOfThePlayingFile();
    void metadataOfATaggedFileWithItsCover();
    void urlOfANameThatIsNotUtf8();
    void coverReadFromTheTag_data();
    void coverReadFromTheTag();
    void coverCacheFolderIsUsedOnlyWhenPrivate_data();
    void coverCacheFolderIsUsedOnlyWhenPrivate();
    void coverOfAFileNoLongerPlayingIsDropped();
    void coverNeverOpensWhatStandsInTheCache();
    void seekAndSetPositionMoveThePosition();
    void forwardPastTheEndTellsNoSeek();
    void gaplessAdvanceTellsTheNewLengthOnly();
    void volumeFromTheDesktop();
    void openUri_data();
    void openUri();
    void loopAndShuffleWritesAreIgnored_data();
    void loopAndShuffleWritesAreIgnored();
    void commandsThatWouldDoNothingAreOff();
    void everyChangeIsToldOnTheBus();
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
    QVariantMap allProperties(const QString& interface);
    void checkEveryChangeTold();
    QDBusMessage setProperty(const QString& interface, const QString& name, const QVariant& value);
    void startProgram(const QString& folder);
    void playPaused(const QString& name, double at);
    qlonglong landedAt() const;
    void enterState(const QString& state);
    QVariant read(const QString& state, const QString& interface, const QString& name);
    void checkValue(const QString& name, const QVariant& actual, const QVariant& expected);
    void checkSignal(const QString& state, const QString& name, const QVariant& expected);

    std::unique_ptr<FakeMachine> m_machine;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<DesktopIntegration> m_desktop;
    QTemporaryDir m_programFolder;
    QTemporaryDir m_cache; // $XDG_CACHE_HOME
    QString m_abc;
    int m_ends = 0;
    QList<QVariantMap> m_changes; // PropertiesChanged as the client saw them
    QVariantMap m_told; // the player's properties as the client knows them: read once, then told
    QList<qlonglong> m_seeks;
    QDBusConnection m_client{QString()};
    int m_clients = 0;
    QDBusConnection m_saverBus{QString()};
    FakeScreenSaver m_saver;
};

void TestDesktop::initTestCase()
{
    QVERIFY(m_cache.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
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
    m_told.clear();
    m_seeks.clear();
}

void TestDesktop::startProgram(const QString& folder)
{
    makeFile(m_programFolder.path() + "/dir", '"' + LocalFiles::encode(folder) + "\"\r\n");
    QFile::remove(m_programFolder.path() + "/sk");
    m_ends = 0;
    m_program = std::make_unique<Program>(m_programFolder.path(), *m_machine->volumes,
                                          [this] { ++m_ends; });
    m_program->warmUpPlayerAfterFirstFrame(); // as the program does
    showActive(m_program->window());
    m_desktop = std::make_unique<DesktopIntegration>(m_program->window());
    QVERIFY(m_desktop->mpris());
    m_told = allProperties(PlayerInterface); // as a desktop starts, then follows the changes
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

QVariantMap TestDesktop::allProperties(const QString& interface)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        m_desktop->mpris()->registeredName(), MprisService::ObjectPath, PropertiesInterface,
        QStringLiteral("GetAll"));
    message << interface;
    const QDBusMessage reply = m_client.call(message, QDBus::BlockWithGui, 5000);
    return unpacked(mapOf(reply.arguments().value(0)));
}

// What the desktop was told, change after change, is what it reads now: no property was left
// out of PropertiesChanged. The position, which moves all the time, is read and never told.
void TestDesktop::checkEveryChangeTold()
{
    // Each property told otherwise than read, with both values (a map of all of them is more
    // than a failure message shows).
    const auto untold = [this] {
        const QVariantMap now = allProperties(PlayerInterface);
        QStringList differences;
        QSet<QString> names(now.keyBegin(), now.keyEnd());
        names.unite(QSet<QString>(m_told.keyBegin(), m_told.keyEnd()));
        for (const QString& name : std::as_const(names)) {
            if (name == QLatin1String("Position") || m_told.value(name) == now.value(name))
                continue;
            // A track id prints as its path.
            const auto printable = [](QVariant value) {
                QVariantMap metadata = value.toMap();
                const QVariant track = metadata.value(QStringLiteral("mpris:trackid"));
                if (!track.canConvert<QDBusObjectPath>())
                    return value;
                metadata.insert(QStringLiteral("mpris:trackid"), track.value<QDBusObjectPath>().path());
                return QVariant(metadata);
            };
            QString text;
            QDebug(&text) << name << "told" << printable(m_told.value(name)) << "read"
                          << printable(now.value(name));
            differences << text;
        }
        differences.sort();
        return differences;
    };
    QTRY_COMPARE(untold(), QStringList());
}

void TestDesktop::onPropertiesChanged(const QDBusMessage& message)
{
    if (message.arguments().value(0).toString() != PlayerInterface)
        return;
    const QVariantMap change = unpacked(mapOf(message.arguments().value(1)));
    m_changes << change;
    m_told.insert(change);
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
    // The desktop hears of that seek too, where it landed; and the paused position settles there.
    QTRY_COMPARE(m_seeks.size(), 1);
    double last = -1;
    const auto settled = [&] {
        const double now = player.CurrentPosition().value_or(-2);
        return std::exchange(last, now) == now;
    };
    QTRY_VERIFY(settled());
    QCOMPARE(m_seeks.last(), landedAt());
    m_seeks.clear();
}

// Where the paused player stands, as the engine tells it (an mp3's priming samples put its
// start a little before 0: the desktop is told 0 there).
qlonglong TestDesktop::landedAt() const
{
    const double seconds = m_program->window().MediaPlayer1->CurrentPosition().value_or(-1);
    return qlonglong(std::llround(std::max(0.0, seconds) * 1e6));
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
    // OpenUri takes local files, of the types the desktop entry offers the player for.
    QCOMPARE(property(RootInterface, "SupportedUriSchemes").toStringList(), QStringList{"file"});
    QCOMPARE(property(RootInterface, "SupportedMimeTypes").toStringList(), desktopEntryTypes());
    QCOMPARE(property(PlayerInterface, "PlaybackStatus").toString(), QStringLiteral("Stopped"));
    QCOMPARE(property(PlayerInterface, "Rate").toDouble(), 1.0);
    QCOMPARE(property(PlayerInterface, "MinimumRate").toDouble(), 1.0);
    QCOMPARE(property(PlayerInterface, "MaximumRate").toDouble(), 1.0);
    for (const char* flag : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanControl"})
        QVERIFY2(property(PlayerInterface, flag).toBool(), flag);
    QCOMPARE(property(PlayerInterface, "CanSeek").toBool(), false); // nothing loaded
}

// Every property and signal of the two interfaces, in each state of the player. A value that is
// not exact is named by a rule ("~..."): see checkValue() and checkSignal().
void TestDesktop::everyPropertyAndSignalInEachState_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    const QStringList states{"nothing loaded", "playing", "paused", "stopped", "between files"};
    struct Row {
        const QString* interface;
        const char* name;
        QVariantList values; // one per state, or one for all
    };
    const QVariant yes(true), no(false);
    const QVariant track1("~track with length: 1 long.mp3");
    const QList<Row> rows{
        {&RootInterface, "CanQuit", {yes}},
        {&RootInterface, "CanRaise", {yes}},
        {&RootInterface, "HasTrackList", {no}},
        {&RootInterface, "Identity", {QString("Tembro Player XP")}},
        {&RootInterface, "DesktopEntry", {QString("tembro-player")}},
        {&RootInterface, "SupportedUriSchemes", {QStringList{"file"}}},
        {&RootInterface, "SupportedMimeTypes", {desktopEntryTypes()}},
        {&PlayerInterface,
         "PlaybackStatus",
         {QString("Stopped"), QString("Playing"), QString("Paused"), QString("Stopped"),
          QString("Playing")}},
        {&PlayerInterface, "LoopStatus", {QString("Playlist")}},
        {&PlayerInterface, "Shuffle", {no}},
        {&PlayerInterface, "Rate", {1.0}},
        {&PlayerInterface, "MinimumRate", {1.0}},
        {&PlayerInterface, "MaximumRate", {1.0}},
        {&PlayerInterface, "Volume", {1.0}},
        {&PlayerInterface,
         "Metadata",
         {QString("~no track"), track1, track1, track1,
          QString("~track without length: 2 long.mp3")}},
        {&PlayerInterface,
         "Position",
         {qlonglong(0), QString("~moving"), QString("~where it stands"), qlonglong(0),
          qlonglong(0)}},
        {&PlayerInterface, "CanGoNext", {yes}},
        {&PlayerInterface, "CanGoPrevious", {yes}},
        {&PlayerInterface, "CanPlay", {yes}},
        {&PlayerInterface, "CanPause", {yes}},
        {&PlayerInterface, "CanSeek", {no, yes, yes, no, no}},
        {&PlayerInterface, "CanControl", {yes}},
        // A Seek of 1 s asked in that state.
        {&PlayerInterface,
         "Seeked",
         {QString("~none"), QString("~where it landed"), QString("~where it landed"),
          QString("~none"), QString("~none")}},
        // What the desktop was told on the way into the state is what it reads there.
        {&PlayerInterface, "EveryChangeTold", {QString("~all but the position")}},
        // The last change told on the way into the state.
        {&PlayerInterface,
         "PropertiesChanged",
         {QString("~none"), QString("~PlaybackStatus Playing"), QString("~PlaybackStatus Paused"),
          QString("~PlaybackStatus Stopped"), QString("~Metadata of a new track")}},
    };
    for (const Row& row : rows) {
        for (int i = 0; i < states.size(); ++i) {
            QTest::addRow("%s, %s", qPrintable(states[i]), row.name)
                << states[i] << *row.interface << row.name
                << row.values.value(row.values.size() == 1 ? 0 : i);
        }
    }
}

void TestDesktop::everyPropertyAndSignalInEachState()
{
    QFETCH(QString, state);
    QFETCH(QString, interface);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    enterState(state);
    if (QTest::currentTestFailed())
        return;
    if (name == "EveryChangeTold")
        checkEveryChangeTold();
    else if (name == "Seeked" || name == "PropertiesChanged")
        checkSignal(state, name, value);
    else
        checkValue(name, read(state, interface, name), value);
}

// Two long files, so that nothing ends while the test looks.
void TestDesktop::enterState(const QString& state)
{
    const QString folder = m_machine->disk + "/states";
    copyFixture("long.mp3", folder + "/1 long.mp3");
    copyFixture("long.mp3", folder + "/2 long.mp3");
    startProgram(folder);
    if (state == "nothing loaded")
        return;
    Form1& form = m_program->window();
    MediaPlayer& player = *form.MediaPlayer1;
    form.play();
    // Past the first microsecond, which the desktop is told as 0: mpv's first position of a file
    // can be a few nanoseconds after its start.
    QTRY_VERIFY(player.CurrentPosition().value_or(0) >= 0.001);
    QTRY_VERIFY(mapOf(property(PlayerInterface, "Metadata")).contains("mpris:length"));
    if (state == "paused") {
        form.pause();
        QTRY_COMPARE(property(PlayerInterface, "PlaybackStatus").toString(),
                     QStringLiteral("Paused"));
    } else if (state == "stopped") {
        form.stop();
        QTRY_COMPARE(property(PlayerInterface, "PlaybackStatus").toString(),
                     QStringLiteral("Stopped"));
    } else if (state == "between files") {
        // Read before control returns to the event loop: the next file has not begun yet.
        m_changes.clear();
        form.next();
    }
}

// Between files, the service is asked directly, as the bus would ask it, without running the
// event loop that would let the next file begin.
QVariant TestDesktop::read(const QString& state, const QString& interface, const QString& name)
{
    if (state != "between files")
        return property(interface, name);
    for (const QObject* adaptor : m_desktop->mpris()->children()) {
        const QMetaObject* meta = adaptor->metaObject();
        const int info = meta->indexOfClassInfo("D-Bus Interface");
        if (info >= 0 && interface == QLatin1String(meta->classInfo(info).value()))
            return adaptor->property(name.toLatin1().constData());
    }
    return {};
}

void TestDesktop::checkValue(const QString& name, const QVariant& actual, const QVariant& expected)
{
    const QString rule = expected.toString();
    if (expected.userType() != QMetaType::QString || !rule.startsWith('~')) {
        QCOMPARE(actual, expected);
        return;
    }
    if (rule == "~moving") {
        QVERIFY(actual.toLongLong() > 0);
    } else if (rule == "~where it stands") {
        QCOMPARE(actual.toLongLong(), landedAt());
    } else if (rule == "~no track") {
        const QVariantMap metadata = mapOf(actual);
        QCOMPARE(metadata.keys(), QStringList{"mpris:trackid"});
        QCOMPARE(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(),
                 QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    } else {
        const QVariantMap metadata = mapOf(actual);
        const QString title = rule.section(": ", 1);
        QCOMPARE(metadata.value("xesam:title").toString(), title);
        QVERIFY(metadata.value("mpris:trackid")
                    .value<QDBusObjectPath>()
                    .path()
                    .startsWith("/org/tembro/TembroPlayer/track/"));
        QVERIFY(metadata.value("xesam:url")
                    .toString()
                    .endsWith(QUrl::toPercentEncoding(title).prepend('/')));
        if (rule.startsWith("~track with length"))
            QVERIFY(std::abs(metadata.value("mpris:length").toLongLong() - 30'000'000) < 200'000);
        else
            QVERIFY(!metadata.contains("mpris:length"));
    }
    Q_UNUSED(name);
}

void TestDesktop::checkSignal(const QString& state, const QString& name, const QVariant& expected)
{
    const QString rule = expected.toString();
    if (name == "PropertiesChanged") {
        if (rule == "~none") {
            // A later change is the first that comes.
            setProperty(PlayerInterface, "Volume", 0.5);
            QTRY_VERIFY(!m_changes.isEmpty());
            QCOMPARE(m_changes.first().keys(), QStringList{"Volume"});
        } else if (rule == "~Metadata of a new track") {
            QTRY_VERIFY(!m_changes.isEmpty());
            const QVariantMap metadata = mapOf(m_changes.first().value("Metadata"));
            QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("2 long.mp3"));
            QVERIFY(!metadata.contains("mpris:length"));
        } else {
            // The status last told.
            QString told;
            for (const QVariantMap& change : std::as_const(m_changes))
                told = change.value("PlaybackStatus", told).toString();
            QCOMPARE(told, rule.section(' ', 1));
        }
        return;
    }
    m_seeks.clear();
    // Playing, past its first half second: a seek to 1 s itself would land short of 1 s on.
    if (state == "playing")
        QTRY_VERIFY(m_program->window().MediaPlayer1->CurrentPosition().value_or(0) > 0.5);
    const qlonglong before = landedAt();
    if (state == "between files")
        m_desktop->mpris()->seek(1'000'000); // before the next file has begun
    else
        call(PlayerInterface, "Seek", {qlonglong(1'000'000)});
    if (rule == "~where it landed") {
        QTRY_COMPARE(m_seeks.size(), 1);
        // 1 s on from where it stood. Paused, mpv tells the start of the sound frame it stands
        // in (576 samples at 22.05 kHz, 26 ms); playing, it has moved on since.
        constexpr qlonglong FrameUs = 26'123;
        const qlonglong target = before + 1'000'000;
        QVERIFY2(
            m_seeks.first() > target - FrameUs,
            qPrintable(
                QStringLiteral("landed at %1 µs, from %2 µs").arg(m_seeks.first()).arg(before)));
        if (state == "paused") {
            QVERIFY(m_seeks.first() <= target);
            QCOMPARE(m_seeks.first(), landedAt());
        }
        return;
    }
    // None came before a later change that was asked after it.
    m_changes.clear();
    setProperty(PlayerInterface, "Volume", 0.5);
    QTRY_VERIFY(std::any_of(m_changes.cbegin(), m_changes.cend(),
                            [](const QVariantMap& change) { return change.contains("Volume"); }));
    QCOMPARE(m_seeks.size(), 0);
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
    {
        // Paused stays paused: by the answer to the call, the player was not asked to resume.
        const MpvPropertyCalls mpvCalls;
        call(PlayerInterface, "Pause");
        QCOMPARE(mpvCalls.firstSettingOf("pause"), -1);
    }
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
    // A path of the program's own: /org/mpris is not for players to use.
    QVERIFY(track.startsWith("/org/tembro/TembroPlayer/track/"));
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

void TestDesktop::metadataOfATaggedFileWithItsCover()
{
    copyFixture("tagged.mp3", m_abc + "/0 tagged.mp3");
    startProgram(m_abc);
    Form1& form = m_program->window();
    form.play();
    QTRY_VERIFY(mapOf(property(PlayerInterface, "Metadata")).contains("mpris:artUrl"));
    const QVariantMap metadata = mapOf(property(PlayerInterface, "Metadata"));
    QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("Sine at 330 Hz"));
    QCOMPARE(metadata.value("xesam:artist").toStringList(), QStringList{"Tembro Test Tones"});
    QCOMPARE(metadata.value("xesam:album").toString(), QStringLiteral("Fixtures Vol. 1"));
    // The cover as a file of this user's alone, in the cache folder, holding the picture.
    const QString cover = QUrl(metadata.value("mpris:artUrl").toString()).toLocalFile();
    QCOMPARE(QFileInfo(cover).path(), m_cache.path() + "/tembro-player");
    QCOMPARE(QFile::permissions(cover),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QFile picture(cover);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QFile original(fixture("pictures/sky.jpg"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(picture.readAll(), original.readAll());

    // A file without tags: its name for a title, no cover; the last one's file is gone.
    form.next();
    QTRY_COMPARE(mapOf(property(PlayerInterface, "Metadata")).value("xesam:title").toString(),
                 QStringLiteral("a.mp3"));
    QVERIFY(!QFile::exists(cover));
    QTRY_VERIFY(mapOf(property(PlayerInterface, "Metadata")).contains("mpris:length"));
    const QVariantMap untagged = mapOf(property(PlayerInterface, "Metadata"));
    for (const char* key : {"xesam:artist", "xesam:album", "mpris:artUrl"})
        QVERIFY2(!untagged.contains(key), key);
    QCOMPARE(untagged.value("xesam:title").toString(), QStringLiteral("a.mp3"));
    QCOMPARE(QDir(m_cache.path() + "/tembro-player").entryList(QDir::Files), QStringList());
}

void TestDesktop::urlOfANameThatIsNotUtf8()
{
    QByteArray folder = QFile::encodeName(m_machine->disk);
    folder.append("/utf8\xff", 6);
    QByteArray file = folder;
    file.append("/a\xff\xfe.mp3", 8);
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    QFile sound(fixture("long.mp3"));
    QVERIFY(sound.open(QIODevice::ReadOnly));
    QFile copy;
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0 && copy.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    QVERIFY(copy.write(sound.readAll()) == sound.size());
    copy.close();
    startProgram(LocalFiles::decode(folder));
    m_program->window().play();
    QTRY_VERIFY(mapOf(property(PlayerInterface, "Metadata")).contains("xesam:url"));
    const QString url = mapOf(property(PlayerInterface, "Metadata")).value("xesam:url").toString();
    // The raw bytes, percent-encoded: the URL names the file itself.
    QCOMPARE(url, "file://" + QString::fromLatin1(file.toPercentEncoding("/")));
    QVERIFY(url.endsWith("/utf8%FF/a%FF%FE.mp3"));
    const QByteArray named = QByteArray::fromPercentEncoding(url.mid(7).toLatin1());
    QCOMPARE(named, file);
    QVERIFY(::access(named.constData(), R_OK) == 0);
    // The title may show what cannot be decoded as U+FFFD.
    QCOMPARE(mapOf(property(PlayerInterface, "Metadata")).value("xesam:title").toString(),
             QStringLiteral("a\uFFFD\uFFFD.mp3"));
}

void TestDesktop::coverReadFromTheTag_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("picture"); // empty: none
    QTest::newRow("v2.3 front cover") << tag(3, frame(3, "APIC", apic(3, Jpeg))) << Jpeg;
    QTest::newRow("v2.4, after a title and its padding")
        << tag(4,
               frame(4, "TIT2", "\x03title") + frame(4, "APIC", apic(3, Png)) + QByteArray(64, 0))
        << Png;
    QTest::newRow("v2.2 PIC") << tag(2, frame(2, "PIC",
                                              QByteArray(1, 0) + "PNG" + char(3) + "d" +
                                                  QByteArray(1, 0) + Png))
                              << Png;
    QTest::newRow("the front cover before another picture")
        << tag(3, frame(3, "APIC", apic(4, Png)) + frame(3, "APIC", apic(3, Jpeg))) << Jpeg;
    QTest::newRow("another picture when no front cover")
        << tag(3, frame(3, "APIC", apic(4, Png))) << Png;
    QTest::newRow("UTF-16 description")
        << tag(3, frame(3, "APIC",
                        QByteArray(1, 1) + "image/png" + QByteArray(1, 0) + char(3) +
                            QByteArray("\xff\xfe\x41\x00\x00\x00", 6) + Png))
        << Png;
    QTest::newRow("v2.4 with a data length before it")
        << tag(4, frame(4, "APIC", syncsafe(100) + apic(3, Jpeg), 0x0001)) << Jpeg;
    // Unsynchronised: each 0xFF the picture holds is followed by a 0x00 in the tag; the tag's
    // size counts them, the frame's does not.
    QByteArray unsynchronised = tag(3, frame(3, "APIC", apic(3, Jpeg)), 0x80);
    unsynchronised.replace(QByteArray("\xff\xd8\xff", 3), QByteArray("\xff\x00\xd8\xff\x00", 5));
    unsynchronised.replace(6, 4, syncsafe(quint32(unsynchronised.size() - 10)));
    QTest::newRow("unsynchronised") << unsynchronised << Jpeg;

    QTest::newRow("no tag") << QByteArray("\xff\xfb\x90\x00 sound") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("header alone") << QByteArray("ID3\x03\x00\x00", 6) << QByteArray();
    QTest::newRow("tag shorter than it says")
        << tag(3, frame(3, "APIC", apic(3, Jpeg))).chopped(5) << QByteArray();
    QByteArray notSyncsafe = tag(3, frame(3, "APIC", apic(3, Jpeg)));
    notSyncsafe[6] = char(0xff);
    QTest::newRow("size not syncsafe") << notSyncsafe << QByteArray();
    QTest::newRow("frame runs past the tag")
        << tag(3, "APIC" + bigEndian(0x7fffffff, 4) + "\0\0" + apic(3, Jpeg)) << QByteArray();
    QTest::newRow("description never ends")
        << tag(3, frame(3, "APIC",
                        QByteArray(1, 0) + "image/jpeg" + QByteArray(1, 0) + char(3) + "no end"))
        << QByteArray();
    QTest::newRow("not a picture")
        << tag(3, frame(3, "APIC", apic(3, "GIF89a..."))) << QByteArray();
    // v2.3's extended header: its size counts the bytes after it (6: flags and padding size);
    // v2.4's counts itself.
    QTest::newRow("v2.3 extended header")
        << tag(3, bigEndian(6, 4) + QByteArray(6, 0) + frame(3, "APIC", apic(3, Jpeg)), 0x40)
        << Jpeg;
    QTest::newRow("v2.4 extended header")
        << tag(4, syncsafe(6) + QByteArray("\x01\x00", 2) + frame(4, "APIC", apic(3, Png)), 0x40)
        << Png;
    QTest::newRow("compressed") << tag(3, frame(3, "APIC", apic(3, Jpeg), 0x0080)) << QByteArray();
    QTest::newRow("v2.3 encrypted")
        << tag(3, frame(3, "APIC", apic(3, Jpeg), 0x0040)) << QByteArray();
    QTest::newRow("v2.4 encrypted")
        << tag(4, frame(4, "APIC", apic(3, Jpeg), 0x0004)) << QByteArray();
    QTest::newRow("unknown encoding")
        << tag(3, frame(3, "APIC", QByteArray(1, 7) + apic(3, Jpeg).mid(1))) << QByteArray();
    QTest::newRow("empty frame") << tag(3, frame(3, "APIC", {})) << QByteArray();
    QTest::newRow("extended header larger than the tag")
        << tag(3, bigEndian(5000, 4) + frame(3, "APIC", apic(3, Jpeg)), 0x40) << QByteArray();
    QTest::newRow("version 5") << tag(5, frame(4, "APIC", apic(3, Jpeg))) << QByteArray();

    // Read by their headers alone: at most 8192 pixels a side and 4096 x 4096 in all.
    const QByteArray largest = pngOfSize(4096, 4096) + "the largest";
    QTest::newRow("4096 x 4096") << tag(3, frame(3, "APIC", apic(3, largest))) << largest;
    const QByteArray bomb = pngOfSize(16000, 16000) + "a few hundred kilobytes of zeros";
    QTest::newRow("PNG of 16000 x 16000")
        << tag(3, frame(3, "APIC", apic(3, bomb))) << QByteArray();
    QTest::newRow("PNG of 8193 x 2")
        << tag(3, frame(3, "APIC", apic(3, pngOfSize(8193, 2) + "x"))) << QByteArray();
    QTest::newRow("JPEG of 9000 x 10")
        << tag(3, frame(3, "APIC", apic(3, jpegOfSize(9000, 10) + "x"))) << QByteArray();
    QTest::newRow("JPEG of 4097 x 4097")
        << tag(3, frame(3, "APIC", apic(3, jpegOfSize(4097, 4097) + "x"))) << QByteArray();
    QTest::newRow("a front cover too large, another picture instead")
        << tag(3, frame(3, "APIC", apic(3, bomb)) + frame(3, "APIC", apic(4, Jpeg))) << Jpeg;
    QTest::newRow("JPEG without a frame header")
        << tag(3, frame(3, "APIC",
                        apic(3, QByteArray("\xff\xd8\xff\xe0\x00\x04JF\xff\xda\x00\x02", 12))))
        << QByteArray();
    QTest::newRow("PNG cut in its header")
        << tag(3, frame(3, "APIC", apic(3, pngOfSize(48, 64).left(20)))) << QByteArray();
    QTest::newRow("PNG of no pixels")
        << tag(3, frame(3, "APIC", apic(3, pngOfSize(0, 64)))) << QByteArray();
}

void TestDesktop::coverReadFromTheTag()
{
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, picture);
    const std::optional<EmbeddedCover> cover = EmbeddedCover::fromTag(tag);
    QCOMPARE(cover.has_value(), !picture.isEmpty());
    if (cover)
        QCOMPARE(cover->data, picture);
    // Every cut of the tag is read without harm too.
    for (qsizetype cut = 0; cut < tag.size(); cut += 3)
        EmbeddedCover::fromTag(tag.left(cut));
}

void TestDesktop::coverCacheFolderIsUsedOnlyWhenPrivate_data()
{
    QTest::addColumn<QString>("folder"); // what stands at the cache folder's name
    QTest::addColumn<bool>("used");
    QTest::newRow("nothing: made, 0700") << "missing" << true;
    QTest::newRow("the user's own, 0700") << "own 0700" << true;
    QTest::newRow("the user's own, others may look in (0755)") << "own 0755" << false;
    QTest::newRow("the user's own, others may write (0777)") << "own 0777" << false;
    QTest::newRow("another user's, 0700") << "other 0700" << false;
    QTest::newRow("another user's, 0777, their file at a cover's name") << "other 0777" << false;
    QTest::newRow("a link to a folder of the user's (their documents)") << "link" << false;
}

// The cover cache is used only when it is the user's own, private folder, as it is judged on the
// descriptor the cover is written through: in a cache another user may write into, a FIFO, a
// file or a link of theirs could stand where the cover goes. Nothing in a refused folder is
// written, followed or removed.
void TestDesktop::coverCacheFolderIsUsedOnlyWhenPrivate()
{
    QFETCH(QString, folder);
    QFETCH(bool, used);
    if (folder.startsWith("other") && ::geteuid() != 0)
        QSKIP("only root can give a folder to another user");
    QTemporaryDir top;
    const QString cache = top.path() + "/tembro-player", documents = top.path() + "/Documents";
    const QString planted =
        "cover-" + QString::number(QCoreApplication::applicationPid()) + "-1.jpg";
    QVERIFY(QDir().mkpath(documents));
    makeFile(documents + "/letter.txt", "Dear user");
    if (folder == "link") {
        QVERIFY(QFile::link(documents, cache));
    } else if (folder != "missing") {
        QVERIFY(QDir().mkpath(cache));
        makeFile(cache + '/' + planted, "theirs");
        ::chmod(QFile::encodeName(cache + '/' + planted).constData(), 0666);
        const QStringList parts = folder.split(' ');
        if (parts.first() == "other")
            QCOMPARE(::chown(QFile::encodeName(cache).constData(), 4242, 4242), 0);
        QCOMPARE(
            ::chmod(QFile::encodeName(cache).constData(), mode_t(parts.last().toInt(nullptr, 8))),
            0);
    }
    const QString media = top.path() + "/tagged.mp3";
    makeFile(media, tag(3, frame(3, "APIC", apic(3, Jpeg))) + "sound");
    const auto entries = [](const QString& path) {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot);
    };
    const QStringList before = entries(cache);

    const mode_t umask = ::umask(0);
    const std::shared_ptr<MprisCoverFile::Written> written = MprisCoverFile::write(media, cache);
    ::umask(umask);
    QCOMPARE(bool(written), used);
    if (used) {
        QCOMPARE(QFileInfo(written->path).path(), cache);
        QVERIFY(written->path.endsWith(".jpg"));
        QCOMPARE(QFile::permissions(written->path),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QFile picture(written->path);
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QCOMPARE(picture.readAll(), Jpeg);
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(cache).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);
        // The cover alone: no temporary file beside it. (Its name is random: it may come before
        // or after a name planted there.)
        QStringList beside = entries(cache);
        QStringList expected = QStringList(before) << QFileInfo(written->path).fileName();
        beside.sort();
        expected.sort();
        QCOMPARE(beside, expected);
        QVERIFY(written->folder.removeFile(written->name));
    }
    QCOMPARE(entries(cache), before);
    QCOMPARE(entries(documents), QStringList{"letter.txt"});
    if (before.contains(planted)) {
        QFile theirs(cache + '/' + planted);
        QVERIFY(theirs.open(QIODevice::ReadOnly));
        QCOMPARE(theirs.readAll(), QByteArray("theirs"));
    }
}

// A cover is read and written off the window's thread: one whose file is no longer the one asked
// for when it is ready is never shown and does not stay in the cache, whichever comes first; and
// nothing is left at the end.
void TestDesktop::coverOfAFileNoLongerPlayingIsDropped()
{
    QTemporaryDir top;
    const QString cache = top.path() + "/covers";
    const QString first = top.path() + "/first.mp3", second = top.path() + "/second.mp3";
    makeFile(first, tag(3, frame(3, "APIC", apic(3, Jpeg))) + "sound");
    makeFile(second, tag(3, frame(3, "APIC", apic(3, Png))) + "sound");
    auto covers = std::make_unique<MprisCoverFile>(cache);
    QSignalSpy shown(covers.get(), &MprisCoverFile::shown);
    covers->showCoverOf(first);
    covers->remove(); // another file, without a cover of its own
    covers->showCoverOf(second);
    QTRY_COMPARE(shown.count(), 1);
    const QString path = covers->path();
    QCOMPARE(shown.first().first().toString(), QUrl::fromLocalFile(path).toString());
    QFile picture(path);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QCOMPARE(picture.readAll(), Png);
    covers.reset(); // waits for the first file's job, if it is still at work
    QCOMPARE(shown.count(), 1);
    QCOMPARE(QDir(cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// FIFOs and links in the cover cache, at the names a cover of this run could have had: none is
// opened (a FIFO would hold the window for good) or followed; the cover goes under a new name.
void TestDesktop::coverNeverOpensWhatStandsInTheCache()
{
    const QString cache = m_cache.path() + "/tembro-player";
    QVERIFY(QDir().mkpath(cache));
    QVERIFY(QFile::setPermissions(cache, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QStringList planted;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (int n = 1; n <= 4; ++n) {
        for (const char* suffix : {"jpg", "png"}) {
            planted << QStringLiteral("cover-%1-%2.%3").arg(pid).arg(n).arg(suffix);
            QCOMPARE(::mkfifo(QFile::encodeName(cache + '/' + planted.last()).constData(), 0600),
                     0);
        }
    }
    auto removePlanted = qScopeGuard([&] {
        for (const QString& name : std::as_const(planted))
            QFile::remove(cache + '/' + name);
    });
    copyFixture("tagged.mp3", m_abc + "/0 tagged.mp3");
    startProgram(m_abc);
    m_program->window().play();
    QTRY_VERIFY(mapOf(property(PlayerInterface, "Metadata")).contains("mpris:artUrl"));
    const QString cover =
        QUrl(mapOf(property(PlayerInterface, "Metadata")).value("mpris:artUrl").toString())
            .toLocalFile();
    QCOMPARE(QFileInfo(cover).path(), cache);
    QVERIFY(!planted.contains(QFileInfo(cover).fileName()));
    QFile picture(cover);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QFile original(fixture("pictures/sky.jpg"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(picture.readAll(), original.readAll());
    for (const QString& name : std::as_const(planted))
        QCOMPARE(LocalFiles::kindOfEntry(cache + '/' + name), LocalFiles::Kind::Other);
    // The end of the run takes the cover, and only the cover.
    m_desktop.reset();
    QVERIFY(!QFile::exists(cover));
    for (const QString& name : std::as_const(planted))
        QCOMPARE(LocalFiles::kindOfEntry(cache + '/' + name), LocalFiles::Kind::Other);
}

void TestDesktop::seekAndSetPositionMoveThePosition()
{
    startProgram(m_abc);
    MediaPlayer& player = *m_program->window().MediaPlayer1;
    playPaused(m_abc + "/c long.mp3", 10);
    const double before = *player.CurrentPosition();
    const auto requested = [&] { return player.lastRequestedPosition().value_or(-1); };
    // Each seek is told once, with the position where the engine restarted, not the one asked.
    const auto toldOnceWhereItLanded = [&](int seeksBefore) {
        QTRY_COMPARE(m_seeks.size(), seeksBefore + 1);
        QTRY_COMPARE(m_seeks.last(), landedAt());
    };

    call(PlayerInterface, "Seek", {qlonglong(5'000'000)});
    QVERIFY(std::abs(requested() - (before + 5.0)) < 0.01);
    toldOnceWhereItLanded(0);

    // Before the start: it lands at 0, and the desktop is told 0, not a negative position.
    call(PlayerInterface, "Seek", {std::numeric_limits<qlonglong>::min()});
    QCOMPARE(requested(), 0.0);
    toldOnceWhereItLanded(1);
    QCOMPARE(m_seeks.last(), 0);
    m_program->window().rewind(); // the window's Rewind at 0 asks for 15 s before the start
    QVERIFY(requested() < -14.0);
    toldOnceWhereItLanded(2);
    QCOMPARE(m_seeks.last(), 0);

    const QDBusObjectPath track = mapOf(property(PlayerInterface, "Metadata"))
                                      .value("mpris:trackid")
                                      .value<QDBusObjectPath>();
    call(PlayerInterface, "SetPosition", {QVariant::fromValue(track), qlonglong(12'000'000)});
    QCOMPARE(requested(), 12.0);
    toldOnceWhereItLanded(3);

    // Ignored: another track, a negative position, a position past the end.
    const QDBusObjectPath stale(QStringLiteral("/org/tembro/TembroPlayer/track/0"));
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
    toldOnceWhereItLanded(4);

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
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    QTest::mouseMove(slider, QPoint(2, grip.y()));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(2, grip.y()));
    QVERIFY(requested() < 5.0);
    toldOnceWhereItLanded(5);

    // Past the end: the next file, as the desktop expects; its Metadata tells of it, no Seeked.
    m_program->window().CurrentIndex = 2;
    m_changes.clear();
    call(PlayerInterface, "Seek", {qlonglong(3'600'000'000)});
    QCOMPARE(player.FileName(), m_abc + "/a.mp3");
    QTRY_VERIFY(std::any_of(m_changes.cbegin(), m_changes.cend(), [](const QVariantMap& change) {
        return mapOf(change.value("Metadata")).contains("mpris:length");
    }));
    QCOMPARE(m_seeks.size(), 6);
}

void TestDesktop::gaplessAdvanceTellsTheNewLengthOnly()
{
    // From a tagged 30 s file on to an untagged 1 s one, queued ahead and joined without a gap.
    const QString folder = m_machine->disk + "/gapless";
    copyFixture("tagged.mp3", folder + "/1 tagged.mp3");
    copyFixture("tone.mp3", folder + "/2 tone.mp3");
    startProgram(folder);
    Form1& form = m_program->window();
    MediaPlayer& player = *form.MediaPlayer1;
    form.play();
    // The first file told in full (its cover comes with its length and tags), so that nothing
    // of it is still on its way when the join is watched.
    QTRY_VERIFY(mapOf(property(PlayerInterface, "Metadata")).contains("mpris:length"));
    QTRY_VERIFY(mapOf(property(PlayerInterface, "Metadata")).contains("mpris:artUrl"));
    const QString first = mapOf(property(PlayerInterface, "Metadata"))
                              .value("mpris:trackid")
                              .value<QDBusObjectPath>()
                              .path();
    QTRY_COMPARE(player.queuedFileName(), folder + "/2 tone.mp3");
    m_changes.clear();
    player.setCurrentPosition(29.0);
    QTRY_VERIFY(std::any_of(m_changes.cbegin(), m_changes.cend(), [](const QVariantMap& change) {
        return mapOf(change.value("Metadata")).value("mpris:length").toLongLong() > 0;
    }));
    int told = 0;
    for (const QVariantMap& change : std::as_const(m_changes)) {
        if (!change.contains("Metadata"))
            continue;
        const QVariantMap metadata = mapOf(change.value("Metadata"));
        QVERIFY(metadata.value("mpris:trackid").value<QDBusObjectPath>().path() != first);
        ++told;
        // Never the last file's length, title, artist or cover; no length until it is known.
        QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("2 tone.mp3"));
        for (const char* key : {"xesam:artist", "xesam:album", "mpris:artUrl"})
            QVERIFY2(!metadata.contains(key), key);
        if (metadata.contains("mpris:length"))
            QVERIFY(metadata.value("mpris:length").toLongLong() < 2'000'000);
    }
    // Once when it began, at most once more when its length came.
    QVERIFY(told >= 1 && told <= 2);
}

void TestDesktop::forwardPastTheEndTellsNoSeek()
{
    // The window's Forward past the end of a file: the player ends it and goes on to the next.
    startProgram(m_abc);
    Form1& form = m_program->window();
    MediaPlayer& player = *form.MediaPlayer1;
    form.CurrentIndex = 1; // the advance starts the same file again, from its start
    playPaused(m_abc + "/c long.mp3", 25);
    player.togglePause();
    form.forward();
    QTRY_COMPARE(form.CurrentIndex, qint16(2));
    QTRY_VERIFY(player.CurrentPosition().has_value());
    // A later seek in the new file is told: none came before it.
    form.rewind();
    QTRY_COMPARE(m_seeks.size(), 1);
    QVERIFY(m_seeks.first() >= 0 && m_seeks.first() < 100'000);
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

// A local file or folder opens as the window's other routes open it; anything else is refused
// with the reason.
void TestDesktop::openUri_data()
{
    QTest::addColumn<QString>("uri"); // @other: a folder beside the one shown; @ff: byte 0xff
    QTest::addColumn<QString>("plays");
    QTest::addColumn<QString>("error"); // the D-Bus error's name, after its common prefix
    QTest::newRow("a file") << "file://@other/b%20tone.mp3"
                            << "@other/b tone.mp3" << QString();
    QTest::newRow("a name that is not UTF-8") << "file://@other/%FF.mp3"
                                              << "@other/@ff.mp3" << QString();
    QTest::newRow("a folder") << "file://localhost@other"
                              << "@other/b tone.mp3" << QString();
    QTest::newRow("a file that does not play")
        << "file://@other/gone.mp3" << QString() << "Failed: \"@other/gone.mp3\" does not exist.";
    QTest::newRow("http") << "http://127.0.0.1/a.mp3" << QString()
                          << "NotSupported: Tembro Player XP opens local files only (file: URIs), "
                             "not http: URIs";
    QTest::newRow("another machine") << "file://server/a.mp3" << QString()
                                     << "NotSupported: Tembro Player XP opens local files only: "
                                        "this file: URI names a file on another machine";
    QTest::newRow("a path, not a URI")
        << "@other/b tone.mp3" << QString()
        << "InvalidArgs: Not a file: URI of a path (a '?', '#' or '%' in a name is written %3F, "
           "%23 or %25)";
}

void TestDesktop::openUri()
{
    QFETCH(QString, uri);
    QFETCH(QString, plays);
    QFETCH(QString, error);
    const QString other = m_machine->disk + "/other";
    copyFixture("long.mp3", other + "/b tone.mp3");
    const QByteArray ff = QFile::encodeName(other) + "/\xff.mp3";
    QVERIFY(QFile::copy(fixture("long.mp3"), other + "/ff"));
    QCOMPARE(::rename(QFile::encodeName(other + "/ff").constData(), ff.constData()), 0);
    const auto resolve = [&](QString text) {
        return text.replace("@other", other).replace("@ff", LocalFiles::decode(QByteArray("\xff")));
    };
    // Removed at the end, beyond Qt's removal of the temporary folder; not before: a file gone
    // while it opens fails and the loop moves on to the next.
    const auto removeFf = qScopeGuard([&] { ::unlink(ff.constData()); });
    startProgram(m_abc);
    Form1& form = m_program->window();
    const QDBusMessage reply = call(PlayerInterface, "OpenUri", {resolve(uri)});
    if (error.isEmpty()) {
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    } else {
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName().section('.', -1) + ": " + reply.errorMessage(), resolve(error));
    }
    QCOMPARE(form.MediaPlayer1->FileName(), resolve(plays));
    QCOMPARE(form.Dir1->path(), plays.isEmpty() ? m_abc : other);
    if (!plays.isEmpty()) {
        const QString url = "file://" + LocalFiles::encode(resolve(plays)).toPercentEncoding("/");
        QTRY_COMPARE(mapOf(property(PlayerInterface, "Metadata")).value("xesam:url").toString(),
                     url);
    }
}

void TestDesktop::loopAndShuffleWritesAreIgnored_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("written");
    // The folder always loops, in the list's order.
    QTest::newRow("loop") << "LoopStatus" << QVariant("Playlist") << QVariant("None");
    QTest::newRow("loop one track") << "LoopStatus" << QVariant("Playlist") << QVariant("Track");
    QTest::newRow("shuffle") << "Shuffle" << QVariant(false) << QVariant(true);
}

void TestDesktop::loopAndShuffleWritesAreIgnored()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QVariant, written);
    startProgram(m_abc);
    QCOMPARE(property(PlayerInterface, name), value);
    QCOMPARE(setProperty(PlayerInterface, name, written).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(property(PlayerInterface, name), value);
}

void TestDesktop::commandsThatWouldDoNothingAreOff()
{
    const QString empty = m_machine->disk + "/empty";
    QDir().mkpath(empty);
    startProgram(empty);
    Form1& form = m_program->window();
    const char* const flags[] = {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause"};
    for (const char* flag : flags)
        QVERIFY2(!property(PlayerInterface, flag).toBool(), flag);
    // A folder with entries: they would start one now, and the desktop is told.
    form.Dir1->setPath(m_abc);
    QTRY_VERIFY(!m_changes.isEmpty());
    for (const char* flag : flags) {
        QVERIFY2(property(PlayerInterface, flag).toBool(), flag);
        QVERIFY2(m_changes.last().value(flag).toBool(), flag);
    }
    checkEveryChangeTold();
    // Back in the empty folder with a file held: Next and Previous would let it go.
    form.play();
    QVERIFY(!form.MediaPlayer1->FileName().isEmpty());
    form.Dir1->setPath(empty);
    for (const char* flag : flags)
        QVERIFY2(property(PlayerInterface, flag).toBool(), flag);
    QTRY_VERIFY(property(PlayerInterface, "CanSeek").toBool());
    checkEveryChangeTold();
    form.next();
    QCOMPARE(form.MediaPlayer1->FileName(), QString());
    for (const char* flag : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"})
        QTRY_VERIFY2(!property(PlayerInterface, flag).toBool(), flag);
    checkEveryChangeTold();
}

// A client that read the player's properties once and has followed PropertiesChanged since
// knows them as they are, whatever each command changed (the position alone is never told: it
// moves all the time; the metadata has tests of its own).
void TestDesktop::everyChangeIsToldOnTheBus()
{
    const QString folder = m_machine->disk + "/told";
    copyFixture("long.mp3", folder + "/1 long.mp3");
    copyFixture("long.mp3", folder + "/2 long.mp3");
    startProgram(folder);
    MediaPlayer& player = *m_program->window().MediaPlayer1;
    const auto readAll = [this] {
        QDBusMessage message = QDBusMessage::createMethodCall(
            m_desktop->mpris()->registeredName(), MprisService::ObjectPath, PropertiesInterface,
            QStringLiteral("GetAll"));
        message << PlayerInterface;
        QVariantMap all =
            mapOf(m_client.call(message, QDBus::BlockWithGui, 5000).arguments().value(0));
        all.remove("Position");
        all.remove("Metadata");
        return all;
    };
    QVariantMap known = readAll(); // nothing loaded: nothing changes meanwhile
    QVERIFY(known.contains("CanSeek"));
    const auto followed = [&] {
        for (const QVariantMap& change : std::as_const(m_changes)) {
            for (auto it = change.cbegin(); it != change.cend(); ++it) {
                if (known.contains(it.key()))
                    known.insert(it.key(), it.value());
            }
        }
        m_changes.clear();
        return known;
    };
    m_changes.clear();
    const QList<QPair<QString, QString>> commands{{"Play", "Playing"},
                                                  {"Pause", "Paused"},
                                                  {"Play", "Playing"},
                                                  {"Next", "Playing"},
                                                  {"Stop", "Stopped"}};
    for (const auto& [command, status] : commands) {
        call(PlayerInterface, command);
        QTRY_COMPARE(property(PlayerInterface, "PlaybackStatus").toString(), status);
        if (status == "Playing")
            QTRY_VERIFY(player.CurrentPosition()); // begun: it can seek now
        QTRY_COMPARE(followed(), readAll());
    }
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
    // Exit steps run again would have run before the answer to a later call: the program
    // answers after what it queued before.
    QCOMPARE(property(RootInterface, "Identity").toString(), QStringLiteral("Tembro Player XP"));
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
    QTRY_VERIFY(form.MediaPlayer1->videoWindow() && form.MediaPlayer1->videoWindow()->isVisible());
    // A letting go on the way there would be done by now.
    waitPastCoarseTimer(ScreenSaverGuard::ReleaseDelayMs);
    QVERIFY(guard.isHolding());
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
    // Three times its time without input, as the X server's own clock tells it, and it never
    // came on: the server's answer tells both at once.
    bool cameOn = false;
    const auto threeTimesItsTime = [&] {
        const XScreenSaverProbe::State state = xserver.state();
        cameOn = cameOn || state.on;
        return cameOn || state.idleMs >= 3000;
    };
    QTRY_VERIFY_WITH_TIMEOUT(threeTimesItsTime(), 30000);
    QVERIFY(!cameOn);
    m_program->window().MediaPlayer1->togglePause();
    QTRY_VERIFY_WITH_TIMEOUT(xserver.isOn(), 10000);
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
