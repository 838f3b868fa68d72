/*
 * Implements review chart series that draw columns from a review document's data blocks.
 * TWKReviewBaseSeries finds the blocks of its source that hold both a main segment and a segment
 * named by the series ID. CacheRanges cuts those blocks into runs with SplitRuns and stores them
 * in FCache. Paint, FitScale and MouseDown work only from FCache, and SetCurrent points FXArray
 * and FArray at a run so that AsString reads its rows. TExLineSeries draws runs as lines and
 * labels where a click crosses them, and TWKDigitalReviewSeries prints values as spaced text
 * marks. NameCurveOrigins adds the origin to captions of curves whose names collide.
 */
#include "ReviewSeries.h"

#include "ClassRegistry.h"
#include "KXLinePath.h"
#include "KXPaintBuffers.h"
#include "SketchDocStub.h"
#include "WKConsts.h"
#include "WKDataStructures.h"
#include "UIServices.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace Plotmere;

WK_REGISTER_CLASS(TExLineSeries)
WK_REGISTER_CLASS(TExpressionLineSeries)
WK_REGISTER_CLASS(TWKDigitalReviewSeries)

namespace {
// Longest run: one polyline stays bounded.
constexpr int RunLimit = 3000;
// Points per run while a scale strip is dragged.
constexpr int DragPoints = 300;
// These are start values for the min/max search, so ShownRange reports false when no value
// replaced them.
constexpr double NoMin = 2147483647.0;
constexpr double NoMax = -2147483647.0;

// The metaObject must match exactly, so a subclass of either segment class does not count as
// floating.
bool IsFloatSegment(const TDataSegment& s) {
    const QMetaObject* m = s.metaObject();
    return m == &TDoubleDataSegment::staticMetaObject || m == &TSingleDataSegment::staticMetaObject;
}
}  // namespace

// Rows are split into runs of non-empty rows. For example, with 5 rows and row 2 empty, row 2
// closes the run (0,1). Counts of 0 or 1 give no runs.
std::vector<std::pair<int, int>> SplitRuns(int count, const std::function<bool(int)>& isEmpty) {
    std::vector<std::pair<int, int>> runs;
    int runStart = 0;
    for (int i = 0; i < count; ++i) {
        const bool empty = isEmpty(i);
        // A run longer than RunLimit rows is closed at row i, and the next run starts at that same
        // row, so the two pieces share a point and the line stays joined.
        if (!empty && i != count - 1 && i - runStart <= RunLimit) continue;
        // Shorter stretches are dropped.
        if (i - runStart >= 2) runs.emplace_back(runStart, empty ? i - 1 : i);
        runStart = empty ? i + 1 : i;
    }
    return runs;
}

// Widens Min and Max outward to multiples of a power of ten. For example, 3.2..47 has span 43.8,
// step 10, and becomes 0..50. A zero, negative, NaN or infinite span returns false with the limits
// unchanged.
bool AutoRangeLimits(double& Min, double& Max) {
    const double span = Max - Min;
    if (!(span > 0) || !std::isfinite(span)) return false;
    double step = std::pow(10.0, std::floor(std::log10(span)));
    // When the span is under 1.1 steps, a tenth of the step is used. For example, 0..10.5 gets
    // step 1 and becomes 0..11 rather than 0..20.
    if (span / step < 1.1) step /= 10;
    const double lo = std::floor(Min / step) * step, hi = std::ceil(Max / step) * step;
    if (!std::isfinite(lo) || !std::isfinite(hi)) return false;
    Min = lo;
    Max = hi;
    return true;
}

// ---- TWKReviewBaseSeries ----

TWKReviewBaseSeries::TWKReviewBaseSeries(QObject* AOwner)
    : TSeries(AOwner), FVPArray(std::make_unique<TVirtualPointArray>()) {}

TWKReviewBaseSeries::~TWKReviewBaseSeries() = default;

// Walks up the parent chain to the first object implementing ISketchDocInterface. It returns null
// when there is none.
TReviewDataDocument* TWKReviewBaseSeries::GetControlDocument(QObject* Control) {
    for (QObject* o = Control; o; o = o->parent())
        if (auto* doc = qobject_cast<ISketchDocInterface*>(o)) return doc->GetDocument();
    return nullptr;
}

