#include "TestSupport.h"

#include "media/MediaPlayer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <clocale>
#include <thread>

namespace {

// Threads the engine's libraries leave behind finish exiting a moment after the engine is gone;
// the leak check at exit must not find one half-way out.
struct LetThreadsFinish {
    ~LetThreadsFinish() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
} letThreadsFinish;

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

void showActive(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        qWarning("window did not become active");
}

} // namespace TestSupport
