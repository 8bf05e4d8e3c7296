#pragma once

#include "controls/VolumeSource.h"
#include "media/MpvLibrary.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class Form1;
class MediaPlayer;
class QSignalSpy;

namespace TestSupport {

QString fixture(const QString& name);

// A 1 s fixture plays in well under 100 ms: no sound device, no real time.
void useFastEngine();

// A folder of copies of fixtures (name in folder <- fixture name).
void copyFixture(const QString& fixtureName, const QString& targetPath);
// A small playlist of three entries, "a.mp3", "b.mp2" and "c long.mp3" (30 s), in `folder`.
void makeThreeEntryFolder(const QString& folder);
void makeFile(const QString& path, const QByteArray& bytes = {});

// A fake machine: a hard disk and a Video CD as the last drive, both plain temporary folders.
struct FakeMachine {
    FakeMachine();
    QTemporaryDir root;
    QString disk;    // the hard disk's mount point
    QString videoCd; // the Video CD's mount point, holding MPEGAV/*.dat
    std::unique_ptr<FixedVolumeSource> volumes;
    // Same but with a hard disk as the last drive.
    std::unique_ptr<FixedVolumeSource> diskLastVolumes;
};

// Waits until the player raises `count` EndOfStream events; false on time-out.
bool waitForEnds(MediaPlayer& player, int count, int timeoutMs = 15000);
// Waits until the player plays a newly loaded file.
bool waitForPlayback(MediaPlayer& player, int timeoutMs = 15000);
// Runs `start` (which plays a file) and returns how many ends `ends` had recorded when that
// file's playback began, -1 if it did not begin: an end raised for anything before it comes
// before that start. Counted at the start itself, as the new file may end in the same batch of
// the engine's events.
int endsAtNextStart(MediaPlayer& player, const QSignalSpy& ends,
                    const std::function<void()>& start);

// Shows the window and makes it the active one, so typed keys reach it.
void showActive(QWidget& window);

// Returns once every click that an access key typed before the call started has landed.
void waitPastAnimatedClicks();
// Returns once every coarse timer of `intervalMs` started before the call has fired.
void waitPastCoarseTimer(int intervalMs);

// The player's reads and settings of mpv's properties, recorded while an object of this lives:
// the player's own table of libmpv's functions gets recording stand-ins. One at a time.
class MpvPropertyCalls {
public:
    struct Call {
        QByteArray name;
        bool sets = false;           // a setting, not a read
        bool onWindowThread = false; // made from the thread that draws mpv's frames
    };
    MpvPropertyCalls();
    ~MpvPropertyCalls();
    MpvPropertyCalls(const MpvPropertyCalls&) = delete;
    MpvPropertyCalls& operator=(const MpvPropertyCalls&) = delete;

    QList<Call> calls() const;
    // Where the first setting of `name` is in calls(); -1 when there is none.
    qsizetype firstSettingOf(const QByteArray& name) const;

private:
    static void record(const char* name, bool sets);
    static int getPropertyAsync(mpv_handle* mpv, uint64_t reply, const char* name,
                                mpv_format format);
    static int setPropertyAsync(mpv_handle* mpv, uint64_t reply, const char* name,
                                mpv_format format, void* data);

    MpvLibrary& m_library;
    MpvLibrary m_real;
    static inline MpvPropertyCalls* s_active = nullptr;
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

// Whether a table of libmpv's functions holds a call that reads or sets a property and waits on
// mpv's core for it: the player's must not (it runs on the thread that draws mpv's frames, which
// the core may be waiting on).
template <typename Library> constexpr bool hasWaitingPropertyCalls = requires(Library library)
{
    library.getProperty;
}
|| requires(Library library)
{
    library.setProperty;
};

} // namespace TestSupport
