/*
 * Asks the player four things about the file (length, title, artist and album) and gathers the
 * answers in one shared record. The caller is told only after the fourth answer has arrived.
 */
#include "desktop/TrackInfoQuery.h"

#include "media/MediaPlayer.h"

TrackInfoQuery::TrackInfoQuery(MediaPlayer& player)
    : m_player(player)
{
}

void TrackInfoQuery::ask(std::function<void(const Info&)> known)
{
    // The answers of this ask alone: another ask has its own.
    struct Coming {
        Info info;
        int missing = 4;
        std::function<void(const Info&)> known;
    };
    // The four callbacks share this record, so it lives until the last of them is gone. missing
    // counts down from 4, one per askAboutFile below, and must match their number, or known is
    // called too soon or never.
    const auto coming = std::make_shared<Coming>(Coming{{}, 4, std::move(known)});
    const auto arrived = [coming] {
        if (--coming->missing == 0)
            coming->known(coming->info);
    };
    m_player.askAboutFile(TrackProperties::Length, this,
                          [coming, arrived](std::optional<double> s) {
                              coming->info.length = s;
                              arrived();
                          });
    const auto tag = [&](MpvProperty<QString> property, QString MprisTrack::Tags::*field) {
        m_player.askAboutFile(property, this,
                              [coming, arrived, field](std::optional<QString> value) {
                                  coming->info.tags.*field = value.value_or(QString());
                                  arrived();
                              });
    };
    tag(TrackProperties::Title, &MprisTrack::Tags::title);
    tag(TrackProperties::Artist, &MprisTrack::Tags::artist);
    tag(TrackProperties::Album, &MprisTrack::Tags::album);
}