TReviewDataDocument* TWKReviewBaseSeries::Document() const { return GetControlDocument(FChart); }

// Works as an iterator: FindBlock(-1) finds the first matching block, and FindBlock(b) finds the
// next one after b. The current arrays are cleared first, so a miss leaves both null.
int TWKReviewBaseSeries::FindBlock(int After) {
    FXArray = nullptr;
    FArray = nullptr;
    TReviewDataDocument* doc = Document();
    if (!doc) return -1;
    TDataBlockList& blocks = doc->Blocks();
    const QString id = ID().toString();
    for (int i = std::max(After + 1, 0); i < blocks.Count(); ++i) {
        TDataBlock* b = blocks.GetBlock(i);
        if (b->SourceID() != FSourceID) continue;
        TDataSegment* main = b->GetMainSegment();
        TDataSegment* values = b->GetDataSegment(id);
        if (main && values) {
            FXArray = main;
            FArray = values;
            return i;
        }
    }
    return -1;
}

// Both arguments are ignored, and the whole cache is rebuilt from the document.
void TWKReviewBaseSeries::CacheRanges(double, double) {
    FCache.clear();
    for (int b = FindBlock(-1); b >= 0; b = FindBlock(b)) {
        TDataSegment* main = FXArray;
        TDataSegment* values = FArray;
        const int n = main->GetCount();
        // Columns of unequal length have no common rows to draw.
        if (n < 2 || values->GetCount() != n) continue;
        for (const auto& [first, last] : SplitRuns(n, [values](int i) { return values->GetIsEmpty(i); }))
            FCache.push_back({main, values, first, last});
    }
    // Clearing the arrays makes AsString return empty until SetCurrent picks a run.
    FXArray = nullptr;
    FArray = nullptr;
}

bool TWKReviewBaseSeries::ShownRange(double& Min, double& Max) const {
    // An FA of 0 is treated as 1, as in AsString. For example, with FA 2, FB 1 and a value of 3,
    // the shown value is 7.
    const double a = FA == 0 ? 1 : FA;
    Min = NoMin;
    Max = NoMax;
    for (const TReviewRun& run : FCache) {
        if (!run.Values) continue;
        for (int i = run.First; i <= run.Last; ++i) {
            const double v = run.Values->GetAsDouble(i);
            if (std::isnan(v)) continue;
            const double shown = a * v + FB;
            Min = std::min(Min, shown);
            Max = std::max(Max, shown);
        }
    }
    return Min <= Max;
}

void TWKReviewBaseSeries::SetCurrent(const TReviewRun& Run) {
    FXArray = Run.Main;
    FArray = Run.Values;
}

// A run counts as visible when an end row lies inside the X scale or the run spans it. For
// example, with a scale of 10..20, a run over 5..8 is skipped and one over 5..25 is kept.
bool TWKReviewBaseSeries::VisibleRun(const TReviewRun& Run) const {
    if (!FChart || !Run.Main) return false;
    const TScale& xs = *FChart->XScale();
    const double x0 = Run.Main->GetAsDouble(Run.First), x1 = Run.Main->GetAsDouble(Run.Last);
    const auto inside = [&xs](double x) { return x >= xs.Min() && x <= xs.Max(); };
    return inside(x0) || inside(x1) || (std::min(x0, x1) < xs.Min() && std::max(x0, x1) > xs.Max());
}

// The review fields are copied only from another review series, and the base class then copies the
// rest.
void TWKReviewBaseSeries::Assign(const TSeries& Source) {
    if (auto* r = qobject_cast<const TWKReviewBaseSeries*>(&Source)) {
        FLFormat = r->FLFormat;
        FSourceID = r->FSourceID;
    }
    TSeries::Assign(Source);
}

