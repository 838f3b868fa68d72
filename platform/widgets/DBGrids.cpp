/*
 * Binds a dataset to data-aware controls and shows its records in a grid. TDataSource registers
 * one listener on its dataset and forwards each event through OnEvent and OnDataChange. TDBGrid
 * takes the source's OnEvent, and DataSourceEvent sends each event to one of four places:
 * DataChanged (recount and reread), RecordChanged (one posted row), CurrentMoved (the selection
 * follows the cursor), or a plain repaint. The grid caches the display texts of the rows in view
 * in FTexts, keyed by data row, and DrawCell paints only from that cache; ReadRowsInView refills
 * the cache after scrolling or resizing. FReading, set through TFlagSet, keeps the nested calls
 * made by layout and selection from reading rows or laying out again until the outer step ends.
 */
#include "DBGrids.h"

#include "ClassRegistry.h"
#include "DebugOutput.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

WK_REGISTER_CLASS(TDataSource)
WK_REGISTER_CLASS(TDBGrid)

// ---- data source ----

TDataSource::TDataSource(QObject* owner) : TComponent(owner) {}

// Detaching first removes the listener, so the dataset never calls back into a freed source.
TDataSource::~TDataSource() { SetDataSet(nullptr); }

// Setting the same dataset again does nothing, so no listener is registered twice. Swapping
// datasets drops the old listener and the destroyed connection before attaching to the new one.
void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == FDataSet) return;
    if (FDataSet) {
        FDataSet->RemoveDataListener(FListener);
        QObject::disconnect(FDestroyed);
    }
    FDataSet = dataSet;
    FListener = 0;
    if (!FDataSet) return;
    // Every event reaches OnEvent. OnDataChange skips deUpdateState, and it receives the field
    // only for deFieldChange; any other event gives it null.
    FListener = FDataSet->AddDataListener([this](TDataEvent event, TField* field) {
        if (OnEvent) OnEvent(event, field);
        if (OnDataChange && event != TDataEvent::deUpdateState)
            OnDataChange(event == TDataEvent::deFieldChange ? field : nullptr);
    });
    // A dataset that goes first leaves the source without one.
    FDestroyed = QObject::connect(FDataSet, &QObject::destroyed, this, [this] {
        // The dataset is being destroyed, so its listener is dropped without RemoveDataListener.
        // Bound controls then hear deDataSetChange with the source now empty.
        FDataSet = nullptr;
        FListener = 0;
        if (OnEvent) OnEvent(TDataEvent::deDataSetChange, nullptr);
    });
    // Controls bound before the change hear that the dataset was replaced.
    if (OnEvent) OnEvent(TDataEvent::deDataSetChange, nullptr);
}

// ---- columns ----

void TColumnTitle::SetCaption(const QString& v) {
    FCaption = v;
    emit Changed();
}

// Copies only the caption from another title; any other source goes to the base class.
void TColumnTitle::Assign(const TPersistent* source) {
    if (auto* t = qobject_cast<const TColumnTitle*>(source)) {
        SetCaption(t->FCaption);
        return;
    }
    TPersistent::Assign(source);
}

TColumn::TColumn(TCollection* collection) : TCollectionItem(collection), FTitle(new TColumnTitle(this)) {
    // A change of the title counts as a change of the column, so the collection hears it.
    connect(FTitle, &TPersistent::Changed, this, [this] { ItemChanged(); });
}

void TColumn::SetFieldName(const QString& v) {
    FFieldName = v;
    ItemChanged();
}

void TColumn::SetWidth(int v) {
    // Widths stay between 0 and MaxCount: for example, a negative width becomes 0.
    FWidth = std::clamp(v, 0, TCustomGrid::MaxCount);
    ItemChanged();
}

void TColumn::SetVisible(bool v) {
    FVisible = v;
    ItemChanged();
}

