#pragma once

#include <QRect>
#include <QString>

class DirList;
class DriveList;
class FileList;
class QWidget;
class VolumeSource;

// The drive, folder and file lists that browse the folders together, as both windows have them:
// `Drive1`, `Dir1` and `File1`.
struct FolderBrowser {
    DriveList* drives;
    DirList* folders;
    FileList* files;
};

struct FolderBrowserGeometry {
    QRect drives, folders, files; // in pixels
};

// The three lists, made to follow the system's mounts: when something is mounted or unmounted
// the drive list reads the volumes again, keeping its drive, and the folder list keeps its
// folder. A folder whose drive went has vanished: the folder list moves up to the nearest
// folder left, and the drive list, whose drive went too, shows the drive that holds it.
FolderBrowser makeFolderBrowser(QWidget* parent, const VolumeSource& volumes,
                                const FolderBrowserGeometry& geometry, const QString& pattern);

// Moves the lists to `folder` and the volume that holds it, as they stand when a window is
// created: the platform's default is the working folder.
void showFolder(const FolderBrowser& browser, const QString& folder);
