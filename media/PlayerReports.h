#pragma once

#include <QByteArray>
#include <QObject>
#include <QSize>

class MpvEngine;

// What mpv reports of the player's state, as it told it last: one table of the properties
// observed, each with what a change of it means. A property that becomes unavailable reads as
// 0 / off, never as its old value. Changes that come many to a batch of events are told once the
// batch is read.
class PlayerReports final : public QObject {
    Q_OBJECT
public:
    // Observes the table's properties on `engine`.
    void observe(MpvEngine& engine);
    // A batch of mpv's events has been read.
    void endOfBatch();
    // Another file loads: the length shown is no longer the one of the file before.
    void clearDuration();

    bool paused() const { return m_paused; }
    bool muted() const { return m_muted; }
    int volume() const { return m_volume; }
    double duration() const { return m_duration; }
    QSize videoSize() const { return m_videoSize; }
    bool stillPicture() const { return m_stillPicture; } // the video track is an album cover

Q_SIGNALS:
    void durationChanged(double seconds);
    void pausedChanged(bool paused);
    void volumeChanged(int percent, bool muted);
    void soundOutputChanged(const QByteArray& name);
    // Once a batch: the picture's size or kind, and the position's whole second.
    void pictureChanged();
    void secondChanged();

private:
    bool m_paused = false;
    bool m_muted = false;
    int m_volume = 100;
    double m_duration = 0;
    QSize m_videoSize;
    bool m_stillPicture = false;
    bool m_pictureChanged = false; // in the batch of events being read
    bool m_secondChanged = false;
};
