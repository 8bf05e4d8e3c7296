#pragma once

// One way of holding off the screen saver and the screen's blanking. hold() and release() may
// each be called again and again; only a change does anything.
class ScreenSaverInhibitor {
public:
    virtual ~ScreenSaverInhibitor() = default;
    virtual void hold() = 0;
    virtual void release() = 0;
};
