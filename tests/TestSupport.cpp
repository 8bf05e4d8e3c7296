#include "TestSupport.h"

#include "media/MediaPlayer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <clocale>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The GL driver is unloaded when Qt closes its display, before the leak check at exit: what it
// keeps for the life of the process would then be recorded at addresses that no library owns,
// out of the suppressions' reach. So it stays loaded to the end.
void keepGlDriversLoaded()
{
    QList<QByteArray> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const QByteArray name(info->dlpi_name);
            if (name.endsWith("_dri.so"))
                static_cast<QList<QByteArray>*>(found)->append(name);
            return 0;
        },
        &drivers);
    for (const QByteArray& driver : std::as_const(drivers))
        dlopen(driver.constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Post routines run as the application object goes, before it closes its display.
void keepGlDriversLoadedAtTheEnd()
{
    qAddPostRoutine(keepGlDriversLoaded);
}
Q_COREAPP_STARTUP_FUNCTION(keepGlDriversLoadedAtTheEnd)
#endif

// mpv insists on the C numeric locale; the program sets it in main(), which tests do not run.
// QApplication's constructor has set the user's locale just before this runs.
void useCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}
Q_COREAPP_STARTUP_FUNCTION(useCNumericLocale)

} // namespace

namespace TestSupport {

QString fixture(const QString& name)
{
    return QStringLiteral(TEMBRO_FIXTURES "/") + name;
}

void useFastEngine()
{
    MediaPlayer::setExtraEngineOptions(
        {{"ao", "null"}, {"untimed", "yes"}, {"ao-null-untimed", "yes"}});
}

void makeThreeEntryFolder(const QString& folder)
{
    copyFixture(QStringLiteral("tone.mp3"), folder + QStringLiteral("/a.mp3"));
    copyFixture(QStringLiteral("tone.mp2"), folder + QStringLiteral("/b.mp2"));
    copyFixture(QStringLiteral("long.mp3"), folder + QStringLiteral("/c long.mp3"));
}

void copyFixture(const QString& fixtureName, const QString& targetPath)
{
    QDir().mkpath(QFileInfo(targetPath).path());
    QFile::remove(targetPath);
    if (!QFile::copy(fixture(fixtureName), targetPath))
        qFatal("cannot copy fixture %s", qPrintable(fixtureName));
}

void makeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

FakeMachine::FakeMachine()
{
    disk = root.path() + QStringLiteral("/disk");
    videoCd = root.path() + QStringLiteral("/vcd");
    QDir().mkpath(disk);
    copyFixture(QStringLiteral("tone.dat"), videoCd + QStringLiteral("/MPEGAV/AVSEQ01.DAT"));
    // The second track as a real disc holds it: raw sectors behind a RIFF "CDXA" header.
    copyFixture(QStringLiteral("vcd.dat"), videoCd + QStringLiteral("/MPEGAV/AVSEQ02.DAT"));
    volumes = std::make_unique<FixedVolumeSource>(
        QList<Volume>{{disk, QStringLiteral("Disk"), Volume::Kind::Root},
                      {videoCd, QStringLiteral("VIDEOCD"), Volume::Kind::Optical}});
    diskLastVolumes = std::make_unique<FixedVolumeSource>(
        QList<Volume>{{videoCd, QStringLiteral("VIDEOCD"), Volume::Kind::Optical},
                      {disk, QStringLiteral("Disk"), Volume::Kind::Root}});
}

bool waitForEnds(MediaPlayer& player, int count, int timeoutMs)
{
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    return QTest::qWaitFor([&] { return ends.count() >= count; }, timeoutMs);
}

bool waitForPlayback(MediaPlayer& player, int timeoutMs)
{
    QSignalSpy started(&player, &MediaPlayer::playbackStarted);
    return started.wait(timeoutMs);
}

int endsAtNextStart(MediaPlayer& player, const QSignalSpy& ends,
                    const std::function<void()>& start)
{
    int counted = -1;
    const QMetaObject::Connection connection =
        QObject::connect(&player, &MediaPlayer::playbackStarted, &player, [&] {
            if (counted < 0)
                counted = int(ends.count());
        });
    start();
    (void)QTest::qWaitFor([&counted] { return counted >= 0; }, 15000); // -1 tells the caller
    QObject::disconnect(connection);
    return counted;
}

void waitPastAnimatedClicks()
{
    // Qt animates a click by access key for 100 ms on a coarse timer.
    waitPastCoarseTimer(100);
}

void waitPastCoarseTimer(int intervalMs)
{
    // A coarse timer fires at most 5 % late. Due timers fire in the order of their due times,
    // however late the machine runs them: once a precise one due half as long again from now
    // has fired, so has every such timer started before.
    bool passed = false;
    QTimer::singleShot(intervalMs * 3 / 2, Qt::PreciseTimer, qApp, [&passed] { passed = true; });
    if (!QTest::qWaitFor([&passed] { return passed; }, 60000))
        qFatal("the event loop stood still for a minute");
}

void showActive(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        qWarning("window did not become active");
}

MpvPropertyCalls::MpvPropertyCalls()
    : m_library(const_cast<MpvLibrary&>(*MpvLibrary::get()))
    , m_real(m_library)
{
    s_active = this;
    m_library.getPropertyAsync = &getPropertyAsync;
    m_library.setPropertyAsync = &setPropertyAsync;
}

MpvPropertyCalls::~MpvPropertyCalls()
{
    m_library.getPropertyAsync = m_real.getPropertyAsync;
    m_library.setPropertyAsync = m_real.setPropertyAsync;
    s_active = nullptr;
}

QList<MpvPropertyCalls::Call> MpvPropertyCalls::calls() const
{
    const QMutexLocker lock(&m_mutex);
    return m_calls;
}

qsizetype MpvPropertyCalls::firstSettingOf(const QByteArray& name) const
{
    const QList<Call> all = calls();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].sets && all[i].name == name)
            return i;
    }
    return -1;
}

void MpvPropertyCalls::record(const char* name, bool sets)
{
    const QMutexLocker lock(&s_active->m_mutex);
    s_active->m_calls.append({name, sets, QThread::currentThread() == qApp->thread()});
}

int MpvPropertyCalls::getPropertyAsync(mpv_handle* mpv, uint64_t reply, const char* name,
                                       mpv_format format)
{
    record(name, false);
    return s_active->m_real.getPropertyAsync(mpv, reply, name, format);
}

int MpvPropertyCalls::setPropertyAsync(mpv_handle* mpv, uint64_t reply, const char* name,
                                       mpv_format format, void* data)
{
    record(name, true);
    return s_active->m_real.setPropertyAsync(mpv, reply, name, format, data);
}

} // namespace TestSupport
