/*
 * Holds the series of a chart in painting order and frees them. Insert takes a series from any
 * other chart, makes it the chart's Qt child and tells it its chart; Remove undoes both, and Free
 * removes and then deletes. FreeUnlinked, DeleteLabelAt and MouseDown match series to a field by
 * its identity, not its index.
 */
#include "KXSeriesList.h"

#include "DebugOutput.h"
#include "Kurvex.h"

#include <algorithm>
#include <exception>

bool TChartSeriesList::Insert(TSeries* Series) {
    if (!Series || std::find(FItems.begin(), FItems.end(), Series) != FItems.end()) return false;
    // The other chart drops the series first, so it is never listed by two charts.
    if (Series->Chart() && Series->Chart() != &FChart) Series->Chart()->RemoveS(Series);
    Series->setParent(&FChart);
    Series->SetChart(&FChart);
    FItems.push_back(Series);
    return true;
}

bool TChartSeriesList::Remove(TSeries* Series) {
    const auto it = std::find(FItems.begin(), FItems.end(), Series);
    if (it == FItems.end()) return false;
    FItems.erase(it);
    Series->SetChart(nullptr);
    // The parent is cleared only when it is still this chart, leaving another owner's parenting
    // alone.
    if (Series->parent() == &FChart) Series->setParent(nullptr);
    return true;
}

void TChartSeriesList::Free(TSeries* Series) {
    // A pointer that is not listed is not deleted.
    if (Remove(Series)) delete Series;
}

void TChartSeriesList::FreeAll() {
    while (!FItems.empty()) Free(FItems.back());
}

TSeries* TChartSeriesList::At(int Index) const {
    return Index >= 0 && Index < Count() ? FItems[static_cast<size_t>(Index)] : nullptr;
}

void TChartSeriesList::FreeUnlinked(const TChartFields& Fields) {
    // Walks backwards because Free erases from the list.
    for (int i = Count(); i-- > 0;) {
        TSeries* s = At(i);
        TChartField* f = Fields.FindItemID(s->FieldID());
        TScale* sc = f && s->ScaleID() != -1 ? f->Scales().FindItemID(s->ScaleID()) : nullptr;
        // A scale ID of -1 means no scale and keeps the series; -2, a scale that never existed, is
        // never found and so frees it.
        if (!f || (s->ScaleID() != -1 && !sc)) {
            Free(s);
            continue;
        }
        // Survivors store the current positions of their field and scale.
        s->FFieldInd = f->Index();
        s->FScaleInd = sc ? sc->Index() : -1;
    }
}

bool TChartSeriesList::DeleteLabelAt(const TChartField& Field, QPoint At) {
    for (TSeries* s : FItems) {
        if (s->FieldID() != Field.ID()) continue;
        TLabelsList& labels = s->Labels();
        for (int i = 0; i < labels.Count(); ++i) {
            if (labels.GetLabel(i)->TextRect.contains(At)) {
                labels.Delete(i);
                return true;
            }
        }
    }
    return false;
}

bool TChartSeriesList::MouseDown(const TChartField& Field, TScale* XScale, Qt::MouseButton Button,
                                 Qt::KeyboardModifiers Shift, QPoint At) {
    bool claimed = false;
    // a series may change the list while it handles the press
    const std::vector<TSeries*> series = FItems;
    for (TSeries* s : series) {
        if (s->FieldID() != Field.ID()) continue;
        // Series with no value scale take no presses.
        TScale* scale = s->ScaleID() == -1 ? nullptr : Field.Scales().FindItemID(s->ScaleID());
        if (!scale) continue;
        try {
            // The call comes before the ||, so every series is offered the press even after one
            // has taken it.
            claimed = s->MouseDown(XScale, scale, Button, Shift, At.x(), At.y()) || claimed;
        } catch (const std::exception& e) {
            // one series failing to take the press leaves it to the others
            DebugOutput(QStringLiteral("TGraphion.FieldMouseDown: ") + QString::fromUtf8(e.what()));
        }
    }
    return claimed;
}