TField* TColumn::Field() const {
    // The field is found through the grid that owns the column's collection. The result is null
    // when there is no collection, no grid or no active dataset, or when no field has the name.
    auto* grid = Collection() ? qobject_cast<TDBGrid*>(Collection()->Owner()) : nullptr;
    TDataSet* ds = grid ? grid->DataSet() : nullptr;
    return ds && ds->Active() ? ds->FindField(FFieldName) : nullptr;
}

QString TColumn::TitleText() const {
    if (!FTitle->Caption().isEmpty()) return FTitle->Caption();
    if (const TField* f = Field()) return f->DisplayLabel();
    auto* grid = Collection() ? qobject_cast<TDBGrid*>(Collection()->Owner()) : nullptr;
    // Without a field, FieldTitles supplies the title, and an entry missing there falls back to
    // the field name itself.
    return grid ? grid->FieldTitles.value(FFieldName, FFieldName) : FFieldName;
}

void TColumn::Assign(const TPersistent* source) {
    // Copies the fields directly and signals once through ItemChanged, instead of once per setter.
    if (auto* c = qobject_cast<const TColumn*>(source)) {
        FFieldName = c->FFieldName;
        FWidth = c->FWidth;
        FVisible = c->FVisible;
        FTitle->Assign(c->FTitle);
        ItemChanged();
        return;
    }
    TCollectionItem::Assign(source);
}

namespace {
// Keeps the grid's cells in step with its columns.
class TDBGridColumns : public TCollection {
public:
    explicit TDBGridColumns(TDBGrid* grid) : TCollection(&TColumn::staticMetaObject, grid), FGrid(grid) {}
    std::function<void()> OnUpdate;

protected:
    // Each change the collection reports runs OnUpdate, whatever the item.
    void Update(TCollectionItem* item) override {
        Q_UNUSED(item);
        if (OnUpdate) OnUpdate();
    }

private:
    TDBGrid* FGrid;
};
}  // namespace

// ---- grid ----

TDBGrid::TDBGrid(QObject* owner) : TCustomGrid(owner) {
    auto* columns = new TDBGridColumns(this);
    // Every change of the columns lays the grid out again, except while FReading marks a step that
    // lays it out once at its end.
    columns->OnUpdate = [this] {
        if (!FReading) LayoutColumns();
    };
    FColumns = columns;
    // Starts with no fixed columns; LayoutColumns then gives one column and two rows, with the
    // title row fixed.
    SetFixedCols(0);
    SetOptions(TGridOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goColMoving));
    SetDefaultRowHeight(18);
    LayoutColumns();
}

TDBGrid::~TDBGrid() {
    // Marks reading, so dropping the source does not refill a grid that is being destroyed.
    FReading = true;
    SetDataSource(nullptr);
    DestroyComponent();
}

TComponent* TDBGrid::DataSourceComponent() const { return FDataSource; }

void TDBGrid::SetDataSourceComponent(TComponent* v) { SetDataSource(qobject_cast<TDataSource*>(v)); }

// The grid takes over the source's OnEvent, replacing any handler set there, and clears the old
// source's OnEvent so it stops calling this grid. FreeNotification lets Notification forget a
// source that is freed first.
void TDBGrid::SetDataSource(TDataSource* source) {
    if (source == FDataSource) return;
    if (FDataSource) {
        FDataSource->OnEvent = nullptr;
        RemoveFreeNotification(FDataSource);
    }
    FDataSource = source;
    if (FDataSource) {
        FreeNotification(FDataSource);
        FDataSource->OnEvent = [this](TDataEvent event, TField*) { DataSourceEvent(event); };
    }
    if (!FReading) DataChanged();
}

void TDBGrid::Notification(TComponentBase* component, TOperation operation) {
    TCustomGrid::Notification(component, operation);
    // A freed data source leaves the grid without a source, and DataChanged empties it.
    if (operation == TOperation::opRemove && FDataSource && component == static_cast<TComponentBase*>(FDataSource)) {
        FDataSource = nullptr;
        if (!FReading) DataChanged();
    }
}

void TDBGrid::Loaded() {
    TCustomGrid::Loaded();
    // DataChanged returns early while the form loads, so the rows are read once, when loading
    // ends.
    DataChanged();
}

