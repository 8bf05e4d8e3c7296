#include "desktop/SessionBus.h"

#include <QFileInfo>

namespace SessionBus {

namespace {

// libdbus's address for "there is no bus": asking for it fails at once, and nothing is started.
constexpr char NoBus[] = "disabled:";

// Where libdbus finds a session bus without autolaunching one: the address it is given, or the
// per-user bus socket of a systemd-style session.
bool busIsAnnounced()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address != NoBus;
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

void announceNoneUnlessRunning()
{
    if (!busIsAnnounced() && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", NoBus);
}

} // namespace SessionBus
