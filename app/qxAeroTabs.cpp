/*
 * Draws a strip of slanted, overlapping tabs with optional images, close crosses and an add
 * button, and handles clicks, hover, drag reordering, tooltips and a context menu. The captions in
 * FTabs and the objects in FObjects are kept index for index, and every insert, delete and move
 * changes both. FActiveTab, FHotIdx and FTabX hold the active tab, the hovered tab and the tab
 * whose close cross is targeted. Painting builds an offscreen image in Render, and hit testing
 * uses the same polygons that drawing uses. A change of the active tab or of the tabs' order is
 * reported through TabChange.
 */
#include "qxAeroTabs.h"

#include "ClassRegistry.h"
#include "ImgList.h"
#include "WKConsts.h"
#include "Formatting.h"

#include <QActionGroup>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>

WK_REGISTER_CLASS(TqxAeroTabs)

namespace {
// The control's height is held at FTabOffsetTop plus this value by SetTabOffsetTop and
// resizeEvent, so only the width can really change.
constexpr int StripHeight = 25;  // below TabOffsetTop
// Width kept free for the add button when it is shown; UpdateTabWidth subtracts it from the room
// for the tabs.
constexpr int ButtonRoom = 24;
// How long a caption tooltip stays up at most (12 seconds).
constexpr int HintHideMs = 12000;

// Takes alpha first, while QColor's constructor takes it last.
QColor Argb(int a, int r, int g, int b) { return QColor(r, g, b, a); }

// second + (first - second) * t / 256 per channel, t = 2.55 * percent rounded.
QColor Blend(const QColor& first, const QColor& second, int percent) {
    // For 50 percent, t = 128; blending 200 with black (0) gives 0 + 200 * 128 / 256 = 100. At 100
    // percent t = 255, so the first colour is never quite reached. Alpha is not carried over, so
    // the result is opaque.
    const int t = int(Round(2.55 * percent));
    auto mix = [t](int f, int s) { return s + (f - s) * t / 256; };
    return QColor(mix(first.red(), second.red()), mix(first.green(), second.green()),
                  mix(first.blue(), second.blue()));
}

// Even-odd crossing test of a horizontal ray, as the hit test of the strip counts.
bool PointInPolygon(const QPolygon& poly, const QPoint& p) {
    bool inside = false;
    // j trails i by one vertex, so the first edge runs from the last point to the first. Example:
    // the square (0,0),(10,0),(10,10),(0,10) and p = (5,5) cross only the edges at x = 10 and x =
    // 0, and p.x < 10 toggles once, so p is inside.
    for (int i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const QPoint& a = poly[i];
        const QPoint& b = poly[j];
        if ((a.y() > p.y()) != (b.y() > p.y())) {
            const double x = double(b.x() - a.x()) * (p.y() - a.y()) / double(b.y() - a.y()) + a.x();
            if (p.x() < x) inside = !inside;
        }
    }
    return inside;
}
}  // namespace

