/*
 * Implements text labels, which draw their caption line by line in their font at 0, 90, 180 or 270
 * degrees, optionally repeated on every page. Sizing happens in PrepareLabel, which every Prepare
 * override calls before the base layout fixes FBounds. TPrintSysLabel takes its caption from a
 * document system variable, and TPrintDBLabel takes it from a recorded parameter. Editing goes
 * either through an in-place editor, which on close writes back the text and rectangle and records
 * an undo action with the old text, or through a setup dialog filled by BeforeSetup and read back
 * by AfterSetup. The last fonts chosen are kept process-wide as defaults for new labels.
 */
#include "PrintLabels.h"

#include "ClassRegistry.h"
#include "ClipboardFormats.h"
#include "ItemSetup.h"
#include "SketchDoc.h"
#include "dlg_SetupDBLabel.h"
#include "dlg_SetupLabel.h"
#include "dlg_SetupSysVar.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <memory>

namespace Plotmere {

namespace {
// The placeholder caption of a new label; it is also shown in the tree for an empty caption.
const QString EmptyCaption = QStringLiteral("[Пустая строка]");

struct TAnnotationDefaults {
    std::unique_ptr<TFont> LabelFont, CommentFont;
    bool CommentNoClip = false;
};
TAnnotationDefaults& Defaults() {
    // Shared by every label in the process; the fonts stay null until first set.
    static TAnnotationDefaults defaults;
    return defaults;
}

void Remember(std::unique_ptr<TFont>& slot, const TFont& font) {
    // The slot is allocated on first use and copied into after that, so pointers from
    // LastLabelFont stay valid across later calls.
    if (!slot) slot = std::make_unique<TFont>();
    slot->Assign(&font);
}

// Rounds up to whole millimetres at screen resolution. At 4 pixels per millimetre, 21 pixels
// become 6 mm.
int CeilMM(double pixels) { return int(std::ceil(pixels / ScreenPixelsPerMM)); }
}  // namespace

void SetLastLabelFont(const TFont& font) { Remember(Defaults().LabelFont, font); }

void SetLastCommentFont(const TFont& font) { Remember(Defaults().CommentFont, font); }

void SetLastCommentNoClip(bool noClip) { Defaults().CommentNoClip = noClip; }

const TFont* LastLabelFont() { return Defaults().LabelFont.get(); }

const TFont* LastCommentFont() { return Defaults().CommentFont.get(); }

bool LastCommentNoClip() { return Defaults().CommentNoClip; }

// Replacing the struct frees both remembered fonts, so the Last*Font getters return null again.
void ResetAnnotationDefaults() { Defaults() = TAnnotationDefaults(); }

TPrintLabel::TPrintLabel(QObject* owner) : TPrintDBItem(owner), FCaption(EmptyCaption), FFont(new TFont(this)) {
    FFont->SetName(QStringLiteral("Arial"));
    FFont->SetCharset(RUSSIAN_CHARSET);
    FFont->SetSize(12);
    FWidth = 40;
    FHeight = 5;
    // Assignment replaces the whole state, leaving psAutosize as the only flag set.
    FState = TPrintItemState(psAutosize);
}

TPrintLabel::TPrintLabel(QObject* owner, const TFloatPoint& position) : TPrintLabel(owner) {
    FRelPos = AbsoluteToRelativePos(FloatPointToPoint(position));
    // Only labels placed at a point take the last label font; labels read from text keep what they
    // load.
    if (const TFont* last = LastLabelFont()) FFont->Assign(last);
}

TPrintLabel::~TPrintLabel() { delete FEditor.data(); }

void TPrintLabel::BeginInplaceEdit(TPrintView* view) {
    // Nothing happens without a view, or when an editor is already open.
    if (!view || FEditor) return;
    TPrintDBItem::BeginInplaceEdit(view);
    FEditView = view;
    // The last argument tells the editor whether the caption is still the placeholder.
    FEditor = OpenInplaceEditor(*this, view, FBounds, FCaption, *FFont, FCaption.trimmed() == EmptyCaption);
}

void TPrintLabel::EndInplaceEdit() {
    const TInplaceResult result = CloseInplaceEditor(FEditor, FCaption);
    FEditView = nullptr;
    TPrintDBItem::EndInplaceEdit();
    TPrintDocument* doc = GetDocument();
    if (!result.Changed || !doc) return;
    // The old text is taken before the new values are applied, so the undo action holds the state
    // from before the edit.
    const QString oldText = GetAsText();
    FCaption = result.Text;
    // The editor's rectangle is absolute, so it goes through SetAbsLeft and SetAbsTop to become
    // relative to the parent.
    SetAbsLeft(result.Rect.left());
    SetAbsTop(result.Rect.top());
    FWidth = result.Rect.width();
    FHeight = result.Rect.height();
    (new TPrintLabelEditAction(doc, this, oldText))->Finish();
    doc->Changed(dcContents);
}

void TPrintLabel::OnDetachView(TPrintView* view) {
    // Only an edit open on the view being detached is closed, so the editor does not outlive its
    // view.
    if (FEditor && FEditView == view) EndInplaceEdit();
    TPrintDBItem::OnDetachView(view);
}

QStringList TPrintLabel::Lines() const {
    // CR LF comes first in the alternation, so a Windows line end counts as one break, not two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    return FCaption.split(lineEnd);
}

void TPrintLabel::AutoSize() {
    const QFontMetrics metrics(FFont->ToQFont());
    if (FCaption.isEmpty()) {
        FWidth = 10;
        FHeight = CeilMM(metrics.height());
        return;
    }
    const QStringList lines = Lines();
    const int lineHeight = metrics.height();
    int textWidth = 0;
    for (const QString& line : lines) textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    int textHeight = int(lines.size()) * lineHeight;
    // A turned label swaps its extents. For example, 3 lines of 18 pixels with the widest at 100
    // pixels, at 90 degrees, make the width from 54 pixels and the height from 100.
    if (FTextAngle == 90 || FTextAngle == 270) std::swap(textWidth, textHeight);
    FWidth = CeilMM(textWidth);
    FHeight = CeilMM(textHeight);
    // A result of 1 mm or less falls back to 40 by 10.
    if (FWidth <= 1) FWidth = 40;
    if (FHeight <= 1) FHeight = 10;
}

QRect TPrintLabel::PageRect(const TRenderDevice& device) const {
    if (!FEveryPage) return FBounds;
    // A label printed on every page is moved down by whole pages. With page 3, a PageHeight of 297
    // and a top of 10, it is drawn at 604.
    const int top = int(Round((device.PageNo() - 1) * device.PageHeight + FBounds.top()));
    return QRect(FBounds.left(), top, FBounds.width(), FBounds.height());
}

void TPrintLabel::PrepareLabel() {
    // Any open edit is closed first, so its text is applied before the size is computed.
    if (HasState(psEditing) || FEditor) EndInplaceEdit();
    SetStateFlag(psCanSetup, true);
    SetStateFlag(psInplaceEditor, true);
    const TPrintDocument* doc = GetDocument();
    if (doc && doc->IsDesigner()) {
        SetStateFlag(psSelectable, true);
    } else {
        SetStateFlag(psSelectable, false);
        if (!FEnSetup) SetStateFlag(psCanSetup, false);
    }
    // The size is set here, before the base Prepare computes FBounds. If the label has child
    // items, the base autosize then replaces it with their extent.
    AutoSize();
}

void TPrintLabel::Prepare(TRenderDevice& device) {
    PrepareLabel();
    TPrintDBItem::Prepare(device);
}

void TPrintLabel::Render(TRenderDevice& device) {
    if (!device.Canvas()) return;
    // While edited on this view only the editor shows the text.
    if (FEditor && FEditView && &FEditView->Device() == &device) {
        // Returns before drawing, so the text, the children and the selection frame are not
        // painted under the editor on that device.
        FEditor->setFont(device.ScaledQFont(*FFont));
        return;
    }
    QPainter& canvas = *device.Canvas();
    const QRect rect = PageRect(device);
    const TPrintDocument* doc = GetDocument();
    canvas.save();
    // A label repeated on every page is tinted only on the first page.
    if (doc && doc->IsDesigner() && (!FEveryPage || device.PageNo() == 1)) {
        // The designer tints the background under the text.
        canvas.save();
        device.SelectTint(TColor(FFrameColor));
        canvas.drawRect(device.PrjRect(rect));
        canvas.restore();
    }
    device.SetRotatedFont(*FFont, FTextAngle);
    canvas.setBrush(Qt::NoBrush);
    // Without a vertical scale, the device is treated as the screen. The line height comes from a
    // sample string in pixels and is converted to millimetres.
    const double perMM = device.YResScl() > 0 ? device.YResScl() : ScreenPixelsPerMM;
    const double line = device.TextHeight(*FFont, QStringLiteral("Wq")) / perMM;
    const double l = rect.left(), t = rect.top(), r = rect.left() + rect.width(), b = rect.top() + rect.height();
    double x = l, y = t, dx = 0, dy = line;
    // Sets the start corner and step for each angle: 0 starts at the top left and steps down, 90
    // at the bottom left and steps right, 180 at the bottom right and steps up, 270 at the top
    // right and steps left. At 180 with 5 mm lines and a bottom of 50, the lines are drawn at 50,
    // 45 and 40.
    switch (FTextAngle) {
    case 90: y = b, dx = line, dy = 0; break;
    case 180: x = r, y = b, dy = -line; break;
    case 270: x = r, dx = -line, dy = 0; break;
    default: break;
    }
    const QStringList lines = Lines();
    for (int i = 0; i < lines.size(); ++i) device.TextOut(x + i * dx, y + i * dy, lines.at(i));
    // The unrotated font is set back before the children render.
    device.SetScaledFont(*FFont);
    canvas.restore();
    TPrintDBItem::Render(device);
}

bool TPrintLabel::Setup(TRenderDevice* device) { return RunItemSetupDialog(*this, device); }

// Behind pictures: a copied picture often brings a caption or address as text too.
int TPrintLabel::SupportsClipboardFormat(const QList<int>& formats) const { return formats.contains(CF_TEXT) ? 100 : -1; }

void TPrintLabel::BeforeSetup(TRenderDevice*, TdlgSetupLabel& dialog) {
    dialog.SetSampleFont(*FFont);
    dialog.SetText(FCaption);
    const QPoint position = GetAbsPos();
    dialog.SetPosition(position.x(), position.y());
    dialog.SetAngle(FTextAngle);
    dialog.cbEnableSetup->setChecked(FEnSetup);
    dialog.cbEveryPage->setChecked(FEveryPage);
    const TPrintDocument* doc = GetDocument();
    // The position fields are shown only in the designer.
    dialog.SetPositionVisible(doc && doc->IsDesigner());
}

void TPrintLabel::AfterSetup(TRenderDevice*, TdlgSetupLabel& dialog) {
    FCaption = dialog.Text();
    FFont->Assign(&dialog.SampleFont());
    // The dialog works in absolute millimetres; the setters convert back to relative positions.
    SetAbsLeft(dialog.PosX());
    SetAbsTop(dialog.PosY());
    FEnSetup = dialog.cbEnableSetup->isChecked();
    FEveryPage = dialog.cbEveryPage->isChecked();
    FTextAngle = dialog.Angle();
}

void TPrintLabel::CreateFromClipboard() {
    FCaption = UIServices().Clipboard().AsText();
    // Sizes at once, because no Prepare has run yet for a new item.
    AutoSize();
}

void TPrintLabel::BuildTree(TTreeView& tree, QTreeWidgetItem* node) {
    if (!HasState(psCanSetup)) return;
    QString text = FCaption.isEmpty() ? EmptyCaption : FCaption;
    const QStringList lines = Lines();
    // A caption of several lines shows its first line followed by an ellipsis.
    if (lines.size() > 1) text = lines.first() + QStringLiteral("...");
    QTreeWidgetItem* own = tree.AddChild(node, text, 1, this);
    // The children are added under this label's own node.
    TPrintDBItem::BuildTree(tree, own);
}

void TPrintSysLabel::Prepare(TRenderDevice& device) {
    // The caption is rebuilt at every layout, so in-place editing is turned off below.
    if (const TPrintDocument* doc = GetDocument()) FCaption = doc->GetSysVar(FSysVarType);
    PrepareLabel();
    SetStateFlag(psInplaceEditor, false);
    TPrintDBItem::Prepare(device);
}

void TPrintSysLabel::Render(TRenderDevice& device) {
    // The layout runs once for all pages, so the number it saw is that of
    // whichever page was drawn last; each page must show its own.
    if (FSysVarType == -1)
        if (const TPrintDocument* doc = GetDocument()) FCaption = doc->GetSysVar(FSysVarType);
    TPrintLabel::Render(device);
}

void TPrintSysLabel::BeforeSetup(TRenderDevice* device, TdlgSetupLabel& dialog) {
    TPrintLabel::BeforeSetup(device, dialog);
    if (auto* sysVar = qobject_cast<TdlgSetupSysVar*>(&dialog)) sysVar->Fill(GetDocument(), FSysVarType);
}

void TPrintSysLabel::AfterSetup(TRenderDevice* device, TdlgSetupLabel& dialog) {
    TPrintLabel::AfterSetup(device, dialog);
    if (auto* sysVar = qobject_cast<TdlgSetupSysVar*>(&dialog)) FSysVarType = sysVar->SysVarType();
}

void TPrintSysLabel::BuildTree(TTreeView& tree, QTreeWidgetItem* node) {
    // Unlike TPrintLabel, this adds no child nodes.
    if (HasState(psCanSetup)) tree.AddChild(node, FCaption.isEmpty() ? EmptyCaption : FCaption, 3, this);
}

QString TPrintDBLabel::ShownValue(const TPrintDocument* doc, const TParamDescr& descr, const QString& group,
                                  const QString& fallback) {
    const auto* sketch = qobject_cast<const TSketchDocument*>(doc);
    // Real values are shown only from a sketch document that has blocks. Otherwise the parameter
    // name is shown in brackets, or, without a name, the current caption is kept.
    if (sketch && sketch->Blocks().Count() > 0)
        return sketch->GetParamValue(descr.SourceID, descr.Path, descr.ID, group);
    if (!descr.Name.isEmpty()) return QLatin1Char('[') + descr.Name + QLatin1Char(']');
    return fallback;
}

void TPrintDBLabel::Prepare(TRenderDevice& device) {
    FCaption = ShownValue(GetDocument(), FDescr, Group(), FCaption);
    PrepareLabel();
    SetStateFlag(psInplaceEditor, false);
    // These flags override the ones PrepareLabel set: outside the designer a data label is neither
    // selectable nor set up.
    const bool designer = GetDocument() && GetDocument()->IsDesigner();
    SetStateFlag(psSelectable, designer);
    SetStateFlag(psCanSetup, designer);
    FFrameColor = DataFrameColor;
    TPrintDBItem::Prepare(device);
}

void TPrintDBLabel::BeforeSetup(TRenderDevice* device, TdlgSetupLabel& dialog) {
    TPrintLabel::BeforeSetup(device, dialog);
    if (auto* data = qobject_cast<TdlgSetupDBLabel*>(&dialog))
        data->Fill(GetDocument(), FDescr, Group(), PluginsOf(GetDocument()));
}

void TPrintDBLabel::AfterSetup(TRenderDevice* device, TdlgSetupLabel& dialog) {
    TPrintLabel::AfterSetup(device, dialog);
    if (auto* data = qobject_cast<TdlgSetupDBLabel*>(&dialog)) {
        FDescr = data->Param();
        SetGroup(data->Group());
    }
}

void TPrintDBLabel::BuildTree(TTreeView& tree, QTreeWidgetItem* node) {
    if (HasState(psCanSetup)) tree.AddChild(node, FCaption.isEmpty() ? EmptyCaption : FCaption, 2, this);
}

void TPrintDBLabel::RegisterParams(const QString& source, const QString& group, QStringList& gids) {
    // Only a parameter of the asked source and group is added, and never twice.
    if (source == FDescr.SourceID && group == Group() && !gids.contains(FDescr.ID)) gids << FDescr.ID;
}

WK_REGISTER_CLASS(TPrintLabel)
WK_REGISTER_CLASS(TPrintSysLabel)
WK_REGISTER_CLASS(TPrintDBLabel)

}  // namespace Plotmere
