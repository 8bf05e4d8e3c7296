#include "controls/FolderBrowser.h"

#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "controls/ListAccessible.h"

#include <QLabel>

namespace {

void followMounts(const FolderBrowser& browser)
{
    const QString drive = browser.drives->drive();
    browser.drives->refresh();
    browser.folders->refresh();
    if (browser.drives->drive() == drive)
        return;
    // Not a change of drive the user made: the folder list stays where it is.
    const QSignalBlocker quiet(browser.drives);
    browser.drives->setDrive(browser.drives->driveForPath(browser.folders->path()));
}

} // namespace

FolderBrowser makeFolderBrowser(QWidget* parent, const VolumeSource& volumes,
                                const FolderBrowserGeometry& geometry, const QString& pattern)
{
    ListAccessible::install();
    FolderBrowser browser{new DriveList(volumes, parent), new DirList(volumes, parent),
                          new FileList(parent)};
    browser.drives->setObjectName(QStringLiteral("Drive1"));
    browser.drives->setAccessibleName(QObject::tr("Drive"));
    // A screen reader reads a drop-down box as its current entry, named by the label that names
    // the box. The window shows no such label: this one stays hidden, and only names the box.
    auto* driveLabel = new QLabel(QObject::tr("Drive"), parent);
    driveLabel->setObjectName(QStringLiteral("driveLabel"));
    driveLabel->setBuddy(browser.drives);
    driveLabel->hide();
    browser.drives->setGeometry(geometry.drives);
    browser.folders->setObjectName(QStringLiteral("Dir1"));
    browser.folders->setAccessibleName(QObject::tr("Folders"));
    browser.folders->setAccessibleDescription(
        QObject::tr("Double-click or Enter opens the folder"));
    browser.folders->setGeometry(geometry.folders);
    browser.files->setObjectName(QStringLiteral("File1"));
    browser.files->setAccessibleName(QObject::tr("Files"));
    browser.files->setGeometry(geometry.files);
    browser.files->setPattern(pattern);
    QObject::connect(browser.drives, &DriveList::mountsChanged, browser.drives,
                     [browser] { followMounts(browser); });
    return browser;
}

void showFolder(const FolderBrowser& browser, const QString& folder)
{
    browser.drives->setDrive(browser.drives->driveForPath(folder));
    browser.folders->setPath(folder);
    browser.files->setPath(browser.folders->path());
}
