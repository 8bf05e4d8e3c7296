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

QStringList MprisRootAdaptor::supportedUriSchemes() const
{
    return {QStringLiteral("file")};
}

// The types of the playlist's names: .dat and .mpe (MPEG program streams), .mp3, .mp2 and .mpa
// (MPEG audio), .avi and .wma.
QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    return {QStringLiteral("video/mpeg"), QStringLiteral("audio/mpeg"),
            QStringLiteral("video/x-msvideo"), QStringLiteral("audio/x-ms-wma")};
}

void MprisRootAdaptor::Raise()
{
    m_service.raise();
}

void MprisRootAdaptor::Quit()
{
    m_service.quit();
}
