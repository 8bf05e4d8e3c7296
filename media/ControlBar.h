#pragma once

#include <QWidget>

class MediaPlayer;
class QLabel;
class QSlider;
class QToolButton;

// The player's own slim control bar at the bottom of its area: play/pause, stop, a position
// slider with elapsed and total time, volume with mute. It takes no keyboard focus.
class ControlBar final : public QWidget {
    Q_OBJECT
public:
    explicit ControlBar(MediaPlayer& player, QWidget* parent = nullptr);

    static constexpr int Height = 40;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPosition(double seconds);
    void moveHandleTo(int tenths);
    int handlePixel(int tenths) const;
    void showDuration(double seconds);
    void showPlaying(bool playing);
    void showVolume(int percent, bool muted);
    void updateTimeText();

    MediaPlayer& m_player;
    QToolButton* m_playPause;
    QToolButton* m_stop;
    QSlider* m_position;
    QLabel* m_time;
    QToolButton* m_mute;
    QSlider* m_volume;
    double m_elapsed = 0;
    double m_total = 0;
};
