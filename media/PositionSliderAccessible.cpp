/*
 * Shows the slider to assistive tools in seconds, while the slider counts tenths; each reading
 * divides by TenthsPerSecond. PositionSlider's constructor installs create as a factory, and every
 * change that comes in goes through dragTo, so it seeks as a drag does. A disabled slider offers
 * no Increase or Decrease and ignores values set.
 */
#include "media/PositionSliderAccessible.h"

#include "media/PositionSlider.h"

#include <algorithm>
#include <cmath>

namespace {

double seconds(int tenths)
{
    return double(tenths) / PositionSlider::TenthsPerSecond;
}

} // namespace

PositionSliderAccessible::PositionSliderAccessible(PositionSlider* slider)
    : QAccessibleWidget(slider, QAccessible::Slider)
{
}

QAccessibleInterface* PositionSliderAccessible::create(const QString& className, QObject* object)
{
    // Any other class gets nullptr, which leaves it to other factories.
    if (className == QLatin1String("PositionSlider"))
        return new PositionSliderAccessible(static_cast<PositionSlider*>(object));
    return nullptr;
}

PositionSlider* PositionSliderAccessible::slider() const
{
    return static_cast<PositionSlider*>(widget());
}

void* PositionSliderAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Without this, Qt would not find the value interface on this object.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant PositionSliderAccessible::currentValue() const
{
    return seconds(slider()->value());
}

void PositionSliderAccessible::setCurrentValue(const QVariant& value)
{
    bool isNumber = false;
    const double wanted = value.toDouble(&isNumber);
    // A non-number, NaN or infinity is ignored, as is any value while the slider is disabled.
    if (!isNumber || !std::isfinite(wanted) || !slider()->isEnabled())
        return;
    // Bounded before it is made a whole number of tenths: a huge value would overflow.
    const double bounded = std::clamp(wanted * PositionSlider::TenthsPerSecond,
                                      double(slider()->minimum()), double(slider()->maximum()));
    // For example, 12.34 s gives 123.4 tenths, rounded to 123; 1e12 s is held to the maximum
    // before rounding.
    slider()->dragTo(static_cast<int>(std::lround(bounded)));
}

QVariant PositionSliderAccessible::maximumValue() const
{
    return seconds(slider()->maximum());
}

QVariant PositionSliderAccessible::minimumValue() const
{
    return seconds(slider()->minimum());
}

QVariant PositionSliderAccessible::minimumStepSize() const
{
    // One tenth of a second, the slider's unit.
    return seconds(1);
}

QStringList PositionSliderAccessible::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    if (slider()->isEnabled())
        names << increaseAction() << decreaseAction();
    return names;
}

void PositionSliderAccessible::doAction(const QString& actionName)
{
    if (!slider()->isEnabled())
        return;
    // Steps by singleStep, 5 seconds, the same step as an arrow key.
    if (actionName == increaseAction())
        slider()->dragTo(slider()->value() + slider()->singleStep());
    else if (actionName == decreaseAction())
        slider()->dragTo(slider()->value() - slider()->singleStep());
    else
        QAccessibleWidget::doAction(actionName);
}