// Render fills every pixel of the image it draws, which is why the widget can declare itself
// opaque. Mouse tracking lets hover states update without a pressed button.
TqxAeroTabs::TqxAeroTabs(QObject* owner) : TControl(owner) {
    SetParentColor(false);
    SetColor(clWindow);
    SetParentFont(false);
    Font()->SetName(QStringLiteral("Tahoma"));
    Font()->SetSize(8);
    Font()->SetColor(clBlack);
    // The height 30 given here is replaced by FTabOffsetTop plus StripHeight once resizeEvent
    // runs.
    SetBounds(Left(), Top(), 150, 30);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TqxAeroTabs::~TqxAeroTabs() { DestroyComponent(); }

void TqxAeroTabs::TabChange() { FOnTabChange.Invoke(static_cast<QObject*>(this)); }

// The new tab becomes active, and TabChange fires even when the same caption already exists.
void TqxAeroTabs::AddObject(const QString& s, QObject* obj) {
    FTabs.append(s);
    FObjects.append(obj);
    FActiveTab = FTabs.size() - 1;
    update();
    TabChange();
}

// Only an existing position is accepted, so this cannot append; AddObject is the way to add at the
// end. The inserted tab becomes active.
void TqxAeroTabs::InsertObj(int index, const QString& s, QObject* obj) {
    if (index < 0 || index >= FTabs.size()) return;
    FTabs.insert(index, s);
    FObjects.insert(index, obj);
    FActiveTab = index;
    update();
    TabChange();
}

// If the active tab was last, the active index moves back by one; with 3 tabs, deleting index 2
// while 2 is active leaves 1 active. Deleting the only tab leaves -1. Deleting a tab before the
// active one keeps the index, so the active caption changes.
void TqxAeroTabs::DeleteTab(int index) {
    if (index < 0 || index >= FTabs.size()) return;
    FTabs.removeAt(index);
    FObjects.removeAt(index);
    if (FActiveTab >= FTabs.size()) FActiveTab = FTabs.size() - 1;
    if (FHotIdx >= FTabs.size()) FHotIdx = -1;
    if (FTabX >= FTabs.size()) FTabX = -1;
    TabChange();
    update();
}

// Out of range gives null rather than failing.
QObject* TqxAeroTabs::TabObject(int index) const {
    return index >= 0 && index < FObjects.size() ? FObjects[index].data() : nullptr;
}

void TqxAeroTabs::SetTabObject(int index, QObject* obj) {
    if (index >= 0 && index < FObjects.size()) FObjects[index] = obj;
}

void TqxAeroTabs::SetTabCaption(int index, const QString& caption) {
    if (index < 0 || index >= FTabs.size()) return;
    FTabs[index] = caption;
    update();
}

// An out-of-range value selects the first tab, or none when there are no tabs, and in that case no
// TabChange is sent.
void TqxAeroTabs::SetActiveTab(int v) {
    if (v >= 0 && v < FTabs.size()) {
        FActiveTab = v;
        TabChange();
    } else {
        FActiveTab = FTabs.isEmpty() ? -1 : 0;
    }
    update();
}

// Objects are padded with nulls or trimmed from the end to the new count, so the two lists stay
// parallel.
void TqxAeroTabs::SetTabs(const QStringList& v) {
    FTabs = v;
    while (FObjects.size() < FTabs.size()) FObjects.append(nullptr);
    while (FObjects.size() > FTabs.size()) FObjects.removeLast();
    UpdateTabWidth();
    if (FActiveTab >= FTabs.size()) FActiveTab = FTabs.size() - 1;
    if (FActiveTab < 0 && !FTabs.isEmpty()) FActiveTab = 0;
    TabChange();
    update();
}

void TqxAeroTabs::SetColorBackground(TColor v) {
    FColorBackground = v;
    update();
}

void TqxAeroTabs::SetImages(TComponent* v) {
    if (FImages == v) return;
    if (FImages) RemoveFreeNotification(FImages);
    FImages = v;
    if (FImages) FreeNotification(FImages);
    update();
}

void TqxAeroTabs::Notification(TComponentBase* component, TOperation operation) {
    TControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FImages) FImages = nullptr;
}

void TqxAeroTabs::SetShowButton(bool v) {
    FShowButton = v;
    update();
}

void TqxAeroTabs::SetShowClose(bool v) {
    FShowClose = v;
    update();
}

void TqxAeroTabs::SetShowImages(bool v) {
    FShowImages = v;
    update();
}

void TqxAeroTabs::SetTabOffset(int v) {
    FTabOffset = v;
    update();
}

void TqxAeroTabs::SetTabOffsetTop(int v) {
    FTabOffsetTop = v;
    SetHeight(FTabOffsetTop + StripHeight);
}

// Any resize that changes the height is forced back, so outside layouts can set only the width.
void TqxAeroTabs::resizeEvent(QResizeEvent* e) {
    TControl::resizeEvent(e);
    if (Height() != FTabOffsetTop + StripHeight) SetHeight(FTabOffsetTop + StripHeight);
    update();
}

// FTabWidth includes the overlap with the next tab, so each tab steps by FTabWidth - TabOverlap.
// The width per tab is the room shared evenly, clamped between MinTabWidth and MaxTabWidth.
void TqxAeroTabs::UpdateTabWidth() {
    const int count = FTabs.size();
    const int room = ClientWidth() - (FTabOffset + TabOverlap) - (FShowButton ? ButtonRoom : 0);
    int w = count > 0 ? room / count : 0;
    if (w < MinTabWidth) w = MinTabWidth;
    if (count * (w - TabOverlap) > room) w = MaxTabWidth;
    if (w > MaxTabWidth) w = MaxTabWidth;
    FTabWidth = w + TabOverlap;
}

