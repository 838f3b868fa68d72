/*
 * Comments are text items anchored to a track. Their x is in millimetres from the track's left
 * edge and their y is a track value, so they follow the track's vertical scale. TPrintCommentsRoot
 * groups comments under a track, accepts only comments and other roots as children, merges into an
 * existing root on paste, and turns "position<TAB>text" lines into new comments. A comment
 * measures its text with its font and draws aligned or rotated lines. It answers clicks by the
 * click's place and keys: Shift opens the in-place editor, the edge starts a
 * TPrintMoveCommentAction, and the inside opens setup. Each change is recorded as an undo action.
 */
#include "PrintComments.h"

#include "ClassRegistry.h"
#include "ItemSetup.h"
#include "PrintCommentActions.h"
#include "PrintLabels.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>

namespace Plotmere {

// Full date formats are tried first, then time-only ones, and the first that parses wins. A time
// alone is added to the whole-day part of today: "14:30" with today 45000.7 gives 45000 +
// 52200000/86400000 ≈ 45000.604.
bool ReadCommentTime(const QString& text, TDateTime today, TDateTime& value) {
    const QString t = text.trimmed();
    for (const char* format : {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy h:mm:ss", "dd.MM.yyyy hh:mm", "dd.MM.yyyy h:mm",
                               "dd.MM.yyyy", "dd.MM.yy hh:mm", "dd.MM.yy"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        if (!dt.isValid()) continue;
        value = QDateTimeToDateTime(dt);
        return true;
    }
    for (const char* format : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (!time.isValid()) continue;
        value = std::trunc(today) + time.msecsSinceStartOfDay() / 86400000.0;
        return true;
    }
    return false;
}

// ---- comments root ----

TPrintCommentsRoot::TPrintCommentsRoot(QObject* owner) : TPrintItem(owner) {
    // The root offers its children's actions and can be copied, but has no setup flag.
    FState = TPrintItemState(psGetChildAction | psCanCopy);
}

QList<TPrintComment*> TPrintCommentsRoot::Comments() const {
    QList<TPrintComment*> list;
    for (TPrintItem* item : Items())
        if (auto* comment = qobject_cast<TPrintComment*>(item)) list << comment;
    return list;
}

bool TPrintCommentsRoot::AcceptItem(TPrintItem* item) const {
    return qobject_cast<TPrintComment*>(item) || qobject_cast<TPrintCommentsRoot*>(item);
}

bool TPrintCommentsRoot::AcceptParent(TPrintItem* item) const {
    return qobject_cast<TPrintField*>(item) || qobject_cast<TPrintCommentsRoot*>(item);
}

void TPrintCommentsRoot::BuildTree(TTreeView& tree, QTreeWidgetItem* node) {
    QTreeWidgetItem* own = tree.AddChild(node, QStringLiteral("Комментарии"), 9, this);
    TPrintItem::BuildTree(tree, own);
}

void TPrintCommentsRoot::Paste(TPrintItem* rootItem, QStringList& pasted) {
    auto* target = qobject_cast<TPrintCommentsRoot*>(rootItem);
    // When pasting onto a track, that track's first comments root becomes the target.
    if (!target)
        if (auto* field = qobject_cast<TPrintField*>(rootItem))
            for (TPrintItem* child : field->Items())
                if ((target = qobject_cast<TPrintCommentsRoot*>(child))) break;
    // With no root to merge into, or when pasting onto itself, the default paste applies.
    if (!target || target == this) {
        TPrintItem::Paste(rootItem, pasted);
        return;
    }
    // Merged: the comments move over, this root goes.
    for (TPrintComment* comment : Comments()) {
        comment->SetParent(target);
        pasted << comment->GetStrID();
    }
    // Must come last: nothing of this object is used after it.
    delete this;
}

bool TPrintCommentsRoot::Setup(TRenderDevice* device) { return RunItemSetupDialog(*this, device); }

void TPrintCommentsRoot::TryConvertTextToObjects(const QString& text, QList<TPrintItem*>& objects) {
    const TPrintDocument* doc = GetDocument();
    const auto* sketch = qobject_cast<const TSketchDocument*>(doc);
    // Positions are read as times only in a TSketchDocument whose DataClass is 0; otherwise they
    // are read as numbers.
    const bool time = sketch && sketch->DataClass() == 0;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    // Each line is split at its first tab. Lines with no tab, blank text or an unreadable position
    // are skipped. "1250.5<TAB>Sand" becomes a clipped comment at value 1250.5 with x offset 0.
    for (const QString& line : text.split(lineEnd)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) continue;
        const QString comment = line.mid(tab + 1);
        if (comment.trimmed().isEmpty()) continue;
        double position = 0;
        const bool ok = time ? ReadCommentTime(line.left(tab), doc ? doc->ClockNow() : Now(), position)
                             : TryStrToFloat(line.left(tab), position);
        if (!ok) continue;
        auto* item = new TPrintComment();
        item->SetComment(comment);
        item->SetYOffset(position);
        item->SetXOffset(0);
        item->SetClip(true);
        objects << item;
    }
}

// ---- comments ----

TPrintComment::TPrintComment(QObject* owner) : TPrintItem(owner), FFont(new TFont(this)) {
    FFont->SetName(QStringLiteral("Arial"));
    FFont->SetCharset(RUSSIAN_CHARSET);
    FFont->SetSize(10);
    FState = TPrintItemState(psCanSetup);
}

TPrintComment::TPrintComment(QObject* owner, const TFloatPoint& position) : TPrintComment(owner) {
    // Reuses the last comment's font and clip choice, then turns a millimetre position into
    // track-anchored offsets. This happens only when the owner is a comments root under a track;
    // otherwise the offsets stay at 0.
    if (const TFont* last = LastCommentFont()) FFont->Assign(last);
    FClip = !LastCommentNoClip();
    if (const TPrintField* field = Field()) {
        FXOffset = position.x - field->GetAbsLeft();
        FYOffset = field->PrjVertMMToValue(position.y);
    }
}

// The editor, if still open, goes with the comment; data() is null once the editor has been
// deleted.
TPrintComment::~TPrintComment() { delete FEditor.data(); }

void TPrintComment::BeginInplaceEdit(TPrintView* view) {
    // Only one editor at a time; a second call while one is open is ignored.
    if (!view || FEditor) return;
    TPrintItem::BeginInplaceEdit(view);
    FEditView = view;
    FEditor = OpenInplaceEditor(*this, view, GetAbsMMBounds(view->Device()), FComment, *FFont, false);
}

void TPrintComment::EndInplaceEdit() {
    const TInplaceResult result = CloseInplaceEditor(FEditor, FComment);
    FEditView = nullptr;
    TPrintItem::EndInplaceEdit();
    TPrintDocument* doc = GetDocument();
    // Unchanged text ends the edit without an undo step.
    if (!doc || result.Text == FComment || !result.Changed) return;
    // Text left blank deletes the comment through the document.
    if (result.Text.trimmed().isEmpty()) {
        doc->DeleteItem(this);
        return;
    }
    // The old text is captured before FComment changes, so the edit action can restore it.
    const QString oldText = GetAsText();
    FComment = result.Text;
    (new TPrintLabelEditAction(doc, this, oldText))->Finish();
    doc->Changed(dcContents);
}

void TPrintComment::OnDetachView(TPrintView* view) {
    // An editor open in a view that is detaching is committed first.
    if (FEditor && FEditView == view) EndInplaceEdit();
    TPrintItem::OnDetachView(view);
}

TPrintField* TPrintComment::Field() const {
    const TPrintItem* root = GetParent();
    // The track is the grandparent: comment, then comments root, then track.
    return root ? qobject_cast<TPrintField*>(root->GetParent()) : nullptr;
}

QStringList TPrintComment::Lines() const {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    // Handles all three line-end styles; empty lines are kept so they still take up height.
    return FComment.split(lineEnd);
}

TFloatPoint TPrintComment::GetAbsFPos() const {
    const TPrintField* field = Field();
    // Without a track, the offsets are returned unchanged.
    if (!field) return {FXOffset, FYOffset};
    return {field->Bounds().left() + FXOffset, field->PrjVertValueToMM(FYOffset)};
}

QSizeF TPrintComment::GetSizeMM(const TRenderDevice&) const {
    const QFontMetrics metrics(FFont->ToQFont());
    const QStringList lines = Lines();
    double width = 0;
    // Width is the widest line and height is lines × font height, in screen pixels divided by
    // ScreenPixelsPerMM. They are swapped for 90 and 270 degrees. The device argument is not used.
    for (const QString& line : lines) width = std::max(width, double(metrics.horizontalAdvance(line)));
    double height = double(lines.size()) * metrics.height();
    if (FTextAngle == 90 || FTextAngle == 270) std::swap(width, height);
    return QSizeF(width / ScreenPixelsPerMM, height / ScreenPixelsPerMM);
}

QRect TPrintComment::GetAbsMMBounds(const TRenderDevice& device) const {
    const TFloatPoint a = GetAbsFPos();
    const QSizeF size = GetSizeMM(device);
    // Rounded outward to whole millimetres: x 12.3 with width 5.4 gives left 12 and right
    // ceil(17.7) = 18, so the width is 6. A zero width or height is replaced by 40 or 20.
    const int left = int(std::floor(a.x)), top = int(std::floor(a.y));
    int width = int(std::ceil(a.x + size.width())) - left, height = int(std::ceil(a.y + size.height())) - top;
    if (size.width() == 0) width = 40;
    if (size.height() == 0) height = 20;
    return QRect(left, top, width, height);
}

QRect TPrintComment::GetAbsBounds(const TScreenDevice& device) const {
    const TFloatPoint a = GetAbsFPos();
    const QSizeF size = GetSizeMM(device);
    return device.GetAbsPrjRect(a.x, a.y, a.x + size.width(), a.y + size.height());
}

bool TPrintComment::IsPointInItem(const TFloatPoint& point) const {
    const TFloatPoint a = GetAbsFPos();
    // A temporary TBitmapDevice only fills the argument; GetSizeMM does not read it.
    const QSizeF size = GetSizeMM(TBitmapDevice());
    return point.x >= a.x && point.x < a.x + size.width() && point.y >= a.y && point.y < a.y + size.height();
}

TPrintEditActions TPrintComment::GetUserAction(TPrintView* view, int x, int y, Qt::KeyboardModifiers shift) {
    if (!view) return {};
    const QRect r = GetAbsBounds(view->Device());
    if (!r.contains(x, y)) return {};
    // Shift anywhere inside means in-place edit.
    if (shift.testFlag(Qt::ShiftModifier)) return {saModify};
    // Within 2 pixels of any edge means move; the inside means setup. For a rectangle with left
    // 100 and width 50, x values 100–102 and 147–149 count as the border.
    const bool border = x - r.left() <= 2 || r.left() + r.width() - 1 - x <= 2 || y - r.top() <= 2 ||
                        r.top() + r.height() - 1 - y <= 2;
    return border ? TPrintEditActions{saMove} : TPrintEditActions{saSetup};
}

bool TPrintComment::DoUserAction(TPrintView* view, TPrintEditActions actions, int, int, Qt::KeyboardModifiers) {
    TPrintDocument* doc = GetDocument();
    // Returns true in every case, including when nothing was done.
    if (!doc || !view) return true;
    if (actions.Contains(saModify)) {
        BeginInplaceEdit(view);
    } else if (actions.Contains(saMove)) {
        doc->SetCurAction(new TPrintMoveCommentAction(doc, this, &view->Device()));
    } else if (actions.Contains(saSetup)) {
        const QString oldText = GetAsText(), oldComment = FComment;
        // False means the dialog was cancelled, so nothing is recorded.
        if (!Setup(&view->Device())) return true;
        if (FComment.trimmed().isEmpty()) {
            // An emptied comment goes, undoably, as it was before.
            FComment = oldComment;
            doc->DeleteItem(this);
        } else if (GetAsText() != oldText) {
            (new TPrintSetupAction(doc, this, oldText))->Finish();
            doc->Changed(dcContents);
        }
    }
    return true;
}

void TPrintComment::Prepare(TRenderDevice& device) {
    // An open editor is committed before layout, so the bounds use the final text.
    if (FEditor) EndInplaceEdit();
    FBounds = GetAbsMMBounds(device);
}

void TPrintComment::Render(TRenderDevice& device) {
    const TPrintField* field = Field();
    if (!device.Canvas() || !field) return;
    QPainter& canvas = *device.Canvas();
    const TFloatPoint a = GetAbsFPos();
    const QSizeF size = GetSizeMM(device);
    TClipRgn old;
    // Clipped comments keep the device's current clip. Unclipped ones get a clip across the full
    // page width over the track's client height, restored after drawing.
    const bool ownClip = !FClip;
    if (ownClip) {
        // Free comments may reach beyond their track, across the page.
        const QRect client = field->ClientRect();
        old = device.SetDefaultClipRgn();
        device.Clip(0, client.top(), device.PageWidth, client.top() + client.height(), false);
    }
    canvas.save();
    if (FTextAngle != 0) device.SetRotatedFont(*FFont, FTextAngle);
    else device.SetScaledFont(*FFont);
    canvas.setBrush(Qt::NoBrush);
    // A zero or negative scale falls back to ScreenPixelsPerMM for turning device pixels into
    // millimetres.
    const double xs = device.XResScl() > 0 ? device.XResScl() : ScreenPixelsPerMM;
    const double ys = device.YResScl() > 0 ? device.YResScl() : ScreenPixelsPerMM;
    // The line step is the height of "Wq", which covers both ascenders and descenders.
    const double line = device.TextHeight(*FFont, QStringLiteral("Wq"));
    const double l = a.x, t = a.y, r = a.x + size.width(), b = a.y + size.height();
    const QStringList lines = Lines();
    for (int i = 0; i < lines.size(); ++i) {
        const double w = device.TextWidth(*FFont, lines.at(i));
        // The pixel distance alignment pulls a line back from its anchor: the full width for right
        // alignment, half for centre.
        const double shift = FTextAlign == taRightJustify ? w : FTextAlign == taCenter ? w / 2 : 0;
        double x = l, y = t;
        // Lines step across the text direction: down at 0, right at 90, up from the bottom at 180,
        // left from the right at 270. Each line is anchored at the edge or middle that its
        // alignment picks. At 0 degrees, centred, with l 10, r 30, a 40-pixel line and xs 4: x =
        // 20 − 20/4 = 15.
        switch (FTextAngle) {
        case 90:
            x = l + i * line / xs;
            y = (FTextAlign == taLeftJustify ? b : FTextAlign == taRightJustify ? t : (t + b) / 2) + (FTextAlign == taLeftJustify ? 0 : shift / ys);
            break;
        case 180:
            y = b - i * line / ys;
            x = (FTextAlign == taLeftJustify ? r : FTextAlign == taRightJustify ? l : (l + r) / 2) + (FTextAlign == taLeftJustify ? 0 : shift / xs);
            break;
        case 270:
            x = r - i * line / xs;
            y = (FTextAlign == taLeftJustify ? t : FTextAlign == taRightJustify ? b : (t + b) / 2) - (FTextAlign == taLeftJustify ? 0 : shift / ys);
            break;
        default:
            y = t + i * line / ys;
            x = (FTextAlign == taLeftJustify ? l : FTextAlign == taRightJustify ? r : (l + r) / 2) - shift / xs;
            break;
        }
        device.TextOut(x, y, lines.at(i));
    }
    canvas.restore();
    if (ownClip) device.RestoreClipRgn(old);
    // The selection is drawn after the painter state and clip are restored.
    RenderSelection(device);
}

bool TPrintComment::Setup(TRenderDevice* device) { return RunItemSetupDialog(*this, device); }

WK_REGISTER_CLASS(TPrintCommentsRoot)
WK_REGISTER_CLASS(TPrintComment)

}  // namespace Plotmere
