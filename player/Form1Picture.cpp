// Seeking and picture sizes, and the popup menu on a right-click over the player.
#include "player/Form1.h"

#include "media/MediaPlayer.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <cmath>

void Form1::forward()
{
    seekBy(Command8, SeekStepSeconds);
}

void Form1::rewind()
{
    seekBy(Command9, -SeekStepSeconds);
}

void Form1::seekBy(QPushButton* button, double seconds)
{
    button->setFocus(Qt::OtherFocusReason);
    // One step: a failed read or an invalid sum leaves the position alone. No bound is applied
    // here: the player decides what a position before the start or past the end means.
    const std::optional<double> position = MediaPlayer1->CurrentPosition();
    if (!position)
        return;
    const double target = *position + seconds;
    if (!std::isfinite(target))
        return;
    MediaPlayer1->setCurrentPosition(target);
}

void Form1::seekRelative(double seconds)
{
    const std::optional<double> position = MediaPlayer1->CurrentPosition();
    if (!position || !std::isfinite(seconds))
        return;
    const double target = std::max(0.0, *position + seconds);
    // Past the end means the next file, as a remote control expects of a seek.
    const double length = MediaPlayer1->duration();
    if (length > 0 && target > length) {
        next();
        return;
    }
    MediaPlayer1->seekTo(target);
}

void Form1::setPosition(double seconds)
{
    // As a drag of the control bar's slider.
    if (std::isfinite(seconds))
        MediaPlayer1->seekTo(std::max(0.0, seconds));
}

// The size commands set the size first, then move the marks one item at a time; when the
// player refuses the size, the marks stay as they were.
void Form1::fullScreen()
{
    if (!MediaPlayer1->setDisplaySize(MediaPlayer::FullScreen))
        return;
    full->setChecked(true);
    ori->setChecked(false);
}

void Form1::fullScreenOrBack()
{
    if (MediaPlayer1->displaySize() == MediaPlayer::FullScreen)
        MediaPlayer1->returnToArea();
    else
        fullScreen();
}

void Form1::originalSize()
{
    if (!MediaPlayer1->setDisplaySize(MediaPlayer::FitToArea))
        return;
    half->setChecked(false);
    halfs->setChecked(false);
    ori->setChecked(true);
}

void Form1::halfSize()
{
    if (!MediaPlayer1->setDisplaySize(MediaPlayer::HalfSize))
        return;
    half->setChecked(true);
    halfs->setChecked(false);
    ori->setChecked(false);
    full->setChecked(false);
}

void Form1::halfScreen()
{
    if (!MediaPlayer1->setDisplaySize(MediaPlayer::HalfScreen))
        return;
    half->setChecked(false);
    halfs->setChecked(true);
    ori->setChecked(false);
    full->setChecked(false);
}

void Form1::onPlayerMouseDown(short button)
{
    if (button == 2)
        right->popup(QCursor::pos());
}

// The Menu key and assistive tools ask for the menu by a context-menu request; a right click
// has come as MouseDown already.
bool Form1::showPictureMenuFor(const QContextMenuEvent& request)
{
    if (request.reason() == QContextMenuEvent::Mouse)
        return false;
    showPictureMenu();
    return true;
}

void Form1::showPictureMenu()
{
    // Over the middle of the picture: the mouse may be anywhere.
    right->popup(MediaPlayer1->mapToGlobal(MediaPlayer1->rect().center()));
}
