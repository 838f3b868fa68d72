/*
 * Implements the series of the live chart: line series, digital text marks, formula variants of
 * both, and session comments. Each data series binds lazily through Link. Link finds the Y array
 * (a sensor by GID, or a formula array) and the main X array of the same stream, and keeps both
 * until ClearLinks drops X. Line series draw their records in chunks, break the path at unusable
 * samples and thin the chunks while a scale control holds the mouse capture. Digital series write
 * value marks at steps of the walked value and skip marks that overlap. Formula series create or
 * find their UDF array, bind it and recompute it on each poll.
 */
#include "fr_ChartSeries.h"

#include "ClassRegistry.h"
#include "DebugOutput.h"
#include "KXLinePath.h"
#include "KXPaintBuffers.h"
#include "Kurvex.h"
#include "WKSensorItems.h"
#include "WKUDF.h"
#include "fr_Chart.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// The number of records in each visibility test of Paint; neighbouring chunks share their boundary
// record.
constexpr int ChunkRecords = 3000;
// The number of points that thinning aims at for each chunk.
constexpr int ThinnedPoints = 300;
// Pixels beyond which a digital mark cannot reach into a plot area.
constexpr double MarkReach = 1e6;
}  // namespace

// --- binding ---

TWKChart* TWKChartBaseSeries::WKChart() const { return qobject_cast<TWKChart*>(FChart.data()); }

TWKStreamList* TWKChartBaseSeries::Streams() const {
    const TWKChart* chart = WKChart();
    return chart ? chart->Streams() : nullptr;
}

int TWKChartBaseSeries::RecordCount() const {
    // The shorter array bounds every loop, so any index below this value is valid in both arrays.
    return FXData && FYData ? std::min(FXData->GetCount(), FYData->GetCount()) : 0;
}

// Dropping X alone is enough for Link to search again; FYData is overwritten by the next search.
void TWKChartBaseSeries::ClearLinks() { FXData = nullptr; }

TSensorDataArray* TWKChartBaseSeries::FindYData(TWKStreamList& Streams) {
    return Streams.FindSensor(FGID, QStringLiteral("SrcTime"));
}

void TWKChartBaseSeries::UpdateData(bool) {}

bool TWKChartBaseSeries::Link() {
    // Returns false while the chart has no stream list, and any failed lookup is retried on the
    // next call.
    TWKStreamList* streams = Streams();
    if (!streams) return false;
    if (FXData && FYData) return true;
    const TWKChart* chart = WKChart();
    // The suffix joins with a dot only when it is set. For example, stream ID "A" with suffix "W1"
    // is looked up as "A.W1".
    const QString suffix = chart && !chart->StreamSuffix().isEmpty() ? QLatin1Char('.') + chart->StreamSuffix() : QString();
    TWKStreamList& list = *streams;
    if (!FStreamID.isEmpty()) {
        TSensorDataStream* s = list.GetStreamByID(FStreamID + suffix);
        if (!s) return false;
        FXData = s->MainDataArray();
        FYData = s->GetSensor(FGID);
    } else {
        TSensorDataArray* y = FindYData(list);
        if (!y) return false;
        FYData = y;
        // X is the main array of the stream that holds the Y array that was found.
        FXData = y->GetStream() ? y->GetStream()->MainDataArray() : nullptr;
    }
    // A stream that exists but lacks the sensor leaves FXData set and FYData null, so this returns
    // false and Link searches again next time.
    return FXData && FYData;
}

// --- line ---

void TWKChartSeries::Loaded() {
    TWKChartBaseSeries::Loaded();
    const TScale* scale = GetChartScale();
    // A black pen takes the pen colour of its value scale when that colour is not black.
    if (FPen->Color() == clBlack && scale && scale->PenColorValue() != clBlack) FPen->SetColor(scale->PenColorValue());
}

TScale* TWKChartSeries::GetChartScale() const { return GetScale(); }

void TWKChartSeries::GetMinMaxXValues(double& Mn, double& Mx) {
    // Both stay NaN without records, and UpdateData then leaves the series out.
    Mn = Mx = NAN;
    const int n = RecordCount();
    if (n == 0) return;
    // The range is taken from the first and last records, which is the true range only while X
    // rises with the record index.
    Mn = FXData->GetValue(0);
    Mx = FXData->GetValue(n - 1);
    // Labels outside the range are deleted as a side effect, walking from the end so that the
    // remaining indices stay valid.
    for (int i = FLabels.Count() - 1; i >= 0; --i) {
        const double x = FLabels.GetLabel(i)->X;
        if (x < Mn || x > Mx) FLabels.Delete(i);
    }
}

