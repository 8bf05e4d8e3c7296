#pragma once

#include <QProxyStyle>

class QStyleOptionMenuItem;

// The popup menu's size items show a check mark when marked and nothing when not: the toolkit's
// own style would draw an empty box beside every unmarked item.
class MarkOnlyMenuStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

private:
    static void drawMark(const QStyleOptionMenuItem& item, QPainter* painter);
};
