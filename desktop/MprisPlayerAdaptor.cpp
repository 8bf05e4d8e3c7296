/*
 * Passes each org.mpris.MediaPlayer2.Player call and property write on to the MprisService that
 * owns this adaptor, and relays the service's seeked signal out as the D-Bus Seeked signal.
 */
#include "desktop/MprisPlayerAdaptor.h"

#include "desktop/MprisService.h"

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(*service)
{
    // Seeked carries the position the seek landed on, in microseconds; the service emits it only
    // once it holds a bus name.
    connect(service, &MprisService::seeked, this, &MprisPlayerAdaptor::Seeked);
}

QVariant MprisPlayerAdaptor::published(const char* name) const
{
    return m_service.published(QLatin1String(name));
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    m_service.setVolume(volume);
}

void MprisPlayerAdaptor::Next()
{
    m_service.next();
}

void MprisPlayerAdaptor::Previous()
{
    m_service.previous();
}

void MprisPlayerAdaptor::Pause()
{
    m_service.pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_service.playPause();
}

void MprisPlayerAdaptor::Stop()
{
    m_service.stop();
}

void MprisPlayerAdaptor::Play()
{
    m_service.play();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    // Offset is relative, in microseconds.
    m_service.seek(Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
{
    m_service.setPosition(TrackId, Position);
}

void MprisPlayerAdaptor::OpenUri(const QString& Uri)
{
    m_service.openUri(Uri);
}