void TWKChartSeries::GetMinMaxYValues(double& Mn, double& Mx) {
    // With no usable sample, Mn stays above Mx, and FitScale reads that as no data.
    Mn = 2147483647.0;
    Mx = -2147483647.0;
    const int n = RecordCount();
    for (int i = 0; i < n; ++i) {
        if (FYData->GetState(i) < ssNormal) continue;
        const double v = FYData->GetValue(i);
        if (std::isnan(v)) continue;
        Mn = std::min(Mn, v);
        Mx = std::max(Mx, v);
    }
}

bool TWKChartSeries::FitScale(TScale& Scale) {
    if (!Link()) return false;
    double mn, mx;
    GetMinMaxYValues(mn, mx);
    // No usable sample, or a flat line: the scale keeps its range.
    if (!(mx > mn)) return true;
    // Limits are rounded out to multiples of a power of ten p. For example, mn 3.2 and mx 8.7 give
    // span 5.5, p 1 and limits [3, 9]. A span of 1.05 is below 1.1 p, so p becomes 0.1 and the
    // limits come out finer.
    double p = std::pow(10.0, std::floor(std::log10(mx - mn)));
    if ((mx - mn) / p < 1.1) p /= 10;
    Scale.SetMinMax(std::floor(mn / p) * p, std::ceil(mx / p) * p);
    return true;
}

void TWKChartSeries::Paint(QPainter& DC, TScale* Scale, QImage*) {
    // The count is reset first, so a paint that stops early reports zero points.
    FLastPoints = 0;
    if (!FChart || !Scale || !Link()) return;
    const int count = RecordCount();
    if (count < 2) return;
    DC.setPen(Pen());
    DC.setBrush(Qt::NoBrush);
    double shown = 0;
    // The newest record's value, as AsString converts it with FA, FB and FPrecision, becomes the
    // value shown on the scale.
    FYData->AsString(count - 1, FA, FB, FPrecision, FUnits, shown);
    Scale->SetDisplayValuePrecision(FPrecision);
    Scale->SetDisplayValue(shown);
    const TScale& xs = *FChart->XScale();
    // While any scale control holds the mouse capture, the chunks are drawn thinned.
    const bool thin = TScaleControl::AnyHoldsCapture();
    const bool vertical = FChart->Orientation() == coVertical;
    const double* xv = FXData->GetDataPointer();
    TLinePath& path = ChartLinePath();
    const TChartField* field = FChart->Fields().FindItemID(FFieldID);
    // The path is bounded by the field's client rectangle, or by the painter's window when the
    // field or its client is not found.
    path.Begin(field && field->Client() ? field->Client()->rect() : DC.window(), vertical);
    int p = 0, q = 0, lastDrawn = -1;
    while (q < count - 1) {
        q = std::min(q + ChunkRecords, count - 1);
        const double x0 = xv[p], x1 = xv[q];
        // Only the end X values of a chunk are tested, which assumes that X rises within it. The
        // chunk counts when it starts inside the window, overlaps it, or spans it.
        const bool visible = (x0 >= xs.Min() && x0 <= xs.Max()) || (x1 >= xs.Min() && x0 <= xs.Max()) ||
                             (x0 < xs.Min() && x1 > xs.Max());
        if (visible) {
            try {
                // A chunk that continues the one drawn before shares its first record with that one's last.
                const bool continues = lastDrawn == p;
                if (!continues) path.Break();
                FLastPoints += thin ? AddThinned(path, *Scale, p, q) : AddRecords(path, *Scale, p, q, continues);
                lastDrawn = q;
            } catch (const std::exception& e) {
                // A failed chunk breaks the path so that the next chunk does not join it, and the
                // remaining chunks still draw.
                path.Break();
                DebugLog(QStringLiteral("TWKChartSeries.Paint: chunk %1: %2").arg(p).arg(QString::fromUtf8(e.what())));
            }
        }
        // The next chunk starts at this chunk's last record, which is why continues skips that
        // record.
        p = q;
    }
    path.Draw(DC);
    DC.setBrush(Qt::SolidPattern);
}

bool TWKChartSeries::Usable(int i) const { return FYData->GetState(i) >= ssNormal; }

