#pragma once

#include "desktop/ScreenSaverInhibitor.h"

struct _XDisplay;

// The X server's own screen saver (and its blanking), suspended through the MIT-SCREEN-SAVER
// extension while held. Does nothing off X11 or where the server or libXss lacks it.
class X11ScreenSaverSuspender final : public ScreenSaverInhibitor {
public:
    X11ScreenSaverSuspender();
    ~X11ScreenSaverSuspender() override;

    void hold() override;
    void release() override;

private:
    bool ready();
    void suspend(bool on);

    using SuspendFunction = void (*)(_XDisplay*, int);
    using FlushFunction = int (*)(_XDisplay*);
    _XDisplay* m_display = nullptr;
    SuspendFunction m_suspend = nullptr;
    FlushFunction m_flush = nullptr;
    bool m_tried = false;
    bool m_suspended = false;
};
