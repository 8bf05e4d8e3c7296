#include "desktop/MprisRootAdaptor.h"

#include "desktop/MprisService.h"

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(*service)
{
}

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral("Tembro Player XP");
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QStringLiteral("tembro-player");
}

// What OpenUri accepts: nothing, since the player plays only what its own lists show.
QStringList MprisRootAdaptor::supportedUriSchemes() const
{
    return {};
}

QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    return {};
}

void MprisRootAdaptor::Raise()
{
    m_service.raise();
}

void MprisRootAdaptor::Quit()
{
    m_service.quit();
}
