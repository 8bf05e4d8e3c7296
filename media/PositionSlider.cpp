/*
 * Makes every way of moving the slider pass for a drag. AsADrag holds the slider down for its own
 * lifetime, so a value change falls between sliderPressed and sliderReleased, and whatever seeks
 * on a drag seeks for keys, the wheel and assistive tools too.
 */
#include "media/PositionSlider.h"

#include "media/PositionSliderAccessible.h"

#include <QAccessible>
#include <QKeyEvent>

namespace {

// Pressed, moved and released: what a drag tells those who listen, whatever moved the handle.
class AsADrag {
public:
    explicit AsADrag(QAbstractSlider& slider)
        : m_slider(slider)
    {
        m_slider.setSliderDown(true);
    }
    ~AsADrag() { m_slider.setSliderDown(false); }
    AsADrag(const AsADrag&) = delete;
    AsADrag& operator=(const AsADrag&) = delete;

private:
    QAbstractSlider& m_slider;
};

} // namespace

PositionSlider::PositionSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    // The factory is installed once per process, by the first slider made; the comma expression
    // gives the static a value.
    static const bool accessibleInstalled =
        (QAccessible::installFactory(&PositionSliderAccessible::create), true);
    Q_UNUSED(accessibleInstalled);
    setSingleStep(StepTenths);
    setPageStep(PageTenths);
}

void PositionSlider::dragTo(int tenths)
{
    const AsADrag drag(*this);
    setSliderPosition(tenths);
}

void PositionSlider::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    // Only keys that move the handle are wrapped; the rest pass through with no press or release.
    case Qt::Key_End: {
        const AsADrag drag(*this);
        QSlider::keyPressEvent(event);
        break;
    }
    default:
        QSlider::keyPressEvent(event);
    }
}

#if QT_CONFIG(wheelevent)
void PositionSlider::wheelEvent(QWheelEvent* event)
{
    const AsADrag drag(*this);
    QSlider::wheelEvent(event);
}
#endif
