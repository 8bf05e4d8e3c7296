/*
 * Passes the root interface's Raise and Quit calls and its property reads on to the MprisService
 * that owns this adaptor.
 */
#include "desktop/MprisRootAdaptor.h"

#include "desktop/MprisService.h"

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(*service)
{
}

QVariant MprisRootAdaptor::published(const char* name) const
{
    return m_service.published(QLatin1String(name));
}

void MprisRootAdaptor::Raise()
{
    m_service.raise();
}

void MprisRootAdaptor::Quit()
{
    m_service.quit();
}
