#pragma once

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QObject>

// The design's title box is about as high as the nearest font's 12 points from ascent to
// descent: where a font's line is taller, the text goes up into the empty room above the
// capitals, so that the descenders of g, p and y stay whole inside the box, whatever font the
// label is given. The font is measured when the label first paints a text after a change of
// font: the title starts empty, and the window shows without loading its font.
class KeepDescendersInside final : public QObject {
public:
    explicit KeepDescendersInside(QLabel* label)
        : QObject(label)
    {
        label->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FontChange)
            m_fitted = false;
        else if (event->type() == QEvent::Paint && !m_fitted)
            fitIfText(static_cast<QLabel*>(watched));
        return false;
    }

private:
    void fitIfText(QLabel* label)
    {
        if (label->text().isEmpty())
            return;
        m_fitted = true;
        const QFontMetrics metrics(label->font());
        const int inkBelowBaseline =
            metrics.tightBoundingRect(QStringLiteral("gjpqy")).bottom() + 1;
        const bool descendersCut = metrics.ascent() + inkBelowBaseline > label->height();
        // Set on the bottom edge, the line gives up the room above its capitals instead. The
        // label paints with it at once: this runs before the label's own paint.
        label->setAlignment(Qt::AlignLeft | (descendersCut ? Qt::AlignBottom : Qt::AlignTop));
    }

    bool m_fitted = false;
};
