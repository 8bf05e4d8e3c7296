#include "skin/frmskin.h"

#include "base/LocalFiles.h"
#include "base/Twips.h"
#include "controls/DirList.h"
#include "controls/DriveList.h"
#include "controls/FileList.h"
#include "controls/FolderBrowser.h"
#include "controls/PictureLoader.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

const QString frmskin::PicturePattern = QStringLiteral("*.jpg; *.gif; *.bmp");

namespace {

// The design's box was drawn for a narrower font than the sans-serif fonts of Linux: the caption
// takes a smaller size, as small as it must, so that it shows whole beside the box.
void fitCaption(QCheckBox* box)
{
    QFont font = box->font();
    while (box->sizeHint().width() > box->width() && font.pointSizeF() > 6) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        box->setFont(font);
    }
}

} // namespace

frmskin::frmskin(QString& skinPath, QString& skinFolder, const VolumeSource& volumes,
                 ApplySkin apply, QWidget* parent)
    : QDialog(parent)
    , m_skinPath(skinPath)
    , m_skinFolder(skinFolder)
    , m_apply(std::move(apply))
{
    setObjectName(QStringLiteral("frmskin"));
    setWindowTitle(QStringLiteral("Select a picture for skin"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFixedSize(twipsToPixels(4980), twipsToPixels(4035));
    setAutoFillBackground(true);
    QPalette cyan = palette();
    cyan.setColor(QPalette::Window, QColor(192, 255, 255));
    setPalette(cyan);
    buildDesign(volumes);
    runLoadSteps();
}

void frmskin::buildDesign(const VolumeSource& volumes)
{
    const FolderBrowser browser = makeFolderBrowser(
        this, volumes,
        {twipsRect(0, 0, 1815, 315), twipsRect(0, 360, 1815, 1665), twipsRect(0, 2040, 1815, 1980)},
        PicturePattern);
    Drive1 = browser.drives;
    Dir1 = browser.folders;
    File1 = browser.files;
    File1->setAccessibleName(tr("Pictures"));
    File1->setAccessibleDescription(tr("The highlighted picture is shown in the preview"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(tr("Preview"));
    Image1->setGeometry(twipsRect(1920, 0, 3015, 2415));
    Image1->setScaledContents(true); // stretched to the box, proportions not kept
    Image1->setFocusPolicy(Qt::NoFocus);
    Check1 = new QCheckBox(QStringLiteral("&Default Skin on opening next time"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(twipsRect(1920, 2640, 2775, 375));
    fitCaption(Check1);
    Command1 = new QPushButton(QStringLiteral("&Ok"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsRect(2040, 3360, 1095, 375));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twipsRect(3600, 3360, 1095, 375));

    setTabOrder(Drive1, File1);
    setTabOrder(File1, Dir1);
    setTabOrder(Dir1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Check1);

    // The lists start on the platform's default drive and folder: the working folder.
    showFolder(browser, LocalFiles::currentFolder());

    connect(Drive1, &DriveList::driveChanged, this, &frmskin::onDriveChanged);
    connect(Dir1, &DirList::pathChanged, this, &frmskin::onFolderChanged);
    connect(File1, &FileList::selectionChanged, this, &frmskin::preview);
    connect(Command1, &QPushButton::clicked, this, &frmskin::ok);
    connect(Command2, &QPushButton::clicked, this, &frmskin::cancel);
    Drive1->setFocus(Qt::OtherFocusReason);
}

void frmskin::runLoadSteps()
{
    if (m_skinFolder.isEmpty())
        return;
    // A relative folder is taken relative to the working folder.
    const QString folder = LocalFiles::absolutePath(m_skinFolder);
    Drive1->setDrive(Drive1->driveForPath(folder));
    Dir1->setPath(folder);
}

void frmskin::onDriveChanged()
{
    Dir1->setPath(Drive1->drive());
}

void frmskin::onFolderChanged()
{
    File1->setPath(Dir1->path());
    File1->clearSelection(); // the preview stays
}

void frmskin::preview()
{
    const QString name = File1->selectedName();
    if (name.isEmpty())
        return;
    // A picture that cannot be loaded leaves the preview as it was.
    const QImage picture = loadPicture(File1->path() + QLatin1Char('/') + name);
    if (!picture.isNull())
        Image1->setPixmap(QPixmap::fromImage(picture));
}

void frmskin::ok()
{
    if (Check1->isChecked()) {
        m_skinPath.clear(); // the built-in skin from the next start on; nothing changes now
    } else if (!File1->selectedName().isEmpty()) {
        m_skinPath = File1->path() + QLatin1Char('/') + File1->selectedName();
        m_apply(m_skinPath);
    }
    m_skinFolder = Dir1->path();
    unload();
}

void frmskin::cancel()
{
    m_skinFolder = Dir1->path();
    unload();
}

void frmskin::reject()
{
    Command2->click();
}

void frmskin::unload()
{
    m_unloaded = true;
    hide();
    deleteLater();
}

void frmskin::closeEvent(QCloseEvent* event)
{
    m_unloaded = true;
    event->accept(); // WA_DeleteOnClose unloads it; nothing is applied
}
