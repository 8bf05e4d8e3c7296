#include "media/DiscSectorReader.h"

#include <QLoggingCategory>

#include <cdio/bytesex.h>
#include <cdio/cdio.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <cdio/xa.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcDisc, "tembro.player.disc", QtWarningMsg)

namespace {

constexpr int RawBytes = CDIO_CD_FRAMESIZE_RAW;        // 2352: sync, header, then the Mode 2 part
constexpr int Mode2Bytes = M2RAW_SECTOR_SIZE;          // 2336: subheader, payload, error code
constexpr int SubheaderBytes = CDIO_CD_SUBHEADER_SIZE; // 8: its 4 bytes, twice
constexpr int SubmodeForm2 = 0x20;
constexpr int SubmodeCarriesData = 0x0e; // video, audio or data
static_assert(SubheaderBytes + DiscSectorReader::PayloadBytes + 4 == Mode2Bytes);

// libcdio writes its warnings to the error output; the program keeps quiet.
void routeLibraryMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        cdio_log_set_handler([](cdio_log_level_t level, const char message[]) {
            if (level >= CDIO_LOG_WARN)
                qCDebug(lcDisc, "libcdio: %s", message);
        });
    });
}

bool isImage(driver_id_t driver)
{
    return driver == DRIVER_BINCUE || driver == DRIVER_CDRDAO || driver == DRIVER_NRG;
}

// The error detection code of a Mode 2 sector (CRC-32 of the CD-ROM standard, reflected).
uint32_t errorCode(const uint8_t* bytes, size_t count)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t e = i;
            for (int bit = 0; bit < 8; ++bit)
                e = (e >> 1) ^ ((e & 1) ? 0xd8018001u : 0);
            t[i] = e;
        }
        return t;
    }();
    uint32_t e = 0;
    for (size_t i = 0; i < count; ++i)
        e = table[(e ^ bytes[i]) & 0xff] ^ (e >> 8);
    return e;
}

int fromBcd(uint8_t byte)
{
    return (byte >> 4) * 10 + (byte & 0x0f);
}

// What a drive checks before it hands a sector over: the sync pattern, the sector's own address,
// Mode 2, and the error code over subheader and payload (a Form 2 sector may leave it 0).
bool rawSectorIsSound(const uint8_t* raw, int32_t lsn)
{
    static const uint8_t sync[CDIO_CD_SYNC_SIZE] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                    0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
    if (std::memcmp(raw, sync, sizeof sync) != 0)
        return false;
    const uint8_t* header = raw + CDIO_CD_SYNC_SIZE;
    const int address = (fromBcd(header[0]) * 60 + fromBcd(header[1])) * 75 + fromBcd(header[2]);
    if (address != lsn + CDIO_PREGAP_SECTORS || header[3] != 2)
        return false;
    const uint8_t* mode2 = header + CDIO_CD_HEADER_SIZE;
    const uint8_t* stored = mode2 + Mode2Bytes - 4;
    const uint32_t code = uint32_t(stored[0]) | uint32_t(stored[1]) << 8 |
                          uint32_t(stored[2]) << 16 | uint32_t(stored[3]) << 24;
    return code == 0 || code == errorCode(mode2, Mode2Bytes - 4);
}

// The subheader is written twice; both copies agree, and say Form 2, on a sound stream sector.
bool isSoundForm2(const uint8_t* mode2)
{
    return std::memcmp(mode2, mode2 + SubheaderBytes / 2, SubheaderBytes / 2) == 0 &&
           (mode2[2] & SubmodeForm2);
}

bool carriesData(const uint8_t* mode2)
{
    return mode2[2] & SubmodeCarriesData;
}

// Linux shows a plain ISO 9660 name in lower case and without its version (";1"), or as it
// stands: both are looked for.
iso9660_stat_t* statOnDisc(CdIo_t* disc, const QByteArray& path)
{
    for (const QByteArray& name : {path, path.toLower()}) {
        if (iso9660_stat_t* stat = iso9660_fs_stat_translate(disc, name.constData()))
            return stat;
    }
    return iso9660_fs_stat(disc, path.constData());
}

} // namespace

