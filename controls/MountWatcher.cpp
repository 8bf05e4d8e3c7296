#include "controls/MountWatcher.h"

#include "base/LocalFiles.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMounts, "tembro.controls.mounts", QtWarningMsg)

MountWatcher::MountWatcher(const QString& mountTable, QObject* parent)
    : QObject(parent)
{
    m_fd = ::open(LocalFiles::systemName(mountTable).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        qCDebug(lcMounts) << "cannot watch" << mountTable;
        return;
    }
    // poll() reports the change itself (POLLPRI, an "exception" to Qt) and, in the same call,
    // notes it as seen: the next wait is for the next change, with nothing to read or reset.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::changed);
}

MountWatcher::~MountWatcher()
{
    delete m_notifier; // before its descriptor goes
    if (m_fd >= 0)
        ::close(m_fd);
}
