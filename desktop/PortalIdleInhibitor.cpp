#include "desktop/PortalIdleInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>
#include <QVariantMap>

Q_DECLARE_LOGGING_CATEGORY(lcScreenSaver)

namespace {

const QString Portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Closing the request ends the inhibition it stands for.
void closeRequest(const QDBusConnection& bus, const QDBusObjectPath& request)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        Portal, request.path(), QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Close"));
    call.setAutoStartService(false);
    bus.send(call);
}

} // namespace

PortalIdleInhibitor::PortalIdleInhibitor(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

PortalIdleInhibitor::~PortalIdleInhibitor()
{
    release();
}

void PortalIdleInhibitor::hold()
{
    m_wanted = true;
    if (!m_request && !m_asking)
        askForRequest();
}

void PortalIdleInhibitor::release()
{
    m_wanted = false;
    if (m_request)
        closeRequest(m_bus, *std::exchange(m_request, std::nullopt));
}

void PortalIdleInhibitor::askForRequest()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        Portal, PortalPath, QStringLiteral("org.freedesktop.portal.Inhibit"),
        QStringLiteral("Inhibit"));
    // A portal that is not running stays so: holding off idle is no reason to start one.
    call.setAutoStartService(false);
    // No window identifier: the player exports none, and the portal needs none for idle.
    call << QString() << IdleFlag
         << QVariantMap{{QStringLiteral("reason"), QStringLiteral("Playing a video")}};
    m_asking = true;
    // The watcher may outlive this object: a request that comes back after it is gone is
    // closed at once, so idle is never held by a player that has let go.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
            [self = QPointer<PortalIdleInhibitor>(this),
             bus = m_bus](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isError()) {
                    qCDebug(lcScreenSaver) << "no inhibit portal:" << reply.error().name();
                    if (self)
                        self->m_asking = false;
                    return;
                }
                if (self)
                    self->takeRequest(reply.value());
                else
                    closeRequest(bus, reply.value());
            });
}

void PortalIdleInhibitor::takeRequest(const QDBusObjectPath& request)
{
    m_asking = false;
    // Released while the answer was on its way: close it at once.
    if (!m_wanted) {
        closeRequest(m_bus, request);
        return;
    }
    m_request = request;
}
