#pragma once

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QObject>

// The design's title box is about as high as the nearest font's 12 points from ascent to
// descent: where a font's line is taller, the text goes up into the empty room above the
// capitals, so that the descenders of g, p and y stay whole inside the box, whatever font the
// label is given.
class KeepDescendersInside final : public QObject {
public:
    explicit KeepDescendersInside(QLabel* label)
        : QObject(label)
    {
        label->installEventFilter(this);
        fit(label);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FontChange)
            fit(static_cast<QLabel*>(watched));
        return false;
    }

private:
    static void fit(QLabel* label)
    {
        const QFontMetrics metrics(label->font());
        const int inkBelowBaseline =
            metrics.tightBoundingRect(QStringLiteral("gjpqy")).bottom() + 1;
        const bool descendersCut = metrics.ascent() + inkBelowBaseline > label->height();
        // Set on the bottom edge, the line gives up the room above its capitals instead.
        label->setAlignment(Qt::AlignLeft | (descendersCut ? Qt::AlignBottom : Qt::AlignTop));
    }
};
