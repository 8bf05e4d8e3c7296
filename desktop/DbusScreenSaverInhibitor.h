#pragma once

#include "desktop/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

// The desktop's screen saver service on the session bus (org.freedesktop.ScreenSaver): Inhibit
// while held, UnInhibit with the cookie it gave on release. Where no service answers, nothing
// happens. Calls never block the window: the answers come back through the event loop.
class DbusScreenSaverInhibitor final : public QObject, public ScreenSaverInhibitor {
    Q_OBJECT
public:
    explicit DbusScreenSaverInhibitor(QDBusConnection bus);
    ~DbusScreenSaverInhibitor() override;

    void hold() override;
    void release() override;

private:
    void askForCookie();
    void takeCookie(uint cookie);

    QDBusConnection m_bus;
    bool m_wanted = false;
    bool m_asking = false;
    std::optional<uint> m_cookie;
};
