#include "media/DiscStreamProtocol.h"

#include "base/LocalFiles.h"
#include "media/DiscSectorReader.h"
#include "media/MpvLibrary.h"

#include <QLoggingCategory>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcDisc)

namespace {

constexpr char Scheme[] = "tembro-disc";
constexpr char Prefix[] = "tembro-disc://";
// A number is kept until its entry ends; those of loadfiles this far behind the latest are
// long gone (replaced before mpv opened them).
constexpr uint64_t RequestsKept = 64;

// One named file opened for mpv: its sectors read raw, or, when the disc holds it as ordinary
// data, the file as the mount shows it.
class OpenedStream {
public:
    OpenedStream(std::unique_ptr<DiscSectorReader> raw, int fd,
                 std::shared_ptr<std::atomic<bool>> failed)
        : m_raw(std::move(raw))
        , m_fd(fd)
        , m_failed(std::move(failed))
    {
    }
    ~OpenedStream()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenedStream(const OpenedStream&) = delete;
    OpenedStream& operator=(const OpenedStream&) = delete;

    static int64_t read(void* cookie, char* buffer, uint64_t bytes)
    {
        auto* self = static_cast<OpenedStream*>(cookie);
        if (!self->m_raw) {
            const ssize_t got = ::read(self->m_fd, buffer, bytes);
            return got < 0 ? -1 : got;
        }
        const int64_t got = self->m_raw->read(buffer, int64_t(std::min<uint64_t>(bytes, 1 << 30)));
        // mpv takes a failed read for the end of the file: the failure is told at its end.
        if (got < 0 && self->m_raw->failed())
            *self->m_failed = true;
        return got;
    }
    static int64_t seek(void* cookie, int64_t offset)
    {
        auto* self = static_cast<OpenedStream*>(cookie);
        if (!self->m_raw) {
            const off_t at = ::lseek(self->m_fd, offset, SEEK_SET);
            return at < 0 ? int64_t(MPV_ERROR_GENERIC) : int64_t(at);
        }
        return self->m_raw->seek(offset) ? offset : int64_t(MPV_ERROR_GENERIC);
    }
    static int64_t size(void* cookie)
    {
        auto* self = static_cast<OpenedStream*>(cookie);
        if (self->m_raw)
            return self->m_raw->size();
        struct stat info {};
        return ::fstat(self->m_fd, &info) == 0 ? int64_t(info.st_size)
                                               : int64_t(MPV_ERROR_UNSUPPORTED);
    }
    static void cancel(void* cookie)
    {
        auto* self = static_cast<OpenedStream*>(cookie);
        if (self->m_raw)
            self->m_raw->cancel();
    }
    static void close(void* cookie) { delete static_cast<OpenedStream*>(cookie); }

private:
    std::unique_ptr<DiscSectorReader> m_raw;
    int m_fd;
    std::shared_ptr<std::atomic<bool>> m_failed;
};

QString withSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The disc mounted innermost around `path`, or none.
const MountedDisc* discHolding(const QList<MountedDisc>& discs, const QString& path)
{
    const MountedDisc* holding = nullptr;
    for (const MountedDisc& disc : discs) {
        if (!disc.device.isEmpty() && path.startsWith(withSeparator(disc.mountPoint)) &&
            (!holding || disc.mountPoint.size() > holding->mountPoint.size()))
            holding = &disc;
    }
    return holding;
}

} // namespace

bool DiscStreamProtocol::registerWith(const MpvLibrary& api, mpv_handle* mpv)
{
    m_registered = api.streamCbAddRo(mpv, Scheme, this, &DiscStreamProtocol::open) >= 0;
    if (!m_registered)
        qCWarning(lcDisc) << "mpv refused the protocol for discs; their files open as any other";
    return m_registered;
}

std::optional<QByteArray> DiscStreamProtocol::urlFor(const QString& name, uint64_t request)
{
    if (!m_registered)
        return std::nullopt;
    const QString path = LocalFiles::absolutePath(name);
    const MountedDisc* disc = discHolding(m_discs, path);
    if (!disc)
        return std::nullopt;
    Named entry;
    entry.name = path;
    entry.device = disc->device;
    // From the disc's root on, starting with its separator.
    entry.pathOnDisc = LocalFiles::encode(path.mid(withSeparator(disc->mountPoint).size() - 1));
    const std::lock_guard lock(m_mutex);
    m_named.erase(m_named.begin(),
                  m_named.lower_bound(request > RequestsKept ? request - RequestsKept : 0));
    m_named.insert_or_assign(request, std::move(entry));
    return QByteArray(Prefix) + QByteArray::number(quint64(request));
}

void DiscStreamProtocol::replied(uint64_t request, std::optional<qint64> entryId)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_named.find(request);
    if (found == m_named.end())
        return;
    if (entryId)
        found->second.entryId = *entryId;
    else
        m_named.erase(found); // never an entry
}

bool DiscStreamProtocol::endedInFailure(qint64 entryId)
{
    const std::lock_guard lock(m_mutex);
    for (auto it = m_named.begin(); it != m_named.end(); ++it) {
        if (it->second.entryId == entryId && entryId >= 0) {
            const bool failed = *it->second.failed;
            m_named.erase(it);
            return failed;
        }
    }
    return false;
}

std::optional<DiscStreamProtocol::Named> DiscStreamProtocol::named(const char* uri)
{
    if (std::strncmp(uri, Prefix, sizeof Prefix - 1) != 0)
        return std::nullopt;
    bool ok = false;
    const uint64_t request = QByteArray(uri + sizeof Prefix - 1).toULongLong(&ok);
    const std::lock_guard lock(m_mutex);
    const auto found = m_named.find(request);
    if (!ok || found == m_named.end())
        return std::nullopt;
    return found->second;
}

// On one of mpv's threads.
int DiscStreamProtocol::open(void* self, char* uri, mpv_stream_cb_info* info)
{
    const std::optional<Named> entry = static_cast<DiscStreamProtocol*>(self)->named(uri);
    // Still the regular file the window listed, on the disc mounted there.
    if (!entry || !LocalFiles::isRegularFile(entry->name))
        return MPV_ERROR_LOADING_FAILED;
    DiscSectorReader::Refusal refusal = DiscSectorReader::Refusal::None;
    std::unique_ptr<DiscSectorReader> raw =
        DiscSectorReader::open(LocalFiles::encode(entry->device), entry->pathOnDisc, &refusal);
    int fd = -1;
    if (!raw) {
        // Not a Video CD's stream (a data disc's file, a file system of another kind): the
        // kernel reads it as it reads any file.
        if (refusal == DiscSectorReader::Refusal::None ||
            (fd = LocalFiles::openRegularFile(entry->name)) < 0)
            return MPV_ERROR_LOADING_FAILED;
        qCDebug(lcDisc) << entry->name << "read as an ordinary file";
    }
    info->cookie = new OpenedStream(std::move(raw), fd, entry->failed);
    info->read_fn = &OpenedStream::read;
    info->seek_fn = &OpenedStream::seek;
    info->size_fn = &OpenedStream::size;
    info->close_fn = &OpenedStream::close;
    info->cancel_fn = &OpenedStream::cancel;
    return 0;
}
