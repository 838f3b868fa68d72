// The overlay of a drag and the draw procedures of the four drags.
#include "ClassRegistry.h"
#include "DsgnSurfaceEngine.h"

#include <QPainter>
#include <QPaintEvent>
#include <climits>
#include <memory>

// Lays an overlay over the whole container and raises it above the container's other children.
// Mouse events pass through to the controls beneath, and it paints no background of its own, so
// only the outlines show.
TDEngCanvas::TDEngCanvas(QWidget* container) : QWidget(container) {
    setObjectName(QStringLiteral("DesignCanvas"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(container->rect());
    raise();
    show();
}

// Replaces every outline at once and schedules a repaint. An empty list draws nothing.
void TDEngCanvas::SetOutlines(const QList<QRect>& rects, TPenKind pen) {
    FOutlines = rects;
    FPen = pen;
    update();
}

void TDEngCanvas::paintEvent(QPaintEvent*) {
    // Qt draws no XOR: a dark and a light stroke keep the outline visible on
    // any background.
    QPainter p(this);
    p.setBrush(Qt::NoBrush);
    for (const QRect& r : FOutlines) {
        // With a 1-pixel pen, QPainter::drawRect covers one pixel more than the rectangle's width
        // and height. Shrinking by one keeps the stroke on r's own edge pixels.
        if (FPen == pkDottedWhite) {
            p.setPen(QPen(Qt::black, 1, Qt::SolidLine));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(QPen(Qt::white, 1, Qt::DotLine));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        } else {
            // The miter join keeps the corners of the thick grey frame square.
            QPen pen(QColor(0x80, 0x80, 0x80), 2);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            // One pixel inside at left and top, as the 2-pixel pen centred on the edge.
            p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        }
    }
}

namespace {
// The rectangle between two corners, the second one outside it.
QRect Band(QPoint a, QPoint b) {
    // Example: a=(10,20) and b=(4,30) give left 4, top 20 and size 6 x 10. Only the pixels x 4..9
    // and y 20..29 are covered, so the larger corner lies just outside.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
}

// Draws a dotted band between the press point and the cursor. On OK it adds to the current
// selection the designable controls of the container whose bounds meet the band.
class TRubberBandProc : public TDEngDrawProc {
public:
    TRubberBandProc(TDEng& eng, QWidget* container, QPoint start) : FEng(eng), FContainer(container), FStart(start) {}
    void Draw(TDEngDrawProcFlag flag, const QPoint& cursor) override {
        const QRect band = Band(FStart, cursor);
        switch (flag) {
            case pfInitAndDraw:
            case pfMove:
                FEng.Canvas()->SetOutlines({band}, TDEngCanvas::pkDottedWhite);
                return;
            case ddpfCancelRemoveAndDispose: return;
            case pfOkRemoveAndDispose: break;
        }
        // The container is held by QPointer, so it is null if it was destroyed during the drag.
        if (!FContainer) return;
        TFormDesignerSelectedControls& sel = FEng.Selection();
        sel.BeginUpdate();
        // Only a TControl container has controls to gather. For any other widget the list is empty
        // and nothing is added.
        for (TControl* c : qobject_cast<TControl*>(FContainer.data()) ? static_cast<TControl*>(FContainer.data())->Controls()
                                                                     : QList<TControl*>())
            if (FEng.Designer().IsDesignable(c) && c->BoundsRect().intersects(band)) sel.Add(c);
        // Controls are added to the existing selection. Once it holds more than one, the root is
        // dropped, so the root is never selected together with other controls.
        if (sel.Count() > 1) sel.Remove(FEng.Root());
        sel.EndUpdate();
    }

private:
    TDEng& FEng;
    QPointer<QWidget> FContainer;
    QPoint FStart;
};

// Shows the outlines of the dragged controls shifted by the cursor's offset. On OK it moves every
// control that still exists and is not locked against moving.
class TMoveProc : public TDEngDrawProc {
public:
    TMoveProc(TDEng& eng, QPoint start, const QList<TControl*>& controls) : FEng(eng), FStart(start) {
        // Each control is kept as QPointer, so one deleted during the drag is skipped rather than
        // dereferenced.
        for (TControl* c : controls) FControls << c;
    }
    void Draw(TDEngDrawProcFlag flag, const QPoint& cursor) override {
        const QPoint delta = cursor - FStart;
        switch (flag) {
            case pfInitAndDraw:
            case pfMove: {
                QList<QRect> outlines;
                // The hint gives the group's new top-left corner. Example: Left 30 and 50, Top 10
                // and 5, delta (7,-2) give "37, 3".
                int left = INT_MAX, top = INT_MAX;
                for (const QPointer<TControl>& c : FControls)
                    if (c) {
                        outlines << c->BoundsRect().translated(delta);
                        left = std::min(left, c->Left());
                        top = std::min(top, c->Top());
                    }
                FEng.Canvas()->SetOutlines(outlines, TDEngCanvas::pkGrey2);
                if (flag == pfMove && !outlines.isEmpty() && FEng.Designer().ShowingHints().Contains(htMove))
                    FEng.DragHint(QStringLiteral("%1, %2").arg(left + delta.x()).arg(top + delta.y()));
                return;
            }
            case ddpfCancelRemoveAndDispose: return;
            case pfOkRemoveAndDispose: break;
        }
        // A drop where the press was made changes nothing and marks nothing modified.
        if (delta.isNull()) return;
        for (const QPointer<TControl>& c : FControls)
            if (c && !LockModeOf(c).Contains(lmNoMove)) {
                const QRect b = c->BoundsRect().translated(delta);
                c->SetBounds(b.x(), b.y(), b.width(), b.height());
            }
        FEng.Modified();
    }

private:
    TDEng& FEng;
    QPoint FStart;
    QList<QPointer<TControl>> FControls;
};

class TSizeProc : public TDEngDrawProc {
public:
    TSizeProc(TDEng& eng, QPoint start, TControl* control, TDSelCtrlItemPointPos pos)
        : FEng(eng), FStart(start), FControl(control), FPos(pos), FOld(control->BoundsRect()) {}
    // Moves only the edges the grip owns, and swaps them when dragged past each other. Example:
    // ppLeft with old bounds (10,10,40,20) and delta.x=60 gives l=70, r=50, which swap to a
    // rectangle at x 50 with width 20.
    QRect Sized(QPoint delta) const {
        int l = FOld.left(), t = FOld.top(), r = FOld.left() + FOld.width(), b = FOld.top() + FOld.height();
        if (FPos == ppTopLeft || FPos == ppBottomLeft || FPos == ppLeft) l += delta.x();
        if (FPos == ppTopLeft || FPos == ppTop || FPos == ppTopRight) t += delta.y();
        if (FPos == ppTopRight || FPos == ppRight || FPos == ppBottomRight) r += delta.x();
        if (FPos == ppBottomRight || FPos == ppBottom || FPos == ppBottomLeft) b += delta.y();
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        return QRect(l, t, r - l, b - t);
    }
    void Draw(TDEngDrawProcFlag flag, const QPoint& cursor) override {
        const QRect r = Sized(cursor - FStart);
        switch (flag) {
            case pfInitAndDraw:
            case pfMove:
                FEng.Canvas()->SetOutlines({r}, TDEngCanvas::pkGrey2);
                if (flag == pfMove && FEng.Designer().ShowingHints().Contains(htSize))
                    FEng.DragHint(QStringLiteral("%1 x %2").arg(r.width()).arg(r.height()));
                return;
            case ddpfCancelRemoveAndDispose: return;
            case pfOkRemoveAndDispose: break;
        }
        // A deleted control or unchanged bounds leave the form unmodified.
        if (!FControl || r == FOld) return;
        FControl->SetBounds(r.x(), r.y(), r.width(), r.height());
        FControl->update();
        FEng.Modified();
    }

private:
    TDEng& FEng;
    QPoint FStart;
    QPointer<TControl> FControl;
    TDSelCtrlItemPointPos FPos;
    QRect FOld;
};

// Drags a band for a new control of the chosen class. On OK it creates the control in the
// container, names it, selects it and reports it.
class TInsertProc : public TDEngDrawProc {
public:
    TInsertProc(TDEng& eng, TControl* container, QPoint start, const TClassInfo* cls)
        : FEng(eng), FContainer(container), FStart(start), FClass(cls) {}
    void Draw(TDEngDrawProcFlag flag, const QPoint& cursor) override {
        const QRect r = Band(FStart, cursor);
        const int w = r.width(), h = r.height();
        switch (flag) {
            case pfInitAndDraw:
            case pfMove:
                // Extended one pixel right and down: the cursor's pixel is inside.
                FEng.Canvas()->SetOutlines({QRect(r.topLeft(), QSize(w + 1, h + 1))}, TDEngCanvas::pkGrey2);
                if (flag == pfMove && FEng.Designer().ShowingHints().Contains(htInsert))
                    FEng.DragHint(QStringLiteral("%1 x %2").arg(w).arg(h));
                return;
            case ddpfCancelRemoveAndDispose: return;
            case pfOkRemoveAndDispose: break;
        }
        // Nothing is inserted if the container is gone or the class has no factory.
        if (!FContainer || !FClass->Create) return;
        TControl* root = FEng.Root();
        // The root is the owner. The unique_ptr deletes the object if it is not a TControl and the
        // throw below leaves before release.
        std::unique_ptr<QObject> obj(FClass->Create(root));
        auto* c = qobject_cast<TControl*>(obj.get());
        if (!c) throw EFormDesigner(QString::fromLatin1(DesignerMessages::CannotSelect).arg(FClass->Name));
        // A drag of at most one pixel each way counts as a click. The control keeps its own
        // default size, placed at the press point; for example w=1, h=0 is a click.
        if (w > 1 || h > 1)
            c->SetBounds(r.x(), r.y(), w, h);
        else
            c->SetBounds(FStart.x(), FStart.y(), c->Width(), c->Height());
        // The name is made unique from the class name, so repeated inserts of a class get distinct
        // names.
        c->SetName(FEng.UniqueName(FClass->Name));
        // A class may put itself into its owner's window while it is created
        // (the chart does), where it stays hidden: it enters the container
        // anew and shows as every designed control does.
        if (c->parentWidget()) c->SetParentWidget(nullptr);
        c->SetParentWidget(FContainer);
        obj.release();  // owned by the root from here on
        // The new control becomes the only selected one.
        FEng.Selection().ClearExcept(c);
        // The inserted-control callback is optional and is called only when set.
        if (FEng.Designer().OnControlInserted) FEng.Designer().OnControlInserted(c);
        FEng.Modified();
    }

private:
    TDEng& FEng;
    QPointer<TControl> FContainer;
    QPoint FStart;
    const TClassInfo* FClass;
};
}  // namespace

// Each factory returns its procedure through the TDEngDrawProc base, so the concrete classes stay
// private to this file.
std::unique_ptr<TDEngDrawProc> RubberBandDrawProc(TDEng& eng, QWidget* container, QPoint start) {
    return std::make_unique<TRubberBandProc>(eng, container, start);
}
std::unique_ptr<TDEngDrawProc> MoveDrawProc(TDEng& eng, QPoint start, const QList<TControl*>& controls) {
    return std::make_unique<TMoveProc>(eng, start, controls);
}
std::unique_ptr<TDEngDrawProc> SizeDrawProc(TDEng& eng, QPoint start, TControl* control, TDSelCtrlItemPointPos pos) {
    return std::make_unique<TSizeProc>(eng, start, control, pos);
}
std::unique_ptr<TDEngDrawProc> InsertDrawProc(TDEng& eng, TControl* container, QPoint start, const TClassInfo* cls) {
    return std::make_unique<TInsertProc>(eng, container, start, cls);
}