// Any missing array, empty row, NaN or std::exception gives an empty string.
QString TWKReviewBaseSeries::AsString(int Index) {
    try {
        if (!FArray || FArray->GetIsEmpty(Index)) return {};
        double v = FArray->GetAsDouble(Index);
        if (std::isnan(v)) return {};
        // The 0 is replaced by 1 in the member itself.
        if (FA == 0) FA = 1;
        if (!(FA == 1 && FB == 0)) v = FA * v + FB;
        // Segments that are not floating give their own text, without FA, FB or the units.
        if (IsFloatSegment(*FArray)) return FloatToStrFixed7(v, FPrecision) + QLatin1Char(' ') + FUnits;
        return FArray->GetAsString(Index);
    } catch (const std::exception&) {
        return {};
    }
}

// ---- TExLineSeries ----

TExLineSeries::TExLineSeries(QObject* AOwner) : TWKReviewBaseSeries(AOwner) { FCaption = QStringLiteral("Line"); }

void TExLineSeries::Paint(QPainter& DC, TScale* Scale, QImage*) {
    FLastPoints = 0;
    if (!FChart || !Scale) return;
    // The pen takes the scale's colour, and its signals are blocked so that the change emits
    // nothing while painting.
    if (FPen->Color() != Scale->PenColorValue()) {
        FPen->blockSignals(true);
        FPen->SetColor(Scale->PenColorValue());
        FPen->blockSignals(false);
    }
    QPen pen = Pen();
    // A cosmetic pen keeps its width whatever the painter's transform.
    pen.setCosmetic(true);
    DC.setPen(pen);
    DC.setBrush(Qt::NoBrush);
    const bool down = IsVerticalAlign(FChart->XScale()->GetAlign());
    TLinePath& path = ChartLinePath();
    const TChartField* field = FChart->Fields().FindItemID(FFieldID);
    path.Begin(field && field->Client() ? field->Client()->rect() : DC.window(), down);
    for (const TReviewRun& run : FCache) {
        if (!run.Main || !run.Values) continue;
        try {
            SetCurrent(run);
            if (VisibleRun(run)) DrawRun(path, *Scale, run);
        } catch (const std::exception& e) {
            // A failing run breaks the path so that the next run does not join to it. The
            // remaining runs are still drawn.
            path.Break();
            DebugLog(QStringLiteral("TExLineSeries.Paint: run %1: %2").arg(run.First).arg(ExceptionMessage(e)));
        }
    }
    path.Draw(DC);
}

bool TExLineSeries::FitScale(TScale& Scale) {
    // The scale shows displayed values.
    double mn = 0, mx = 0;
    // The scale is left as it was when there is no value or no usable range, and the method
    // returns true in either case.
    if (ShownRange(mn, mx) && AutoRangeLimits(mn, mx)) Scale.SetMinMax(mn, mx);
    return true;
}

void TExLineSeries::DrawRun(TLinePath& Path, TScale& Scale, const TReviewRun& Run) {
    // A run is drawn as the true line, clipped in floating point: its values go through
    // the chart's projection without the integer clamp.
    const bool dragging = TScaleControl::AnyHoldsCapture();
    // While a scale strip is dragged, rows are thinned to about DragPoints per run. For example,
    // rows 0..2999 give step 10, last 2998 and n 300.
    const int step = dragging ? (Run.Last - Run.First) / DragPoints + 1 : 1;
    const int last = dragging ? Run.Last - 1 : Run.Last;
    const size_t n = static_cast<size_t>((last - Run.First) / step + 1);
    FRunX.resize(n);
    FRunY.resize(n);
    size_t k = 0;
    for (int i = Run.First; i <= last && k < n; i += step, ++k) {
        FRunX[k] = Run.Main->GetAsDouble(i);
        FRunY[k] = Run.Values->GetAsDouble(i);
    }
    // The break keeps each run a separate polyline. FRunX and FRunY are reused between runs, so
    // they are only resized.
    Path.Break();
    FChart->AddSeriesPath(Path, &Scale, FA, FB, FRunX.data(), FRunY.data(), static_cast<int>(k));
    FLastPoints += static_cast<int>(k);
}

