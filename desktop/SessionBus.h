#pragma once

#include <QDBusConnection>

#include <optional>

namespace SessionBus {

// The user's session bus when one is running. Without one (headless, CI) there is nothing, and
// no bus is started: libdbus would otherwise "autolaunch" a daemon of its own.
std::optional<QDBusConnection> ifRunning();

} // namespace SessionBus