namespace {
// The first record of From to To (inclusive) whose state is before ssNormal,
// or To + 1. Eight states at a time: long runs of good samples are the rule.
int NextUnusable(const TSensorState* States, int From, int To) {
    // For a byte b below ssNormal, subtracting ssNormal wraps b to 256 - (ssNormal - b), which has
    // the high bit set. ~b keeps the high bit set because b < 128, so the masked test hits. The
    // byte loop below then finds the exact index.
    constexpr uint64_t Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
    static_assert(sizeof(TSensorState) == 1 && ssNormal < 128);
    int i = From;
    // A block is tested only when all eight of its bytes lie within From..To. The rest, or the
    // block that hit, is scanned byte by byte.
    for (; i + 8 <= To + 1; i += 8) {
        uint64_t v;
        // memcpy reads the eight state bytes with no alignment requirement.
        std::memcpy(&v, States + i, sizeof v);
        // A byte below ssNormal among the eight (states are small numbers).
        if ((v - Ones * ssNormal) & ~v & Highs) break;
    }
    for (; i <= To; ++i)
        if (States[i] < ssNormal) return i;
    return To + 1;
}
}  // namespace

int TWKChartSeries::AddRecords(TLinePath& Path, TScale& Scale, int P, int Q, bool Continues) {
    // Adds each run of usable records in P..Q as its own sub-path and returns Q - P + 1, which
    // counts unusable records too. For example, P 0, Q 5 with record 2 bad gives runs 0..1 and
    // 3..5.
    const double* xv = FXData->GetDataPointer();
    const double* yv = FYData->GetDataPointer();
    const TSensorState* states = FYData->GetStatePointer();
    // When the chunk continues the previous one, record P was already added as that chunk's last
    // record.
    int run = Continues ? P + 1 : P;
    // Each pass jumps to the next unusable record, and ++i resumes the search just past it.
    for (int i = run; (i = NextUnusable(states, i, Q)) <= Q; ++i) {
        // An error or empty sample ends the line; the next good one starts another.
        if (i > run) FChart->AddSeriesPath(Path, &Scale, FA, FB, xv + run, yv + run, i - run);
        // The path is broken even after an empty run, so consecutive bad samples never get a line
        // across them.
        Path.Break();
        run = i + 1;
    }
    if (run <= Q) FChart->AddSeriesPath(Path, &Scale, FA, FB, xv + run, yv + run, Q - run + 1);
    return Q - P + 1;
}

int TWKChartSeries::AddThinned(TLinePath& Path, TScale& Scale, int P, int Q) {
    const double* xv = FXData->GetDataPointer();
    const double* yv = FYData->GetDataPointer();
    // For example, Q - P = 3000 gives e = 3000 / 300 + 1 = 11, which is about 273 points plus the
    // gap edges.
    const int e = (Q - P) / ThinnedPoints + 1;
    std::vector<double> xs, ys;
    xs.reserve(ThinnedPoints * 2);
    ys.reserve(ThinnedPoints * 2);
    auto flush = [&] {
        FChart->AddSeriesPath(Path, &Scale, FA, FB, xs.data(), ys.data(), static_cast<int>(xs.size()));
        xs.clear();
        ys.clear();
    };
    int n = 0;
    // Walks records P to Q - 1, and the return value counts the points kept.
    for (int i = P; i < Q; ++i) {
        if (!Usable(i)) {
            // The points gathered so far are drawn before the break, so the line stops at the last
            // good record.
            flush();
            Path.Break();
            continue;
        }
        // Every e-th record, and the records either side of a gap, so that the gap keeps its width.
        const bool edge = (i > P && !Usable(i - 1)) || (i + 1 < Q && !Usable(i + 1));
        if ((i - P) % e != 0 && !edge) continue;
        xs.push_back(xv[i]);
        ys.push_back(yv[i]);
        ++n;
    }
    flush();
    return n;
}

bool TWKChartSeries::MouseDown(TScale*, TScale* Scale, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                               int Y) {
    // Only a left click on a linked series with at least two records is considered.
    if (Button != Qt::LeftButton || !FChart || !Scale || !Link()) return false;
    const int count = RecordCount();
    if (count < 2) return false;
    // The shared buffer is sized for every record plus one, and it receives their pixel positions.
    std::vector<QPoint>& pts = ChartPointBuffer(static_cast<size_t>(count) + 1);
    FChart->PrjSeries(Scale, FA, FB, FXData->GetDataPointer(), FYData->GetDataPointer(), count, pts.data());
    const bool vertical = FChart->Orientation() == coVertical;
    const int click = vertical ? Y : X;
    auto along = [&](int i) { return vertical ? pts[static_cast<size_t>(i)].y() : pts[static_cast<size_t>(i)].x(); };
    int found = -1;
    for (int i = 1; i < count && found < 0; ++i)
        if ((along(i) >= click) != (along(i - 1) >= click)) found = i;
    if (found < 0) return false;
    const int r = found - 1;
    double value = 0;
    const QString text = FYData->AsString(r, FA, FB, FPrecision, FUnits, value);
    if (text.isEmpty()) return true;
    const int across = vertical ? X : Y;
    // Unless Shift is held, the label is added only when the click lies within 7 pixels of that
    // record's value across the axis. A found segment returns true even when no label is added.
    if (!(Shift & Qt::ShiftModifier) && std::abs(Scale->Prj(value) - across) > 7) return true;
    FLabels.Add(FXData->GetValue(r), value, text, Scale->PenColor());
    return true;
}

