#include "desktop/DbusScreenSaverInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcScreenSaver, "tembro.screensaver", QtWarningMsg)

namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString Interface = QStringLiteral("org.freedesktop.ScreenSaver");

QDBusMessage screenSaverCall(const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, method);
    // A service that is not running stays so: holding off the screen saver is no reason to
    // start one.
    call.setAutoStartService(false);
    return call;
}

void giveBack(const QDBusConnection& bus, uint cookie)
{
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    bus.send(call);
}

} // namespace

DbusScreenSaverInhibitor::DbusScreenSaverInhibitor(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

DbusScreenSaverInhibitor::~DbusScreenSaverInhibitor()
{
    release();
}

void DbusScreenSaverInhibitor::hold()
{
    m_wanted = true;
    if (!m_cookie && !m_asking)
        askForCookie();
}

void DbusScreenSaverInhibitor::release()
{
    m_wanted = false;
    if (m_cookie)
        giveBack(m_bus, *std::exchange(m_cookie, std::nullopt));
}

void DbusScreenSaverInhibitor::askForCookie()
{
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Tembro Player XP") << QStringLiteral("Playing a video");
    m_asking = true;
    // The watcher may outlive this object: a cookie that comes back after it is gone is given
    // back at once, so the screen saver is never held by a player that has let go.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
            [self = QPointer<DbusScreenSaverInhibitor>(this),
             bus = m_bus](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    qCDebug(lcScreenSaver) << "no screen saver service:" << reply.error().name();
                    if (self)
                        self->m_asking = false;
                    return;
                }
                if (self)
                    self->takeCookie(reply.value());
                else
                    giveBack(bus, reply.value());
            });
}

void DbusScreenSaverInhibitor::takeCookie(uint cookie)
{
    m_asking = false;
    // Released while the answer was on its way: give it back at once.
    if (!m_wanted) {
        giveBack(m_bus, cookie);
        return;
    }
    m_cookie = cookie;
}