// The outline starts at the bottom-left, rises along an 11-pixel slant with small rounded steps to
// the top, runs across, and falls back to the bottom-right; the last row is the strip's bottom
// line.
QPolygon TqxAeroTabs::TabPolygon(int index) const {
    const int l = TabLeft(index);
    const int r = l + FTabWidth;
    const int t = FTabOffsetTop;
    const int b = Height() - 1;
    return QPolygon({QPoint(l, b), QPoint(l + 3, b - 4), QPoint(l + 11, t + 3), QPoint(l + 13, t + 1),
                     QPoint(l + 15, t), QPoint(r - 15, t), QPoint(r - 13, t + 1), QPoint(r - 11, t + 3),
                     QPoint(r - 3, b - 4), QPoint(r, b)});
}

// k, the step the x falls in, is only a first guess, because neighbouring tabs overlap on their
// slants. The left neighbour wins unless k is the active tab, which is drawn on top; the right
// neighbour wins whenever the point lies in it. The final polygon test rejects points in the empty
// corners above the slants. Example: with offset 0 and step 100, x = 250 gives k = 2.
int TqxAeroTabs::GetTabAtXY(int x, int y) const {
    const int count = FTabs.size();
    const int step = FTabWidth - TabOverlap;
    const int rx = x - FTabOffset;
    if (count == 0 || step <= 0 || rx <= 0 || rx >= count * step + TabOverlap) return -1;
    const QPoint p(x, y);
    const int k = rx / step;
    int candidate = k;
    if (k > 0 && PointInPolygon(TabPolygon(k - 1), p) &&
        !(k == FActiveTab && k < count && PointInPolygon(TabPolygon(k), p)))
        candidate = k - 1;
    if (k < count - 1 && PointInPolygon(TabPolygon(k + 1), p)) candidate = k + 1;
    if (candidate < count && PointInPolygon(TabPolygon(candidate), p)) return candidate;
    return -1;
}

// The QRect built from two points includes both corners, so the square is 13 by 13 pixels; its
// centre is left + 6, which is where DrawTabContent draws the cross.
QRect TqxAeroTabs::CloseGlyphRect(int index) const {
    const int cx = TabLeft(index) + FTabWidth - 26;
    const int cy = TabsHeight() / 2 + FTabOffsetTop;
    return QRect(QPoint(cx - 3, cy - 6), QPoint(cx + 9, cy + 6));
}

// A cross counts only if the point first lies inside a tab's polygon, so a cross hidden under an
// overlapping neighbour cannot be hit.
int TqxAeroTabs::CloseGlyphAt(const QPoint& p) const {
    if (!FShowClose) return -1;
    const int tab = GetTabAtXY(p.x(), p.y());
    if (tab < 0) return -1;
    const QRect r = CloseGlyphRect(tab);
    // The glyph's square from its first corner to its last, both included.
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom() ? tab : -1;
}

// The button sits right after the last tab's right edge. Hit testing passes a top 6 pixels below
// the strip's top, and drawing passes 4, so the clickable shape lies 2 pixels below the drawn one.
QPolygon TqxAeroTabs::ButtonPolygon(int top) const {
    const int bx = TabLeft(FTabs.size() - 1) + FTabWidth;
    return QPolygon({QPoint(bx + 3, top + 15), QPoint(bx, top + 13), QPoint(bx - 4, top + 2), QPoint(bx - 3, top),
                     QPoint(bx + 13, top), QPoint(bx + 16, top + 2), QPoint(bx + 20, top + 13),
                     QPoint(bx + 20, top + 15)});
}

bool TqxAeroTabs::IsOverButton(const QPoint& p) const {
    return FShowButton && PointInPolygon(ButtonPolygon(FTabOffsetTop + 6), p);
}

// The handler is asked only when images are shown, a handler and an image component are set, and
// tabs are wider than 80 pixels; otherwise the answer is -1.
int TqxAeroTabs::ImageIndexOf(int tab) const {
    int index = -1;
    if (FShowImages && FOnGetImageIndex && FImages && FTabWidth > 80)
        FOnGetImageIndex.Invoke(static_cast<QObject*>(const_cast<TqxAeroTabs*>(this)), tab, &index);
    return index;
}

