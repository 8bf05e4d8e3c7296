#pragma once

#include <QWidget>

// Shape1: a decorative rounded frame, cyan outside and light cyan inside, not filled.
class FrameShape final : public QWidget {
    Q_OBJECT
public:
    explicit FrameShape(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
