/*
 * Implements the render devices that turn document millimetres into pixels. The screen device
 * paints into a back buffer the size of the target, copies only the clip rectangle to the window
 * in EndRender, and stacks pages with PageGap pixels between them, so its projections and their
 * inverses add and remove those gaps. The printer device opens a job in BeginRender and asks for a
 * new sheet before each page after the first. Bitmap devices stack pages without gaps, each page's
 * rows derived from millimetres. Each device is used as BeginRender, BeginPage and EndPage per
 * page, then EndRender.
 */
#include "PrintDevices.h"

#include "Formatting.h"
#include "Printers.h"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QScreen>
#include <cmath>

namespace Plotmere {

namespace {
// Rounds to the nearest pixel through the library's Round.
int R(double v) { return int(Round(v)); }
}  // namespace

// --- screen ---------------------------------------------------------------------------

TScreenDevice::TScreenDevice() {
    DeviceType = dtScreen;
    FScale = 0.5;
}

// Pixels per millimetre are dpi / 25.4: 96 dpi gives about 3.78, or 1.89 at the default scale 0.5;
// without a primary screen 96 dpi is taken.
void TScreenDevice::SetResolutions() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpiX = screen ? screen->logicalDotsPerInchX() : 96;
    const double dpiY = screen ? screen->logicalDotsPerInchY() : 96;
    FXRes = dpiX / 25.4;
    FYRes = dpiY / 25.4;
    FXResScl = FXRes * FScale;
    FYResScl = FYRes * FScale;
}

void TScreenDevice::BeginRender(QPainter* canvas) {
    FNewRgn = QRegion();
    QPaintDevice* target = canvas->device();
    const QSize size(std::max(1, target->width()), std::max(1, target->height()));
    // Reallocated only when the size changes, so the buffer's contents survive repaints of the
    // same size.
    if (FBitmap.size() != size) FBitmap = QImage(size, QImage::Format_RGB32);
    // Dots per metre are dpi / 0.0254: 96 dpi gives 3780.
    const int dpm = R(target->logicalDpiX() / 0.0254);
    FBitmap.setDotsPerMeterX(dpm);
    FBitmap.setDotsPerMeterY(R(target->logicalDpiY() / 0.0254));
    FBufferCanvas = std::make_unique<QPainter>(&FBitmap);
    TRenderDevice::BeginRender(FBufferCanvas.get());
    // The engine's own clip is not used: it lies in the coordinates of the
    // whole window, not of a control placed inside it.
    const QRect whole(QPoint(0, 0), size);
    FClipRect = canvas->hasClipping() ? canvas->clipBoundingRect().toAlignedRect() & whole : whole;
    // A clip that misses the buffer entirely falls back to the whole buffer.
    if (FClipRect.isEmpty()) FClipRect = whole;
    FBufferCanvas->setClipRect(FClipRect);
    FBufferCanvas->fillRect(FClipRect, ColorToQColor(TColor(BackgroundColor)));
}

void TScreenDevice::EndRender(QPainter* canvas) {
    // The buffer's painter ends before its image is copied out.
    if (FBufferCanvas) FBufferCanvas->end();
    FBufferCanvas.reset();
    FCanvas = nullptr;
    // The same rectangle is taken from the buffer and placed in the window.
    if (canvas) canvas->drawImage(FClipRect, FBitmap, FClipRect);
    FNewRgn = QRegion();
}

// Each whole page above y adds one gap: with PageHeight 297, y = 300 mm is on page 2 and gets one
// PageGap.
QPoint TScreenDevice::AbsPrj(double x, double y) const {
    return QPoint(R(x * FXRes * FScale) + Offset.width(),
                  R(y * FYRes * FScale) + int(Trunc(y / PageHeight)) * PageGap + Offset.height());
}

QRect TScreenDevice::GetAbsPrjRect(double l, double t, double r, double b) const {
    const QPoint lt = AbsPrj(l, t), rb = AbsPrj(r, b);
    return QRect(lt, QSize(rb.x() - lt.x(), rb.y() - lt.y()));
}

QRectF TScreenDevice::GetAbsPageBounds() const {
    // The inset keeps the bottom edge below the next page's top, so projecting it through AbsPrj
    // adds no extra gap.
    return QRectF(QPointF(0, (FPageNo - 1) * PageHeight + 0.0000001),
                  QPointF(PageWidth, FPageNo * PageHeight - 0.0000001));
}

QRect TScreenDevice::GetAbsPageRect() const {
    const QRectF b = GetAbsPageBounds();
    return GetAbsPrjRect(b.left(), b.top(), b.right(), b.bottom());
}

QSize TScreenDevice::GetSheetSize(int pageCount) const {
    // All pages' pixels plus one gap between each pair: pageCount - 1 gaps.
    return QSize(R(PageWidth * FXRes * FScale), R(pageCount * PageHeight * FYRes * FScale) + (pageCount - 1) * PageGap);
}

