// What every curve shares: data binding, the block and page caches, the
// projections, the automatic range and the header line.
#include "PrintSeries.h"

#include "DebugOutput.h"
#include "Exceptions.h"

#include <QPainter>
#include <cmath>
#include <limits>

namespace Plotmere {

namespace {
// Both ends of FindMinMax start as NaN, which also signals "no data" when no value replaces them.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A device coordinate cut to the range the canvas is given; NaN goes low.
int ClampPx(double v, double lo, double hi) {
    // The negated test sends NaN to lo along with values below it. ClampPx(40000, -1000, 30000)
    // gives 30000 and ClampPx(12.6, -1000, 30000) gives 13.
    if (!(v >= lo)) return int(lo);
    if (v > hi) return int(hi);
    return int(Round(v));
}

// The exponent e of x written as 0.d1d2... x 10^e.
double DecimalExponent(double x) { return std::floor(std::log10(std::abs(x))) + 1; }
}  // namespace

// The header uses this font only when the curve has no field.
TPrintSeries::TPrintSeries(QObject* owner) : TPrintDBItem(owner), FFont(new TFont(this)) {
    FFont->SetName(QStringLiteral("Arial"));
    FFont->SetCharset(RUSSIAN_CHARSET);
    FFont->SetSize(10);
}

TPrintSeries::~TPrintSeries() = default;

void TPrintSeries::ClearCaches() {
    FBlockCache.clear();
    FPageCache.clear();
}

void TPrintSeries::RegisterParams(const QString& source, const QString& group, QStringList& gids) {
    // A curve adds its parameter ID only when both the source and the group match, so each source
    // and group pair collects just the columns its curves need.
    if (source == FDescr.SourceID && group == Group()) gids << FDescr.ID;
}

void TPrintSeries::DataLoaded() {
    if (HasFlag(TSeriesFlag::sfNeedCache)) BuildCacheLevel1();
}

void TPrintSeries::Prepare(TRenderDevice& device) {
    // The inverted flag is worked out again on every Prepare: Min 100 with Max 0 sets sfInverted,
    // and Min 0 with Max 100 clears it.
    if (FDescr.Min > FDescr.Max) FDescr.Flags.Include(TSeriesFlag::sfInverted);
    else FDescr.Flags.Exclude(TSeriesFlag::sfInverted);
    // A false result here later makes BuildCacheLevel2 leave every page list empty.
    FCanPrj = InitPrjModifiers();
    const TSketchDocument* doc = GetSketchDocument();
    if (doc && doc->NeedsDataRebuild()) DataLoaded();
    // Page lists depend on the device's page height, so they are dropped here and rebuilt by the
    // next Render.
    FPageCache.clear();
    SetStateFlag(psSelectable, true);
    TPrintDBItem::Prepare(device);
}

void TPrintSeries::Render(TRenderDevice& device) {
    const TPrintField* field = GetPrintField();
    if (!field || !device.Canvas()) return;
    // Missing caches are filled lazily, block runs first, because the page lists are built from
    // them.
    if (HasFlag(TSeriesFlag::sfNeedCache) && FBlockCache.empty()) BuildCacheLevel1();
    if (HasFlag(TSeriesFlag::sfNeedPageCache) && FPageCache.empty()) BuildCacheLevel2(device);
    const QRect client = field->ClientRect();
    QPainter& canvas = *device.Canvas();
    canvas.save();
    // Drawing is clipped to the field's client rectangle. The clip region and painter state are
    // restored after DoRender whether it finished or threw.
    const TClipRgn old = device.Clip(client.left(), client.top(), client.left() + client.width(),
                                     client.top() + client.height(), true);
    try {
        DoRender(device);
    } catch (const std::exception& e) {
        // A curve that cannot draw leaves the rest of the page intact.
        DebugOutput(QStringLiteral("TPrintSeries.Render: %1: %2").arg(FDescr.Name, ExceptionMessage(e)));
    }
    device.RestoreClipRgn(old);
    canvas.restore();
}

void TPrintSeries::BuildCacheLevel1() {
    // Both caches are cleared, so no page list can keep a run from an earlier build.
    FBlockCache.clear();
    FPageCache.clear();
    const TSketchDocument* doc = GetSketchDocument();
    if (!doc) return;
    const TDataBlockList& blocks = doc->Blocks();
    for (int b = 0; b < blocks.Count(); ++b) {
        TDataBlock* block = blocks.GetBlock(b);
        if (block->SourceID() != FDescr.SourceID || block->Group() != Group()) continue;
        TDataSegment* values = block->GetDataSegment(FDescr.ID);
        // Pictures have no values to draw.
        if (!values || qobject_cast<TBitmapDataSegment*>(values)) continue;
        TDataSegment* index = block->GetMainSegment();
        const int count = values->GetCount();
        // A row without a depth (a cell the source could not read) has no
        // place: it breaks the curve as an empty value does, never sends it
        // to an edge.
        const auto empty = [&](int i) {
            return values->GetIsEmpty(i) || !index || i >= index->GetCount() || index->GetIsEmpty(i);
        };
        // start is the first row of the open run, or -1 while rows are empty.
        int start = -1;
        auto close = [&](int i) {
            const bool emptyAt = i >= count || empty(i);
            // A run needs at least two rows, so a lone row with a value between empty rows is
            // dropped. A run closed by an empty row ends just before that row; a run cut for
            // length ends at i.
            if (i - start >= 2 && index) FBlockCache.push_back({block, values, index, start, emptyAt ? i - 1 : i});
            // A run cut for length shares its last two rows with the next.
            start = emptyAt ? -1 : i - 1;
        };
        for (int i = 0; i < count; ++i) {
            const bool gap = empty(i);
            if (start < 0) {
                if (!gap) start = i;
                continue;
            }
            // The cut comes once a run would pass 1001 rows. From start 0, i = 1001 yields rows 0
            // to 1001, and the next run starts at 1000.
            if (gap || i - start > 1000) close(i);
        }
        // The tail run is closed as if an empty row followed the last one.
        if (start >= 0) close(count);
    }
}

// Creates one empty list per page; a negative count gives none.
void TPrintSeries::ResetPageCache(int pageCount) { FPageCache.assign(size_t(std::max(pageCount, 0)), TSeriesCache()); }

void TPrintSeries::GetCacheEntryStartStopPage(const TRenderDevice& device, const TSeriesCacheEntry& entry,
                                              int& stopPage, int& startPage) const {
    const int pages = int(FPageCache.size());
    // Page numbers start at 1. With PageHeight 280, a row projected to 600 lands on floor(600 /
    // 280) + 1 = 3. NaN and positions before the first page give 1; positions past the last page
    // give the last page, or 1 when there are no pages.
    auto pageOf = [&](int row) {
        const double mm = PrjDataY(entry.YSegment->GetAsDouble(row));
        const double page = std::floor(mm / device.PageHeight) + 1;
        if (!(page >= 1)) return 1;
        return page > pages ? std::max(pages, 1) : int(page);
    };
    const int a = pageOf(entry.StartIndex), b = pageOf(entry.StopIndex);
    // Only the run's first and last rows are placed. The two pages are ordered because the index
    // may fall along the run.
    startPage = std::min(a, b);
    stopPage = std::max(a, b);
}

void TPrintSeries::BuildCacheLevel2(const TRenderDevice& device) {
    const TSketchDocument* doc = GetSketchDocument();
    ResetPageCache(doc ? doc->PageCount() : 0);
    // With no pages, or with no valid projection, all page lists stay empty.
    if (FPageCache.empty() || !FCanPrj) return;
    for (const TSeriesCacheEntry& entry : FBlockCache) {
        int first = 1, last = 1;
        // The callee takes the stop page first, hence last before first here.
        GetCacheEntryStartStopPage(device, entry, last, first);
        // A run spanning pages 2 to 4 is copied into the lists of pages 2, 3 and 4.
        for (int page = first; page <= last; ++page) FPageCache[size_t(page - 1)].push_back(entry);
    }
}

const TSeriesCache* TPrintSeries::CurrentPageList(const TRenderDevice& device) const {
    const int page = device.PageNo();
    // A page number out of range gives null; so does every page while the page cache is empty.
    if (page < 1 || page > int(FPageCache.size())) return nullptr;
    return &FPageCache[size_t(page - 1)];
}

// X maps a value to millimetres as value / FXScale + FXOffset. Linear example: Min 0, Max 100,
// field left 10 and width 50 give FXScale 2 and FXOffset 10, so the value 40 lands at 30.
bool TPrintSeries::InitPrjModifiers() {
    const TPrintField* field = GetPrintField();
    const TSketchDocument* doc = GetSketchDocument();
    if (!field || !doc) return false;
    const double left = field->Bounds().left(), width = field->Width();
    const double a = FDescr.A, b = FDescr.B;
    if (FDescr.Min == FDescr.Max) {
        FXScale = 0;
    } else if (field->HasFlag(TFieldFlag::ffLogarithmic)) {
        // A minimum below 1e-9 is replaced by 0.001 in the description itself, because its
        // logarithm is needed.
        if (FDescr.Min < 1e-9) FDescr.Min = 0.001;
        FXScale = (std::log10(FDescr.Max) - std::log10(FDescr.Min)) / width;
        const double m = a != 0 ? FDescr.Min / a : FDescr.Min;
        FXOffset = left - std::log10(m) / FXScale;
    } else {
        FXScale = (FDescr.Max - FDescr.Min) / width;
        FXOffset = left - FDescr.Min / FXScale;
        if (a != 0) {
            // With a multiplier, a raw value v is placed where A * v + B would be: the adjusted
            // scale and offset give (A * v + B - Min) / FXScale + left.
            FXOffset += b / FXScale;
            FXScale /= a;
        }
    }
    FYScale = doc->Scale();
    // Y puts the document's Min index at the top of the field's client area, at doc->Scale() index
    // units per millimetre.
    FYOffset = field->ClientRect().top() - doc->Min() / FYScale;
    // Equal Min and Max leave FXScale at 0 and make this false, as does any infinite or NaN
    // factor.
    return FYScale > 0 && FXScale != 0 && std::isfinite(FXScale) && std::isfinite(FXOffset) && std::isfinite(FYOffset);
}

double TPrintSeries::PrjDataX(double value) const {
    const TPrintField* field = GetPrintField();
    if (!field || !field->HasFlag(TFieldFlag::ffLogarithmic)) return value / FXScale + FXOffset;
    const double v = FDescr.A != 0 ? value + FDescr.B : value;
    // Values with no logarithm go to -15000 millimetres, far to the left; PrjCacheEntry checks for
    // this exact value.
    if (!(v > 0)) return -15000;
    const double l = std::log10(v);
    return std::isfinite(l) ? l / FXScale + FXOffset : -15000;
}

int TPrintSeries::PrjCacheEntry(const TRenderDevice& device, const TSeriesCacheEntry& entry) {
    const int n = entry.StopIndex - entry.StartIndex + 1;
    if (n <= 0) return 0;
    // The buffer only grows, so after a shorter run it still holds old points past n; only the
    // returned count is valid.
    if (FPoints.size() < size_t(n)) FPoints.resize(size_t(n));
    const double xs = device.XResScl(), ys = device.YResScl(), yOfs = device.YMMOfs();
    const TPrintField* field = GetPrintField();
    const bool log = field && field->HasFlag(TFieldFlag::ffLogarithmic);
    const auto* singles = qobject_cast<const TSingleDataSegment*>(entry.XSegment);
    const auto* indices = qobject_cast<const TDoubleDataSegment*>(entry.YSegment);
    // The fast path reads the float value array and the double index array directly, but only when
    // both segments are of those types and long enough to reach StopIndex.
    const bool raw = singles && indices && entry.StopIndex < singles->Length() && entry.StopIndex < indices->Length();
    if (raw) {
        // Straight from the raw arrays: the common case of long curves.
        const float* values = singles->Data();
        const double* index = indices->Data();
        for (int k = n - 1; k >= 0; --k) {
            const int row = entry.StartIndex + k;
            const double v = values[row];
            double x;
            if (log) x = PrjDataX(v) <= -15000 ? -1000 : PrjDataX(v) * xs;
            else x = v * (xs / FXScale) + FXOffset * xs;
            FPoints[size_t(k)] = QPoint(ClampPx(x, -1000, 30000),
                                        ClampPx((index[row] / FYScale + FYOffset - yOfs) * ys, -1000, 30000));
        }
        return n;
    }
    for (int k = n - 1; k >= 0; --k) {
        const int row = entry.StartIndex + k;
        const double x = PrjDataX(entry.XSegment->GetAsDouble(row)) * xs;
        const double y = (PrjDataY(entry.YSegment->GetAsDouble(row)) - yOfs) * ys;
        // The generic path clamps both axes to -30000..30000, unlike the fast path's lower bound
        // of -1000.
        FPoints[size_t(k)] = QPoint(ClampPx(x, -30000, 30000), ClampPx(y, -30000, 30000));
    }
    return n;
}

void TPrintSeries::FindMinMax(double& min, double& max) const {
    min = NaN;
    max = NaN;
    for (const TSeriesCacheEntry& entry : FBlockCache)
        for (int row = entry.StartIndex; row <= entry.StopIndex; ++row) {
            double v;
            // Rows whose value cannot be read, or is NaN, are skipped instead of ending the scan.
            try {
                v = entry.XSegment->GetAsDouble(row);
            } catch (const std::exception&) {
                continue;
            }
            if (std::isnan(v)) continue;
            // With a nonzero multiplier the range is that of A * v + B, matching the projection.
            if (FDescr.A != 0) v = FDescr.A * v + FDescr.B;
            if (std::isnan(min) || !(v >= min)) min = v;
            if (std::isnan(max) || v > max) max = v;
        }
}

void TPrintSeries::AutoSetMinMax(bool setMin, bool setMax) {
    double min, max;
    FindMinMax(min, max);
    // No data, or a single repeated value, leaves the range unchanged.
    if (std::isnan(min) || std::isnan(max) || min == max) return;
    const QString oldText = GetAsText();
    const TPrintField* field = GetPrintField();
    if (field && field->HasFlag(TFieldFlag::ffLogarithmic)) {
        if (max <= 0) return;
        if (min <= 0) min = 1e-5;
        // Log fields widen to whole decades: min 0.05 has exponent -1 and becomes 0.01, and max
        // 250 has exponent 3 and becomes 1000.
        min = std::pow(10.0, DecimalExponent(min) - 1);
        max = std::pow(10.0, DecimalExponent(max));
    } else {
        // Linear fields round outward to a step one decade below the spread. Min 3.7 and max 48.2
        // have a spread of 44.5, exponent 2 and step 10, giving 0 and 50.
        const double p = std::pow(10.0, DecimalExponent(max - min) - 1);
        min = std::floor(min / p) * p;
        max = std::ceil(max / p) * p;
    }
    if (setMin) FDescr.Min = min;
    if (setMax) FDescr.Max = max;
    TPrintDocument* doc = GetDocument();
    // Comparing the item text before and after decides whether anything changed; only then is an
    // undo action recorded and the document told of a content change.
    if (!doc || GetAsText() == oldText) return;
    (new TPrintSetupAction(doc, this, oldText))->Finish();
    doc->Changed(dcContents);
}

QString TPrintSeries::ValueFormat() const {
    return FDescr.Precision > 0 ? QStringLiteral("0.") + QString(FDescr.Precision, QLatin1Char('#')) : QStringLiteral("0");
}

int TPrintSeries::GetHeaderSize(const TRenderDevice& device, int) const {
    if (HasFlag(TSeriesFlag::sfHideHeader)) return 0;
    const TPrintField* field = GetPrintField();
    const TFont& font = field ? *field->Font() : *FFont;
    const int w = device.TextHeight(font, QStringLiteral("W"));
    // With a "W" height of 14 the header is 28 pixels. It is 17 when min and max share the caption
    // line, and 14 when they are hidden and not on the caption line.
    int size = w;  // the caption line
    if (!HasFlag(TSeriesFlag::sfHideMinMax) && !HasFlag(TSeriesFlag::sfMinMaxWithCaption)) size += w;
    if (HasFlag(TSeriesFlag::sfMinMaxWithCaption)) size += 3;
    return size;
}

void TPrintSeries::ShowHeaderLine(TRenderDevice& device, QRect& hdrRect) {
    if (HasFlag(TSeriesFlag::sfHideHeader) || !device.Canvas()) return;
    QPainter& canvas = *device.Canvas();
    const TPrintField* field = GetPrintField();
    const TFont& font = field ? *field->Font() : *FFont;
    QPen pen = canvas.pen();
    pen.setColor(ColorToQColor(FDescr.Color));
    pen.setWidth(1);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    TFont textFont;
    textFont.Assign(&font);
    // A black caption keeps the font's own colour; otherwise the text takes the curve colour.
    if (!FBlackCap) textFont.SetColor(FDescr.Color);
    device.SetScaledFont(textFont);
    const QColor textColor = ColorToQColor(textFont.Color());
    QString text = FDescr.Name;
    if (!FDescr.Units.isEmpty()) text += QStringLiteral(" (") + FDescr.Units + QLatin1Char(')');
    const int h = device.TextHeight(font, QStringLiteral("W"));
    canvas.save();
    canvas.setPen(textColor);
    canvas.drawText(QRect(hdrRect.left(), hdrRect.top(), hdrRect.width(), h), int(Qt::AlignHCenter | Qt::AlignTop), text);
    canvas.restore();
    // The caption's height is used up before min and max are considered, so with hidden values the
    // header is just the caption.
    hdrRect.setTop(hdrRect.top() + h);
    if (HasFlag(TSeriesFlag::sfHideMinMax)) return;

    const int right = hdrRect.left() + hdrRect.width();
    QPen sample = pen;
    sample.setStyle(canvas.pen().style());
    canvas.setPen(sample);
    // Two one-pixel lines in the curve colour form a sample of the curve under the caption.
    canvas.drawLine(hdrRect.left() + 2, hdrRect.top(), right - 2, hdrRect.top());
    canvas.drawLine(hdrRect.left() + 2, hdrRect.top() + 1, right - 2, hdrRect.top() + 1);
    canvas.setPen(pen);
    QRect range = hdrRect;
    // With sfMinMaxWithCaption the values move up onto the caption line, beside the centred
    // caption.
    if (HasFlag(TSeriesFlag::sfMinMaxWithCaption)) range.setTop(range.top() - h);
    const int inset = int(Round(device.XResScl()));
    range.adjust(inset, 0, -inset, 0);
    // Unlike ValueFormat, a Precision of 0 or less yields "0." here.
    const QString format = QStringLiteral("0.") + QString(std::max(FDescr.Precision, 0), QLatin1Char('#'));
    canvas.save();
    canvas.setPen(textColor);
    canvas.drawText(QRect(range.left(), range.top(), range.width(), h), int(Qt::AlignLeft | Qt::AlignTop),
                    FormatFloat(format, FDescr.Min));
    canvas.drawText(QRect(range.left(), range.top(), range.width(), h), int(Qt::AlignRight | Qt::AlignTop),
                    FormatFloat(format, FDescr.Max));
    canvas.restore();
    if (HasFlag(TSeriesFlag::sfSubTicks) && field && field->Decades() > 1) {
        const int decades = field->Decades();
        const double left = field->Bounds().left(), width = field->Width();
        const bool log = field->HasFlag(TFieldFlag::ffLogarithmic);
        // Sub-labels split the range into Decades equal parts. Min 1, Max 1000 and 3 decades in a
        // log field give a ratio of 10 and labels 10 and 100; Min 0, Max 100 and 4 decades in a
        // linear field give 25, 50 and 75.
        const double ratio = std::pow(10.0, (std::log10(FDescr.Max) - std::log10(FDescr.Min)) / decades);
        const QFontMetrics metrics(device.ScaledQFont(font));
        for (int k = 1; k < decades; ++k) {
            const double value = log ? FDescr.Min * std::pow(ratio, k) : FDescr.Min + k * (FDescr.Max - FDescr.Min) / decades;
            // Values that cannot be computed end the labels.
            if (!std::isfinite(value)) break;
            // Each label is centred on the projected position of its division, with a 4-pixel tick
            // reaching up from the value line.
            const int x = device.Prj(left + k * width / decades, 0).x();
            const QString label = FormatFloat(format, value);
            const int w = metrics.horizontalAdvance(label);
            canvas.save();
            canvas.setPen(textColor);
            canvas.drawText(QRect(x - w / 2, range.top(), w + 1, h), int(Qt::AlignLeft | Qt::AlignTop), label);
            canvas.restore();
            canvas.drawLine(x, range.top() - 4, x, range.top());
        }
    }
    // Min and max on their own line take a full text height; on the caption line they take only 3
    // pixels.
    hdrRect.setTop(hdrRect.top() + (HasFlag(TSeriesFlag::sfMinMaxWithCaption) ? 3 : h));
}

}  // namespace Plotmere
