#include "desktop/ScreenSaverGuard.h"

#include "desktop/ScreenSaverInhibitor.h"
#include "media/MediaPlayer.h"

#include <QEvent>
#include <QWindow>

ScreenSaverGuard::ScreenSaverGuard(MediaPlayer& player,
                                   std::vector<std::unique_ptr<ScreenSaverInhibitor>> inhibitors)
    : m_player(player)
    , m_inhibitors(std::move(inhibitors))
{
    m_holdDelay.setSingleShot(true);
    m_holdDelay.setInterval(HoldDelayMs);
    connect(&m_holdDelay, &QTimer::timeout, this, [this] {
        if (videoIsPlayingInSight())
            setHolding(true);
    });
    m_releaseDelay.setSingleShot(true);
    m_releaseDelay.setInterval(ReleaseDelayMs);
    connect(&m_releaseDelay, &QTimer::timeout, this, [this] {
        if (!videoIsPlayingInSight())
            setHolding(false);
    });
    // Whatever decides it has a signal or an event of its own: the picture's size and kind,
    // pause, start, stop and end here, showing, hiding and minimising below.
    connect(&m_player, &MediaPlayer::pictureChanged, this, &ScreenSaverGuard::reconsider);
    connect(&m_player, &MediaPlayer::pausedChanged, this, &ScreenSaverGuard::reconsider);
    connect(&m_player, &MediaPlayer::playbackStarted, this, &ScreenSaverGuard::reconsider);
    connect(&m_player, &MediaPlayer::EndOfStream, this, &ScreenSaverGuard::reconsider);
    m_player.installEventFilter(this);
    if (QWidget* window = m_player.window(); window != &m_player)
        window->installEventFilter(this);
    reconsider();
}

ScreenSaverGuard::~ScreenSaverGuard()
{
    setHolding(false);
}

bool ScreenSaverGuard::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    // A child hidden or shown by its own call gets these, not Hide and Show.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        reconsider();
        break;
    default:
        break;
    }
    return false;
}

bool ScreenSaverGuard::videoIsPlayingInSight() const
{
    if (!m_player.isPlaying() || !m_player.showsMovingPicture())
        return false;
    // The picture is in the player's area or in a window of its own (full or half screen).
    const QWidget* picture = m_player.videoWidget();
    if (!picture || !picture->isVisible() || picture->window()->isMinimized())
        return false;
    // A Wayland client is never told that its window was minimised: the compositor stops
    // showing it, and the window is no longer exposed.
    const QWindow* shown = picture->window()->windowHandle();
    return !shown || shown->isExposed();
}

void ScreenSaverGuard::reconsider()
{
    // The window that shows the picture tells when it stops being exposed (installing the same
    // filter again only moves it to the front).
    if (const QWidget* picture = m_player.videoWidget()) {
        if (QWindow* shown = picture->window()->windowHandle())
            shown->installEventFilter(this);
    }
    if (videoIsPlayingInSight()) {
        m_releaseDelay.stop();
        if (!m_holding && !m_holdDelay.isActive())
            m_holdDelay.start();
    } else {
        m_holdDelay.stop();
        if (m_holding && !m_releaseDelay.isActive())
            m_releaseDelay.start();
    }
}

void ScreenSaverGuard::setHolding(bool holding)
{
    if (holding == m_holding)
        return;
    m_holding = holding;
    for (const auto& inhibitor : m_inhibitors) {
        if (holding)
            inhibitor->hold();
        else
            inhibitor->release();
    }
    Q_EMIT holdingChanged(holding);
}
