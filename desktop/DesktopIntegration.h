#pragma once

#include <memory>

class Form1;
class MprisService;
class ScreenSaverGuard;

// The player on the user's desktop: its remote control through MPRIS 2 on the session bus, and
// the screen saver held off while a video plays. Without a session bus only the X server's own
// screen saver is held off; the player runs on as before, silently.
class DesktopIntegration final {
public:
    explicit DesktopIntegration(Form1& window);
    ~DesktopIntegration();

    MprisService* mpris() const { return m_mpris.get(); }
    ScreenSaverGuard& screenSaver() const { return *m_screenSaver; }

private:
    std::unique_ptr<MprisService> m_mpris;
    std::unique_ptr<ScreenSaverGuard> m_screenSaver;
};
