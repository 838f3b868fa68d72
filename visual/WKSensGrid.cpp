/*
 * A grid control that shows sensor items, each with its name and its values, one item per row when
 * vertical or per column otherwise. AdjustCount sizes the grid from the item count and the record
 * count of the first item. AdjustColWidths measures names and sample values. DrawCell maps each
 * cell to an item and a position, and CellText supplies the text and colour for it. BindData hands
 * each item the grid's stream source and well suffix, and OnPoll grows the grid and repaints it.
 * Two modal dialogs edit an item or the grid, and a process-wide lookup supplies the popup menu.
 */
#include "WKSensGrid.h"

#include "ClassRegistry.h"
#include "ConvSys.h"
#include "EditControls.h"
#include "Formatting.h"
#include "Menus.h"
#include "ModalDialogs.h"
#include "Swatchbox.h"
#include "WKControls.h"
#include "dlg_SetupGrid.h"
#include "dlg_SetupSensorsGridFormulaItem.h"
#include "fr_Align.h"
#include "fr_SetupFormula.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <utility>

namespace {
// One lookup shared by every grid; it starts empty, so grids get no menu until one is installed.
TSensGridMenuLookup& ValuesMenuLookup() {
    static TSensGridMenuLookup lookup;
    return lookup;
}
}  // namespace

// std::exchange stores the new lookup and hands back the old one, so a caller can restore it
// later.
TSensGridMenuLookup SetSensGridValuesMenu(TSensGridMenuLookup lookup) {
    return std::exchange(ValuesMenuLookup(), std::move(lookup));
}

TSensGrid::TSensGrid(QObject* owner) : TCustomGrid(owner), FSensorList(new TSensorList(this)) {
    SetBorderStyle(bsNone);
    SetDefaultDrawing(true);
    SetDrawingStyle(gdsGradient);
    SetOptions(TGridOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goDrawFocusSelected |
                            goThumbTracking));
    // SetVertical(true) runs after the counts are set, so a new grid starts vertical with row
    // moving, whatever FVertical's initial value.
    SetColCount(2);
    SetRowCount(1);
    SetVertical(true);
    AdjustHeight();
    setFocusPolicy(Qt::StrongFocus);
    // The lookup is asked only here, so installing one later does not change grids that already
    // exist.
    if (ValuesMenuLookup())
        if (TComponent* menu = ValuesMenuLookup()()) SetPopupMenu(menu);
}

TSensGrid::~TSensGrid() = default;

void TSensGrid::SetSensors(TCollection* list) {
    // A null list or the grid's own list is ignored, which avoids assigning the list to itself.
    if (list && list != FSensorList) FSensorList->Assign(list);
}

void TSensGrid::SetVertical(bool v) {
    FVertical = v;
    AdjustCount();
    AdjustColWidths();
    // Both moving options are cleared first, then only the one along the items is enabled: rows
    // when vertical, columns otherwise. RowMoved and ColumnMoved then turn these moves into item
    // moves.
    TGridOptions o = Options() & ~TGridOptions(goRowMoving | goColMoving);
    SetOptions(o | (v ? goRowMoving : goColMoving));
}

void TSensGrid::SetExpanding(bool v) {
    FExpanding = v;
    AdjustCount();
    update();
}

// Example: vertical and expanding, with 3 items whose first item holds 10 records, gives max(2,
// 11) = 11 columns and 3 rows. Without expanding it gives 2 columns, name and latest value. Only
// the first item's record count is used, and an empty list still keeps one line of items.
void TSensGrid::AdjustCount() {
    const int items = FSensorList->Count();
    const TSensorDataArray* first = items > 0 ? FSensorList->Items(0)->YData() : nullptr;
    // Records beyond what a grid can show are not counted.
    const int n = std::min(first ? first->GetCount() : 0, MaxCount - 1);
    if (FVertical) {
        SetColCount(FExpanding ? std::max(2, n + 1) : 2);
        SetRowCount(std::max(1, items));
    } else {
        SetColCount(std::max(1, items));
        SetRowCount(FExpanding ? std::max(2, n + 1) : 2);
    }
}

