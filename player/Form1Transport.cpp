// Pause, stop, mute and volume: the control bar's commands, which the bar, the desktop's remote
// control and the keys of the picture's own window all ask for.
#include "player/Form1.h"

#include "media/MediaPlayer.h"

#include <algorithm>
#include <cmath>

void Form1::pause()
{
    // Only a file that plays: the control bar's button would resume a paused one.
    if (MediaPlayer1->isPlaying())
        MediaPlayer1->togglePause();
}

void Form1::playPause()
{
    // With nothing given to the player yet, it is Play's turn to pick the entry.
    if (MediaPlayer1->FileName().isEmpty())
        play();
    else
        MediaPlayer1->togglePause(); // as the control bar's button: it replays a stopped file
}

void Form1::stop()
{
    MediaPlayer1->stop();
}

void Form1::toggleMute()
{
    MediaPlayer1->toggleMute();
}

void Form1::setVolume(double fraction)
{
    if (std::isfinite(fraction))
        MediaPlayer1->setVolume(
            static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100)));
}
