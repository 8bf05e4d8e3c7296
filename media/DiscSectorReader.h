#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <memory>

struct _CdIo; // libcdio's handle of a drive or a disc image

// A file of a Video CD read as the disc holds it. Its streams lie in Mode 2 Form 2 sectors,
// which the file system lists but the kernel will not read as a file (a drive refuses a
// 2048-byte read of them): each sector is read raw and its 2324 bytes of payload make the
// stream. The stream runs from the file's first sector that carries MPEG data to its last,
// leaving out the empty sectors a track has before and after its stream.
//
// A sector that cannot be read is tried again a few times and then skipped: its payload reads
// as zeros (the picture hiccups, playback goes on). A second's worth of sectors in a row that
// cannot be read, or an end of the file that cannot be, fails the file: a disc taken out, an
// image cut short. Reads wait on the drive: they belong on a thread of their own (mpv's), and
// cancel() stops one from any thread.
class DiscSectorReader {
public:
    static constexpr int PayloadBytes = 2324;
    static constexpr int TriesPerSector = 4;
    static constexpr int FailuresInRowToGiveUp = 75; // a second of a Video CD's stream
    // How far in from each end of the file the empty sectors of a track's margins are looked
    // for (a Video CD has 30 before its stream and 45 after).
    static constexpr int MarginSectors = 150;

    enum class Refusal {
        None,
        NoDisc,    // the device or image cannot be opened, or holds no ISO 9660 file system
        NotOnDisc, // the file system lists no such file
        NotForm2,  // an ordinary file, which the file system reads as any other
    };

    // Opens `pathOnDisc` (as a mount lists it: "/MPEGAV/AVSEQ01.DAT", or in the lower case
    // Linux shows such names in, without a version) on the disc in `device`: a drive's node
    // or a BIN/CUE image. Nothing, with the reason in `refusal`, when it cannot be read so.
    static std::unique_ptr<DiscSectorReader> open(const QByteArray& device,
                                                  const QByteArray& pathOnDisc, Refusal* refusal);
    ~DiscSectorReader();
    DiscSectorReader(const DiscSectorReader&) = delete;
    DiscSectorReader& operator=(const DiscSectorReader&) = delete;

    int64_t size() const { return int64_t(m_lastSector - m_firstSector + 1) * PayloadBytes; }
    int64_t position() const { return m_position; }
    // Up to `bytes` of the stream from the position on; 0 at its end; -1 at the place the file
    // failed from, and past it, or once the reading was cancelled.
    int64_t read(char* buffer, int64_t bytes);
    // False, moving nowhere, outside the stream.
    bool seek(int64_t position);
    // Any read under way or to come gives up; safe from any thread.
    void cancel() { m_cancelled = true; }

    bool failed() const { return m_failedFrom >= 0; }
    int skippedSectors() const { return m_skipped; }

private:
    DiscSectorReader(_CdIo* disc, bool image);
    // The sector's subheader, payload and error code (2336 bytes); false when it cannot be
    // read or is no sound Form 2 sector.
    bool readSector(int32_t lsn, uint8_t* out) const;
    bool readSectorWithRetries(int32_t lsn, uint8_t* out) const;
    void trimMargins();
    // The sector of the stream at `index` into m_sector; false when it has to be skipped.
    bool loadSector(int64_t index);

    _CdIo* m_disc;
    // An image holds the disc's bytes unchecked; a drive checks each sector's sync, header and
    // error code itself and refuses a bad one. The image's sectors are checked here instead.
    bool m_image;
    int32_t m_firstSector = 0;
    int32_t m_lastSector = -1;
    int64_t m_position = 0;
    int64_t m_loadedIndex = -1; // the stream's sector in m_sector
    uint8_t m_sector[2336] = {};
    int m_failuresInRow = 0;
    int m_skipped = 0;
    // The stream's sector from which on the file failed; -1 while it has not. What lies before
    // it still reads (mpv reads ahead, then goes back to where it is).
    int64_t m_failedFrom = -1;
    std::atomic<bool> m_cancelled = false;
};
