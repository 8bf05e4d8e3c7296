/*
 * Hands the engine a fixed table of mpv properties, each row pairing a name and format with a
 * function that stores the new value and either signals at once or only sets a flag. observe must
 * run before any value arrives; endOfBatch then tells the flagged changes, picture and second,
 * once per batch.
 */
#include "media/PlayerReports.h"

#include "media/MpvEngine.h"

#include <utility>

void PlayerReports::observe(MpvEngine& engine)
{
    // A lambda without captures converts to this pointer, so the table can be static; the object
    // to change is passed in by the callback below.
    struct Row {
        const char* name;
        MpvFormat::Kind format;
        void (*changed)(PlayerReports& told, const MpvValue& value);
    };
    static const Row table[] = {
        // In whole seconds: mpv then reports a jump of the position at once (a seek, another
        // file), and the exact position is asked for once the batch is read.
        {"time-pos", MpvFormat::Int64,
         [](PlayerReports& told, const MpvValue&) { told.m_secondChanged = true; }},
        // Stopped or ended, the file's length stays shown; a new name's load clears it.
        {"duration", MpvFormat::Double,
         [](PlayerReports& told, const MpvValue& value) {
             if (const std::optional<double> seconds = valueAs<double>(value))
                 Q_EMIT told.durationChanged(told.m_duration = *seconds);
         }},
        {"dwidth", MpvFormat::Double,
         [](PlayerReports& told, const MpvValue& value) {
             // Width and height come as separate properties, often in one batch: setting only the
             // flag lets endOfBatch tell a single pictureChanged for both.
             told.m_videoSize.setWidth(int(valueAs<double>(value).value_or(0)));
             told.m_pictureChanged = true;
         }},
        {"dheight", MpvFormat::Double,
         [](PlayerReports& told, const MpvValue& value) {
             told.m_videoSize.setHeight(int(valueAs<double>(value).value_or(0)));
             told.m_pictureChanged = true;
         }},
        {"current-tracks/video/albumart", MpvFormat::Flag,
         [](PlayerReports& told, const MpvValue& value) {
             told.m_stillPicture = valueAs<bool>(value).value_or(false);
             told.m_pictureChanged = true;
         }},
        {"pause", MpvFormat::Flag,
         [](PlayerReports& told, const MpvValue& value) {
             Q_EMIT told.pausedChanged(told.m_paused = valueAs<bool>(value).value_or(false));
         }},
        {"mute", MpvFormat::Flag,
         [](PlayerReports& told, const MpvValue& value) {
             told.m_muted = valueAs<bool>(value).value_or(false);
             // Mute and volume share one signal, so each change resends the other's last value:
             // unmuting at 70 emits (70, false).
             Q_EMIT told.volumeChanged(told.m_volume, told.m_muted);
         }},
        {"volume", MpvFormat::Double,
         [](PlayerReports& told, const MpvValue& value) {
             told.m_volume = int(valueAs<double>(value).value_or(0));
             Q_EMIT told.volumeChanged(told.m_volume, told.m_muted);
         }},
        {"current-ao", MpvFormat::String,
         [](PlayerReports& told, const MpvValue& value) {
             Q_EMIT told.soundOutputChanged(valueAs<QString>(value).value_or(QString()).toUtf8());
         }},
    };
    for (const Row& row : table)
        engine.observe(row.name, row.format, [this, changed = row.changed](const MpvValue& value) {
            changed(*this, value);
        });
}

void PlayerReports::endOfBatch()
{
    // std::exchange reads and clears each flag in one step, so the next batch starts with none
    // set.
    if (std::exchange(m_pictureChanged, false))
        Q_EMIT pictureChanged();
    if (std::exchange(m_secondChanged, false))
        Q_EMIT secondChanged();
}

void PlayerReports::clearDuration()
{
    // Emits only when a length was shown, so repeated loads with no length between them send
    // nothing.
    if (m_duration != 0)
        Q_EMIT durationChanged(m_duration = 0);
}