std::unique_ptr<DiscSectorReader>
DiscSectorReader::open(const QByteArray& device, const QByteArray& pathOnDisc, Refusal* refusal)
{
    routeLibraryMessages();
    *refusal = Refusal::NoDisc;
    CdIo_t* disc = cdio_open(device.constData(), DRIVER_UNKNOWN);
    if (!disc) {
        qCDebug(lcDisc) << "no disc in" << device;
        return nullptr;
    }
    std::unique_ptr<DiscSectorReader> reader(
        new DiscSectorReader(disc, isImage(cdio_get_driver_id(disc))));
    iso9660_stat_t* stat = statOnDisc(disc, pathOnDisc);
    if (!stat) {
        *refusal = Refusal::NotOnDisc;
        qCDebug(lcDisc) << pathOnDisc << "is not on the disc in" << device;
        return nullptr;
    }
    const bool form2 = stat->b_xa && (uint16_from_be(stat->xa.attributes) & XA_ATTR_MODE2FORM2);
    reader->m_firstSector = stat->lsn;
    reader->m_lastSector = stat->lsn + int32_t(stat->secsize) - 1;
    iso9660_stat_free(stat);
    if (!form2 || reader->m_lastSector < reader->m_firstSector) {
        *refusal = Refusal::NotForm2;
        return nullptr;
    }
    reader->trimMargins();
    *refusal = Refusal::None;
    qCDebug(lcDisc) << "reading" << pathOnDisc << "raw from" << device << "sectors"
                    << reader->m_firstSector << "to" << reader->m_lastSector;
    return reader;
}

DiscSectorReader::DiscSectorReader(_CdIo* disc, bool image)
    : m_disc(disc)
    , m_image(image)
{
}

DiscSectorReader::~DiscSectorReader()
{
    cdio_destroy(m_disc);
}

bool DiscSectorReader::readSector(int32_t lsn, uint8_t* out) const
{
    if (m_image) {
        uint8_t raw[RawBytes];
        if (cdio_read_audio_sectors(m_disc, raw, lsn, 1) != DRIVER_OP_SUCCESS ||
            !rawSectorIsSound(raw, lsn))
            return false;
        std::memcpy(out, raw + CDIO_CD_SYNC_SIZE + CDIO_CD_HEADER_SIZE, Mode2Bytes);
    } else if (cdio_read_mode2_sectors(m_disc, out, lsn, true, 1) != DRIVER_OP_SUCCESS) {
        return false;
    }
    return isSoundForm2(out);
}

bool DiscSectorReader::readSectorWithRetries(int32_t lsn, uint8_t* out) const
{
    for (int attempt = 0; attempt < TriesPerSector && !m_cancelled; ++attempt) {
        if (readSector(lsn, out))
            return true;
    }
    return false;
}

void DiscSectorReader::trimMargins()
{
    // A sector that cannot be read ends the look: it stays in the stream, where it is tried again.
    uint8_t sector[Mode2Bytes];
    const int32_t frontEnd = std::min(m_lastSector, m_firstSector + MarginSectors);
    while (m_firstSector < frontEnd && readSector(m_firstSector, sector) && !carriesData(sector))
        ++m_firstSector;
    const int32_t rearEnd = std::max(m_firstSector, m_lastSector - MarginSectors);
    while (m_lastSector > rearEnd && readSector(m_lastSector, sector) && !carriesData(sector))
        --m_lastSector;
}

bool DiscSectorReader::loadSector(int64_t index)
{
    if (index == m_loadedIndex)
        return true;
    const auto lsn = int32_t(m_firstSector + index);
    if (readSectorWithRetries(lsn, m_sector)) {
        m_loadedIndex = index;
        m_failuresInRow = 0;
        return true;
    }
    if (m_cancelled)
        return false;
    ++m_skipped;
    qCDebug(lcDisc) << "sector" << lsn << "cannot be read; skipped";
    // A disc taken out fails every sector from here on; so does an image cut short, up to its
    // end.
    if (++m_failuresInRow >= FailuresInRowToGiveUp || lsn == m_lastSector) {
        qCWarning(lcDisc) << "the disc cannot be read from sector" << lsn - m_failuresInRow + 1;
        m_failedFrom = index - m_failuresInRow + 1;
        return false;
    }
    std::memset(m_sector, 0, sizeof m_sector);
    m_loadedIndex = index;
    return true;
}

int64_t DiscSectorReader::read(char* buffer, int64_t bytes)
{
    int64_t done = 0;
    while (done < bytes && m_position < size()) {
        const int64_t index = m_position / PayloadBytes;
        if (m_cancelled || (failed() && index >= m_failedFrom) || !loadSector(index))
            return done > 0 ? done : -1;
        const int64_t offset = m_position % PayloadBytes;
        const int64_t count = std::min(bytes - done, PayloadBytes - offset);
        std::memcpy(buffer + done, m_sector + SubheaderBytes + offset, size_t(count));
        done += count;
        m_position += count;
    }
    return done;
}

bool DiscSectorReader::seek(int64_t position)
{
    if (position < 0 || position > size())
        return false;
    m_position = position;
    return true;
}