void TDBGrid::SetDBOptions(TDBGridOptions v) {
    // The options affect only drawing, so a repaint is enough.
    FDBOptions = v;
    update();
}

void TDBGrid::DataSourceEvent(TDataEvent event) {
    switch (event) {
        case TDataEvent::deFieldChange: update(); return;
        case TDataEvent::deRecordChange: RecordChanged(false); return;
        case TDataEvent::deRecordInserted: RecordChanged(true); return;
        case TDataEvent::deDataSetScroll: CurrentMoved(); return;
        case TDataEvent::deUpdateState: {
            // A new state alone changes no row read.
            const TDataSet* ds = DataSet();
            // Rows already read from this same active dataset stay valid across a state change.
            // Otherwise nothing cached matches the dataset, and everything is read again.
            if (ds && ds->Active() && FRowsOf == ds)
                update();
            else
                DataChanged();
            return;
        }
        case TDataEvent::deDataSetChange: DataChanged(); return;
    }
}

namespace {
// Sets a flag for the life of the object, also when the work raises.
class TFlagSet {
public:
    // Sets the flag true, and false again when the object goes out of scope, including unwinding
    // from an exception.
    explicit TFlagSet(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagSet() { FFlag = false; }
    TFlagSet(const TFlagSet&) = delete;
    TFlagSet& operator=(const TFlagSet&) = delete;

private:
    bool& FFlag;
};
}  // namespace

void TDBGrid::DataChanged() {
    // Returns early for re-entrant calls from the layout and selection steps below, and for calls
    // made while loading.
    if (FReading || IsLoading()) return;
    TDataSet* ds = DataSet();
    {
        // While the flag is set, collection updates skip LayoutColumns and the TopLeftChanged from
        // SetTopRow skips ReadRowsInView; both run once below instead.
        TFlagSet reading(FReading);
        const bool active = ds && ds->Active();
        // Columns are rebuilt when there are none or they are still the default ones; stored
        // columns (FDefaultColumns false) stay. Example: a field with DisplayWidth 10, in a font
        // averaging 7 pixels per character, gets a column 10 * 7 + 4 = 74 pixels wide.
        if (active && (FColumns->Count() == 0 || FDefaultColumns)) {
            // Columns of their own until the form gives stored ones.
            FColumns->Clear();
            for (int i = 0; i < ds->FieldCount(); ++i) {
                const TField* f = ds->Fields(i);
                if (!f->Visible) continue;
                auto* c = qobject_cast<TColumn*>(FColumns->Add());
                c->SetFieldName(f->FieldName());
                if (f->DisplayWidth > 0) c->SetWidth(f->DisplayWidth * fontMetrics().averageCharWidth() + 4);
            }
            FDefaultColumns = true;
        }
        // While a record is edited or inserted the data set cannot move to
        // read rows: those read stay.
        const bool browse = active && ds->State() == TDataSetState::dsBrowse;
        // In dsEdit or dsInsert on the same dataset, the row count and texts are kept. A browse
        // state, a closed dataset or a different dataset clears them, and FRowsOf is set only when
        // browsing.
        if (browse || !active || FRowsOf != ds) {
            FTexts.clear();
            FRowCount = 0;
            FRowsOf = browse ? ds : nullptr;
            if (browse && !ds->IsEmpty()) {
                FRowCount = ds->RecordCount();
                // A data set that does not count its records is counted by walking it.
                if (FRowCount < 0) ds->ReadRecords(1, MaxRowCount, [this](int RecNo) { FRowCount = RecNo; });
            }
        }
        LayoutColumns();
        if (browse && FRowCount > 0) {
            // The grid row is the data row plus one for the title row: a dataset on RecNo 1
            // (CurrentRow 0) selects grid row 1. A column below 0 becomes 0.
            SetSelection(std::max(Col(), 0), std::max(CurrentRow(), 0) + 1);
            FillView();
        }
    }
    // This call is outside the FReading block, so it reads the rows that the new top shows.
    ReadRowsInView();
}

int TDBGrid::CurrentRow() const {
    const TDataSet* ds = DataSet();
    // RecNo counts from 1, so RecNo 5 is row 4; a RecNo of 0 or less gives -1.
    return ds && ds->Active() ? std::max(ds->RecNo(), 0) - 1 : -1;
}

// One text per column, in column order, empty when the column's field is not found; these are the
// indices DrawCell and ColumnMoved use.
QStringList TDBGrid::ActiveRowTexts() const {
    QStringList texts;
    const TDataSet* ds = DataSet();
    for (int c = 0; c < FColumns->Count(); ++c) {
        const TField* f = ds ? ds->FindField(Column(c)->FieldName()) : nullptr;
        texts << (f ? f->DisplayText() : QString());
    }
    return texts;
}

void TDBGrid::ReadRowsInView() {
    TDataSet* ds = DataSet();
    // Reads only from the dataset FRowsOf names, and only in browse state.
    if (FReading || !ds || FRowsOf != ds || FRowCount == 0 || ds->State() != TDataSetState::dsBrowse) return;
    // The whole rows that fit, and one more shown in part at the bottom.
    const int first = std::max(TopRow(), 1) - 1;
    const int last = std::min(FRowCount - 1, first + RowsThatFit());
    std::erase_if(FTexts, [&](const auto& row) { return row.first < first || row.first > last; });
    {
        TFlagSet reading(FReading);
        for (int r = first; r <= last; ++r) {
            if (FTexts.count(r)) continue;
            // Each run of unread rows is read in one call. With rows 0 to 3 cached and 4 to 9 not,
            // a single ReadRecords(5, 10) fills rows 4 to 9, each RecNo stored at RecNo - 1.
            int end = r;
            while (end < last && !FTexts.count(end + 1)) ++end;
            ds->ReadRecords(r + 1, end + 1, [this](int RecNo) { FTexts[RecNo - 1] = ActiveRowTexts(); });
            r = end;
        }
    }
    // Number columns grow to fit the new texts before the repaint.
    FitNumberColumns();
    update();
}

void TDBGrid::RecordChanged(bool Inserted) {
    TDataSet* ds = DataSet();
    if (FReading || IsLoading()) return;
    // A record being edited shows what was posted until it is posted again.
    if (!ds || ds->State() != TDataSetState::dsBrowse) {
        update();
        return;
    }
    const int row = CurrentRow();
    // The row must be one the cache can hold. An insert may land one past the end (row ==
    // FRowCount, an append); an edited record must be inside the count.
    if (FRowsOf != ds || row < 0 || row > FRowCount || (!Inserted && row == FRowCount)) {
        // A record the grid cannot place: all is read again.
        DataChanged();
        return;
    }
    {
        TFlagSet reading(FReading);
        if (Inserted) {
            ++FRowCount;
            std::map<int, QStringList> moved;
            // Cached rows at or below the inserted one move down a row: with row 3, cached rows 2,
            // 3 and 5 become 2, 4 and 6, freeing 3 for the new record.
            for (auto& [r, texts] : FTexts) moved.emplace(r < row ? r : r + 1, std::move(texts));
            FTexts = std::move(moved);
            // Grows the grid's RowCount by the new row.
            LayoutColumns();
        }
        QStringList texts = ActiveRowTexts();
        FitNumberColumns(texts);
        FTexts[row] = std::move(texts);
        SetSelection(std::max(Col(), 0), row + 1);
        FillView();
    }
    // Rows that came into view (an insert above it moves it).
    ReadRowsInView();
    update();
}

void TDBGrid::CurrentMoved() {
    TDataSet* ds = DataSet();
    if (FReading || IsLoading()) return;
    const int row = CurrentRow();
    // A cursor outside the rows counted, or a different dataset, means the count is stale.
    if (!ds || FRowsOf != ds || row < 0 || row >= FRowCount) {
        DataChanged();
        return;
    }
    {
        TFlagSet reading(FReading);
        SetSelection(std::max(Col(), 0), row + 1);
        FillView();
    }
    ReadRowsInView();
}

void TDBGrid::TopLeftChanged() {
    try {
        // An exception from reading rows becomes a debug line, so the scroll that caused it still
        // completes.
        ReadRowsInView();
    } catch (const std::exception& e) {
        OutputDebugString(QStringLiteral("TDBGrid.TopLeftChanged: ") + QString::fromUtf8(e.what()));
    }
}

int TDBGrid::RowsThatFit() const {
    const QRect client = ClientRect();
    int titles = 0;
    for (int r = 0; r < FixedRows(); ++r) titles += RowHeights(r) + GridLineWidth();
    const int height = client.height() - titles;
    const int row = DefaultRowHeight();
    // Example: a client 200 pixels high, one 18-pixel title row and 1-pixel lines leave 181
    // pixels, so the result is 1 + (181 - 18) / 19 = 9 rows. A height under one row gives 0.
    return height < row ? 0 : 1 + (height - row) / (row + GridLineWidth());
}

void TDBGrid::FillView() {
    const int rows = DataRowCount();
    if (rows == 0) return;
    const int fit = std::max(1, RowsThatFit());
    // Grid row r shows data row r - 1: the last one is grid row `rows`.
    int top = std::min(TopRow(), std::max(1, rows - fit + 1));
    const int current = Row();
    // The top then moves just enough to show the selected row.
    if (current >= 1 && current <= rows) {
        if (current < top) top = current;
        if (current >= top + fit) top = current - fit + 1;
    }
    if (top != TopRow()) SetTopRow(top);
}

void TDBGrid::resizeEvent(QResizeEvent* e) {
    TCustomGrid::resizeEvent(e);
    try {
        FillView();
        ReadRowsInView();
    } catch (const std::exception& x) {
        OutputDebugString(QStringLiteral("TDBGrid.resizeEvent: ") + QString::fromUtf8(x.what()));
    }
}

void TDBGrid::FitNumberColumns() {
    // Columns only widen, never narrow; fields that are not numbers are skipped.
    for (const auto& row : FTexts) FitNumberColumns(row.second);
}

void TDBGrid::FitNumberColumns(const QStringList& Texts) {
    for (int c = 0; c < FColumns->Count(); ++c) {
        const TField* f = Column(c)->Field();
        if (!f || (f->DataType() != TFieldType::ftFloat && f->DataType() != TFieldType::ftInteger)) continue;
        const int wide = fontMetrics().horizontalAdvance(Texts.value(c));
        // The cell's text keeps 2 pixels each side, as DrawCell draws it.
        if (wide > 0 && Column(c)->Width() < wide + 4) Column(c)->SetWidth(wide + 4);
    }
}

void TDBGrid::LayoutColumns() {
    // There is always at least one column and, with the title row, two rows, so fixed row 1 stays
    // valid for an empty dataset. Hidden columns get width 0.
    SetColCount(std::max(1, FColumns->Count()));
    for (int c = 0; c < FColumns->Count(); ++c) SetColWidths(c, Column(c)->Visible() ? Column(c)->Width() : 0);
    SetRowCount(1 + std::max(1, FRowCount));
    if (FixedRows() != 1) SetFixedRows(1);
    update();
}

QString TDBGrid::CellText(int column, int row) const {
    // Rows outside the count give empty text; an uncached row is read alone through the dataset.
    if (row < 0 || row >= FRowCount) return {};
    if (const auto it = FTexts.find(row); it != FTexts.end()) return it->second.value(column);
    TDataSet* ds = DataSet();
    QString text;
    if (ds && FRowsOf == ds)
        ds->ReadRecords(row + 1, row + 1, [&](int) { text = ActiveRowTexts().value(column); });
    return text;
}

void TDBGrid::DrawCell(QPainter& p, int col, int row, const QRect& rect) {
    const QRect text = rect.adjusted(2, 0, -2, 0);
    p.setPen(palette().color(QPalette::WindowText));
    // Row 0 holds the titles; columns past the collection draw nothing there.
    if (row == 0) {
        if (col < FColumns->Count()) p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, Column(col)->TitleText());
        return;
    }
    // With dgRowSelect the whole current row highlights, otherwise only the current cell. Nothing
    // highlights on an empty dataset, or without focus unless dgAlwaysShowSelection is set.
    const bool selected = row == Row() && (FDBOptions.testFlag(dgRowSelect) || col == Col()) && FRowCount > 0;
    if (selected && (hasFocus() || FDBOptions.testFlag(dgAlwaysShowSelection))) {
        p.fillRect(rect, palette().color(QPalette::Highlight));
        p.setPen(palette().color(QPalette::HighlightedText));
    }
    const TField* f = col < FColumns->Count() ? Column(col)->Field() : nullptr;
    // Number fields align right, matching how FitNumberColumns sizes them.
    const bool number = f && (f->DataType() == TFieldType::ftFloat || f->DataType() == TFieldType::ftInteger);
    // Only the rows read are drawn: painting never moves the data set.
    const auto read = FTexts.find(row - 1);
    if (read != FTexts.end())
        p.drawText(text, Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft), read->second.value(col));
    // The handler runs after the default text, so it can draw over it.
    if (OnDrawColumnCell && col < FColumns->Count()) OnDrawColumnCell(rect, col, Column(col));
}

