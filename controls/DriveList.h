#pragma once

#include "controls/VolumeSource.h"

#include <QComboBox>

// The drive list: the machine's volumes, each shown with its mount point and label. It follows
// the system's mounts: mountsChanged tells when to read them again.
class DriveList final : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(const VolumeSource& volumes, QWidget* parent = nullptr);

    // The current drive's designation ("/", "/media/cdrom/"); empty when none.
    QString drive() const;
    QString driveAt(int index) const;
    bool isOpticalAt(int index) const;
    // Makes the drive with this designation current; false when the list has no such drive.
    bool setDrive(const QString& designation);
    // The designation of the volume that holds `path` (longest mount point prefix), or empty.
    QString driveForPath(const QString& path) const;

    // Reads the volumes again, keeping the current drive when it is still there.
    void refresh();
    const QList<Volume>& volumes() const { return m_volumes; }

Q_SIGNALS:
    void driveChanged();
    // Something was mounted or unmounted since the volumes were read.
    void mountsChanged();
    // The volumes were read again (refresh).
    void volumesRead();

private:
    const VolumeSource& m_source;
    QList<Volume> m_volumes;
};
