#pragma once

#include <QAccessibleWidget>

class PositionSlider;

// What an assistive tool reads and sets of the position slider: the position in seconds, with the
// file's length as the maximum. Setting it, or its Increase and Decrease actions, move the handle
// as a drag does, so it seeks as a drag does.
class PositionSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PositionSliderAccessible(PositionSlider* slider);
    // For QAccessible::installFactory: this interface for a PositionSlider, else none.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    void* interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    PositionSlider* slider() const;
};
