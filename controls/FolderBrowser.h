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

FolderBrowser makeFolderBrowser(QWidget* parent, const VolumeSource& volumes,
                                const FolderBrowserGeometry& geometry, const QString& pattern);

// Moves the lists to `folder` and the volume that holds it, as they stand when a window is
// created: the platform's default is the working folder.
void showFolder(const FolderBrowser& browser, const QString& folder);
