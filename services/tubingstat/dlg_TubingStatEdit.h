#pragma once
// The edit dialog of one statistics row: the element's numbers (or the
// assembly flag), start time, model, depths, weight and the eight times as
// hours, minutes and seconds. OK checks every entry and asks for the save;
// while the well database answers the dialog says it is saving, stays live
// and neither closes nor cancels. Saved, it closes with OK; a failed check or
// save shows its message and the dialog stays open.
#include "Formatting.h"

#include <QDialog>
#include <QString>

#pragma GCC visibility push(default)

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class TNumField;
class TStringGrid;
struct TTubingStatItem;

class TdlgTubingStatEdit : public QDialog {
    Q_OBJECT
public:
    explicit TdlgTubingStatEdit(QWidget* parent = nullptr);

    // Loads the current row of the statistics module.
    void GetCurrRecordFromDB();
    // Checks the entries; raises the first failure's message.
    void CheckEntries();
    // Builds the row from the entries and asks the statistics module to save
    // it; the answer closes the dialog or tells why not.
    void SetCurrRecordToDB();
    // A save is on its way.
    bool Saving() const { return FSaving; }
    // Not while saving: the answer decides.
    void reject() override;
    // Shows h hours in time row `row` (1..8); NaN empties it.
    void ShowTime(int row, double h);

    int FItemNo = 0;
    int FSubItemNo = 0;
    TNumField* neItemNo;
    TNumField* neSubItemNo;
    QCheckBox* cbIsBHA;
    QDateEdit* dtpStartDate;
    QTimeEdit* dtpStartTime;
    QLineEdit* edItemModel;
    TNumField* neSensorDepth;
    TNumField* neSurveyDepth;
    TNumField* neSumWeight;
    TStringGrid* sgTimings;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QLabel* lbSaving;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SetSaving(bool Saving);
    void Saved(bool Done, const QString& Message);
    void cbIsBHAClick();
    // The OK button: checks and saves, then closes with OK (FormCloseQuery).
    void btnOKClick();
    [[noreturn]] void FailCell(int col, int row, const QString& message);
    TDateTime StartTime() const;
    bool FSaving = false;
};

#pragma GCC visibility pop
