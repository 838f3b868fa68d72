/*
 * The edit dialog for one statistics row. GetCurrRecordFromDB fills the fields and a 4×9 grid from
 * the statistics module, and ShowTime turns each stored hour value into hours, minutes and
 * seconds. OK runs CheckEntries and then SetCurrRecordToDB, which turns the cells back into hours
 * and posts an asynchronous save. Its answer comes back through Saved, which either accepts the
 * dialog or shows the message. FSaving is shared by SetSaving, reject, closeEvent and btnOKClick,
 * and it blocks a second save and any close until the answer arrives.
 */
#include "dlg_TubingStatEdit.h"

#include "Exceptions.h"
#include "Numfield.h"
#include "StringGrid.h"
#include "UIServices.h"
#include "dm_TubingStat.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

namespace {
// The field keeps its own minimum and only its maximum is capped, so decimals 0 with format "0"
// gives whole numbers up to max.
TNumField* NumberField(QWidget* parent, int decimals, double max, const QString& format) {
    auto* f = new TNumField(parent);
    f->SetDecimals(decimals);
    f->SetRange(f->MinValue(), max);
    f->DisplayFormat = format;
    return f;
}

// A whole number from a cell; false when the text is none.
bool CellInt(const QString& text, int& value) {
    bool ok = false;
    // On failure toInt also yields 0, so value is overwritten with 0 even when false is returned.
    value = text.trimmed().toInt(&ok);
    return ok;
}
}  // namespace

