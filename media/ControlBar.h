#pragma once

#include <QWidget>

class MediaPlayer;
class QLabel;
class QSlider;
class QToolButton;

// The player's own slim control bar at the bottom of its area: play/pause, stop, a position
// slider with elapsed and total time, volume with mute. Tab reaches its buttons and sliders, after
// the player itself; a click on them leaves the keyboard where it was. It shows what the player
// tells; what its controls ask for goes to the window that holds the player, which runs it as the
// same command as its other routes.
class ControlBar final : public QWidget {
    Q_OBJECT
public:
    explicit ControlBar(const MediaPlayer& player, QWidget* parent = nullptr);

    static constexpr int Height = 40;

    // What a control of the bar asks for. Volume comes with a fraction from 0 to 1, Position with
    // seconds from the file's start.
    enum class Request { None, PlayPause, Stop, Mute, Volume, Position };
    Q_ENUM(Request)

Q_SIGNALS:
    void requested(ControlBar::Request request, double value = 0);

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

    QToolButton* m_playPause;
    QToolButton* m_stop;
    QSlider* m_position;
    QLabel* m_time;
    QToolButton* m_mute;
    QSlider* m_volume;
    double m_elapsed = 0;
    double m_total = 0;
};
