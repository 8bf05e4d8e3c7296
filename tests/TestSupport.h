#pragma once

#include "controls/VolumeSource.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class Form1;
class MediaPlayer;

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

// Shows the window and makes it the active one, so typed keys reach it.
void showActive(QWidget& window);

} // namespace TestSupport
