/*
 * Draws the folder and drive icons on transparent 16 by 16 pixmaps with QPainter the first time
 * each is asked for, then returns the same QIcon from function-local statics. Folders come in
 * closed and open forms. Drives come in optical, removable and disk forms, and any other kind is
 * drawn as a disk.
 */
#include "controls/ListIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int Size = 16;

QPixmap canvas()
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon drawFolder(bool open)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(150, 110, 20));
    p.setBrush(QColor(240, 200, 80));
    // Half-pixel coordinates put the one-pixel outline on pixel centres, so the antialiased edges
    // stay sharp.
    p.drawRect(QRectF(1.5, 3.5, 6, 2));    // the tab
    p.drawRect(QRectF(1.5, 4.5, 13, 9.5)); // the back
    if (open) {
        // The open folder's front is a lighter slanted panel over the back: its top runs from x
        // 3.5 to 15.5 and its bottom from 1.5 to 13.5.
        QPainterPath front;
        front.moveTo(3.5, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(13.5, 14.0);
        front.lineTo(1.5, 14.0);
        front.closeSubpath();
        p.setBrush(QColor(252, 226, 130));
        p.drawPath(front);
    }
    return QIcon(pixmap);
}

QIcon drawDrive(Volume::Kind kind)
{
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(70, 70, 80));
    if (kind == Volume::Kind::Optical) {
        p.setBrush(QColor(210, 215, 225));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(6, 6, 4, 4));
    } else {
        // Removable and fixed drives share one body shape and differ only in its colour.
        p.setBrush(kind == Volume::Kind::Removable ? QColor(120, 170, 220) : QColor(180, 185, 195));
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 200, 90));
        // The pen is off so the small light is a plain dot with no outline.
        p.drawEllipse(QRectF(11, 8.5, 2, 2));
    }
    return QIcon(pixmap);
}

} // namespace

namespace ListIcons {

QIcon folder(bool open)
{
    static const QIcon closedIcon = drawFolder(false);
    static const QIcon openIcon = drawFolder(true);
    return open ? openIcon : closedIcon;
}

QIcon drive(Volume::Kind kind)
{
    switch (kind) {
    case Volume::Kind::Optical: {
        static const QIcon icon = drawDrive(Volume::Kind::Optical);
        return icon;
    }
    case Volume::Kind::Removable: {
        static const QIcon icon = drawDrive(Volume::Kind::Removable);
        return icon;
    }
    // Any kind not named above, not only Disk, shares the disk icon.
    default: {
        static const QIcon icon = drawDrive(Volume::Kind::Disk);
        return icon;
    }
    }
}

} // namespace ListIcons
