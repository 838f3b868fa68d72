#pragma once
// A scroll bar's thumb dragged by the mouse through the window that holds
// the bar, as Qt dispatches a user's drag.
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <functional>

// Where a part of a bar (its thumb, an arrow) is, in the bar's coordinates.
inline QRect ScrollBarPart(const QScrollBar& bar, QStyle::SubControl part) {
    QStyleOptionSlider opt;
    opt.initFrom(&bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar.orientation();
    if (bar.orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    opt.minimum = bar.minimum();
    opt.maximum = bar.maximum();
    opt.sliderPosition = bar.sliderPosition();
    opt.sliderValue = bar.value();
    opt.singleStep = bar.singleStep();
    opt.pageStep = bar.pageStep();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, &bar);
}

inline QRect ScrollBarThumb(const QScrollBar& bar) { return ScrollBarPart(bar, QStyle::SC_ScrollBarSlider); }

// Drags the thumb in a few moves to the far end of the bar (right or
// bottom); Held runs while the button is still down.
inline void DragThumbToEnd(const QScrollBar& bar, const std::function<void()>& Held = {}) {
    QWidget* top = bar.window();
    QWindow* window = top->windowHandle();
    const QPoint grip = ScrollBarThumb(bar).center();
    const QPoint end = bar.orientation() == Qt::Horizontal ? QPoint(bar.width() - 2, grip.y()) : QPoint(grip.x(), bar.height() - 2);
    const QPoint from = bar.mapTo(top, grip), to = bar.mapTo(top, end);
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(window, from + (to - from) * step / 4);
    if (Held) Held();
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
}