// --- formulas ---

TUDFDataArray* UpdateFormulaArray(TWKStreamList& Streams, bool IsDateTime, const QString& FormulaText) {
    // Returns null without a formula stream or formula text. Otherwise the array is reused by its
    // text, or created, and it is bound to the list on every call.
    TSensorDataStream* stream = FormulaStream(Streams, IsDateTime);
    if (!stream || FormulaText.isEmpty()) return nullptr;
    TUDFDataArray* udf = FindFormulaArray(stream, FormulaText);
    if (!udf) {
        udf = stream->CreateSensor<TUDFDataArray>(-1);
        udf->SetFormulaText(FormulaText);
    }
    udf->Bind(Streams);
    return udf;
}

namespace {
// A series without a chart counts as not date-time, which selects the formula stream used for it.
bool ChartIsDateTime(const TSeries& s) { return s.Chart() && s.Chart()->XScale()->AsDateTime(); }

// A formula that does not parse leaves its series unbound.
TUDFDataArray* BoundFormula(const TWKChartBaseSeries& s, const QString& text) {
    TWKStreamList* streams = s.Streams();
    if (!streams) return nullptr;
    try {
        TUDFDataArray* udf = UpdateFormulaArray(*streams, ChartIsDateTime(s), text);
        // An array with no Expression (text that failed to parse) is not used as Y data.
        return udf && udf->Expression() ? udf : nullptr;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("%1.UpdateDataArray: %2").arg(QString::fromLatin1(s.metaObject()->className()),
                                                              QString::fromUtf8(e.what())));
        return nullptr;
    }
}

void UpdateFormula(const TWKChartBaseSeries& s, const QString& text, bool Reset) {
    // Unlike BoundFormula, this only finds an existing array and never creates or binds one. Reset
    // calls ResetData before UpdateData.
    TWKStreamList* streams = s.Streams();
    if (!streams) return;
    TUDFDataArray* udf = FindFormulaArray(FormulaStream(*streams, ChartIsDateTime(s)), text);
    if (!udf || !udf->Expression()) return;
    if (Reset) udf->ResetData();
    udf->UpdateData();
}
}  // namespace

TWKExpressionSeries::TWKExpressionSeries(QObject* AOwner, const QString& aFormulaText) : TWKChartSeries(AOwner) {
    FFormulaText = aFormulaText;
}

void TWKExpressionSeries::ClearLinks() {
    // Binds the formula array to the current list and discards the result, before the base class
    // drops X.
    BoundFormula(*this, FFormulaText);
    TWKChartSeries::ClearLinks();
}

TSensorDataArray* TWKExpressionSeries::FindYData(TWKStreamList&) { return BoundFormula(*this, FFormulaText); }

void TWKExpressionSeries::UpdateData(bool Reset) { UpdateFormula(*this, FFormulaText, Reset); }

void TWKExpressionSeries::SetFormulaText(const QString& Value) {
    FFormulaText = Value;
    // Y is dropped as well, so Link must find the new formula's array. ClearLinks creates and
    // binds that array, so UpdateData(true) finds and recomputes it at once.
    FYData = nullptr;
    ClearLinks();
    UpdateData(true);
    // Labels placed on the old formula's values are removed.
    FLabels.Clear();
}

TWKDigitalExpressionSeries::TWKDigitalExpressionSeries(QObject* AOwner, const QString& aFormulaText)
    : TWKDigitalSeries(AOwner) {
    FFormulaText = aFormulaText;
}

void TWKDigitalExpressionSeries::ClearLinks() {
    BoundFormula(*this, FFormulaText);
    TWKDigitalSeries::ClearLinks();
}

TSensorDataArray* TWKDigitalExpressionSeries::FindYData(TWKStreamList&) { return BoundFormula(*this, FFormulaText); }

void TWKDigitalExpressionSeries::UpdateData(bool Reset) { UpdateFormula(*this, FFormulaText, Reset); }

void TWKDigitalExpressionSeries::SetFormulaText(const QString& Value) {
    FFormulaText = Value;
    // The same order as for line formulas: drop Y, bind, then reset and recompute. A digital
    // series has no labels to clear.
    FYData = nullptr;
    ClearLinks();
    UpdateData(true);
}

// --- digital marks ---

