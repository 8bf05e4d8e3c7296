#pragma once

#include <QAccessibleWidget>

class MediaPlayer;

// What an assistive tool sees of the player: a group of the picture and the control bar that
// takes the keyboard focus, and the ShowMenu action, which asks for the picture's menu as the Menu
// key does.
class MediaPlayerAccessible final : public QAccessibleWidget {
public:
    explicit MediaPlayerAccessible(MediaPlayer* player);
    // For QAccessible::installFactory: this interface for a MediaPlayer, else none.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};
