#include "desktop/SessionBus.h"

#include <QFileInfo>

namespace SessionBus {

namespace {

// Where libdbus finds a session bus without autolaunching one: the address it is given, or the
// per-user bus socket of a systemd-style session.
bool busIsAnnounced()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    const QFileInfo socket(runtime + QStringLiteral("/bus"));
    return socket.exists() && !socket.isDir() && !socket.isFile();
}

} // namespace

std::optional<QDBusConnection> ifRunning()
{
    if (!busIsAnnounced())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

} // namespace SessionBus