void TDBGrid::ColumnMoved(int from, int to) {
    // The base MoveColumn has already moved the widths. Here the column item and each cached row's
    // texts move too, so column indices still match. FReading makes any collection update skip
    // LayoutColumns during the move.
    FReading = true;
    Column(from)->SetIndex(to);
    for (auto& row : FTexts) row.second.move(from, to);
    FReading = false;
    if (OnColumnMoved) OnColumnMoved(from, to);
}

void TDBGrid::mousePressEvent(QMouseEvent* e) {
    TCustomGrid::mousePressEvent(e);
    if (e->button() != Qt::LeftButton) return;
    int c = -1, r = -1;
    MouseToCell(e->position().toPoint(), c, r);
    // The base class clamps a press on the title row onto grid row 1, but r stays 0, so such a
    // press leaves the dataset where it is.
    if (r >= 1) FollowSelection();
}

void TDBGrid::wheelEvent(QWheelEvent* e) {
    // The row is taken before the base handles the wheel, so the dataset moves only when the
    // selection did.
    const int row = Row();
    TCustomGrid::wheelEvent(e);
    FollowSelectionFrom(row, "TDBGrid.wheelEvent: ");
}

void TDBGrid::keyPressEvent(QKeyEvent* e) {
    const int row = Row();
    TCustomGrid::keyPressEvent(e);
    FollowSelectionFrom(row, "TDBGrid.keyPressEvent: ");
}

void TDBGrid::FollowSelectionFrom(int row, const char* handler) {
    // A data set that cannot move (a lost database) leaves a debug line, not the event handler.
    try {
        if (Row() != row) FollowSelection();
    } catch (const std::exception& x) {
        OutputDebugString(QString::fromLatin1(handler) + QString::fromUtf8(x.what()));
    }
}

void TDBGrid::FollowSelection() {
    TDataSet* ds = DataSet();
    if (FReading || !ds || !ds->Active()) return;
    const int row = Row();
    // Grid row r is RecNo r, since the title row shifts the zero-based data row by one.
    if (row < 1 || row > FRowCount) return;
    if (ds->RecNo() != row) ds->SetRecNo(row);
    // A dataset that could not move keeps the highlight on its own record.
    if (ds->RecNo() != row) DataChanged();
}

void TDBGrid::mouseReleaseEvent(QMouseEvent* e) {
    TCustomGrid::mouseReleaseEvent(e);
    if (OnMouseUp) OnMouseUp(e->button(), e->position().toPoint());
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    TCustomGrid::mouseDoubleClickEvent(e);
    if (OnDblClick) OnDblClick();
}
