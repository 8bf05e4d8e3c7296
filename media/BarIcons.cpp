/*
 * Paints each control-bar icon once into a transparent 12×12 pixmap in a single dark colour, then
 * hands out the cached icons.
 */
#include "media/BarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QIcon draw(BarIcons::Kind kind)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 48, 60));
    switch (kind) {
    case BarIcons::Kind::Play:
        p.drawPolygon(QPolygonF({QPointF(2.5, 1.5), QPointF(10.5, 6), QPointF(2.5, 10.5)}));
        break;
    case BarIcons::Kind::Pause:
        p.drawRect(QRectF(2.5, 1.5, 2.5, 9));
        p.drawRect(QRectF(7, 1.5, 2.5, 9));
        break;
    case BarIcons::Kind::Stop:
        p.drawRect(QRectF(2, 2, 8, 8));
        break;
    case BarIcons::Kind::Volume:
    case BarIcons::Kind::Muted: {
        p.drawPolygon(QPolygonF({QPointF(1, 4), QPointF(3.5, 4), QPointF(7, 1), QPointF(7, 11),
                                 QPointF(3.5, 8), QPointF(1, 8)}));
        p.setPen(QPen(QColor(40, 48, 60), 1.2));
        p.setBrush(Qt::NoBrush);
        if (kind == BarIcons::Kind::Muted) {
            p.drawLine(QPointF(8.5, 4), QPointF(11.5, 8));
            p.drawLine(QPointF(11.5, 4), QPointF(8.5, 8));
        } else {
            // Qt measures angles in sixteenths of a degree. This draws a 120° arc starting at
            // -60°, running from 60° below to 60° above the right-hand horizontal, beside the
            // speaker.
            p.drawArc(QRectF(5, 3, 5, 6), -60 * 16, 120 * 16);
        }
        break;
    }
    }
    return QIcon(pixmap);
}

} // namespace

namespace BarIcons {

QIcon icon(Kind kind)
{
    // The array is built on the first call only. It must follow the order of Kind, because the
    // lookup below indexes it by the enum's value, so a new Kind has to go in both places at the
    // same position.
    static const QIcon icons[] = {draw(Kind::Play), draw(Kind::Pause), draw(Kind::Stop),
                                  draw(Kind::Volume), draw(Kind::Muted)};
    return icons[static_cast<int>(kind)];
}

} // namespace BarIcons
