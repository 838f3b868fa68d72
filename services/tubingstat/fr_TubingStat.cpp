/*
 * Shows the statistics rows in a read-only grid bound to the module's data set through
 * dsrcTubingStat, with a one-row strip of sums below whose columns, widths and left column follow
 * the grid's. FTubingSumTimingIndexs maps each grid column, in its current order, to the sum that
 * dsrcTubingStatDataChange asks the module for. A 500 ms timer runs ActionUpdate while the frame
 * is visible: it binds to a module that appeared or vanished, enables the commands and refreshes
 * the sums. On reading a stored form, DefineProperties drops the frame's own grid and strip.
 * Loaded then adopts the stored ones, or rebuilds both, and sets them up again.
 */
#include "fr_TubingStat.h"

#include "ComponentStreaming.h"
#include "DBGrids.h"
#include "Menus.h"
#include "ModalDialogs.h"
#include "StringGrid.h"
#include "UIServices.h"
#include "WKConsts.h"
#include "dlg_SetupTubingStatFrame.h"
#include "dlg_TubingStatEdit.h"
#include "dm_TubingStat.h"
#include "fr_Align.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QCheckBox>
#include <QFontMetrics>
#include <QTimer>
#include <QToolBar>

namespace {
// Parallel to kTitles: entry i of one names the field whose title is entry i of the other, and
// both loops below walk them by the same index. Index 0 is the start column, and index 6 gets a
// wider minimum in CreateGrids.
const char* const kColumns[] = {"STARTTIME",       "SENSORDEPTH",        "RUNNO",          "ITEMNO",
                                "SUBITEMNO",       "VSL_ISBHA",          "ITEMMODEL",      "SURVEYDEPTH",
                                "SUMWEIGHT",       "VSL_COMMONTIME",     "VSL_MUDCIRCULATIONTIME",
                                "VSL_DRILLTIME",   "VSL_SLIDEDRILLTIME", "VSL_ROTARYDRILLTIME",
                                "VSL_CONNECTIONTIME", "VSL_PULLOUTTIME", "VSL_RUNINTIME"};
const char* const kTitles[] = {"Начало",          "Глубина",        "№ рейса",         "№ элемента",
                               "№ сегмента",      "КНБК",           "Типоразмер",      "Глубина по свечам",
                               "Суммарный вес",   "Общее время",    "Циркуляция",      "Бурение",
                               "Бурение слайдом", "Бурение ротором", "Наращивание",    "Подъём",
                               "Спуск"};
constexpr int kUpdateInterval = 500;  // ms between command updates while shown
// The widest text of the start column, and a cell's room around its text.
const QString kStartTimeSample = QStringLiteral("00.00.0000 00:00:00");
constexpr int kCellMargin = 10;
}  // namespace

