/*
 * Builds the control bar, with the position slider above the buttons, time, mute and volume. It
 * turns clicks and drags into requested signals, while the player's own signals drive what it
 * shows. The position slider counts tenths of a second, so times are multiplied by 10 on the way
 * in and divided by 10 on the way out. Nothing here changes the player directly: requests go out,
 * and state comes back through the show slots.
 */
#include "media/ControlBar.h"

#include "media/BarIcons.h"
#include "media/MediaPlayer.h"
#include "media/PositionSlider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString clockText(double seconds)
{
    // Zero or negative times show as 0:00, and fractions are dropped, so 125.7 s reads 2:05.
    const int whole = seconds > 0 ? static_cast<int>(seconds) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QToolButton* makeButton(QWidget* parent, BarIcons::Kind icon, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setIcon(BarIcons::icon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // Tab reaches it; a click leaves the keyboard where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setIconSize(QSize(12, 12));
    button->setFixedSize(18, 18);
    return button;
}

} // namespace

ControlBar::ControlBar(const MediaPlayer& player, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ControlBar"));
    setFixedHeight(Height);
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(228, 232, 238));
    dark.setColor(QPalette::WindowText, QColor(20, 28, 40));
    setPalette(dark);

    setAccessibleName(tr("Player controls"));
    m_position = new PositionSlider(this);
    m_position->setObjectName(QStringLiteral("positionSlider"));
    m_position->setFocusPolicy(Qt::TabFocus);
    m_position->setAccessibleName(tr("Position"));
    m_position->setAccessibleDescription(
        tr("Position in seconds; the arrow keys seek 5 seconds, Page Up and Page Down 15"));
    // An empty range keeps the handle at the start until the first duration arrives.
    m_position->setRange(0, 0);
    m_position->installEventFilter(this);
    m_playPause = makeButton(this, BarIcons::Kind::Play, tr("Play / Pause"));
    m_playPause->setObjectName(QStringLiteral("playPauseButton"));
    m_playPause->setAccessibleDescription(tr("Plays or pauses the file"));
    m_stop = makeButton(this, BarIcons::Kind::Stop, tr("Stop"));
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setAccessibleName(tr("Stop"));
    m_stop->setAccessibleDescription(tr("Stops the file and goes back to its start"));
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("positionTime"));
    m_time->setAccessibleName(tr("Time"));
    QFont small = m_time->font();
    small.setPointSizeF(7.5);
    m_time->setFont(small);
    m_mute = makeButton(this, BarIcons::Kind::Volume, tr("Mute"));
    m_mute->setObjectName(QStringLiteral("muteButton"));
    m_mute->setAccessibleDescription(tr("Switches the sound off or on"));
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("volumeSlider"));
    m_volume->setFocusPolicy(Qt::TabFocus);
    m_volume->setAccessibleName(tr("Volume"));
    m_volume->setAccessibleDescription(tr("Volume in percent"));
    m_volume->setRange(0, 100);
    // This is set before the valueChanged connection below, so it sends no Volume request.
    m_volume->setValue(100);
    m_volume->setFixedWidth(56);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(m_playPause);
    buttons->addWidget(m_stop);
    buttons->addSpacing(4);
    buttons->addWidget(m_time, 1);
    buttons->addWidget(m_mute);
    buttons->addWidget(m_volume);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(3, 1, 3, 1);
    column->setSpacing(0);
    column->addWidget(m_position);
    column->addLayout(buttons);

    connect(m_playPause, &QToolButton::clicked, this,
            [this] { Q_EMIT requested(Request::PlayPause); });
    connect(m_stop, &QToolButton::clicked, this, [this] { Q_EMIT requested(Request::Stop); });
    connect(m_mute, &QToolButton::clicked, this, [this] { Q_EMIT requested(Request::Mute); });
    connect(m_volume, &QSlider::valueChanged, this,
            [this](int percent) { Q_EMIT requested(Request::Volume, percent / 100.0); });
    // sliderMoved is sent while the handle is held, not for plain setValue calls, which
    // moveHandleTo makes only while the handle is up. So the player's own position never echoes
    // back as a seek. A drag to 123 tenths asks for 12.3 s.
    connect(m_position, &QSlider::sliderMoved, this,
            [this](int tenths) { Q_EMIT requested(Request::Position, tenths / 10.0); });
    connect(&player, &MediaPlayer::positionChanged, this, &ControlBar::showPosition);
    connect(&player, &MediaPlayer::durationChanged, this, &ControlBar::showDuration);
    connect(&player, &MediaPlayer::playingChanged, this, &ControlBar::showPlaying);
    connect(&player, &MediaPlayer::volumeChanged, this, &ControlBar::showVolume);
    // Shows a starting state before the player has said anything: the Play icon, volume at 100 and
    // 0:00 / 0:00.
    showPlaying(false);
    showVolume(m_volume->value(), false);
    updateTimeText();
}