// Fixing the name column or row is what RunSetup reads back as bold names. A second line is
// ensured so that a scrolling one stays next to the fixed one.
void TSensGrid::AdjustFixed(bool on) {
    if (!on) {
        SetFixedCols(0);
        SetFixedRows(0);
    } else if (FVertical) {
        if (ColCount() < 2) SetColCount(2);
        SetFixedRows(0);
        SetFixedCols(1);
    } else {
        if (RowCount() < 2) SetRowCount(2);
        SetFixedCols(0);
        SetFixedRows(1);
    }
}

void TSensGrid::AdjustHeight() {
    SetDefaultRowHeight(QFontMetrics(Font()->ToQFont()).height() + 2);
}

// Skipped while loading; Loaded runs it afterwards. In a horizontal grid each column takes the
// wider of the name and a sample value. For precision 2 and units "m", the sample is seven zeros
// followed by "-. m". A GID of 0 takes the current date-time string plus one zero instead.
void TSensGrid::AdjustColWidths() {
    if (IsLoading()) return;
    const QFontMetrics fm(Font()->ToQFont());
    int w0 = 1;
    for (int i = 0; i < FSensorList->Count(); ++i) {
        const TSensorItem* item = FSensorList->Items(i);
        const int name = fm.horizontalAdvance(item->Name()) + 4;
        if (FVertical) {
            w0 = std::max(w0, name);
        } else {
            const QString sample = item->GID() == 0 ? DateTimeToStr(Now()) + QLatin1Char('0')
                                                    : QString(item->Precision() + 5, QLatin1Char('0')) +
                                                          QStringLiteral("-. ") + item->Units();
            SetColWidths(i, std::max(fm.horizontalAdvance(sample), name));
        }
    }
    // Vertical: other columns default to the width of 18 zeros, and column 0 takes the widest
    // name. Without expanding, column 1 fills the rest of the client width but never drops below
    // 18 zeros.
    if (FVertical && ColCount() > 1) {
        const int digits = fm.horizontalAdvance(QString(18, QLatin1Char('0')));
        SetDefaultColWidth(digits);
        SetColWidths(0, w0);
        if (!FExpanding) SetColWidths(1, std::max(digits, ClientWidth() - w0 - 2));
    }
}

bool TSensGrid::CellText(int index, int position, QString& text, TColor& color) {
    if (index < 0 || index >= FSensorList->Count()) return false;
    TSensorItem* item = FSensorList->Items(index);
    const TColor fontColor = Font()->Color();
    if (position == 0) {
        text = item->Name();
        color = FColoredHeader ? item->Color() : fontColor;
        return true;
    }
    TSensorDataArray* a = item->YData();
    // Position p reads record p-1 when expanding, otherwise the newest record, and is blank when
    // the stream is too short. Example: expanding, position 3 needs at least 3 records and reads
    // index 2.
    if (!a || a->GetCount() <= position - 1) return false;
    const int i = FExpanding ? position - 1 : a->GetCount() - 1;
    // Reading the value first: a computed channel works its sample out (and
    // its state with it) only when the value is read.
    const double value = a->GetValue(i);
    const TSensorState state = a->GetState(i);
    // A value from before the loss of the server is shown as an error sample.
    const bool stale = IsStaleSample(*a, i);
    if (state == ssEmpty || state == ssError || stale)
        color = TColor(255);
    else if (state == ssFixed)
        color = TColor(0x808080);
    else
        color = FColoredValues ? item->Color() : fontColor;
    double shown = 0;
    // A NaN value keeps the last text drawn for this item, in brackets, or "?" if nothing was
    // drawn yet.
    if (std::isnan(value)) {
        color = TColor(255);
        text = item->FOldValue.isEmpty() ? QStringLiteral("?") : QLatin1Char('[') + item->FOldValue + QLatin1Char(']');
        return true;
    }
    text = a->AsString(i, item->A(), item->B(), item->Precision(), item->Units(), shown);
    // The unbracketed text is remembered for the NaN case before brackets mark empty, error, fixed
    // or stale samples.
    item->FOldValue = text;
    if (state == ssEmpty || state == ssError || state == ssFixed || stale) text = QLatin1Char('[') + text + QLatin1Char(']');
    if (state == ssFixed)
        text += QLatin1Char(' ') + a->AsString(-1, item->A(), item->B(), item->Precision(), item->Units(), shown);
    return true;
}