// Searches the visible runs for the first pair of neighbouring rows whose X pixels lie on opposite
// sides of the click. It interpolates the data point there and, when it is close enough, adds a
// label and returns true.
bool TExLineSeries::MouseDown(TScale* XScale, TScale* Scale, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                              int X, int Y) {
    if (Button != Qt::LeftButton || !FChart || !XScale || !Scale) return false;
    const bool valueVertical = IsVerticalAlign(Scale->GetAlign());
    const int alongX = valueVertical ? X : Y;
    const int alongV = valueVertical ? Y : X;
    const double a = FA == 0 ? 1 : FA;
    try {
        for (const TReviewRun& run : FCache) {
            if (!run.Main || !run.Values || !VisibleRun(run)) continue;
            SetCurrent(run);
            int prev = XScale->Prj(run.Main->GetAsDouble(run.First));
            for (int i = run.First + 1; i <= run.Last; ++i) {
                const int p = XScale->Prj(run.Main->GetAsDouble(i));
                // When both pixels are on the same side of the click, there is no crossing yet.
                if ((p >= alongX) == (prev >= alongX)) {
                    prev = p;
                    continue;
                }
                const double x0 = run.Main->GetAsDouble(i - 1), x1 = run.Main->GetAsDouble(i);
                const double y0 = run.Values->GetAsDouble(i - 1), y1 = run.Values->GetAsDouble(i);
                double x = x0, y = y0;
                if (p != prev) {
                    // The data fraction follows the pixel fraction. For example, with prev 100, p
                    // 110 and a click at 104, t is 0.4.
                    const double t = std::fabs(double(alongX - prev)) / std::fabs(double(p - prev));
                    x = x0 + (x1 - x0) * t;
                    y = y0 + (y1 - y0) * t;
                }
                const double shown = a * y + FB;
                // Without Shift, a crossing more than 7 pixels from the click along the value axis
                // ends the search in this run, and the next run is tried. With Shift, any distance
                // is accepted.
                if (!(Shift & Qt::ShiftModifier) && std::abs(Scale->Prj(shown) - alongV) > 7) break;
                FLabels.Add(x, shown, AsString(i - 1), Pen().color());
                return true;
            }
        }
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TExLineSeries.MouseDown: %1").arg(ExceptionMessage(e)));
    }
    return false;
}

// ---- TWKDigitalReviewSeries ----

TWKDigitalReviewSeries::TWKDigitalReviewSeries(QObject* AOwner) : TWKReviewBaseSeries(AOwner), FFont(new TFont(this)) {
    FCaption = QStringLiteral("Digital");
}

void TWKDigitalReviewSeries::SetFontObject(TFont* Value) { FFont->Assign(Value); }

void TWKDigitalReviewSeries::Paint(QPainter& DC, TScale* Scale, QImage*) {
    FLastMarks.clear();
    FLastMarkIndices.clear();
    if (!FChart || !Scale) return;
    TScale& xs = *FChart->XScale();
    double step = FStep;
    // Divides the step by 1440 when the X scale shows date-time and the marks follow the main
    // column. For example, a step of 30 becomes 30/1440.
    if (xs.AsDateTime() && FByMainParam) step /= 1440.0;
    // A step that is not a positive number would never advance.
    if (!(step > 0) || !std::isfinite(step)) return;
    DC.setFont(FFont->ToQFont());
    DC.setPen(Scale->PenColor());
    DC.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics fm(DC.font());
    const int halfZero = fm.boundingRect(QStringLiteral("0")).height() / 2;
    const bool vertical = FChart->Orientation() == coVertical;
    // The values last and lastBox carry over from run to run, so spacing and overlap checks hold
    // across run boundaries.
    double last = NoMax;
    QRect lastBox;
    for (const TReviewRun& run : FCache) {
        try {
            if (!run.Main || !run.Values || run.Last - run.First + 1 < 2 || !VisibleRun(run)) continue;
            SetCurrent(run);
            TDataSegment* tracked = FByMainParam ? run.Main.data() : run.Values.data();
            for (int i = run.First; i <= run.Last; ++i) {
                const double w = tracked->GetAsDouble(i);
                // A row is marked only when it is at least one step from the last mark rounded
                // down to the step. For example, with step 10 and last 23, the base is 20: 28 is
                // skipped and 31 is drawn.
                if (std::isnan(w) || std::fabs(w - std::floor(last / step) * step) < step) continue;
                last = w;
                const QString text = AsString(i);
                // Marks sit at the value-axis pixel of 0. In vertical layout they are centred on
                // the X pixel by half the height of "0".
                const int xp = xs.Prj(run.Main->GetAsDouble(i)), vp = Scale->Prj(0.0);
                const QSize size = fm.size(Qt::TextSingleLine, text);
                const QRect box = vertical ? QRect(QPoint(vp, xp - halfZero), size) : QRect(QPoint(xp, vp), size);
                // Only the previously drawn box is checked, and an overlapping mark is skipped.
                if (!lastBox.isNull() && box.intersects(lastBox)) continue;
                DC.drawText(box, int(Qt::TextSingleLine) | int(Qt::AlignLeft) | int(Qt::AlignTop), text);
                FLastMarks.push_back(box);
                FLastMarkIndices.push_back(i);
                lastBox = box;
            }
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TWKDigitalReviewSeries.Paint: %1").arg(ExceptionMessage(e)));
        }
    }
}

