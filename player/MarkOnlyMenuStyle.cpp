/*
 * Draws checkable menu items without the style's indicator box and adds a hand-drawn tick to
 * checked ones; every other control goes to the base style unchanged.
 */
#include "player/MarkOnlyMenuStyle.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

void MarkOnlyMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Exclusive (radio) items and anything that is not a menu item keep the base drawing.
    if (element != CE_MenuItem || !item || item->checkType != QStyleOptionMenuItem::NonExclusive) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Drawn as a plain item, in the same place; the mark comes on top.
    QStyleOptionMenuItem plain(*item);
    // Marking the copy NotCheckable stops the base style drawing the empty box; the original
    // option stays untouched.
    plain.checkType = QStyleOptionMenuItem::NotCheckable;
    QProxyStyle::drawControl(element, &plain, painter, widget);
    if (item->checked)
        drawMark(*item, painter);
}

void MarkOnlyMenuStyle::drawMark(const QStyleOptionMenuItem& item, QPainter* painter)
{
    const bool selected = item.state & State_Selected;
    const QColor colour = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // The tick scales with the row: a 20-pixel row gets a 9-pixel tick 7 pixels from the left
    // edge, with a 1.5-pixel pen.
    const qreal size = item.rect.height() * 0.45;
    const QPointF origin(item.rect.left() + item.rect.height() * 0.35,
                         item.rect.center().y() - size / 2);
    const QPointF tick[] = {origin + QPointF(0, size * 0.55),
                            origin + QPointF(size * 0.38, size * 0.92), origin + QPointF(size, 0)};
    // Saving and restoring keeps the pen and antialiasing from reaching whatever the style draws
    // next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(
        QPen(colour, qMax<qreal>(1.5, size / 6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPolyline(tick, 3);
    painter->restore();
}
