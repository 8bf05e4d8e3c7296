#pragma once

#include <QDBusConnection>

#include <optional>

namespace SessionBus {

// The user's session bus when one is running. Without one (headless, CI) there is nothing, and
// no bus is started: libdbus would otherwise "autolaunch" a daemon of its own.
std::optional<QDBusConnection> ifRunning();

// Tells libdbus, before anything in the program asks it for the session bus, that there is none
// when none is running. Otherwise the first to ask (Qt's accessibility bridge, as the first text
// is set) makes libdbus run dbus-launch, which starts a bus daemon where it is installed.
void announceNoneUnlessRunning();

} // namespace SessionBus