TfrTubingStat::TfrTubingStat(QObject* owner) : TControl(owner) {
    SetState(TComponentStateItem::csInline, true);
    SetBounds(0, 0, 640, 240);
    dsrcTubingStat = new TDataSource(this);
    dsrcTubingStat->SetName(QStringLiteral("dsrcTubingStat"));
    // A null field means the whole record or data set changed, and dsrcTubingStatDataChange treats
    // it as a full refresh of the strip.
    dsrcTubingStat->OnDataChange = [this](TField* f) { dsrcTubingStatDataChange(f); };

    // Each command starts disabled until ActionUpdate decides. A std::exception thrown by its body
    // is written to the debug log instead of leaving the Qt slot.
    auto action = [this](const QString& caption, const QString& hint, std::function<void()> run) {
        auto* a = new QAction(caption, this);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this, run = std::move(run)] {
            try {
                run();
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("TfrTubingStat.ActionExecute: %1").arg(QString::fromUtf8(e.what())));
            }
        });
        return a;
    };
    // The module is looked up again at run time, since it can be gone between the last enabling
    // and the click.
    actCopy = action("Копировать", "Копировать строку", [] {
        if (dmTubingStat()) dmTubingStat()->CopyToClipboard(false);
    });
    actCopyAll = action("Копировать всё", "Копировать все", [] {
        if (dmTubingStat()) dmTubingStat()->CopyToClipboard(true);
    });
    actCopyAllTubing = action("Копировать по свечам", "Копировать сумму по свечам", [] {
        if (dmTubingStat()) dmTubingStat()->CopyTubingsToClipboard();
    });
    actEdit = action("Редактировать", "Редактировать строку", [this] { actEditExecute(); });
    actDelete = action("Удалить", "Удалить строку", [this] { actDeleteExecute(); });

    // The tool bar stands in a strip of its own above the grid.
    auto* bar = new TControl(this);
    bar->SetParentWidget(this);
    bar->SetAlign(alTop);
    bar->SetHeight(26);
    tbStat = new QToolBar(bar);
    tbStat->setGeometry(0, 0, 600, 26);
    tbStat->setIconSize(QSize(16, 16));
    tbStat->addAction(actCopy);
    tbStat->addAction(actCopyAll);
    tbStat->addAction(actCopyAllTubing);
    tbStat->addSeparator();
    tbStat->addAction(actEdit);
    tbStat->addAction(actDelete);

    pmTubingStat = new TPopupMenu(this);
    pmTubingStat->SetName(QStringLiteral("pmTubingStat"));
    QMenu* menu = pmTubingStat->Menu();
    menu->addAction(actEdit);
    menu->setDefaultAction(actEdit);
    menu->addAction(actCopy);
    menu->addAction(actCopyAll);
    menu->addAction(actCopyAllTubing);
    menu->addSeparator();
    // The menu's delete entry is its own action with a different caption. It forwards to actDelete
    // and copies actDelete's enabled state whenever that changes, starting disabled like it.
    QAction* deleteItem = menu->addAction(QStringLiteral("Удалить..."));
    connect(deleteItem, &QAction::triggered, actDelete, &QAction::trigger);
    connect(actDelete, &QAction::changed, deleteItem, [deleteItem, this] { deleteItem->setEnabled(actDelete->isEnabled()); });
    deleteItem->setEnabled(false);

    // Order matters: UpdateSumLinks needs both grids, ActionUpdate needs the actions, and the
    // timer starts only once all of them exist.
    CreateGrids();
    BindDataSet();
    UpdateSumLinks();
    ActionUpdate();
    FUpdateTimer = new QTimer(this);
    FUpdateTimer->setInterval(kUpdateInterval);
    connect(FUpdateTimer, &QTimer::timeout, this, [this] {
        // A hidden frame does no polling; ActionUpdate runs again once it is shown.
        if (isVisible()) ActionUpdate();
    });
    FUpdateTimer->start();
}

TfrTubingStat::~TfrTubingStat() {
    FTubingSumTimingIndexs.clear();
    DestroyComponent();
}

void TfrTubingStat::CreateGrids() {
    grTubingStat = new TDBGrid(this);
    grTubingStat->SetName(QStringLiteral("grTubingStat"));
    grTubingStat->SetParentWidget(this);
    SetupGrid();
    const QFontMetrics metrics(grTubingStat->font());
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        auto* c = qobject_cast<TColumn*>(grTubingStat->Columns()->Add());
        c->SetFieldName(QString::fromLatin1(kColumns[i]));
        // Width is the wider of a minimum and the text plus margin. Example: a title 40 px wide
        // gives max(64, 50) = 64. The start column measures the date-and-time sample, not its
        // title.
        const int text = metrics.horizontalAdvance(i == 0 ? kStartTimeSample : QString::fromUtf8(kTitles[i]));
        c->SetWidth(std::max(i == 6 ? 110 : 64, text + kCellMargin));
    }
    sgSumTimings = new TStringGrid(this);
    sgSumTimings->SetName(QStringLiteral("sgSumTimings"));
    sgSumTimings->SetParentWidget(this);
    SetupStrip();
}

// Only widens: a column already at least as wide as needed keeps its width, so a width set by the
// user survives. The strip's matching column is widened with it.
void TfrTubingStat::FitColumns(bool ToTitles) {
    if (!grTubingStat) return;
    const QFontMetrics metrics(grTubingStat->font());
    for (int i = 0; i < grTubingStat->Columns()->Count(); ++i) {
        TColumn* c = grTubingStat->Column(i);
        // Found by field name rather than position, because columns can be moved.
        const bool start = c->FieldName() == QLatin1String(kColumns[0]);
        if (!c->Visible() || (!start && !ToTitles)) continue;
        const QString widest = start ? kStartTimeSample : c->TitleText();
        const int width = metrics.horizontalAdvance(widest) + kCellMargin;
        if (c->Width() >= width) continue;
        c->SetWidth(width);
        if (sgSumTimings && i < sgSumTimings->ColCount()) sgSumTimings->SetColWidths(i, width);
    }
}