void TSensGrid::DrawCell(QPainter& p, int col, int row, const QRect& rect) {
    // The orientation decides the mapping: vertical reads rows as items and columns as positions.
    // A false CellText leaves the cell to the default drawing.
    const int index = FVertical ? row : col;
    const int position = FVertical ? col : row;
    QString text;
    TColor color = Font()->Color();
    if (!CellText(index, position, text, color)) return;
    p.setFont(Font()->ToQFont());
    p.setPen(ColorToQColor(color));
    p.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
}

void TSensGrid::SetStreamSource(TStreamSource Source) {
    // Setting the source rebinds all items at once.
    FStreamSource = std::move(Source);
    BindData();
}

void TSensGrid::BindData() {
    for (int i = 0; i < FSensorList->Count(); ++i) {
        TSensorBinding& binding = FSensorList->Items(i)->Binding();
        // The item keeps the grid's source: its formula binds at once when its text changes.
        binding.SetStreamSource(FStreamSource);
        binding.Bind(FIsDateTime, FStreamSuffix);
    }
}

void TSensGrid::OnBindStreams(TWKStreamList&) { BindData(); }

void TSensGrid::OnPoll(TWKServices*) {
    if (FExpanding) {
        const int before = FVertical ? ColCount() : RowCount();
        AdjustCount();
        // The difference in record lines scrolls the view by the same amount. Example: columns
        // grow from 11 to 13, so LeftCol moves 2 to keep the newest records in view.
        const int grown = (FVertical ? ColCount() : RowCount()) - before;
        if (grown > 0) FVertical ? SetLeftCol(LeftCol() + grown) : SetTopRow(TopRow() + grown);
    }
    update();
}

// The suffix is kept for the next binding (seBindStreams follows a well change).
bool TSensGrid::WKMessage(TWKMessage& msg) {
    return HandleWellChange(msg, [this](const QString& well) { FStreamSuffix = well; });
}

void TSensGrid::FontChanged() {
    if (IsLoading()) return;
    AdjustHeight();
    AdjustColWidths();
}

// Runs the binding, counting and width work that is skipped while properties are being read.
void TSensGrid::Loaded() {
    TCustomGrid::Loaded();
    BindData();
    AdjustCount();
    AdjustColWidths();
}

void TSensGrid::resizeEvent(QResizeEvent* e) {
    TCustomGrid::resizeEvent(e);
    // Only this layout ties column 1 to the client width.
    if (FVertical && !FExpanding) AdjustColWidths();
}

void TSensGrid::AddToPosition(int position) {
    TSensDescrArray picked;
    const TSensSelection selection =
        FIsDateTime ? TSensSelection{ssTime, ssForemostStream, ssFormulas} : TSensSelection{ssDepth, ssFormulas};
    if (!SelectParameters(selection, picked)) return;
    // Walking the picks backwards and inserting each at the same index keeps them in pick order.
    // Example: picks A, B at index 2 insert B and then A, giving A, B.
    for (auto it = picked.crbegin(); it != picked.crend(); ++it) {
        auto* item = static_cast<TSensorItem*>(position < 0 || position >= FSensorList->Count()
                                                   ? FSensorList->Add()
                                                   : FSensorList->Insert(position));
        if (it->Flags.Contains(sfCalculated)) item->SetFormulaText(it->StrID);
        item->TakeDescription(*it);
        // Counted per item because an insert at index 0 changes which item is first, and so the
        // record count.
        AdjustCount();
    }
    AdjustColWidths();
    BindData();
    update();
}

void TSensGrid::Delete(int index) {
    if (index < 0 || index >= FSensorList->Count()) return;
    FSensorList->Delete(index);
    AdjustCount();
    AdjustColWidths();
    update();
}

int TSensGrid::IndexFromPoint(const QPoint& screenPos) const {
    int c = -1, r = -1;
    MouseToCell(mapFromGlobal(screenPos), c, r);
    // MouseToCell leaves -1 when the point is outside the cells, and that -1 is returned.
    return FVertical ? r : c;
}