void ControlBar::showPosition(double seconds)
{
    // The player tells it a few times a second while playing, and at once after a jump.
    m_elapsed = seconds;
    // Truncated to tenths, so 12.37 s becomes 123.
    moveHandleTo(static_cast<int>(seconds * 10));
    updateTimeText();
}

void ControlBar::moveHandleTo(int tenths)
{
    // Drawn only when the handle moves by a pixel: over a long file a quarter of a second is far
    // less than one, and the slider would repaint without showing anything new.
    if (m_position->isSliderDown() || handlePixel(tenths) == handlePixel(m_position->value()))
        return;
    m_position->setValue(tenths);
}

bool ControlBar::eventFilter(QObject* watched, QEvent* event)
{
    // A new width puts the handle where the position is, to the tenth of a second.
    if (watched == m_position && event->type() == QEvent::Resize && !m_position->isSliderDown())
        m_position->setValue(static_cast<int>(m_elapsed * 10));
    return QWidget::eventFilter(watched, event);
}

int ControlBar::handlePixel(int tenths) const
{
    // Where the style draws the handle for that value.
    QStyleOptionSlider option;
    option.initFrom(m_position);
    option.orientation = m_position->orientation();
    option.minimum = m_position->minimum();
    option.maximum = m_position->maximum();
    // Clamped the way setValue clamps, so the pixel compared is the one the slider would really
    // show.
    option.sliderPosition = option.sliderValue = qBound(option.minimum, tenths, option.maximum);
    // Follows the slider's own direction rule, so in a right-to-left layout the handle is measured
    // from the same end the slider draws it.
    option.upsideDown = m_position->invertedAppearance() != (option.direction == Qt::RightToLeft);
    return m_position->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, m_position)
        .x();
}

void ControlBar::showDuration(double seconds)
{
    m_total = seconds;
    // A 90.25 s file gives a range of 0 to 902.
    m_position->setRange(0, static_cast<int>(seconds * 10));
    updateTimeText();
}

void ControlBar::showPlaying(bool playing)
{
    // Paused, stopped, ended or given up: Play is what the button does next.
    m_playPause->setIcon(BarIcons::icon(playing ? BarIcons::Kind::Pause : BarIcons::Kind::Play));
    m_playPause->setAccessibleName(playing ? tr("Pause") : tr("Play"));
}

void ControlBar::showVolume(int percent, bool muted)
{
    // Without the blocker, setValue would send valueChanged and so send a Volume request back to
    // the player for a value that came from it.
    const QSignalBlocker blocker(m_volume);
    m_volume->setValue(percent);
    m_mute->setIcon(BarIcons::icon(muted ? BarIcons::Kind::Muted : BarIcons::Kind::Volume));
    m_mute->setAccessibleName(muted ? tr("Unmute") : tr("Mute"));
}

void ControlBar::updateTimeText()
{
    const QString text = clockText(m_elapsed) + QStringLiteral(" / ") + clockText(m_total);
    // Positions arrive more often than the whole seconds change, so skipping unchanged text avoids
    // setting the label and its accessible description again.
    if (m_time->text() == text)
        return;
    m_time->setText(text);
    m_time->setAccessibleDescription(
        tr("Position %1 of %2").arg(clockText(m_elapsed), clockText(m_total)));
}
