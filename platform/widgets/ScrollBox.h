#pragma once
// The scroll box: a framed container whose unaligned children may reach past
// its client area; with AutoScroll, scroll bars appear for what lies outside
// and the box scrolls its children: by the bars (kept above the children), the
// wheel (vertically; sideways with Shift or a tilt wheel), the keys (arrows,
// Page Up/Down, Home/End; with Shift, Page Up/Down go sideways) and by moving
// the focus to a control outside the view.
#include "Controls.h"

#pragma GCC visibility push(default)

class QScrollBar;

class TScrollBox : public TControl {
    Q_OBJECT
    Q_PROPERTY(bool AutoScroll READ AutoScroll WRITE SetAutoScroll)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
public:
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)

    Q_INVOKABLE explicit TScrollBox(QObject* owner = nullptr);

    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool v);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    bool AcceptsControls() const override { return true; }

    // How far the content is scrolled (0, 0: not at all).
    QPoint ScrollPos() const { return FScrollPos; }
    // Scrolls to a position, clamped to the content; unaligned children move.
    void ScrollTo(QPoint pos);
    // The size of what the unaligned children cover, from the unscrolled origin.
    QSize ContentSize() const;
    // Recomputes the scroll bars after children were added, moved or resized.
    void UpdateScrollBars();
    void Loaded() override;
    // Scrolls so that the rectangle (box coordinates) lies in the client area,
    // its top-left corner first when it does not fit.
    void EnsureVisible(const QRect& rect);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void AdjustClientRect(QRect& rect) const override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    QRect FramedRect() const;
    void RaiseBars();
    bool FAutoScroll = true;
    TBorderStyle FBorderStyle = bsSingle;
    QPoint FScrollPos;
    QScrollBar* FHorz = nullptr;
    QScrollBar* FVert = nullptr;
    bool FUpdating = false;
};

#pragma GCC visibility pop
