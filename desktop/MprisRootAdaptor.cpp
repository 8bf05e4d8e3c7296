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

// What OpenUri accepts: local files and folders.
QStringList MprisRootAdaptor::supportedUriSchemes() const
{
    return {QStringLiteral("file")};
}

// The desktop entry's MimeType list (resources/tembro-player.desktop), in its order.
QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    return {QStringLiteral("audio/mpeg"),         QStringLiteral("audio/mp2"),
            QStringLiteral("video/mpeg"),         QStringLiteral("video/x-msvideo"),
            QStringLiteral("audio/x-ms-wma"),     QStringLiteral("application/x-riff"),
            QStringLiteral("x-content/video-vcd")};
}

void MprisRootAdaptor::Raise()
{
    m_service.raise();
}

void MprisRootAdaptor::Quit()
{
    m_service.quit();
}
