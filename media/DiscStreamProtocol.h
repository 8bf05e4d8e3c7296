#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

struct MpvLibrary;
struct mpv_handle;
struct mpv_stream_cb_info;

// An optical disc as the drive list knows it: where it is mounted, and the device (a drive's
// node, or an image) it is read from.
struct MountedDisc {
    QString mountPoint;
    QString device;
};

// The player's own protocol for the files that lie on a disc ("tembro-disc://N"): mpv reads
// them through it, on its own threads, and a Video CD's streams come off the disc raw
// (DiscSectorReader). A file the disc holds as ordinary data reads as it would anywhere else.
// Only the names the window set are opened, each under the number of its loadfile, and only on
// a disc: a URL of another number opens nothing.
class DiscStreamProtocol {
public:
    DiscStreamProtocol() = default;
    DiscStreamProtocol(const DiscStreamProtocol&) = delete;
    DiscStreamProtocol& operator=(const DiscStreamProtocol&) = delete;

    // The discs mounted now (the window's thread).
    void setDiscs(QList<MountedDisc> discs) { m_discs = std::move(discs); }
    // Makes the protocol mpv's; it must outlive the engine.
    bool registerWith(const MpvLibrary& api, mpv_handle* mpv);

    // The URL mpv reads `name` by when it lies on a disc, for the loadfile numbered `request`;
    // nothing for a name on any other volume. Looks at names only, never at the disc.
    std::optional<QByteArray> urlFor(const QString& name, uint64_t request);
    // The loadfile's reply: the playlist entry it made, or nothing.
    void replied(uint64_t request, std::optional<qint64> entryId);
    // Entry `entryId` has ended: true when its disc failed under it (taken out, unreadable),
    // which mpv tells as an ordinary end of the file.
    bool endedInFailure(qint64 entryId);

private:
    struct Named {
        QString name;
        QString device;
        QByteArray pathOnDisc;
        qint64 entryId = -1;
        std::shared_ptr<std::atomic<bool>> failed = std::make_shared<std::atomic<bool>>(false);
    };
    static int open(void* self, char* uri, mpv_stream_cb_info* info);
    std::optional<Named> named(const char* uri);

    QList<MountedDisc> m_discs;
    bool m_registered = false;
    std::mutex m_mutex; // m_named is read on mpv's threads
    std::map<uint64_t, Named> m_named;
};
