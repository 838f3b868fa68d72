/*
 * Implements the well-log document's data life cycle and its view navigation. A data load runs
 * SetLoading(true), which makes every data item drop its block pointers, then SetLoading(false),
 * which recomputes the index range from the blocks and prepares the document with FNewDataRebuild
 * raised. A document read from a file that carried blocks instead passes through Loaded, which
 * keeps it in the loading state until the first PrepareDocument. NeedsDataRebuild and
 * RebuildsForNewData expose these flags to the curves. Jumps, the jump history and the ten
 * bookmarks convert between a view's vertical millimetres and index values through the first track
 * of the item tree, and PostRender draws the bookmarks on screen.
 */
#include "SketchDoc.h"

#include "ClassRegistry.h"
#include "ComponentStreaming.h"
#include "ItemSetup.h"
#include "PrintFields.h"
#include "PrintSeries.h"
#include "PrintView.h"

#include <QPainter>
#include <QScopedValueRollback>
#include <cmath>
#include <limits>

namespace Plotmere {

namespace {
// Marks an unset bookmark and a position that cannot be measured; callers test it with std::isnan
// because NaN never compares equal.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Every item of the tree, parents before their children.
void WalkTree(TPrintItem* item, const std::function<void(TPrintItem*)>& proc) {
    proc(item);
    for (TPrintItem* child : item->Items()) WalkTree(child, proc);
}

constexpr unsigned BookmarkPenColor = 0x800000;    // navy
constexpr unsigned BookmarkBrushColor = 15769736;  // $F0A088
}  // namespace

TSketchDocument::TSketchDocument(QObject* owner) : TPrintDocument(owner), FBlocks(new TDataBlockList(this)) {
    // All ten bookmarks start unset; GetBookmark, JumpToMarker and PostRender treat NaN entries as
    // absent.
    FBookmarks.fill(NaN);
    FRange.RequestedStart = NaN;
    FRange.RequestedStop = NaN;
}

TSketchDocument::TSketchDocument(QObject* owner, const QString& fileName) : TSketchDocument(owner) {
    // Reading the tree can raise, and then FormFile is never set; selection is cleared after
    // reading, so the document opens with nothing selected.
    ReadTree(ReadComponentFileTree(fileName));
    DeselectAll();
    SetFormFile(fileName);
}

TSketchDocument::~TSketchDocument() {
    // Curves go before the blocks their caches point into.
    DestroyComponents();
}

bool TSketchDocument::GetMIDSubst() const { return FBlocks->MainIDSubst; }

void TSketchDocument::SetMIDSubst(bool value) {
    if (FBlocks->MainIDSubst == value) return;
    FBlocks->MainIDSubst = value;
    // While streaming only the value is stored, since NeedsDataRebuild already holds for the whole
    // load.
    if (IsLoading()) return;
    // Outside loading the flag keeps NeedsDataRebuild true until the next PrepareDocument clears
    // it; views are told that both data and properties changed.
    FRebuildCaches = true;
    NotifyViews(dcData);
    NotifyViews(dcProperty);
}

void TSketchDocument::RegisterGroups(QStringList& groups, bool ignoreEmptyGroup) {
    // Groups are collected in tree order, parents first, each name once; ignoreEmptyGroup leaves
    // out items whose group is empty.
    WalkTree(this, [&](TPrintItem* item) {
        auto* data = qobject_cast<TPrintDBItem*>(item);
        if (!data) return;
        const QString group = data->Group();
        if (ignoreEmptyGroup && group.isEmpty()) return;
        if (!groups.contains(group)) groups << group;
    });
}

void TSketchDocument::RegisterParams(const QString& source, const QString& group, QStringList& params) {
    WalkTree(this, [&](TPrintItem* item) {
        // Each data item appends its own parameters for this source and group.
        if (auto* data = qobject_cast<TPrintDBItem*>(item)) data->RegisterParams(source, group, params);
    });
}

void TSketchDocument::SetLoading(bool value) {
    if (value) {
        // The loading flag is raised before the pointers are dropped, so NeedsDataRebuild already
        // holds while the manager swaps the blocks.
        FDocState.Include(TSketchDocStateItem::dsLoading);
        // The manager is about to replace blocks the caches point into.
        DropDataCaches();
    } else {
        // Data delivered by the plug-ins replace any read from the file, so the blocks no longer
        // count as stored and the save-data request is withdrawn.
        FLoadedFromForm = false;
        FSaveData = false;
        FDocState.Exclude(TSketchDocStateItem::dsLoading);
        // Runs after the flag is cleared, so PrepareDocument sees a document that is no longer
        // loading and skips its own range adjustment.
        RebuildForLoadedData();
    }
    NotifyViews(dcData);
    NotifyViews(dcProperty);
}

QString TSketchDocument::GetParamValue(const QString& srcID, const QString& blockName, const QString& id,
                                       const QString& groupName) const {
    QString value;
    // The loop does not stop at the first match: each matching block overwrites value, so the last
    // one wins. A later match whose column is missing, is not a string column or is empty resets
    // the value to empty.
    for (int i = 0; i < FBlocks->Count(); ++i) {
        const TDataBlock* block = FBlocks->GetBlock(i);
        if (block->SourceID() != srcID || block->Name() != blockName || block->Group() != groupName) continue;
        const auto* column = qobject_cast<const TStringDataSegment*>(block->GetDataSegment(id));
        value = column && column->GetCount() > 0 ? column->GetAsString(0) : QString();
    }
    return value;
}

void TSketchDocument::AdjustDataRange() {
    // Starts from the largest int so that the first qualifying block sets the minimum; blocks
    // without a main ID or without records are ignored. Example: blocks spanning 100..300 and
    // 50..200 give 50..300.
    FMin = 2147483647;
    FMax = 0;
    for (int i = 0; i < FBlocks->Count(); ++i) {
        const TDataBlock* block = FBlocks->GetBlock(i);
        if (block->MainID().isEmpty() || block->GetRecordCount() < 1) continue;
        if (block->Start() < FMin) FMin = block->Start();
        if (block->Stop() > FMax) FMax = block->Stop();
    }
    // With no qualifying block FMin is still 2147483647 and FMax is 0, so both end at 0.
    if (FMin > FMax) FMin = FMax;
}

void TSketchDocument::SetBlocks(const TDataBlockList& value) {
    // Pointers into the old blocks are dropped before Assign replaces them, and the curves rebuild
    // from the copy at the next prepare.
    DropDataCaches();
    FBlocks->Assign(&value);
    FBlocks->MainIDSubst = value.MainIDSubst;
    FRebuildCaches = true;
}

void TSketchDocument::RebuildForLoadedData() {
    AdjustDataRange();
    // FNewDataRebuild is true only for the duration of PrepareDocument and is restored afterwards,
    // even on an exception. During that time RebuildsForNewData tells the curves to discard marks
    // set on the old data.
    const QScopedValueRollback newData(FNewDataRebuild, true);
    FRebuildCaches = true;
    PrepareDocument();
}

TPluginManager& PluginsOf(const TPrintDocument* doc) {
    const auto* sketch = qobject_cast<const TSketchDocument*>(doc);
    // qobject_cast yields null for a null or non-sketch document, which then gets the engine's
    // global manager.
    return sketch ? sketch->Plugins() : PluginManager();
}

void TSketchDocument::DropDataCaches() {
    Enum([](TPrintItem* item) {
        if (auto* data = qobject_cast<TPrintDBItem*>(item)) data->DropDataReferences();
    });
}

void TSketchDocument::Loaded() {
    TPrintDocument::Loaded();
    // Only a file that carried blocks counts as loaded from the form. The loading state then lasts
    // until PrepareDocument finishes, so the curves rebuild their caches from the file's blocks.
    if (FBlocks->Count() > 0) {
        FDocState.Include(TSketchDocStateItem::dsLoading);
        FLoadedFromForm = true;
    }
    FSaveData = false;
}

bool TSketchDocument::AcceptItem(TPrintItem* item) const {
    if (!item) return false;
    // Curves and comments live inside tracks.
    if (qobject_cast<TPrintSeries*>(item) || item->inherits("Plotmere::TPrintComment") ||
        item->inherits("Plotmere::TPrintCommentsRoot"))
        return false;
    return true;
}

void TSketchDocument::Clear() {
    // Resets to a 0..0 range, scale 1 and step 0, which differ from the member defaults a new
    // document starts with (0..50, 0.2 and 5).
    TPrintDocument::Clear();
    FMin = 0;
    FMax = 0;
    FScale = 1;
    FShowBottomHeader = false;
    FStep = 0;
}

bool TSketchDocument::Setup(TRenderDevice* device) {
    if (!RunItemSetupDialog(*this, device)) return false;
    NotifyViews(dcProperty);
    return true;
}

QString TSketchDocument::GetSysVar(int index) const {
    // Data class 0 is the time axis in days; any other value is treated as a numeric axis.
    const bool time = FDataClass == 0;
    switch (index) {
    case 7:
        // Example: a time Scale of 1/1440 gives 1/(1/1440 × 24) = "1:60"; a numeric Scale of 0.2
        // gives "1:200".
        return QStringLiteral("1:") + FormatFloat(QStringLiteral("0.##"), time ? 1 / (FScale * 24) : FScale * 1000);
    case 8:
        if (time)
            return FormatDateTime(QStringLiteral("dd.mm.yy h:nn"), FMin) + QStringLiteral(" - ") +
                   FormatDateTime(QStringLiteral("dd.mm.yy h:nn"), FMax);
        return FormatFloat(QStringLiteral("0.##"), FMin) + QStringLiteral(" - ") +
               FormatFloat(QStringLiteral("0.##"), FMax);
    // Time steps are converted from days to minutes: a step of 1/288 day prints as 5.
    case 9: return FormatFloat(QStringLiteral("0.##"), time ? FStep * 24 * 60 : FStep);
    default: return TPrintDocument::GetSysVar(index);
    }
}

void TSketchDocument::PrepareDocument() {
    // Only plug-in data that are still loading take their range from the blocks here; a
    // file-loaded document keeps the Min and Max it stored.
    if (GetLoading() && !FLoadedFromForm) AdjustDataRange();
    TPrintDocument::PrepareDocument();
    // The curves rebuild during the base prepare, so the request is cleared only after it.
    FRebuildCaches = false;
    // Ends the loading state that Loaded started, after one full prepare.
    if (FLoadedFromForm) FDocState.Exclude(TSketchDocStateItem::dsLoading);
}

void TSketchDocument::Save(const QString& fileName) {
    {
        // WritingFile reports true only inside the base save, and the rollback restores it even if
        // saving raises. FSaveData is cleared only after a save that returned normally.
        const QScopedValueRollback writing(FWritingFile, true);
        TPrintDocument::Save(fileName);
    }
    FSaveData = false;
}

TPrintField* TSketchDocument::FirstField() const {
    TPrintField* found = nullptr;
    // The walk still visits every item; found keeps the first track in parent-before-child order.
    WalkTree(const_cast<TSketchDocument*>(this), [&](TPrintItem* item) {
        if (!found) found = qobject_cast<TPrintField*>(item);
    });
    return found;
}

double TSketchDocument::GetCurrentPosition(TSketchView* view) const {
    const TPrintField* field = FirstField();
    if (!field || !view) return NaN;
    // Converts the view's vertical position in millimetres to an index value through the first
    // track's projection.
    return field->PrjVertMMToValue(view->GetPosition());
}

double TSketchDocument::DoJumpToPosition(TSketchView* view, double value) {
    const TPrintField* field = FirstField();
    if (!field || !view) return NaN;
    // The old position is measured before the move so that it can be returned for the history.
    const double old = GetCurrentPosition(view);
    view->SetPosition(field->PrjVertValueToMM(value));
    return old;
}

bool TSketchDocument::SamePosition(TSketchView* view, double a, double b) const {
    // One screen pixel in millimetres times the scale gives the index distance covered by one
    // pixel. Without a view the tolerance is 0, so only equal values match.
    const double pixel = view ? std::abs(view->Device().VPixelsToMM(1)) * FScale : 0;
    return std::abs(a - b) <= pixel;
}

bool TSketchDocument::AddHistory(double value) {
    // Only a repeat of the last entry is skipped, and the return value tells the caller whether to
    // advance FJumpIndex.
    if (!FJumpHistory.empty() && FJumpHistory.back() == value) return false;
    FJumpHistory.push_back(value);
    return true;
}

void TSketchDocument::JumpToPosition(TSketchView* view, double position) {
    // Both the position left and the one reached are recorded. Example: at 100, jumping to 200 on
    // an empty history gives [100, 200] with index 2. Without a track or view nothing is recorded.
    const double old = DoJumpToPosition(view, position);
    if (std::isnan(old)) return;
    if (AddHistory(old)) ++FJumpIndex;
    if (AddHistory(GetCurrentPosition(view))) ++FJumpIndex;
}

void TSketchDocument::JumpBack(TSketchView* view) {
    if (FJumpIndex <= 0 || !FirstField()) return;
    // If the view still sits at the entry just behind the index, that entry is skipped. Example:
    // history [100, 200], index 2, view at 200: the index drops to 1, the view returns to 100 and
    // the index ends at 0.
    if (FJumpIndex > 1 && SamePosition(view, GetCurrentPosition(view), FJumpHistory[size_t(FJumpIndex - 1)]))
        --FJumpIndex;
    const double left = DoJumpToPosition(view, FJumpHistory[size_t(FJumpIndex - 1)]);
    // Going back from the end first records where the view was, so that forward can return there.
    // Example: [100, 200], index 2, view scrolled to 300: the view goes to 200, 300 is appended
    // and the index becomes 1.
    if (FJumpIndex == int(FJumpHistory.size())) AddHistory(left);
    --FJumpIndex;
}

void TSketchDocument::JumpForward(TSketchView* view) {
    if (FJumpIndex >= int(FJumpHistory.size()) || !FirstField()) return;
    // The index is advanced first, then the entry equal to the current view is skipped. Example:
    // [100, 200], index 0, view at 100: the index rises to 2 and the view moves to 200.
    ++FJumpIndex;
    if (FJumpIndex < int(FJumpHistory.size()) &&
        SamePosition(view, GetCurrentPosition(view), FJumpHistory[size_t(FJumpIndex - 1)]))
        ++FJumpIndex;
    DoJumpToPosition(view, FJumpHistory[size_t(FJumpIndex - 1)]);
}

void TSketchDocument::JumpToMarker(TSketchView* view, int index) {
    const double mark = GetBookmark(index);
    // An unset or out-of-range bookmark does nothing; a set one is an ordinary jump and enters the
    // history.
    if (!std::isnan(mark)) JumpToPosition(view, mark);
}

void TSketchDocument::SetMarker(TSketchView* view, int index) {
    // Only indices 0..9 exist, and a missing view or track leaves the bookmark unchanged.
    // UpdateViews redraws, so PostRender shows the new mark.
    if (index < 0 || index > 9) return;
    const double position = GetCurrentPosition(view);
    if (std::isnan(position)) return;
    FBookmarks[size_t(index)] = position;
    UpdateViews(false);
}

double TSketchDocument::GetBookmark(int index) const {
    return index < 0 || index > 9 ? NaN : FBookmarks[size_t(index)];
}

void TSketchDocument::PostRender(TRenderDevice& device) {
    TPrintDocument::PostRender(device);
    auto* screen = dynamic_cast<TScreenDevice*>(&device);
    const TPrintField* field = FirstField();
    // Bookmarks are drawn only on screen devices that have a canvas, and only when a track exists
    // to project through.
    if (!screen || device.DeviceType != dtScreen || !field || !device.Canvas()) return;
    QPainter& canvas = *device.Canvas();
    canvas.save();
    // save and restore bracket these changes; turning clipping off and resetting the transform
    // lets AbsPrj's device pixels be used as they are.
    canvas.setClipping(false);
    canvas.resetTransform();
    canvas.setPen(QPen(ColorToQColor(TColor(BookmarkPenColor)), 1));
    canvas.setBrush(ColorToQColor(TColor(BookmarkBrushColor)));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);  // 8 points at 96 dots per inch
    font.setBold(true);
    canvas.setFont(font);
    for (int i = 0; i < 10; ++i) {
        const double mark = FBookmarks[size_t(i)];
        if (std::isnan(mark)) continue;
        // Each mark is placed at horizontal 0 of the document, at its projected height.
        const QPoint p = screen->AbsPrj(0, field->PrjVertValueToMM(mark));
        // Draws a circle 17 pixels across, just left of that point, with its top at the mark's
        // height. The digit is centred in it horizontally, with its top 2 pixels below the
        // circle's top.
        canvas.drawEllipse(QRect(QPoint(p.x() - 17, p.y()), QPoint(p.x() - 1, p.y() + 16)));
        const QString number = QString::number(i);
        const int w = canvas.fontMetrics().horizontalAdvance(number);
        canvas.drawText(QPoint(p.x() - 8 - w / 2, p.y() + 2 + canvas.fontMetrics().ascent()), number);
    }
    canvas.restore();
}

WK_REGISTER_CLASS(TSketchDocument)

}  // namespace Plotmere
