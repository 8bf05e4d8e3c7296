/*
 * Gives assistive tools a ShowMenu action on the player: create hands this interface to Qt only
 * for a MediaPlayer, actionNames lists the action only while the widget is enabled and visible,
 * and doAction answers it with a context menu event aimed at the widget's centre.
 */
#include "media/MediaPlayerAccessible.h"

#include "media/MediaPlayer.h"

#include <QContextMenuEvent>
#include <QCoreApplication>

MediaPlayerAccessible::MediaPlayerAccessible(MediaPlayer* player)
    : QAccessibleWidget(player, QAccessible::Grouping)
{
}

QAccessibleInterface* MediaPlayerAccessible::create(const QString& className, QObject* object)
{
    // The match on the class name is what makes the static_cast to MediaPlayer sound.
    if (className == QLatin1String("MediaPlayer"))
        return new MediaPlayerAccessible(static_cast<MediaPlayer*>(object));
    return nullptr;
}

QStringList MediaPlayerAccessible::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    if (widget()->isEnabled() && widget()->isVisible())
        names << showMenuAction();
    return names;
}

void MediaPlayerAccessible::doAction(const QString& actionName)
{
    if (actionName != showMenuAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // Same condition as in actionNames, so an action no longer offered does nothing.
    if (!widget()->isEnabled() || !widget()->isVisible())
        return;
    // Posted, as the Menu key's request would be: the menu opens after the tool has its answer.
    const QPoint middle = widget()->rect().center();
    QCoreApplication::postEvent(widget(), new QContextMenuEvent(QContextMenuEvent::Other, middle,
                                                                widget()->mapToGlobal(middle)));
}
