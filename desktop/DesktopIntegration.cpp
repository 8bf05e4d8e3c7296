/*
 * Sets up the player's desktop services. It collects the screen saver inhibitors that apply to
 * this session and registers MPRIS when a session bus runs. It then hands all the inhibitors to a
 * guard that watches the player.
 */
#include "desktop/DesktopIntegration.h"

#include "desktop/DbusScreenSaverInhibitor.h"
#include "desktop/MprisService.h"
#include "desktop/PortalIdleInhibitor.h"
#include "desktop/ScreenSaverGuard.h"
#include "desktop/SessionBus.h"
#include "desktop/X11ScreenSaverSuspender.h"
#include "player/Form1.h"

#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDesktop, "tembro.desktop", QtWarningMsg)

DesktopIntegration::DesktopIntegration(Form1& window)
{
    std::vector<std::unique_ptr<ScreenSaverInhibitor>> inhibitors;
    // The X11 suspender is always added first, whether or not a bus runs.
    inhibitors.push_back(std::make_unique<X11ScreenSaverSuspender>());
    if (const auto bus = SessionBus::ifRunning()) {
        inhibitors.push_back(std::make_unique<DbusScreenSaverInhibitor>(*bus));
        // A Wayland session offers no X screen saver: idle is held off through the portal.
        if (QGuiApplication::platformName() == QLatin1String("wayland"))
            inhibitors.push_back(std::make_unique<PortalIdleInhibitor>(*bus));
        m_mpris = std::make_unique<MprisService>(window, *bus);
        if (!m_mpris->registerOnBus()) {
            qCDebug(lcDesktop) << "MPRIS: the bus refused our names";
            // Dropped on refusal, so mpris() returns null and callers must check it.
            m_mpris.reset();
        }
    } else {
        qCDebug(lcDesktop) << "no session bus: no MPRIS";
    }
    m_screenSaver = std::make_unique<ScreenSaverGuard>(*window.MediaPlayer1, std::move(inhibitors));
}

// The screen saver is let go before the bus goes.
DesktopIntegration::~DesktopIntegration()
{
    // The members would be destroyed in this order anyway, in reverse of their declaration; the
    // explicit resets keep the order if the declarations move.
    m_screenSaver.reset();
    m_mpris.reset();
}
