#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class MediaPlayer;
class ScreenSaverInhibitor;

// Holds off the screen saver while a video plays where it can be seen: not for sound alone, and
// not while paused, stopped or hidden. Both taking hold and letting go wait a moment: the step
// from one file of the loop to the next does not let go and take hold again, and a music file's
// cover, whose size mpv may tell a moment before telling it is a still picture, never takes hold.
class ScreenSaverGuard final : public QObject {
    Q_OBJECT
public:
    static constexpr int HoldDelayMs = 300;
    static constexpr int ReleaseDelayMs = 700;

    ScreenSaverGuard(MediaPlayer& player,
                     std::vector<std::unique_ptr<ScreenSaverInhibitor>> inhibitors);
    ~ScreenSaverGuard() override;

    bool isHolding() const { return m_holding; }

Q_SIGNALS:
    void holdingChanged(bool holding);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool videoIsPlayingInSight() const;
    void reconsider();
    void setHolding(bool holding);

    MediaPlayer& m_player;
    std::vector<std::unique_ptr<ScreenSaverInhibitor>> m_inhibitors;
    QTimer m_holdDelay;
    QTimer m_releaseDelay;
    bool m_holding = false;
};