bool TfrTubingStat::eventFilter(QObject* watched, QEvent* event) {
    // Returns the base filter's answer, so the font change still reaches the grid.
    if (watched == grTubingStat && event->type() == QEvent::FontChange) FitColumns(false);
    return TControl::eventFilter(watched, event);
}

void TfrTubingStat::SetupGrid() {
    grTubingStat->installEventFilter(this);
    grTubingStat->SetAlign(alClient);
    grTubingStat->SetReadOnly(true);
    grTubingStat->SetDBOptions(grTubingStat->DBOptions() | TDBGrid::dgRowSelect | TDBGrid::dgAlwaysShowSelection);
    grTubingStat->SetDataSource(dsrcTubingStat);
    // Without the statistics module (the designer) the fields give no titles.
    for (size_t i = 0; i < std::size(kColumns); ++i)
        grTubingStat->FieldTitles.insert(QString::fromLatin1(kColumns[i]), QString::fromUtf8(kTitles[i]));
    // The menu belongs to the frame, not to the stored grid: it is opened here.
    grTubingStat->setContextMenuPolicy(Qt::CustomContextMenu);
    // ActionUpdate runs first so the menu opens with the enabled states of this moment, not of the
    // last timer tick.
    connect(grTubingStat, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        ActionUpdate();
        pmTubingStat->Popup(grTubingStat, grTubingStat->mapToGlobal(pos));
    });
}

void TfrTubingStat::SetupStrip() {
    sgSumTimings->SetAlign(alBottom);
    sgSumTimings->SetHeight(20);
    sgSumTimings->SetRowCount(1);
    sgSumTimings->SetFixedRows(0);
    if (sgSumTimings->ColCount() > 0) sgSumTimings->SetFixedCols(0);
    sgSumTimings->SetDefaultRowHeight(18);
    sgSumTimings->SetEnabled(false);
    // The strip scrolls with the grid, never by itself.
    sgSumTimings->SetScrollBars(TCustomGrid::ssNone);
    sgSumTimings->SetHint(QStringLiteral("Суммарная статистика по свечам"));
    sgSumTimings->SetShowHint(true);
    sgSumTimings->Font()->SetStyle(sgSumTimings->Font()->Style() | TFont::fsBold);
}

void TfrTubingStat::BindDataSet() {
    TdmTubingStat* m = dmTubingStat();
    TDataSet* want = m ? &m->dsTubingStat : nullptr;
    // Rebound only when it differs, since ActionUpdate calls this on every timer tick. For the
    // same reason the connection below is unique: repeated calls do not stack slots.
    if (dsrcTubingStat->DataSet() != want) dsrcTubingStat->SetDataSet(want);
    // Sums read away from the main thread are shown when they come.
    if (m) connect(m, &TdmTubingStat::SumsChanged, this, &TfrTubingStat::ShowSums, Qt::UniqueConnection);
}

// The queued sums take the full-refresh path.
void TfrTubingStat::ShowSums() { dsrcTubingStatDataChange(nullptr); }

void TfrTubingStat::SetCtl3D(bool v) {
    FCtl3D = v;
    if (grTubingStat) grTubingStat->SetBorderStyle(v ? TCustomGrid::bsSingle : TCustomGrid::bsNone);
}

