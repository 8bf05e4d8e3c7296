#include "desktop/MprisCoverFile.h"

#include "base/LocalFiles.h"
#include "desktop/EmbeddedCover.h"
#include "desktop/MprisTrack.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

MprisCoverFile::MprisCoverFile(QString cacheFolder)
    : m_cacheFolder(std::move(cacheFolder))
{
}

// The end of the run: nothing is left in the cache. A job still at work is waited for (it reads
// at most a tag's worth of one file and writes one picture) and its cover removed.
MprisCoverFile::~MprisCoverFile()
{
    remove();
    for (Job* job : std::as_const(m_jobs)) {
        job->waitForFinished();
        discard(job->result());
    }
}

QString MprisCoverFile::defaultCacheFolder()
{
    const QString xdgCacheHome = LocalFiles::decode(qgetenv("XDG_CACHE_HOME"));
    // A relative XDG_CACHE_HOME is to be ignored, as the desktop's base directory rules say.
    if (xdgCacheHome.startsWith(QLatin1Char('/')))
        return LocalFiles::absolutePath(xdgCacheHome) + QStringLiteral("/tembro-player");
    const QString home = LocalFiles::decode(qgetenv("HOME"));
    if (home.startsWith(QLatin1Char('/')))
        return LocalFiles::absolutePath(home) + QStringLiteral("/.cache/tembro-player");
    return {};
}

std::shared_ptr<MprisCoverFile::Written> MprisCoverFile::write(const QString& mediaFile,
                                                               const QString& cacheFolder)
{
    const std::optional<EmbeddedCover> cover = EmbeddedCover::fromFile(mediaFile);
    if (!cover || cacheFolder.isEmpty())
        return {};
    FolderHandle folder = FolderHandle::openOrMake(cacheFolder, FolderHandle::Trust::OwnPrivate);
    const std::optional<QByteArray> name =
        folder.addFile("cover-", '.' + cover->suffix, cover->data);
    if (!name)
        return {};
    const QString path = cacheFolder + QLatin1Char('/') + LocalFiles::decode(*name);
    return std::make_shared<Written>(Written{std::move(folder), *name, path});
}

void MprisCoverFile::showCoverOf(const QString& mediaFile)
{
    remove();
    const quint64 wanted = m_wanted;
    auto* job = new Job(this);
    connect(job, &Job::finished, this, [this, job, wanted] { finish(job, wanted); });
    job->setFuture(QtConcurrent::run(&MprisCoverFile::write, mediaFile, m_cacheFolder));
    m_jobs.append(job);
}

void MprisCoverFile::finish(Job* job, quint64 wanted)
{
    m_jobs.removeOne(job);
    job->deleteLater();
    std::shared_ptr<Written> written = job->result();
    if (!written)
        return;
    if (wanted != m_wanted) {
        discard(written);
        return;
    }
    m_shown = std::move(written);
    Q_EMIT shown(MprisTrack::fileUrl(m_shown->path));
}

void MprisCoverFile::remove()
{
    ++m_wanted;
    discard(std::exchange(m_shown, nullptr));
}

// Removed through the folder it was written into, by the name it was given there: whatever has
// become of the folder's path, nothing else is removed.
void MprisCoverFile::discard(const std::shared_ptr<Written>& written)
{
    if (written)
        written->folder.removeFile(written->name);
}
