/*
 * Places pictures and panels on a print page. TPrintImage holds a TPicture that can be loaded from
 * a file, from the clipboard or from a QImage re-encoded as PNG. It sizes itself in millimetres
 * from the image's pixel density and draws either the picture or a red dotted placeholder.
 * TPrintShape is a container that takes most other items and paints a filled, bevelled rectangle
 * beneath them. Both run FollowDesigner in Prepare, so they can be selected and set up only in
 * designer documents, and both use the shared item setup dialog.
 */
#include "PrintPictures.h"

#include "ClassRegistry.h"
#include "ClipboardFormats.h"
#include "ItemSetup.h"
#include "Pictures.h"
#include "PrintSeries.h"
#include "SafeRead.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <cmath>

namespace Plotmere {

namespace {
// Designer-only states of pictures, panels and tables.
void FollowDesigner(TPrintItem& item) {
    // A missing document counts as not being in designer mode, so both flags end up cleared.
    const TPrintDocument* doc = item.GetDocument();
    const bool designer = doc && doc->IsDesigner();
    item.SetStateFlag(TPrintItem::psSelectable, designer);
    item.SetStateFlag(TPrintItem::psCanSetup, designer);
}
}  // namespace

// The item starts at 50 x 50, the same size AutoSize falls back to for an empty picture.
TPrintImage::TPrintImage(QObject* owner) : TPrintItem(owner), FImage(new TPicture(this)) {
    FWidth = 50;
    FHeight = 50;
}

void TPrintImage::SetImage(TPicture* value) { FImage->Assign(value); }

// Any QImage is first encoded as PNG into a memory buffer, so it reaches the picture through the
// same LoadFromData path as the bytes of a file.
void TPrintImage::SetGraphic(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    FImage->LoadFromData(bytes);
}

// Any exception from reading or loading is shown in an error dialog and turned into false;
// FImageFile is assigned only after a successful load, so a failed call keeps the previous file
// name.
bool TPrintImage::SetImageFile(const QString& fileName) {
    try {
        FImage->LoadFromData(ReadFileWhole(fileName));
    } catch (const std::exception& e) {
        MessageDlg(QStringLiteral("Не удается загрузить изображение %1: %2").arg(fileName, ExceptionMessage(e)), mtError, mbOK);
        return false;
    }
    FImageFile = fileName;
    return true;
}

// Millimetres are pixels times 1000 over dots per metre, rounded up; a density of zero or less
// uses DefaultDotsPerMeter. For 300 pixels at 11811 dots per metre the quotient is about 25.4,
// which gives 26. The 1e-9 keeps an exact quotient such as 50.0 from rising to 51 when floating
// error lands just above it.
QSize PictureSizeMM(const QImage& image) {
    if (image.isNull() || image.width() == 0 || image.height() == 0) return {50, 50};
    const auto mm = [](int pixels, int dotsPerMeter) {
        return int(std::ceil(pixels * 1000.0 / (dotsPerMeter > 0 ? dotsPerMeter : DefaultDotsPerMeter) - 1e-9));
    };
    return {mm(image.width(), image.dotsPerMeterX()), mm(image.height(), image.dotsPerMeterY())};
}

void TPrintImage::AutoSize() {
    const QSize size = FImage->Empty() ? QSize(50, 50) : PictureSizeMM(FImage->Graphic());
    FWidth = size.width();
    FHeight = size.height();
}

void TPrintImage::BuildTree(TTreeView& tree, QTreeWidgetItem* node) {
    // The node appears only while setup is allowed, which FollowDesigner grants only in designer
    // documents.
    if (!HasState(psCanSetup)) return;
    tree.AddChild(node, FImage->Empty() ? QStringLiteral("Изображение(пустое)") : QStringLiteral("Изображение"), 6, this);
}

int TPrintImage::SupportsClipboardFormat(const QList<int>& formats) const {
    return formats.contains(CF_BITMAP) || formats.contains(CF_DIB) ? 99 : -1;
}

void TPrintImage::CreateFromClipboard() {
    SetGraphic(UIServices().Clipboard().GetImage());
    AutoSize();
}

void TPrintImage::Prepare(TRenderDevice& device) {
    FollowDesigner(*this);
    const TPrintDocument* doc = GetDocument();
    // Outside designer mode the item has just lost psSelectable, so a selection left over from
    // editing is dropped before the base Prepare runs.
    if (!(doc && doc->IsDesigner()) && Selected()) Select(false);
    TPrintItem::Prepare(device);
}

void TPrintImage::Render(TRenderDevice& device) {
    if (!device.Canvas()) return;
    const double l = FBounds.left(), t = FBounds.top(), r = l + FBounds.width(), b = t + FBounds.height();
    if (!FImage->Empty() && !FImage->Graphic().isNull()) {
        device.Draw(l, t, r, b, FImage->Graphic());
    } else {
        QPainter& canvas = *device.Canvas();
        canvas.save();
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(QPen(ColorToQColor(clRed), 1, Qt::DotLine));
        device.Rectangle(l, t, r, b);
        canvas.restore();
    }
    TPrintItem::Render(device);
}

bool TPrintImage::Setup(TRenderDevice* device) { return RunItemSetupDialog(*this, device); }

TPrintShape::TPrintShape(QObject* owner) : TPrintItem(owner) {
    FWidth = 50;
    FHeight = 50;
    // Only psAcceptItems is set at the start, so the panel can hold children; selection and setup
    // come from FollowDesigner in Prepare.
    FState = TPrintItemState(psAcceptItems);
}

bool TPrintShape::AcceptItem(TPrintItem* item) const {
    // Null items, curves, comments and comment roots are refused; the comment classes are matched
    // by qualified class name through inherits.
    return item && !qobject_cast<TPrintSeries*>(item) && !item->inherits("Plotmere::TPrintComment") &&
           !item->inherits("Plotmere::TPrintCommentsRoot");
}

void TPrintShape::BuildTree(TTreeView& tree, QTreeWidgetItem* node) {
    // Outside designer mode the panel is still listed when it has children, so they stay reachable
    // in the tree.
    if (!HasState(psCanSetup) && Items().isEmpty()) return;
    QTreeWidgetItem* own = tree.AddChild(node, QStringLiteral("Панель"), 5, this);
    TPrintItem::BuildTree(tree, own);
}

void TPrintShape::Prepare(TRenderDevice& device) {
    FollowDesigner(*this);
    TPrintItem::Prepare(device);
}

// Fills r, then draws frameWidth nested one-pixel rings, each inset one pixel more, with the top
// and left edges in topColor and the right and bottom edges in bottomColor. The loop stops once a
// ring has no area: a 10-pixel-wide rectangle with frameWidth 8 gets rings for i = 0 to 4, because
// i = 5 leaves width 0.
void DrawPanel(QPainter& canvas, const QRect& r, TColor brushColor, TColor topColor, TColor bottomColor, int frameWidth) {
    canvas.save();
    canvas.fillRect(r, ColorToQColor(brushColor));
    const QColor top = ColorToQColor(topColor), bottom = ColorToQColor(bottomColor);
    for (int i = 0; i < frameWidth; ++i) {
        const QRect f = r.adjusted(i, i, -i, -i);
        if (f.width() <= 0 || f.height() <= 0) break;
        canvas.setPen(top);
        canvas.drawLine(f.left(), f.top(), f.right(), f.top());
        canvas.drawLine(f.left(), f.top(), f.left(), f.bottom());
        canvas.setPen(bottom);
        canvas.drawLine(f.right(), f.top(), f.right(), f.bottom());
        canvas.drawLine(f.left(), f.bottom(), f.right(), f.bottom());
    }
    canvas.restore();
}

void TPrintShape::Render(TRenderDevice& device) {
    if (!device.Canvas()) return;
    QPainter& canvas = *device.Canvas();
    QRect r = device.PrjRect(FBounds);
    if (r.intersects(device.PageBounds)) {
        // Edges beyond the page are moved just out of sight.
        const int pageBottom = device.PageBounds.top() + device.PageBounds.height();
        // A top edge above the page is set to -100 and a bottom edge below it to 100 past the page
        // bottom, so the bevel lines of a cut side fall outside the page.
        if (r.top() < device.PageBounds.top()) r.setTop(-100);
        if (r.top() + r.height() > pageBottom) r.setBottom(pageBottom + 100);
        DrawPanel(canvas, r, FBrushColor, FTopColor, FBottomColor, FFrameWidth);
    }
    // Children render after the panel, so they draw over its fill, even when the panel itself
    // misses the page.
    TPrintItem::Render(device);
}

bool TPrintShape::Setup(TRenderDevice* device) { return RunItemSetupDialog(*this, device); }

WK_REGISTER_CLASS(TPrintImage)
WK_REGISTER_CLASS(TPrintShape)

}  // namespace Plotmere