TdlgTubingStatEdit::TdlgTubingStatEdit(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Редактирование статистики"));
    neItemNo = NumberField(this, 0, 300, "0");
    neSubItemNo = NumberField(this, 0, 300, "0");
    cbIsBHA = new QCheckBox(QStringLiteral("КНБК"), this);
    dtpStartDate = new QDateEdit(this);
    dtpStartDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dtpStartTime = new QTimeEdit(this);
    dtpStartTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edItemModel = new QLineEdit(this);
    neSensorDepth = NumberField(this, 2, 10000, "0.##");
    neSurveyDepth = NumberField(this, 2, 10000, "0.##");
    neSumWeight = NumberField(this, 2, 10000, "0.##");
    sgTimings = new TStringGrid(this);
    sgTimings->SetColCount(4);
    sgTimings->SetRowCount(9);
    sgTimings->SetFixedCols(1);
    sgTimings->SetFixedRows(1);
    sgTimings->SetDefaultRowHeight(20);
    sgTimings->SetColWidths(0, 120);
    sgTimings->SetOptions(sgTimings->Options() | TCustomGrid::goEditing);
    // Width is 120 for the label column, plus three columns of 64, plus 8, which gives 320. Height
    // is 9 rows of 21 plus 4, which gives 193. The minimum size keeps the layout from shrinking
    // the grid below that.
    sgTimings->SetBounds(0, 0, 120 + 3 * 64 + 8, 9 * 21 + 4);
    sgTimings->setMinimumSize(sgTimings->width(), sgTimings->height());
    // FormCreate: the titles and the operations.
    const QString titles[] = {QString(), QStringLiteral("часы"), QStringLiteral("минуты"), QStringLiteral("секунды")};
    for (int c = 0; c < 4; ++c) sgTimings->SetCells(c, 0, titles[c]);
    // Row r shows TimeLabels[r-1], and the times arrays in GetCurrRecordFromDB and
    // SetCurrRecordToDB follow the same order.
    for (int r = 1; r <= 8; ++r) sgTimings->SetCells(0, r, TdmTubingStat::TimeLabels[size_t(r - 1)]);

    btnOK = new QPushButton(QStringLiteral("ОК"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    lbSaving = new QLabel(QStringLiteral("Сохранение…"), this);
    lbSaving->setVisible(false);

    auto* form = new QFormLayout;
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(neItemNo);
    numbers->addWidget(neSubItemNo);
    numbers->addWidget(cbIsBHA);
    form->addRow(QStringLiteral("Номер свечи / трубки"), numbers);
    auto* start = new QHBoxLayout;
    start->addWidget(dtpStartDate);
    start->addWidget(dtpStartTime);
    form->addRow(QStringLiteral("Начальное время"), start);
    form->addRow(QStringLiteral("Типоразмер"), edItemModel);
    form->addRow(QStringLiteral("Глубина"), neSensorDepth);
    form->addRow(QStringLiteral("Глубина по свечам"), neSurveyDepth);
    form->addRow(QStringLiteral("Вес колонны"), neSumWeight);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbSaving);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(sgTimings);
    layout->addLayout(buttons);

    connect(cbIsBHA, &QCheckBox::toggled, this, [this] { cbIsBHAClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Cancel goes through the reject override, so it does nothing while a save is pending.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TdlgTubingStatEdit::ShowTime(int row, double h) {
    auto empty = [&] {
        for (int c = 1; c <= 3; ++c) sgTimings->SetCells(c, row, QString());
    };
    // A NaN (the module's mark for an unreadable time), a negative value or a value over 1e9 hours
    // leaves the row empty, and CheckEntries then makes the user fill it in.
    if (!std::isfinite(h) || h < 0 || h > 1e9) return empty();
    // Whole seconds first, so that a time just under a whole hour shows that hour.
    const qint64 seconds = qint64(std::llround(h * 3600.0));
    // For example, h = 1.9999 gives 7199.64 s, which rounds to 7200 and shows 02, 00, 00. The
    // hours are only padded to two digits, so 123 hours shows as "123".
    sgTimings->SetCells(1, row, QString::asprintf("%.2lld", seconds / 3600));
    sgTimings->SetCells(2, row, QStringLiteral("%1").arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')));
    sgTimings->SetCells(3, row, QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

void TdlgTubingStatEdit::GetCurrRecordFromDB() {
    TdmTubingStat* m = dmTubingStat();
    // Without the module, nothing is loaded and the fields keep their constructor defaults.
    if (!m) return;
    int itemNo = 0, subItemNo = 0;
    bool bha = false;
    QString model;
    double survey = 0, weight = 0;
    TTubingStatItem item;
    m->GetCurrRecordFromDB(itemNo, subItemNo, bha, model, survey, weight, item);
    // These keep the stored numbers even for an assembly row, so that unchecking the flag restores
    // them.
    FItemNo = itemNo;
    FSubItemNo = subItemNo;
    // The click handler runs only on a change of state: the fields are set here as well.
    cbIsBHA->setChecked(bha);
    neItemNo->setEnabled(!bha);
    neSubItemNo->setEnabled(!bha);
    if (bha) {
        neItemNo->clear();
        neSubItemNo->clear();
    } else {
        neItemNo->SetValue(itemNo);
        neSubItemNo->SetValue(subItemNo);
    }
    edItemModel->setText(model);
    neSurveyDepth->SetValue(survey);
    neSensorDepth->SetValue(item.SensorDepth);
    neSumWeight->SetValue(weight);
    // The stored start is split into a date editor and a time editor, and StartTime() joins them
    // back together.
    const QDateTime start = DateTimeToQDateTime(item.StartTime);
    dtpStartDate->setDate(start.date());
    dtpStartTime->setTime(start.time());
    const double times[] = {item.CommonTime,      item.MudCirculationTime, item.DrillTime,      item.SlideDrillTime,
                            item.RotaryDrillTime, item.ConnectionTime,     item.PullingOutTime, item.RunInTime};
    for (int r = 1; r <= 8; ++r) ShowTime(r, times[r - 1]);
}

// Checking the flag remembers the typed numbers, but only those that parse; an empty field keeps
// the earlier value. For example, typing 12, checking and then unchecking shows 12 again.
void TdlgTubingStatEdit::cbIsBHAClick() {
    if (cbIsBHA->isChecked()) {
        int v = 0;
        if (CellInt(neItemNo->text(), v)) FItemNo = v;
        if (CellInt(neSubItemNo->text(), v)) FSubItemNo = v;
        neItemNo->clear();
        neSubItemNo->clear();
        neItemNo->setEnabled(false);
        neSubItemNo->setEnabled(false);
    } else {
        neItemNo->setText(QString::number(FItemNo));
        neSubItemNo->setText(QString::number(FSubItemNo));
        neItemNo->setEnabled(true);
        neSubItemNo->setEnabled(true);
    }
}

// The bad cell is focused and selected before the throw, so the message from btnOKClick appears
// with that cell marked.
void TdlgTubingStatEdit::FailCell(int col, int row, const QString& message) {
    sgTimings->setFocus();
    sgTimings->SetSelection(col, row);
    throw Exception(message);
}

void TdlgTubingStatEdit::CheckEntries() {
    if (!cbIsBHA->isChecked()) {
        const int itemNo = neItemNo->CheckIntValue();
        const int subItemNo = neSubItemNo->CheckIntValue();
        // Only both numbers being zero is refused; 0 and 5 passes.
        if (itemNo == 0 && subItemNo == 0) {
            neItemNo->setFocus();
            throw Exception(QStringLiteral("Неверный номер свечи или трубки"));
        }
    }
    neSurveyDepth->CheckFloatValue();
    neSensorDepth->CheckFloatValue();
    neSumWeight->CheckFloatValue();
    const QString numberMsg = QStringLiteral("Значение параметра \"%1\" для операции \"%2\" должно быть числом");
    const QString lowerMsg = QStringLiteral("Значение параметра \"%1\" для операции \"%2\" должно быть >= 0");
    for (int r = 1; r <= 8; ++r) {
        const QString op = sgTimings->Cells(0, r);
        for (int c = 1; c <= 3; ++c) {
            const QString p = sgTimings->Cells(c, 0);
            int v = 0;
            // Each of the 24 cells must hold a whole number, so a row that ShowTime left empty
            // fails here.
            if (!CellInt(sgTimings->Cells(c, r), v)) FailCell(c, r, numberMsg.arg(p, op));
            if (c == 1 && v < 0) FailCell(c, r, lowerMsg.arg(p, op));
            // Hours only need to be ≥ 0. Minutes and seconds must be 0..59, so 75 in the minutes
            // column fails with the extra "и < 60".
            if (c > 1 && (v < 0 || v >= 60)) FailCell(c, r, (lowerMsg + QStringLiteral(" и < 60")).arg(p, op));
        }
    }
}

TDateTime TdlgTubingStatEdit::StartTime() const {
    // The date is taken at midnight, and the time of day is added as a fraction of a day: 12:00:00
    // is 43200000 ms / 86400000, which adds 0.5.
    return QDateTimeToDateTime(QDateTime(dtpStartDate->date(), QTime(0, 0))) +
           dtpStartTime->time().msecsSinceStartOfDay() / 86400000.0;
}

void TdlgTubingStatEdit::SetCurrRecordToDB() {
    TTubingStatItem item;
    item.StartTime = StartTime();
    item.SensorDepth = neSensorDepth->Value();
    double* times[] = {&item.CommonTime,      &item.MudCirculationTime, &item.DrillTime,      &item.SlideDrillTime,
                       &item.RotaryDrillTime, &item.ConnectionTime,     &item.PullingOutTime, &item.RunInTime};
    for (int r = 1; r <= 8; ++r) {
        int h = 0, m = 0, s = 0;
        CellInt(sgTimings->Cells(1, r), h);
        CellInt(sgTimings->Cells(2, r), m);
        CellInt(sgTimings->Cells(3, r), s);
        *times[r - 1] = h + m / 60.0 + s / 3600.0;
    }
    // The assembly flag empties the numbers: they are not read from the emptied fields.
    const bool bha = cbIsBHA->isChecked();
    const int itemNo = bha ? 0 : neItemNo->CheckIntValue();
    const int subItemNo = bha ? 0 : neSubItemNo->CheckIntValue();
    TdmTubingStat* m = dmTubingStat();
    if (!m) {
        // Going through Saved shows the message and leaves the dialog open.
        Saved(false, QStringLiteral("Статистика по свечам не ведётся: запись не сохранена."));
        return;
    }
    // This comes before the call because SaveCurrRecord can answer synchronously (no current row,
    // or no worker). That synchronous Saved(false) then clears the flag again.
    SetSaving(true);
    m->SaveCurrRecord(itemNo, subItemNo, bha, edItemModel->text(), neSurveyDepth->Value(), neSumWeight->Value(), item,
                      [dialog = QPointer<TdlgTubingStatEdit>(this)](TdmTubingStat::TEditResult Result,
                                                                    const QString& Message) {
                          // QPointer makes a dialog destroyed before the answer get nothing.
                          if (dialog) dialog->Saved(Result == TdmTubingStat::TEditResult::Done, Message);
                      });
}

void TdlgTubingStatEdit::SetSaving(bool Saving) {
    FSaving = Saving;
    lbSaving->setVisible(Saving);
    // Both buttons are disabled, so neither can act twice while the answer is pending.
    btnOK->setEnabled(!Saving);
    btnCancel->setEnabled(!Saving);
}

void TdlgTubingStatEdit::Saved(bool Done, const QString& Message) {
    SetSaving(false);
    if (Done) {
        accept();
        return;
    }
    try {
        // Saved runs from the module's answer, so an exception from showing the message is only
        // logged.
        MessageDlg(Message, mtError, mbOK);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdlgTubingStatEdit.Saved: %1").arg(ExceptionMessage(e)));
    }
}

void TdlgTubingStatEdit::reject() {
    // Escape also comes through here, so nothing closes the dialog while saving.
    if (!FSaving) QDialog::reject();
}

void TdlgTubingStatEdit::closeEvent(QCloseEvent* event) {
    // The window's close button is ignored in the same way while saving.
    if (FSaving) event->ignore();
    else QDialog::closeEvent(event);
}

void TdlgTubingStatEdit::btnOKClick() {
    // The flag is checked again, because the default button can still be triggered by Enter.
    if (FSaving) return;
    try {
        CheckEntries();
        SetCurrRecordToDB();
    } catch (const std::exception& e) {
        // Only check failures and synchronous throws land here; a refused save is reported by
        // Saved.
        MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
    }
}