void TSensGrid::AddItems(const QPoint& screenPos) { AddToPosition(IndexFromPoint(screenPos)); }

void TSensGrid::DeleteFromPoint(const QPoint& screenPos) { Delete(IndexFromPoint(screenPos)); }

TSensorItem* TSensGrid::GetSelectedItem() const {
    const int i = FVertical ? Row() : Col();
    return i >= 0 && i < FSensorList->Count() ? FSensorList->Items(i) : nullptr;
}

bool TSensGrid::GetSensorDescriptor(TSensDescr& Descr) {
    const TSensorItem* item = GetSelectedItem();
    // Formula items have no descriptor, so they report false.
    if (!item || !item->FormulaText().isEmpty()) return false;
    Descr = GetSensDescr(item->GID(), QString());
    return true;
}

void TSensGrid::SetupItemFromPoint(const QPoint& screenPos) {
    const int index = IndexFromPoint(screenPos);
    if (index < 0 || index >= FSensorList->Count()) return;
    TSensorItem* item = FSensorList->Items(index);
    const bool formula = !item->FormulaText().isEmpty();
    std::unique_ptr<TdlgSetupSensorsGridItem> dlg;
    // A formula item gets the dialog subclass with a formula frame, seeded with the item's formula
    // and the time setting.
    if (formula) {
        auto* f = new TdlgSetupSensorsGridFormulaItem;
        f->frSetupFormula->FIsDateTime = FIsDateTime;
        f->frSetupFormula->SetFormula(item->FormulaText());
        dlg.reset(f);
    } else {
        dlg = std::make_unique<TdlgSetupSensorsGridItem>();
    }
    dlg->leCaption->SetText(item->Name());
    dlg->cbScaleColor->SetColor(item->Color());
    if (ShowModal(*dlg) == mrOk) {
        // The cast matches the type created above, because formula was fixed before the dialog was
        // built.
        if (formula) item->SetFormulaText(static_cast<TdlgSetupSensorsGridFormulaItem&>(*dlg).frSetupFormula->Formula());
        item->SetColor(dlg->cbScaleColor->Color());
        item->SetName(dlg->leCaption->Text());
    }
    // Widths are recalculated even on cancel.
    AdjustColWidths();
    update();
}

void TSensGrid::MoveItem(int from, int to) {
    if (from < 0 || from >= FSensorList->Count() || to < 0 || to >= FSensorList->Count()) return;
    FSensorList->Items(from)->SetIndex(to);
    update();
}

void TSensGrid::RowMoved(int from, int to) {
    // Only moves along the items are item moves; in a horizontal grid a row move is ignored.
    if (FVertical) MoveItem(from, to);
}

void TSensGrid::ColumnMoved(int from, int to) {
    if (!FVertical) MoveItem(from, to);
}

void TSensGrid::Setup() { RunSetup(true); }

void TSensGrid::ChangeGridProperties() { RunSetup(false); }