// A hint is given only when the caption does not fit its tab. Example: a 120-pixel tab with close
// crosses leaves 89 pixels, so a caption 100 pixels wide gets a tooltip covering the whole tab.
QString TqxAeroTabs::TabHintAt(const QPoint& p, QRect* area) const {
    const int tab = GetTabAtXY(p.x(), p.y());
    if (tab < 0) return {};
    int room = FTabWidth;
    if (FShowImages && FTabWidth > 80) room -= TabOverlap + 17;
    if (FShowClose) room -= 31;
    const QFontMetrics fm(Font()->ToQFont());
    if (fm.horizontalAdvance(FTabs[tab]) <= room) return {};
    if (area) *area = QRect(QPoint(TabLeft(tab), FTabOffsetTop), QPoint(TabLeft(tab) + FTabWidth, Height() - 1));
    return FTabs[tab];
}

void TqxAeroTabs::DrawTabContent(QPainter& p, int index) const {
    const int l = TabLeft(index);
    const int r = l + FTabWidth;
    // The caption's box keeps 17 pixels clear of each slanted side.
    QRect text(QPoint(l + 17, FTabOffsetTop), QPoint(r - 17, Height() - 1));
    const int image = ImageIndexOf(index);
    // Only an image list gives pictures, and only an image it holds takes
    // room from the caption.
    const auto* images = qobject_cast<const TCustomImageList*>(FImages);
    if (image >= 0 && images && image < images->Count()) {
        p.drawImage(QPoint(text.left(), FTabOffsetTop + TabsHeight() / 2 - 8), images->Image(image));
        text.setLeft(text.left() + 16);
    }
    if (FShowClose) {
        const QRect glyph = CloseGlyphRect(index);
        // The cross is highlighted only for the targeted tab: red while pressed, dark grey while
        // only hovered.
        const bool hovered = FTabX == index && (FHotClose || FCloseDown);
        const QPointF c(glyph.left() + 6.0, glyph.top() + 6.0);
        if (hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(FCloseDown ? Argb(255, 192, 52, 52) : Argb(255, 52, 52, 52));
            p.drawEllipse(c, 6.0, 6.0);
        }
        QPen cross(hovered ? Argb(255, 255, 255, 255) : Argb(255, 156, 156, 156), 1.6);
        cross.setCapStyle(Qt::FlatCap);
        p.setPen(cross);
        p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
        p.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
        // The caption's box is shortened so that the text stays clear of the cross.
        text.setRight(text.right() - 12);
    }
    p.setPen(ColorToQColor(Font()->Color()));
    p.setFont(Font()->ToQFont());
    // A caption that does not fit is cut at the right and ends in an ellipsis.
    const QString shown = QFontMetrics(p.font()).elidedText(FTabs[index], Qt::ElideRight, std::max(0, text.width()));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// The active tab is filled opaquely in the control's colour, with an edge at half that colour's
// brightness; the hovered tab and the other tabs get lighter and darker translucent greys.
void TqxAeroTabs::DrawTab(QPainter& p, int index, bool active) const {
    const QColor c = ColorToQColor(Color());
    const QPolygon poly = TabPolygon(index);
    if (active) {
        p.setBrush(Argb(255, c.red(), c.green(), c.blue()));
        p.setPen(QPen(Blend(c, Qt::black, 50), 1));
    } else if (index == FHotIdx) {
        p.setBrush(Argb(224, 240, 240, 244));
        p.setPen(QPen(Argb(255, 176, 176, 176), 1));
    } else {
        p.setBrush(Argb(196, 216, 216, 219));
        p.setPen(QPen(Argb(255, 152, 152, 152), 1));
    }
    if (!active && index + 1 < FTabs.size()) {
        // The part of the right neighbour under this tab is cleared first, so
        // the translucent fill does not show the neighbour's slanted edge.
        QPainterPath clearPath;
        clearPath.addPolygon(poly);
        p.fillPath(clearPath, ColorToQColor(FColorBackground));
    }
    p.drawPolygon(poly);
    DrawTabContent(p, index);
}

// The pressed look appears only while the pointer is still over the button; moving off the button
// shows the plain look.
void TqxAeroTabs::DrawButton(QPainter& p) const {
    const int top = FTabOffsetTop + 4;
    const QPolygon poly = ButtonPolygon(top);
    if (FButtonDown && FHotButton) {
        QLinearGradient g(0, top, 0, top + 15);
        g.setColorAt(0, Argb(255, 176, 176, 176));
        g.setColorAt(1, Argb(255, 240, 240, 244));
        p.setBrush(g);
        p.setPen(QPen(Argb(255, 176, 176, 176), 1));
    } else if (FHotButton) {
        p.setBrush(Argb(224, 240, 240, 244));
        p.setPen(QPen(Argb(255, 176, 176, 176), 1));
    } else {
        p.setBrush(Argb(196, 216, 216, 219));
        p.setPen(QPen(Argb(255, 152, 152, 152), 1));
    }
    p.drawPolygon(poly);
    const int bx = TabLeft(FTabs.size() - 1) + FTabWidth;
    const int t = FTabOffsetTop;
    // The plus sign is placed from the strip's top rather than the button's top, and it is filled
    // in the control's colour.
    const QPolygon plus({QPoint(bx + 7, t + 7), QPoint(bx + 10, t + 7), QPoint(bx + 10, t + 10), QPoint(bx + 13, t + 10),
                         QPoint(bx + 13, t + 13), QPoint(bx + 10, t + 13), QPoint(bx + 10, t + 16),
                         QPoint(bx + 7, t + 16), QPoint(bx + 7, t + 13), QPoint(bx + 4, t + 13), QPoint(bx + 4, t + 10),
                         QPoint(bx + 7, t + 10)});
    const QColor c = ColorToQColor(Color());
    p.setBrush(c);
    p.setPen(QPen(Argb(255, 74, 103, 140), 1));
    p.drawPolygon(plus);
}

QImage TqxAeroTabs::Render() {
    QImage image(std::max(1, Width()), std::max(1, Height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(ColorToQColor(FColorBackground));
    if (!FTabs.isEmpty()) {
        UpdateTabWidth();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Tabs are painted from right to left, so each tab covers the left slant of its right
        // neighbour; the active tab is painted last, over both of its neighbours.
        for (int i = FTabs.size() - 1; i >= 0; --i)
            if (i != FActiveTab) DrawTab(p, i, false);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(128, 128, 128));
        // The base line under all tabs, drawn before the active tab so that the active tab can
        // interrupt it.
        p.drawLine(0, Height() - 1, Width(), Height() - 1);
        if (FActiveTab >= 0 && FActiveTab < FTabs.size()) {
            p.setRenderHint(QPainter::Antialiasing);
            DrawTab(p, FActiveTab, true);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(ColorToQColor(Color()));
            const int l = TabLeft(FActiveTab);
            // Painting over the base line under the active tab in the tab's own colour joins the
            // tab to the page below.
            p.drawLine(l + 1, Height() - 1, l + FTabWidth, Height() - 1);
        }
        if (FShowButton) {
            p.setRenderHint(QPainter::Antialiasing);
            DrawButton(p);
        }
    }
    // The bottom row is made opaque: the active tab opens into the page below.
    for (int x = 0; x < image.width(); ++x) {
        // Only the alpha is dropped; the colour channels keep their values.
        const QRgb px = image.pixel(x, image.height() - 1);
        image.setPixel(x, image.height() - 1, qRgb(qRed(px), qGreen(px), qBlue(px)));
    }
    return image;
}

void TqxAeroTabs::paintEvent(QPaintEvent*) {
    // A failed paint is logged and not passed on, so one bad frame does not break the event loop.
    try {
        const QImage image = Render();
        QPainter p(this);
        p.drawImage(0, 0, image);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TqxAeroTabs.Paint: ") + QString::fromUtf8(e.what()));
    }
}

void TqxAeroTabs::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        FDragging = false;
        FDragPoint = QPoint(-1, -1);
        FCloseDown = false;
        FTabX = -1;
        // Pressing a close cross takes precedence over activating the tab under it, and it neither
        // activates the tab nor arms dragging.
        const int glyph = CloseGlyphAt(pos);
        if (glyph >= 0) {
            FTabX = glyph;
            FCloseDown = true;
        } else {
            const int tab = GetTabAtXY(pos.x(), pos.y());
            if (tab >= 0) {
                FActiveTab = tab;
                TabChange();
                FDragTab = tab;
                FCanDrag = true;
                FDragPoint = pos;
            }
        }
        if (FShowButton) FButtonDown = IsOverButton(pos);
        update();
    } else if (e->button() == Qt::RightButton && !PopupMenu()) {
        DefaultPopup()->popup(e->globalPosition().toPoint());
    }
    TControl::mousePressEvent(e);
}

