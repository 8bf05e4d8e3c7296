/*
 * Draws an unfilled rounded frame of two outlines over whatever lies beneath it, and takes no
 * mouse input and no keyboard focus.
 */
#include "player/FrameShape.h"

#include <QPainter>

FrameShape::FrameShape(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void FrameShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 255, 255), 2));
    // Inset by half the pen width, so the 2-pixel stroke stays wholly inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    painter.setPen(QPen(QColor(192, 255, 255), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 4, 4);
}