void TSensGrid::RunSetup(bool full) {
    TdlgSetupGrid dlg;
    dlg.frAlign->setVisible(full);
    dlg.cbBorder->setVisible(full);
    dlg.cbTime->setVisible(full);
    // The dialog starts from the current state. The bold-names box is derived from whether any
    // column or row is fixed.
    dlg.frAlign->SetCtlAlign(Align());
    dlg.cbBorder->setChecked(BorderStyle() == bsSingle);
    dlg.cbTime->setChecked(FIsDateTime);
    dlg.cd.Color = Color();
    dlg.cd1.Color = GradientStartColor();
    dlg.cd2.Color = GradientEndColor();
    dlg.fd.TakeFrom(*Font());
    dlg.lvCheckboxes->SetChecked(sgoGridLines, GridLineWidth() > 0);
    dlg.lvCheckboxes->SetChecked(sgoVertical, FVertical);
    dlg.lvCheckboxes->SetChecked(sgoAccumulate, FExpanding);
    dlg.lvCheckboxes->SetChecked(sgoBoldNames, FixedCols() > 0 || FixedRows() > 0);
    dlg.lvCheckboxes->SetChecked(sgoThemes, DrawingStyle() == gdsThemed);
    dlg.lvCheckboxes->SetChecked(sgoColorHeaders, FColoredHeader);
    dlg.lvCheckboxes->SetChecked(sgoValueColors, FColoredValues);
    if (ShowModal(dlg) != mrOk) return;
    SetGridLineWidth(dlg.lvCheckboxes->Checked(sgoGridLines) ? 1 : 0);
    if (full) {
        SetAlign(dlg.frAlign->GetCtlAlign());
        SetBorderStyle(dlg.cbBorder->isChecked() ? bsSingle : bsNone);
        FIsDateTime = dlg.cbTime->isChecked();
    }
    // SetVertical comes before AdjustFixed because AdjustFixed chooses the column or the row by
    // FVertical.
    SetVertical(dlg.lvCheckboxes->Checked(sgoVertical));
    SetDrawingStyle(dlg.lvCheckboxes->Checked(sgoThemes) ? gdsThemed : gdsGradient);
    AdjustFixed(dlg.lvCheckboxes->Checked(sgoBoldNames));
    SetExpanding(dlg.lvCheckboxes->Checked(sgoAccumulate));
    FColoredHeader = dlg.lvCheckboxes->Checked(sgoColorHeaders);
    FColoredValues = dlg.lvCheckboxes->Checked(sgoValueColors);
    SetColor(dlg.cd.Color);
    dlg.fd.ApplyTo(*Font());
    SetGradientStartColor(dlg.cd1.Color);
    SetGradientEndColor(dlg.cd2.Color);
    AdjustCount();
    update();
}

void TSensGrid::mousePressEvent(QMouseEvent* e) {
    // A right press selects the cell first, so that the popup menu acts on it.
    if (e->button() == Qt::RightButton) {
        // A synthetic left press and release at the same point moves the selection to the cell
        // under the pointer.
        QMouseEvent left(QEvent::MouseButtonPress, e->position(), e->globalPosition(), Qt::LeftButton, Qt::LeftButton,
                         e->modifiers());
        TCustomGrid::mousePressEvent(&left);
        TCustomGrid::mouseReleaseEvent(&left);
    }
    TCustomGrid::mousePressEvent(e);
}

void TSensGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    TCustomGrid::mouseDoubleClickEvent(e);
    // At run time only; in the designer a double click does not open the dialog.
    if (e->button() == Qt::LeftButton && !IsDesigning()) ChangeGridProperties();
}

void TSensGrid::wheelEvent(QWheelEvent* e) {
    if (RowCount() <= 1) return e->ignore();
    // Qt reports 120 units per wheel notch.
    const int notches = e->angleDelta().y() / 120;
    // When the selection is on a fixed row or beyond the last row, the wheel first selects the top
    // visible row, or the bottom visible one when scrolling down, clamped to the scrolling rows.
    if (notches != 0 && (Row() < FixedRows() || Row() >= RowCount())) {
        const int row = notches < 0 ? TopRow() + std::max(1, VisibleRowCount()) - 1 : TopRow();
        SetSelection(1, std::clamp(row, FixedRows(), RowCount() - 1));
    }
    TCustomGrid::wheelEvent(e);
}

void TSensGrid::leaveEvent(QEvent* e) {
    TCustomGrid::leaveEvent(e);
    // The pointer going into the grid's own popup menu is no leaving: the
    // menu's commands act on the selected item. The menu may not be the
    // application's popup yet when its window, shown, takes the pointer.
    const auto* menu = qobject_cast<TPopupMenu*>(PopupMenu());
    const bool ownMenuShown = menu && menu->PopupComponent() == this && menu->Menu()->isVisible();
    // With no popup open, the selection is cleared when the pointer leaves.
    if (!QApplication::activePopupWidget() && !ownMenuShown) SetSelection(-1, -1);
}

void TSensGrid::contextMenuEvent(QContextMenuEvent* e) {
    auto* menu = qobject_cast<TPopupMenu*>(PopupMenu());
    // Ignored when there is no menu, it does not pop up automatically, or the grid is being
    // designed, so the event passes on.
    if (!menu || !menu->AutoPopup() || IsDesigning()) return e->ignore();
    menu->Popup(this, e->globalPos());
    e->accept();
}

WK_REGISTER_CLASS(TSensGrid)