void TqxAeroTabs::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    FHotIdx = GetTabAtXY(pos.x(), pos.y());
    // While a cross is pressed, its tab stays the target even if the pointer moves away, so
    // releasing elsewhere does not close another tab.
    if (!FCloseDown) FTabX = CloseGlyphAt(pos);
    FHotClose = FTabX >= 0 && CloseGlyphAt(pos) == FTabX;
    if (FShowButton) FHotButton = IsOverButton(pos);
    if ((e->buttons() & Qt::LeftButton) && FCanDrag && FDragPoint.x() >= 0) {
        if (!FDragging) {
            const QPoint d = pos - FDragPoint;
            // Straight-line distance rounded; a move of (3,4) gives 5. Dragging starts only beyond
            // DragDistance, and once started it stays on until release.
            const int distance = int(Round(std::sqrt(double(d.x()) * d.x() + double(d.y()) * d.y())));
            FDragging = distance > DragDistance;
        }
        // The dragged tab jumps to the hovered position, its object moves with it, and it stays
        // active and remains the dragged tab for later moves.
        if (FDragging && FHotIdx >= 0 && FHotIdx != FDragTab && FDragTab >= 0 && FDragTab < FTabs.size()) {
            FTabs.move(FDragTab, FHotIdx);
            FObjects.move(FDragTab, FHotIdx);
            FActiveTab = FHotIdx;
            FDragTab = FHotIdx;
            // The order of the tabs changed: owners keep their pages in step.
            TabChange();
        }
    }
    update();
    TControl::mouseMoveEvent(e);
}

