/*
 * Implements the document at the centre of the layout: it keeps its views, selection, outline tree
 * and saved-state bookkeeping, and lays itself out on a device whenever it changes.
 * PrepareDocument picks the main view's device, or a private bitmap device when no view is main,
 * and LayOut prepares every item and derives the page count and document bottom from their bounds.
 * Printing and bitmap export lay out again on their own device and lay out for the view again
 * afterwards, also on failure. Reading a stream first goes into a scratch document, so a faulty
 * text fails before this one is touched.
 */
#include "PrintDocument.h"

#include "ClassRegistry.h"
#include "ClipboardFormats.h"
#include "ComponentStreaming.h"
#include "PrintActions.h"
#include "Printers.h"
#include "UIServices.h"

#include <QFileInfo>
#include <QMetaProperty>
#include <QPainter>
#include <QSignalBlocker>
#include <cmath>
#include <limits>

namespace Plotmere {

namespace {
const QString PageSizeMissing = QStringLiteral("Размер страницы не задан");
const QString PageSizeWrong = QStringLiteral("Размер страницы задан неверно");
// Appended after each copied item's text, the last one included.
const QString CopySeparator = QStringLiteral("яя");
const QString EmptyDocument = QStringLiteral("Документ пуст: печатать нечего");

// Ends rendering on a device however the pages went.
class TRenderGuard {
public:
    // Rendering begins in the constructor and ends in the destructor, so an exception from a page
    // still ends the device.
    TRenderGuard(TRenderDevice& device, QPainter* canvas) : FDevice(device), FCanvas(canvas) {
        FDevice.BeginRender(FCanvas);
    }
    ~TRenderGuard() { FDevice.EndRender(FCanvas); }
    TRenderGuard(const TRenderGuard&) = delete;
    TRenderGuard& operator=(const TRenderGuard&) = delete;

private:
    TRenderDevice& FDevice;
    QPainter* FCanvas;
};

// The largest export: a 24-bit image of at most 2 GiB, as one image can
// hold and a painter can address.
constexpr qint64 MaxExportBytes = std::numeric_limits<int>::max();

// A 24-bit image of width x height pixels, refused before anything is
// allocated or painted when it cannot be one image.
QImage NewExportImage(double width, double height) {
    // Rows of 3 bytes per pixel padded to a multiple of 4: width 1001 needs 3003 bytes, padded to
    // 3004.
    const double bytesPerLine = std::ceil(width * 3 / 4) * 4;
    QImage image;
    // Checked in double before any allocation; a failed allocation also leaves a null image and is
    // refused below.
    if (bytesPerLine * height <= double(MaxExportBytes)) image = QImage(int(width), int(height), QImage::Format_RGB888);
    if (image.isNull())
        throw Exception(QStringLiteral("Изображение %1 x %2 точек слишком велико для экспорта")
                            .arg(width, 0, 'f', 0)
                            .arg(height, 0, 'f', 0));
    return image;
}

// The last millimetre an item covers: a layout ending exactly on a page
// edge does not start another page.
int LastMillimetre(const QRect& bounds) {
    // Bounds from 0 with height 297 give 296; a zero-height item gives its top.
    const int bottom = bounds.top() + bounds.height();
    return bounds.height() > 0 ? bottom - 1 : bottom;
}
}  // namespace

// --- view base ------------------------------------------------------------------------

TPrintView::TPrintView(QObject* owner) : TControl(owner), FDevice(std::make_unique<TScreenDevice>()) {}

TPrintView::~TPrintView() {
    // A view destroyed first takes itself out of its document.
    if (FDocument) FDocument->RemoveView(this);
}

void TPrintView::SetDocument(TPrintDocument* value) {
    if (value == FDocument) return;
    // Cleared first, so that the old document does not ask this view back.
    TPrintDocument* old = FDocument;
    FDocument = nullptr;
    if (old) old->RemoveView(this);
    FDocument = value;
    // AddView calls back only when the view's document differs, which it no longer does here.
    if (FDocument) FDocument->AddView(this);
}

void TPrintView::HideFrames() {
    // Nothing to clear means no FramesChanged notification.
    if (FDevice->Frames().isEmpty() && FDevice->Segments().isEmpty()) return;
    FDevice->ClearFrames();
    FramesChanged();
}

// --- document -------------------------------------------------------------------------

TPrintDocument::TPrintDocument(QObject* owner) : TPrintItem(owner), FClock([] { return Now(); }) {}

// The file name is kept for Save and for system variable 6.
TPrintDocument::TPrintDocument(QObject* owner, const QString& fileName) : TPrintDocument(owner) {
    ReadTree(ReadComponentFileTree(fileName));
    DeselectAll();
    FFormFile = fileName;
}

TPrintDocument::~TPrintDocument() {
    // Iterates a copy: each SetDocument(nullptr) removes the view from FViews.
    const QList<TPrintView*> views = FViews;
    for (TPrintView* view : views) view->SetDocument(nullptr);
    delete FCurAction;
    FCurAction = nullptr;
    FSelection.clear();
    // The items go while this is still a document, so that they can leave it.
    DestroyComponents();
    FSelection.clear();
}

void TPrintDocument::SetAsSheet(bool value) {
    FAsSheet = value;
    // While loading, views are not notified.
    if (!IsLoading()) NotifyViews(dcProperty);
}

void TPrintDocument::SetDocScale(double value) {
    FDocScale = value;
    if (IsLoading()) return;
    PrepareDocument();
    NotifyViews(dcProperty);
    // Laid out first, then views notified, then the scale listeners.
    FOnChangeDocScale.Invoke(static_cast<QObject*>(this));
}

void TPrintDocument::SetIsDesigner(bool value) {
    if (FIsDesigner == value) return;
    FIsDesigner = value;
    if (IsLoading()) return;
    DeselectAll();
    PrepareDocument();
    UpdateTree();
    NotifyViews(dcMode);
}

QString TPrintDocument::Version() const { return QStringLiteral("Plotmere 2 layout engine"); }

void TPrintDocument::SetStrPageSize(const QString& text) {
    FStrPageSize = text;
    try {
        FFixedPageSize = StrPageSizeToPageSize(text);
    } catch (const Exception&) {
        // The text is kept as given even when it does not parse; the size then is 210 x 297 mm.
        FFixedPageSize = QSize(210, 297);
    }
}

// Index -1 gives the page being rendered shifted by the start page; indices 1 and 2 read the clock
// set in the constructor; unknown indices give empty text.
QString TPrintDocument::GetSysVar(int index) const {
    switch (index) {
    case 0: return QString::number(FPageCount);
    case 1: return DateToStr(FClock());
    case 2: return TimeToStr(FClock());
    case 3: return Printers().PrinterName();
    case 4: return FFormDesigner;
    case 5: return FFormName;
    case 6: return QFileInfo(FFormFile).completeBaseName();
    case -1: return QString::number(FCurrentPage + FStartPage);
    default: return {};
    }
}

void TPrintDocument::LayOut(TRenderDevice& device) {
    // A fixed size sets the page directly; otherwise the device takes the current printer's page.
    if (FIsFixedPageSize) {
        device.PageWidth = FFixedPageSize.width();
        device.PageHeight = FFixedPageSize.height();
    } else {
        device.SetCurrentPrinter();
    }
    Prepare(device);
    // At least one page, even for an empty document.
    FPageCount = 1;
    FDocumentBottom = 0;
    Enum([&](TPrintItem* item) {
        const QRect b = item->Bounds();
        FPageCount = std::max(FPageCount, device.PageOf(LastMillimetre(b)));
        FDocumentBottom = std::max(FDocumentBottom, b.top() + b.height());
    });
}

void TPrintDocument::PrepareDocument() {
    FMainDevice = FindMainDevice();
    if (FMainDevice) {
        FMainDevice->SetScale(FDocScale);
        LayOut(*FMainDevice);
        return;
    }
    // Without a view the layout still follows every change, so that hit
    // tests and editing actions never work on stale bounds.
    if (!FLayoutDevice) FLayoutDevice = std::make_unique<TBitmapDevice>();
    LayOut(*FLayoutDevice);
}

QSizeF TPrintDocument::PageSizeMM() const {
    if (FMainDevice) return QSizeF(FMainDevice->PageWidth, FMainDevice->PageHeight);
    if (FIsFixedPageSize) return QSizeF(FFixedPageSize);
    TBitmapDevice device;  // takes the printer's page
    return QSizeF(device.PageWidth, device.PageHeight);
}

void TPrintDocument::Save(const QString& fileName) {
    // An open in-place edit is finished first, so its text is part of what is written.
    if (HasState(psEditing)) EndInplaceEdit();
    WriteComponentFile(this, fileName, true);
    FFormFile = fileName;
    FChanged = false;
    // The serial of the top done action marks the saved state.
    FSavedAction = FDoneActions.empty() ? 0 : FDoneActions.back()->Serial();
}

bool TPrintDocument::GetChanged() const {
    const quint64 top = FDoneActions.empty() ? 0 : FDoneActions.back()->Serial();
    // Undoing back to the action that was on top at the save counts as unchanged.
    return FChanged && top != FSavedAction;
}

void TPrintDocument::Clear() {
    DeselectAll();
    TPrintItem::Clear();
    FAsSheet = false;
    FComment.clear();
    FDocScale = 1;
    FFormDesigner.clear();
    FFormFile.clear();
    FFormName.clear();
    FGridStep = 0;
    FIsDesigner = false;
    FStartPage = 1;
}

void TPrintDocument::Empty() {
    // Unlike Clear, marks the document changed and notifies the views, unless it is locked.
    Clear();
    FFormDesigner.clear();
    FFormFile.clear();
    FFormName.clear();
    Changed(dcContents);
}

bool TPrintDocument::AcceptItem(TPrintItem*) const { return true; }

void TPrintDocument::BuildTree(TTreeView& tree, QTreeWidgetItem* node) {
    QTreeWidgetItem* root = tree.AddChild(node, QStringLiteral("Документ"), 0, this);
    TPrintItem::BuildTree(tree, root);
}

void TPrintDocument::AddView(TPrintView* view) {
    // No duplicate entries, and no call back when the view already points here, so the pair does
    // not recurse.
    if (!FViews.contains(view)) FViews << view;
    if (view->Document() != this) view->SetDocument(this);
}

void TPrintDocument::RemoveView(TPrintView* view) {
    if (!FViews.contains(view)) return;
    // The items' hook runs while the view is still listed.
    OnDetachView(view);
    FViews.removeAll(view);
    // The main device belongs to the view, so the pointer goes with it.
    if (FMainDevice == &view->Device()) FMainDevice = nullptr;
    if (view->Document() == this) view->SetDocument(nullptr);
}

void TPrintDocument::NotifyViews(TDocChangeEventType type) {
    // Iterates a copy, so a view may detach while being notified.
    const QList<TPrintView*> views = FViews;
    for (TPrintView* view : views) view->DocChanged(type);
}

void TPrintDocument::NotifyViews(TDocChangeEventType type, TPrintView* view) {
    const QList<TPrintView*> views = FViews;
    for (TPrintView* other : views)
        if (other != view) other->DocChanged(type, view);
}

void TPrintDocument::Changed(TDocChangeEventType type) {
    // A locked document neither lays out nor notifies; ReadTree locks it while reading.
    if (FLocked) return;
    PrepareDocument();
    // The outline tree is rebuilt only for changes of order or contents.
    if (type == dcOrder || type == dcContents) UpdateTree();
    UpdateSelection();
    FChanged = true;
    NotifyViews(type);
}

void TPrintDocument::Update() {
    NotifyViews(dcUpdate);
    Validate();
}

void TPrintDocument::UpdateViews(bool needPrepare) {
    if (needPrepare) PrepareDocument();
    NotifyViews(dcProperty);
}

TRenderDevice* TPrintDocument::FindMainDevice() const {
    for (TPrintView* view : FViews)
        if (view->MainView()) return &view->Device();
    return nullptr;
}

TPrintItem* TPrintDocument::GetItemAt(const TFloatPoint& point) {
    TPrintItem* hit = nullptr;
    const QList<TPrintItem*> children = Items();
    if (!HasState(psNoChildEdit))
        for (auto it = children.rbegin(); it != children.rend() && !hit; ++it) hit = (*it)->HitTest(point);
    return hit ? hit : this;
}

void TPrintDocument::DeselectAll() {
    const QList<TPrintItem*> selected = FSelection;
    for (TPrintItem* item : selected) item->Select(false);
    // The flag is cleared on every item, also on items missing from FSelection.
    Enum([](TPrintItem* item) { item->SetStateFlag(psSelected, false); });
    FSelection.clear();
}

void TPrintDocument::AddToSelection(TPrintItem* item) {
    // The document itself is never selected, and no item is listed twice.
    if (item != this && !FSelection.contains(item)) FSelection << item;
}

void TPrintDocument::RemoveFromSelection(TPrintItem* item) { FSelection.removeAll(item); }

void TPrintDocument::UpdateSelection() {
    // Rebuilt from the items' flags; the first selected item is highlighted in the tree.
    FSelection.clear();
    Enum([this](TPrintItem* item) {
        if (item != this && item->Selected()) FSelection << item;
    });
    if (!FSelection.isEmpty()) SelectTreeItem(FSelection.first());
}

void TPrintDocument::RenderCurrentPage(TRenderDevice& device) {
    // Set before rendering, so system variable -1 reports this page.
    FCurrentPage = device.PageNo();
    device.BeginPage();
    try {
        Render(device);
    } catch (...) {
        // The page is ended also on failure before the exception passes on.
        device.EndPage();
        throw;
    }
    device.EndPage();
}

void TPrintDocument::PrepareForOutput() {
    // Laid out for the view first, as a view's first paint would: a freshly
    // read document finishes loading there.
    PrepareDocument();
    // A bottom at or above 0 means no item has height: the output is refused before any device
    // starts.
    if (FDocumentBottom <= 0) throw Exception(EmptyDocument);
}

void TPrintDocument::Print(const QString& title, bool showDialog) {
    PrepareForOutput();
    // The items keep the bounds of the view afterwards, not those of the
    // printer, also when printing fails or is cancelled.
    try {
        PrintPages(title, showDialog);
    } catch (...) {
        PrepareDocument();
        throw;
    }
    PrepareDocument();
}

void TPrintDocument::PrintPages(const QString& title, bool showDialog) {
    TPrinterDevice device;
    // The fixed page size is given to the printer before the layout that counts pages.
    if (FIsFixedPageSize) Printers().SetPaperSizeMM(QSizeF(FFixedPageSize));
    LayOut(device);
    int first = 1, last = FPageCount;
    if (showDialog) {
        TPrintDialogOptions options;
        options.Options = poPrintToFile | poPageNums | poWarning;
        // The dialog shows numbers shifted by the start page: with FStartPage 1 and 3 pages it
        // offers 2 to 4, and choosing 3 to 4 prints pages 2 to 3.
        options.MinPage = options.FromPage = FStartPage + 1;
        options.MaxPage = options.ToPage = FPageCount + FStartPage;
        if (!Printers().PrintDialog(options)) return;
        switch (options.PrintRange) {
        case prAllPages: break;
        case prPageNums:
            first = options.FromPage - FStartPage;
            last = options.ToPage - FStartPage;
            break;
        // A selection range prints nothing.
        case prSelection: return;
        }
    }
    if (last < first) return;
    device.Title = title;
    device.StartPage = first;
    device.StopPage = last;
    TRenderGuard rendering(device, nullptr);
    LayOut(device);
    device.SetPageNo(first);
    // EndPage advances the device's page, so the loop does not set it.
    for (int page = first; page <= last; ++page) RenderCurrentPage(device);
}

void TPrintDocument::RenderBMP(QImage& bitmap, int dpi) {
    PrepareForOutput();
    // The items keep the bounds of the view afterwards, not those of the
    // export's resolution, also when the export fails.
    try {
        bitmap = RenderPages(dpi);
    } catch (...) {
        PrepareDocument();
        throw;
    }
    PrepareDocument();
}

QImage TPrintDocument::RenderPages(int dpi) {
    TBitmapHiResDevice device(dpi);
    LayOut(device);
    // Pixels per millimetre at the export's scale.
    const double x = device.XRes() * device.Scale(), y = device.YRes() * device.Scale();
    // At least 1 x 1 pixels; the height counts rows as the bitmap device places pages, so the last
    // page's rows fit.
    QImage image = NewExportImage(std::max(1.0, double(Round(device.PageWidth * x))),
                                  std::max(1.0, PictureRows(FDocumentBottom, y)));
    image.fill(Qt::white);
    {
        // The guard ends rendering before the painter is destroyed, both before the image's
        // metadata is set.
        QPainter canvas(&image);
        TRenderGuard rendering(device, &canvas);
        for (int page = 1; page <= FPageCount; ++page) {
            device.SetPageNo(page);
            RenderCurrentPage(device);
        }
    }
    // The resolution asked for, so that the picture prints at its size. Set
    // only now: the device draws on a canvas of 96 dots per inch, scaled.
    const int dotsPerMeter = int(Round(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

void TPrintDocument::CopySelectionToClipboard() {
    QString text;
    if (!FSelection.isEmpty()) {
        for (TPrintItem* item : FSelection) text += item->GetAsText() + CopySeparator;
    } else if (TPrintItem* item = TreeSelectedItem(); item && item->HasState(psCanCopy)) {
        text = item->GetAsText() + CopySeparator;
    }
    UIServices().Clipboard().SetAsText(text);
}

void TPrintDocument::SetupPrinter() {
    // A cancelled dialog changes nothing.
    if (!Printers().PrinterSetupDialog()) return;
    PrepareDocument();
    NotifyViews(dcProperty);
}

void TPrintDocument::SetTree(TTreeView* tree) {
    FTree = tree;
    if (FTree) FTree->SetImages(&LayoutNodeImages());
    UpdateTree();
}

void TPrintDocument::UpdateTree() {
    if (!FTree) return;
    FTree->BeginUpdate();
    const TPrintItem* selected = TreeSelectedItem();
    // Kept by ID, since the rebuild destroys every node.
    const QUuid selectedID = selected ? selected->ID() : QUuid();
    {
        // Signals are blocked so the rebuild and reselection do not look like the user's choice.
        const QSignalBlocker detached(FTree.data());
        FTree->clear();
        BuildTree(*FTree, nullptr);
        FTree->FullExpand();
    }
    if (!selectedID.isNull())
        if (TPrintItem* item = FindItem(selectedID)) SelectTreeItem(item);
    FTree->EndUpdate();
}

void TPrintDocument::SelectTreeItem(TPrintItem* item) {
    if (!FTree) return;
    const QSignalBlocker detached(FTree.data());
    FTree->SetSelected(FTree->FindNode(item));
}

TPrintItem* TPrintDocument::TreeSelectedItem() const {
    return FTree ? qobject_cast<TPrintItem*>(TTreeView::NodeData(FTree->Selected())) : nullptr;
}

void TPrintDocument::ReadTree(const TStreamObject& tree) {
    // Unknown class names fail before anything is read.
    const QStringList unknown = ResolveHeadingClasses(tree);
    if (!unknown.isEmpty()) throw EClassNotFound(QStringLiteral("Class %1 not found").arg(unknown.first()));
    // A trial read into a scratch document finds every fault before this
    // document is touched.
    const TClassInfo* cls = FindClassByMeta(metaObject());
    // The scratch is of this object's registered class, so a subclass's properties are checked
    // too.
    std::unique_ptr<QObject> scratch(cls && cls->Create ? cls->Create(nullptr) : new TPrintDocument());
    ReadComponentTree(tree, AsComponent(scratch.get()));
    scratch.reset();

    const bool wasLocked = FLocked;
    // Locked, so changes raised while reading do not lay out or notify.
    Lock();
    try {
        Clear();
        // Properties the text omits are at their defaults: a new document's.
        const std::unique_ptr<QObject> fresh(cls && cls->Create ? cls->Create(nullptr) : new TPrintDocument());
        const QMetaObject* meta = metaObject();
        SetState(TComponentStateItem::csLoading, true);
        // Every writable property from TPrintDocument's own onward is reset to a new document's
        // value; TPrintItem's properties are left to Clear. The loading state keeps setters such
        // as SetDocScale from laying out.
        for (int i = TPrintDocument::staticMetaObject.propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            if (p.isWritable()) p.write(this, p.read(fresh.get()));
        }
        SetState(TComponentStateItem::csLoading, false);
        ReadComponentTree(tree, this);
    } catch (...) {
        SetState(TComponentStateItem::csLoading, false);
        FLocked = wasLocked;
        throw;
    }
    // ReadTree itself sends no change notification.
    FLocked = wasLocked;
}

void TPrintDocument::ReadFromText(const QString& text) { ReadTree(ParseComponentText(text)); }

TViewCacheEntry* TPrintDocument::FindViewCache(const TPrintView* view) {
    for (const auto& entry : FViewCache)
        if (entry->View == view) return entry.get();
    return nullptr;
}

TViewCacheEntry& TPrintDocument::AddViewCache(TPrintView* view) {
    // At most one entry per view.
    if (TViewCacheEntry* entry = FindViewCache(view)) return *entry;
    FViewCache.push_back(std::make_unique<TViewCacheEntry>());
    FViewCache.back()->View = view;
    return *FViewCache.back();
}

QSize StrPageSizeToPageSize(const QString& text) {
    if (text.trimmed().isEmpty()) throw Exception(PageSizeMissing);
    // Example: "216 x 279" reads 216, skips one character and then every non-digit, and reads 279.
    QString s = text;
    // Form names may hold commas: the size follows the last one.
    const qsizetype comma = s.lastIndexOf(QStringLiteral(", "));
    if (comma >= 0) s = s.mid(comma + 2);
    qsizetype i = 0;
    auto digits = [&] {
        const qsizetype start = i;
        while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128) ++i;
        bool ok = false;
        const int value = s.mid(start, i - start).toInt(&ok);
        // No digits at the position: toInt fails and the text is refused.
        if (!ok) throw Exception(PageSizeWrong);
        return value;
    };
    const int width = digits();
    ++i;
    while (i < s.size() && !(s.at(i).isDigit() && s.at(i).unicode() < 128)) ++i;
    const int height = digits();
    // A zero width or height is refused.
    if (width < 1 || height < 1) throw Exception(PageSizeWrong);
    return QSize(width, height);
}

const TPictureList& LayoutNodeImages() {
    // Loaded once, on first use.
    static const TPictureList images = TPictureList::FromFiles(QStringLiteral(":/Plotmere/node"));
    return images;
}

WK_REGISTER_CLASS(TPrintDocument)

}  // namespace Plotmere