// The strip keeps at least one column even when the grid has none. A column's sum index comes from
// its field's Tag when the field exists, otherwise from the field name.
void TfrTubingStat::UpdateSumLinks() {
    if (sgSumTimings) sgSumTimings->SetSelection(-1, -1);
    if (dmTubingStat() && grTubingStat && sgSumTimings) {
        const int n = grTubingStat->Columns()->Count();
        sgSumTimings->SetColCount(std::max(1, n));
        if (sgSumTimings->FixedCols() != 0) sgSumTimings->SetFixedCols(0);
        FTubingSumTimingIndexs.assign(size_t(n), -1);
        for (int i = 0; i < n; ++i) {
            sgSumTimings->SetColWidths(i, grTubingStat->ColWidths(i));
            const TField* f = grTubingStat->Column(i)->Field();
            FTubingSumTimingIndexs[size_t(i)] = f ? f->Tag : TdmTubingStat::SumIndex(grTubingStat->Column(i)->FieldName());
        }
        dsrcTubingStatDataChange(nullptr);
    }
    if (grTubingStat) {
        grTubingStat->OnColumnMoved = [this](int, int) { grTubingStatColumnMoved(); };
        grTubingStat->OnDblClick = [this] { grTubingStatDblClick(); };
        // Painting and scrolling both keep the strip's left column on the grid's, because the
        // strip has no scroll bars of its own.
        grTubingStat->OnDrawColumnCell = [this](const QRect&, int, TColumn*) { SetLeftVisibleGridCol(); };
        // Also when the grid is scrolled and not yet painted.
        grTubingStat->OnTopLeftChanged = [this] { SetLeftVisibleGridCol(); };
        grTubingStat->OnMouseUp = [this](Qt::MouseButton, const QPoint&) { grTubingStatMouseUp(); };
    }
}

void TfrTubingStat::dsrcTubingStatDataChange(TField* Field) {
    TdmTubingStat* m = dmTubingStat();
    if (!sgSumTimings || !grTubingStat) return;
    if (!m) {
        // No rows without the module, and so no sums.
        for (int i = 0; i < sgSumTimings->ColCount(); ++i) sgSumTimings->SetCells(i, 0, QString());
        return;
    }
    // Columns the grid made itself when its rows came (a grid stored without
    // columns of its own): the start column fits its time, the strip follows.
    if (!Field && size_t(grTubingStat->Columns()->Count()) != FTubingSumTimingIndexs.size()) {
        FitColumns(true);
        UpdateSumLinks();
        return;
    }
    if (FTubingSumTimingIndexs.empty()) return;
    // A change of a single field refreshes the strip only when that field's Tag is 7. Any other
    // single-field change leaves the strip as it stands.
    if (Field && Field->Tag != 7) return;
    for (size_t i = 0; i < FTubingSumTimingIndexs.size(); ++i) {
        sgSumTimings->SetCells(int(i), 0, m->GetSumTiming(FTubingSumTimingIndexs[i]));
        // Widths are copied again on every refresh, so a width change the grid made without a
        // mouse-up still reaches the strip.
        sgSumTimings->SetColWidths(int(i), grTubingStat->ColWidths(int(i)));
    }
}

// Rebuilds the index list in the new column order, so each sum moves with its column. Moving
// column 9 to position 0 puts its sum under position 0.
void TfrTubingStat::grTubingStatColumnMoved() {
    TdmTubingStat* m = dmTubingStat();
    const int n = grTubingStat->Columns()->Count();
    FTubingSumTimingIndexs.assign(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        sgSumTimings->SetColWidths(i, grTubingStat->ColWidths(i));
        const TField* f = grTubingStat->Column(i)->Field();
        FTubingSumTimingIndexs[size_t(i)] = f ? f->Tag : TdmTubingStat::SumIndex(grTubingStat->Column(i)->FieldName());
        sgSumTimings->SetCells(i, 0, m ? m->GetSumTiming(FTubingSumTimingIndexs[size_t(i)]) : QString());
    }
}

// A resize by dragging reaches the strip here. The loop stops at the shorter of the two column
// counts, and any std::exception while copying is ignored.
void TfrTubingStat::grTubingStatMouseUp() {
    try {
        for (int i = 0; i < grTubingStat->ColCount() && i < sgSumTimings->ColCount(); ++i)
            sgSumTimings->SetColWidths(i, grTubingStat->ColWidths(i));
    } catch (const std::exception&) {
    }
}

// Set only when different, since this runs for every painted cell.
void TfrTubingStat::SetLeftVisibleGridCol() {
    if (sgSumTimings && grTubingStat && sgSumTimings->LeftCol() != grTubingStat->LeftCol())
        sgSumTimings->SetLeftCol(grTubingStat->LeftCol());
}

// ActionUpdate first, so a double click without rows, without a module, or while a change waits
// opens nothing.
void TfrTubingStat::grTubingStatDblClick() {
    ActionUpdate();
    if (actEdit->isEnabled()) actEdit->trigger();
}

