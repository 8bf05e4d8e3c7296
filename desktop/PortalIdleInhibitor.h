#pragma once

#include "desktop/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>

#include <optional>

// Idle held off through the desktop portal (org.freedesktop.portal.Inhibit, flag idle), the way
// a Wayland session offers it, sandboxed or not: Inhibit while held, and the request it gave
// closed on release. Where no portal answers, nothing happens. Calls never block the window:
// the answers come back through the event loop.
class PortalIdleInhibitor final : public QObject, public ScreenSaverInhibitor {
    Q_OBJECT
public:
    // The portal's flag for the session going idle (screen saver, blanking, suspend on idle).
    static constexpr uint IdleFlag = 8;

    explicit PortalIdleInhibitor(QDBusConnection bus);
    ~PortalIdleInhibitor() override;

    void hold() override;
    void release() override;

private:
    void askForRequest();
    void takeRequest(const QDBusObjectPath& request);

    QDBusConnection m_bus;
    bool m_wanted = false;
    bool m_asking = false;
    std::optional<QDBusObjectPath> m_request;
};
