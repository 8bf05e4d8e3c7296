#pragma once

#include "controls/VolumeSource.h"

#include <QComboBox>

// The drive list: the machine's volumes, each shown with its mount point and label.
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

Q_SIGNALS:
    void driveChanged();

private:
    const VolumeSource& m_source;
    QList<Volume> m_volumes;
};