TWKDigitalSeries::TWKDigitalSeries(QObject* AOwner) : TWKChartBaseSeries(AOwner), FFont(new TFont(this)) {}

void TWKDigitalSeries::Paint(QPainter& DC, TScale* Scale, QImage*) {
    // FLastMarks lists the boxes of the marks drawn by this paint.
    FLastMarks.clear();
    if (!FChart || !Scale || !Link()) return;
    const int count = RecordCount();
    if (count < 2) return;
    TScale& xs = *FChart->XScale();
    double step = FStep;
    // On a date-time X scale, stepping along X divides FStep by 1440.
    if (xs.AsDateTime() && FByMainParam) step /= 1440.0;
    // A step that is not a positive number would never advance.
    if (!(step > 0) || !std::isfinite(step)) return;
    DC.setFont(FFont->ToQFont());
    DC.setPen(Scale->PenColor());
    DC.setBrush(Qt::NoBrush);
    // Marks are spaced along X when FByMainParam is set, and along Y otherwise.
    TSensorDataArray* walked = FByMainParam ? FXData : FYData;
    const bool vertical = FChart->Orientation() == coVertical;
    const QFontMetrics fm(DC.font());
    const int halfZero = fm.boundingRect(QStringLiteral("0")).height() / 2;
    // The starting value is so low that, in practice, the first usable record gets a mark.
    double last = -2147483647.0;
    QRect lastBox;
    int i = 0;
    while (true) {
        // A record gets a mark when its walked value lies at least one step from the step multiple
        // at or below the last marked value. For example, step 10 and last 23 give base 20, so the
        // next mark is at a value of 30 or more, or 10 or less.
        const double base = std::floor(last / step) * step;
        int mark = -1;
        for (; i < count; ++i) {
            const TSensorState st = FYData->GetState(i);
            if (st == ssEmpty || st == ssError) continue;
            const double w = walked->GetValue(i);
            if (std::isnan(w)) continue;
            if (std::fabs(w - base) >= step) {
                mark = i;
                break;
            }
        }
        if (mark < 0) break;
        // last and i advance before the position checks, so a mark that is skipped still moves the
        // next threshold.
        last = walked->GetValue(mark);
        ++i;
        double value = 0;
        const QString text = FYData->AsString(mark, FA, FB, FPrecision, FUnits, value);
        // Positions in floating point: a mark far outside the plot area is not seen,
        // and none is pressed against the edge of a clamped projection.
        const double xpos = xs.PrjValue(FXData->GetValue(mark)), vpos = Scale->PrjValue(0);
        // Marks are placed at value 0 of the value scale, and they are dropped when either
        // position is not finite or lies beyond MarkReach.
        if (!(std::fabs(xpos) < MarkReach && std::fabs(vpos) < MarkReach)) continue;
        const int xp = static_cast<int>(std::nearbyint(xpos)), vp = static_cast<int>(std::nearbyint(vpos));
        const QSize size = fm.size(Qt::TextSingleLine, text);
        // When vertical, the text starts at the value position and is centred on the X position by
        // half a digit's height; otherwise its top-left corner is at (X, value).
        const QRect box = vertical ? QRect(QPoint(vp, xp - halfZero), size) : QRect(QPoint(xp, vp), size);
        // Only the box of the last drawn mark is checked for overlap.
        if (!lastBox.isNull() && box.intersects(lastBox)) continue;
        DC.drawText(box, int(Qt::TextSingleLine) | int(Qt::AlignLeft) | int(Qt::AlignTop), text);
        FLastMarks.push_back(box);
        lastBox = box;
    }
}

// --- comments ---

TWKCommentSeries::TWKCommentSeries(QObject* AOwner) : TSeries(AOwner) { SetFID(QStringLiteral("Comments")); }

void TWKCommentSeries::Paint(QPainter& DC, TScale*, QImage*) {
    // Each comment is drawn at its X projected on the X scale and at its stored Y in pixels. Y is
    // the text's top, so the ascent is added to reach the baseline.
    if (!FChart) return;
    DC.setBrush(Qt::NoBrush);
    const TScale& xs = *FChart->XScale();
    const QFontMetrics fm(DC.font());
    for (const TChartComment& c : FComments) {
        DC.setPen(c.Color);
        DC.drawText(QPoint(xs.Prj(c.X), c.Y + fm.ascent()), c.Text);
    }
}

WK_REGISTER_CLASS(TWKChartSeries)
WK_REGISTER_CLASS(TWKDigitalSeries)
WK_REGISTER_CLASS(TWKExpressionSeries)
WK_REGISTER_CLASS(TWKDigitalExpressionSeries)