int TScreenDevice::PrjMMToTopOffset(double mm) const {
    return R(mm * FYRes * FScale) + int(Trunc(mm / PageHeight)) * PageGap;
}

// Inverse of PrjMMToTopOffset: with 1000-pixel pages and a gap of 10, offset 1505 lies past 1505 /
// 1010 = 1 gap, leaving 1495 pixels.
double TScreenDevice::PrjTopOffsetToMM(int offset) const {
    int y = offset;
    if (PageGap > 0) {
        const int pagePixels = R(PageHeight * FYRes * FScale);
        y -= y / (pagePixels + PageGap) * PageGap;
    }
    return y / FYRes / FScale;
}

TFloatPoint TScreenDevice::PrjBack(double x, double y) const {
    // The y pixel is rounded to a whole pixel before gaps are taken out.
    return {(x - Offset.width()) / FXRes / FScale, PrjTopOffsetToMM(int(std::lround(y)) - Offset.height())};
}

void TScreenDevice::BeginPage() {
    const QRect page = GetAbsPageRect();
    // FOldRgn keeps what CombineRegions returns and is put back in EndPage.
    FOldRgn = CombineRegions(*FCanvas, page);
    FNewRgn = FCanvas->clipRegion();
    // The page then draws from its own origin.
    FCanvas->translate(page.topLeft());
}

void TScreenDevice::EndPage() {
    FCanvas->resetTransform();
    RestoreClipRgn(FOldRgn);
    FOldRgn.reset();
}

TClipRgn TScreenDevice::SetDefaultClipRgn() { return SelectDeviceClip(FNewRgn); }

// --- printer --------------------------------------------------------------------------

TPrinterDevice::TPrinterDevice() {
    DeviceType = dtPrinter;
    FScale = 1;
}

TPrinterDevice::~TPrinterDevice() {
    // A job left open by a failure ends with the device.
    if (FPrinterCanvas && FPrinterCanvas->isActive()) FPrinterCanvas->end();
}

void TPrinterDevice::BeginRender(QPainter*) {
    FJob = Printers().BeginJob(Title);
    FPrinterCanvas = std::make_unique<QPainter>();
    if (!FPrinterCanvas->begin(&FJob->Device()))
        throw EPrinterError(QStringLiteral("The print job \"%1\" cannot start").arg(Title));
    TRenderDevice::BeginRender(FPrinterCanvas.get());
    // Page numbering starts at StartPage, as does TopPage.
    SetPageNo(StartPage);
    TopPage = StartPage;
}

void TPrinterDevice::EndRender(QPainter*) {
    if (FPrinterCanvas && FPrinterCanvas->isActive()) FPrinterCanvas->end();
    FPrinterCanvas.reset();
    FJob.reset();
    FCanvas = nullptr;
}

void TPrinterDevice::BeginPage() {
    // No new sheet for StartPage; one before each later page.
    if (FPageNo > StartPage) FJob->NewPage();
}

// Advancing here means a caller's page loop need not set the page number.
void TPrinterDevice::EndPage() { SetPageNo(FPageNo + 1); }

// --- bitmaps --------------------------------------------------------------------------

TBitmapDevice::TBitmapDevice() {
    DeviceType = dtBitmap;
    FScale = 1;
    // A fixed resolution, independent of the actual screen.
    FXRes = FYRes = ScreenPixelsPerMM;
    FXResScl = FXRes * FScale;
    FYResScl = FYRes * FScale;
}

// The small margin absorbs floating-point error: 10 mm at 10 pixels/mm gives 100 rows even if the
// product comes to 100.0000001, while 1122.66 rows become 1123.
double PictureRows(double mm, double pixelsPerMM) { return std::ceil(mm * pixelsPerMM - 1e-6); }

void TBitmapDevice::BeginPage() {
    const int top = PageTopRow(FPageNo);
    // Height as the difference of two top rows, so each page ends where the next begins.
    PageBounds.setHeight(PageTopRow(FPageNo + 1) - top);
    // The page's millimetres project from its own top row.
    FYMMOfs = top / FYResScl;
    const QRect page = PageBounds.translated(0, top);
    FDefRgn = QRegion(page);
    FCanvas->setClipRegion(FDefRgn);
    FCanvas->translate(page.topLeft());
}

void TBitmapDevice::EndPage() {
    FCanvas->resetTransform();
    FCanvas->setClipping(false);
    FDefRgn = QRegion();
}

// Only drops the canvas pointer; the canvas is ended by whoever owns it.
void TBitmapDevice::EndRender(QPainter*) { FCanvas = nullptr; }

TClipRgn TBitmapDevice::SetDefaultClipRgn() { return SelectDeviceClip(FDefRgn); }

// 300 dpi gives scale 300 / 96 = 3.125.
TBitmapHiResDevice::TBitmapHiResDevice(int dpi) { SetScale(dpi / 96.0); }

}  // namespace Plotmere
