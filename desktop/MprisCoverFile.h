#pragma once

#include "base/FolderHandle.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

template <typename T> class QFutureWatcher;

// The cover of the file playing as a file the desktop can show (mpris:artUrl), in the cache
// folder `$XDG_CACHE_HOME/tembro-player/` (`~/.cache/tembro-player/`), readable by this user
// alone, and removed as soon as it is no longer shown (another file, none, the program's end).
// The tag is read and the file written off the window's thread: a slow disk never holds up the
// window. The folder is used only when it is this user's own and private (0700, not a link; made
// so when it is missing): in a cache folder that another user may write into (XDG_CACHE_HOME
// in a shared place), a FIFO, a file or a link of theirs could stand at a cover's name. It is
// judged on the descriptor the cover is written and removed through, and a cover is a new file
// of a fresh random name, never one that was there before.
class MprisCoverFile final : public QObject {
    Q_OBJECT
public:
    // A cover in the cache: its folder as it was judged and written through, its name there.
    struct Written {
        FolderHandle folder;
        QByteArray name;
        QString path;
    };

    explicit MprisCoverFile(QString cacheFolder = defaultCacheFolder());
    ~MprisCoverFile() override;

    // Reads the cover of `mediaFile` and writes it into the cache off the window's thread;
    // `shown` tells of it, unless another file (or none) was asked for first: that cover is
    // dropped, its file removed.
    void showCoverOf(const QString& mediaFile);
    // No cover is shown any more: its file goes, and one still being made is dropped.
    void remove();
    // The file shown, "" when none.
    QString path() const { return m_shown ? m_shown->path : QString(); }

    // `$XDG_CACHE_HOME/tembro-player` (absolute), else `$HOME/.cache/tembro-player`.
    static QString defaultCacheFolder();
    // The work done off the window's thread: the cover of `mediaFile` (its tag's picture, of a
    // sane size) written into `cacheFolder`. Nothing when there is none or it cannot be written.
    static std::shared_ptr<Written> write(const QString& mediaFile, const QString& cacheFolder);

Q_SIGNALS:
    // The cover asked for last is in the cache: its file:// URL.
    void shown(const QString& url);

private:
    using Job = QFutureWatcher<std::shared_ptr<Written>>;
    void finish(Job* job, quint64 wanted);
    static void discard(const std::shared_ptr<Written>& written);

    QString m_cacheFolder;
    std::shared_ptr<Written> m_shown;
    QList<Job*> m_jobs;   // still at work: waited for at the end, and their covers removed
    quint64 m_wanted = 0; // counts the requests: a job's result is shown only when still wanted
};