void TfrTubingStat::ActionUpdate() {
    BindDataSet();
    const TdmTubingStat* m = dmTubingStat();
    const bool on = m && m->dsTubingStat.Active() && !m->dsTubingStat.IsEmpty();
    // on is true only with a module, so m is never null when Editing() is read for the edit and
    // delete commands.
    for (QAction* a : {actCopy, actCopyAll, actCopyAllTubing}) a->setEnabled(on);
    // One change of a row at a time: the next waits for the answer to the last.
    for (QAction* a : {actEdit, actDelete}) a->setEnabled(on && m->Editing() == 0);
    // The sums grow while acquiring: the strip shows them as they stand,
    // and nothing while the grid shows no rows of the database.
    dsrcTubingStatDataChange(nullptr);
}

// One dialog is kept and reused. The QPointer lets it be created again if the window that owns it
// has deleted it. The result is reset and the current row loaded before each showing.
void TfrTubingStat::actEditExecute() {
    if (!FEditDialog) FEditDialog = new TdlgTubingStatEdit(QApplication::activeWindow());
    FEditDialog->setResult(0);
    FEditDialog->GetCurrRecordFromDB();
    ShowModal(*FEditDialog);
}

// Nothing happens unless the user confirms with OK.
void TfrTubingStat::actDeleteExecute() {
    if (MessageDlg(QStringLiteral("Вы действительно хотите удалить запись статистики?"), mtConfirmation, mbOK | mbCancel) !=
        mrOk)
        return;
    TdmTubingStat* m = dmTubingStat();
    if (!m) return;
    // The row goes from the grid when the database has deleted it.
    m->DeleteCurrRecord([frame = QPointer<TfrTubingStat>(this)](TdmTubingStat::TEditResult Result, const QString& Message) {
        if (frame) frame->ActionUpdate();
        if (Result != TdmTubingStat::TEditResult::Done) MessageDlg(Message, mtError, mbOK);
    });
    // Runs right after the request, so edit and delete turn off while the delete waits.
    ActionUpdate();
}

// The bevel and alignment change only when the dialog ends with OK.
void TfrTubingStat::Setup() {
    TdlgSetupTubingStatFrame dlg;
    dlg.cbBeveled->setChecked(Ctl3D());
    dlg.frAlign->SetCtlAlign(Align());
    if (ShowModal(dlg) != mrOk) return;
    SetCtl3D(dlg.cbBeveled->isChecked());
    SetAlign(dlg.frAlign->GetCtlAlign());
}

void TfrTubingStat::GetChildren(const std::function<void(TComponentBase*)>& proc, TComponentBase* root) {
    Q_UNUSED(root);
    if (grTubingStat) proc(grTubingStat);
    if (sgSumTimings) proc(sgSumTimings);
}

// Writing leaves the children alone. Reading deletes them and nulls the pointers, so Loaded can
// tell whether stored ones were read.
void TfrTubingStat::DefineProperties(TFiler& filer) {
    TControl::DefineProperties(filer);
    if (filer.Writing()) return;
    // ReadState: the stored grid and strip are read in place of the frame's own.
    delete grTubingStat;
    grTubingStat = nullptr;
    delete sgSumTimings;
    sgSumTimings = nullptr;
}

void TfrTubingStat::Loaded() {
    TControl::Loaded();
    if (!grTubingStat) grTubingStat = FindComponentAs<TDBGrid>(QStringLiteral("grTubingStat"));
    if (!sgSumTimings) sgSumTimings = FindComponentAs<TStringGrid>(QStringLiteral("sgSumTimings"));
    // If either stored child is missing, both go and fresh ones are made; deleting a null pointer
    // does nothing. Stored ones keep their columns and options but get the filter, data source,
    // titles and menu again.
    if (!grTubingStat || !sgSumTimings) {
        delete grTubingStat;
        delete sgSumTimings;
        CreateGrids();
    } else {
        SetupGrid();
        SetupStrip();
    }
    // Calls that must follow the choice of grid: the border is reapplied to the grid now in use,
    // and a stored start column narrower than the sample is widened. Example: a stored width of 64
    // grows to fit the date and time. The strip is then relinked to the columns.
    SetCtl3D(FCtl3D);
    BindDataSet();
    grTubingStat->DataChanged();
    FitColumns(false);
    UpdateSumLinks();
    Realign();
}
