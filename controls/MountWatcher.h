#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Tells when something is mounted or unmounted. The kernel marks the mount table
// (/proc/self/mountinfo) with a priority event at every change; the window's event loop waits
// for it with the rest of its input, so nothing polls and nothing runs between two changes.
class MountWatcher final : public QObject {
    Q_OBJECT
public:
    explicit MountWatcher(const QString& mountTable, QObject* parent = nullptr);
    ~MountWatcher() override;

    // False when the table could not be opened: the volumes are then read only when asked.
    bool isWatching() const { return m_fd >= 0; }

Q_SIGNALS:
    void changed();

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