void TqxAeroTabs::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    FDragging = false;
    if (e->button() == Qt::LeftButton) {
        // The add click needs both the press and the release over the button.
        if (FShowButton && FButtonDown && IsOverButton(pos)) FOnAddClick.Invoke(static_cast<QObject*>(this));
        // Closing needs the release on the same tab's cross. The tab is deleted only if a close
        // handler is set, reports true and leaves close set; without a handler nothing is deleted.
        if (FShowClose && FCloseDown && FTabX >= 0 && CloseGlyphAt(pos) == FTabX) {
            const int index = FTabX;
            bool close = true;
            if (FOnCloseTab && FOnCloseTab.Invoke(static_cast<QObject*>(this), index, &close) && close)
                DeleteTab(index);
        }
    }
    // All press and drag state is cleared on every release, whichever button was used.
    FCanDrag = false;
    FButtonDown = false;
    FCloseDown = false;
    FHotClose = false;
    FHotButton = false;
    FTabX = -1;
    FDragTab = -1;
    FDragPoint = QPoint(-1, -1);
    update();
    TControl::mouseReleaseEvent(e);
}

// While a cross is pressed, its target survives the pointer leaving the control, so releasing
// outside still ends the press properly.
void TqxAeroTabs::leaveEvent(QEvent* e) {
    FHotIdx = -1;
    if (!FCloseDown) {
        FTabX = -1;
        FHotClose = false;
    }
    FHotButton = false;
    update();
    TControl::leaveEvent(e);
}

bool TqxAeroTabs::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        QRect area;
        // Captions that fit get no tooltip from here, and the event goes on to the base class.
        const QString hint = TabHintAt(help->pos(), &area);
        if (!hint.isEmpty()) {
            QToolTip::showText(help->globalPos(), hint, this, area, HintHideMs);
            return true;
        }
    }
    return TControl::event(e);
}

// The menu is rebuilt on every request, so its items always match the current tabs and the active
// one.
QMenu* TqxAeroTabs::DefaultPopup() {
    if (!FDefPopup) FDefPopup = new QMenu(this);
    BuildDefaultPopup();
    return FDefPopup;
}

void TqxAeroTabs::BuildDefaultPopup() {
    if (!FDefPopup) FDefPopup = new QMenu(this);
    FDefPopup->clear();
    // The new-tab item is told from the tab items by its own action, not by a
    // tag number a tab could also have.
    QAction* add = FDefPopup->addAction(QStringLiteral("Новая закладка"));
    connect(add, &QAction::triggered, this, [this] {
        FOnAddClick.Invoke(static_cast<QObject*>(this));
        update();
    });
    FDefPopup->addSeparator();
    // The group makes the tab items exclusive, so only one tab is ticked.
    auto* group = new QActionGroup(FDefPopup);
    for (int i = 0; i < FTabs.size(); ++i) {
        QAction* item = FDefPopup->addAction(FTabs[i]);
        item->setCheckable(true);
        item->setChecked(i == FActiveTab);
        item->setData(i);
        group->addAction(item);
        // Each item captures its tab index at build time, which stays correct because the menu is
        // rebuilt before each showing.
        connect(item, &QAction::triggered, this, [this, i] { SetActiveTab(i); });
    }
}