// Opens the dialog registered in ReviewSetupDialogs, or shows a message when none is set. The
// chart is repainted when the dialog returns true.
void TWKDigitalReviewSeries::Setup(TScale* Scale) {
    if (!Scale) return;
    const auto& dialog = ReviewSetupDialogs().DigitalSeries;
    if (!dialog) {
        MessageDlg(SSetupUnavailable, mtInformation, mbOK);
        return;
    }
    if (dialog(*this, *Scale) && FChart) FChart->ForceRepaint();
}

// Series IDs of the form "origin|name" are split at the last '|'. An ID with no '|', or one that
// starts with it, counts as bare. Expression series are not considered.
void NameCurveOrigins(TGraphion& Chart) {
    struct TCurve {
        TWKReviewBaseSeries* Series;
        QString Origin, Name;
    };
    QList<TCurve> curves;
    QList<TWKReviewBaseSeries*> bare;
    for (int i = 0; i < Chart.GetSeriesCount(); ++i) {
        auto* s = qobject_cast<TWKReviewBaseSeries*>(Chart.GetSeries(i));
        if (!s || qobject_cast<TExpressionLineSeries*>(s)) continue;
        const QString id = s->ID().toString();
        const qsizetype bar = id.lastIndexOf(QLatin1Char('|'));
        if (bar > 0) {
            curves.append({s, id.left(bar), id.mid(bar + 1)});
        } else {
            bare << s;
        }
    }
    // A curve named without its file (a form stored before curves were told
    // apart) of a source that names its files comes from the block that
    // delivered it, whose ID is the file.
    for (TWKReviewBaseSeries* s : bare) {
        // A bare series is named after a block only when some other curve of the same source
        // carries an origin. The origin then comes from the BlockID of the first block FindBlock
        // matches.
        const bool sourceNamesFiles = std::any_of(curves.begin(), curves.end(), [s](const TCurve& c) {
            return c.Series->SourceID() == s->SourceID();
        });
        if (!sourceNamesFiles) continue;
        const int block = s->FindBlock(-1);
        if (block < 0) continue;
        curves.append({s, s->Document()->Blocks().GetBlock(block)->BlockID(), s->ID().toString()});
    }
    for (const TCurve& c : curves) {
        // Captions that differ from the plain name are left alone. This covers captions the user
        // changed and ones already suffixed by an earlier call, so repeated calls add nothing.
        if (c.Series->Caption() != c.Name) continue;
        const bool shared = std::any_of(curves.begin(), curves.end(), [&c](const TCurve& other) {
            return other.Name == c.Name && other.Origin != c.Origin;
        });
        if (!shared) continue;
        // For example, "A|GR" and "B|GR" become "GR (A)" and "GR (B)". The scale is renamed too
        // when its caption is still the plain name.
        const QString caption = QStringLiteral("%1 (%2)").arg(c.Name, c.Origin);
        c.Series->SetCaption(caption);
        TScale* scale = c.Series->GetScale();
        if (scale && scale->Caption() == c.Name) scale->SetCaption(caption);
    }
}

// A single function-local instance is created on first call and shared by every caller. Its
// DigitalSeries entry stays empty until something assigns it.
TReviewSetupDialogs& ReviewSetupDialogs() {
    static TReviewSetupDialogs dialogs;
    return dialogs;
}
