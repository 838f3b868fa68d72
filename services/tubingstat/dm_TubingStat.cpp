#include "dm_TubingStat.h"

#include "Jointcount.h"
#include "RegIniFile.h"
#include "UIServices.h"
#include "WKHints.h"
#include "WKConsts.h"
#include "dm_Wells.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <cmath>
#include <limits>

namespace {
TdmTubingStat*& Module() {
    static TdmTubingStat* module = nullptr;
    return module;
}

const QString kBHAPrefix = QStringLiteral("КНБК: ");
// The engine's error code of a second row with the same key.
constexpr long kDuplicateKey = 335544665;
const QString kLineEnd = QStringLiteral("\r\n");
const QString kHintCaption = QStringLiteral("Статистика по свечам");
// The workstation's name among those sharing the well database.
const QString kSection = QStringLiteral("TTubingStatService");
const QString kStation = QStringLiteral("Station");

// A name of its own for each run of the program; the settings keep the name
// of the run before, whose rows are this workstation's too.
QString NewStationName(QString& Previous) {
    TRegIniFile& reg = WKRegIniFile();
    Previous = reg.ReadString(kSection, kStation);
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    try {
        reg.WriteString(kSection, kStation, name);
    } catch (const std::exception& e) {
        // After a restart the statistics then go on in a new row.
        DebugLog(QStringLiteral("TdmTubingStat.StationName: %1").arg(ExceptionMessage(e)));
    }
    return name;
}

const QStringList kAllColumns{"WELLID",          "STARTTIME",      "SENSORDEPTH",        "RUNNO",
                              "ITEMNO",          "SUBITEMNO",      "ISBHA",              "ITEMMODEL",
                              "SURVEYDEPTH",     "SUMWEIGHT",      "COMMONTIME",         "MUDCIRCULATIONTIME",
                              "DRILLTIME",       "SLIDEDRILLTIME", "ROTARYDRILLTIME",    "CONNECTIONTIME",
                              "PULLOUTTIME",     "RUNINTIME"};

QStringList InsertStatement() {
    QStringList sql{"insert into TUBINGSTAT", "  (" + kAllColumns.join(", ") + ")", "values"};
    QStringList params;
    for (const QString& c : kAllColumns) params << ":" + c;
    sql << "  (" + params.join(", ") + ")";
    return sql;
}

QStringList ModifyStatement() {
    QStringList sql{"update TUBINGSTAT", "set"};
    QStringList assigned;
    for (const QString& c : kAllColumns)
        if (c != "WELLID" && c != "RUNNO") assigned << c;
    for (int i = 0; i < assigned.size(); ++i)
        sql << "  " + assigned[i] + " = :" + assigned[i] + (i + 1 < assigned.size() ? "," : "");
    sql << "where" << "  STARTTIME = :OLD_STARTTIME and" << "  WELLID = :OLD_WELLID";
    return sql;
}

// An update that met a row another attachment changed or holds (nowait transactions).
bool IsConflict(const QString& Message) {
    const long code = IBErrorCodeOf(Message);
    return code == 335544345 || code == 335544336 ||
           Message.contains(QLatin1String("update conflicts with concurrent update"), Qt::CaseInsensitive);
}

double OrZero(const TField* f) { return f->IsNull() ? 0.0 : f->AsFloat(); }

const QString kJournal = QStringLiteral("статистика по свечам");
const QString kTable = QStringLiteral("TUBINGSTAT");

// Both up-to-date ids of the well database, or nothing without one.
bool CurrentObjects(int& Well, int& Run) {
    const TdmWells* wells = dmWells();
    if (!wells) return false;
    Well = wells->FCurrentWell;
    Run = wells->FCurrentRun;
    return true;
}

// Opens a statement of the module again on the current well and run.
void OpenOnCurrentObjects(TSqlDataSet& DataSet) {
    int well = -1, run = 0;
    CurrentObjects(well, run);
    DataSet.Close();
    DataSet.SetParam("WELLID", well);
    DataSet.SetParam("RUNNO", run);
    DataSet.Open();
}
}  // namespace

TdmTubingStat* dmTubingStat() { return Module(); }

const std::array<QString, 8> TdmTubingStat::TimeLabels{"Общее время", "Циркуляция",  "Бурение", "Бурение слайдом",
                                                       "Бурение ротором", "Наращивание", "Подъём", "Спуск"};
const std::array<QString, 8> TdmTubingStat::TimeColumns{"COMMONTIME",      "MUDCIRCULATIONTIME", "DRILLTIME",
                                                        "SLIDEDRILLTIME",  "ROTARYDRILLTIME",    "CONNECTIONTIME",
                                                        "PULLOUTTIME",     "RUNINTIME"};
const QString TdmTubingStat::UnknownItemModel = QStringLiteral("Неизвестная свеча");

int TdmTubingStat::SumIndex(const QString& FieldName) {
    QString name = FieldName.toUpper();
    if (name.startsWith("VSL_")) name = name.mid(4);
    for (size_t i = 0; i < TimeColumns.size(); ++i)
        if (TimeColumns[i] == name) return int(i);
    return -1;
}

TdmTubingStat::TdmTubingStat(QObject* Owner)
    : QObject(Owner), dsTubingStat(this), qrSumTimings(this), FStation(NewStationName(FPreviousStation)) {
    dsTubingStat.SetName("dsTubingStat");
    qrSumTimings.SetName("qrSumTimings");
    dsTubingStat.Transaction = &itTubingStat;
    qrSumTimings.Transaction = &itTubingStat;
    dsTubingStat.SelectSQL = {"select * from TUBINGSTAT where (WELLID = :WELLID) and ", "(RUNNO = :RUNNO) ",
                              "ORDER BY STARTTIME"};
    dsTubingStat.InsertSQL = InsertStatement();
    dsTubingStat.ModifySQL = ModifyStatement();
    dsTubingStat.DeleteSQL = {"delete from TUBINGSTAT", "where", "  STARTTIME = :OLD_STARTTIME and",
                              "  WELLID = :OLD_WELLID"};
    dsTubingStat.RefreshSQL = {"Select ", "  " + kAllColumns.join(", "), "from TUBINGSTAT ", "where",
                               "  STARTTIME = :STARTTIME and", "  WELLID = :WELLID"};
    qrSumTimings.SelectSQL = {
        "SELECT SUM(commontime) AS SUM_COMMON, SUM(mudcirculationtime) AS SUM_MUDCIRCULATION, SUM(DRILLTIME) AS SUM_DRILL, ",
        "SUM(SLIDEDRILLTIME) AS SUM_SLIDEDRILL, SUM(ROTARYDRILLTIME) AS SUM_ROTARYDRILL, ",
        "SUM(CONNECTIONTIME) AS SUM_CONNECTION, SUM(PULLOUTTIME) AS SUM_PULLOUT, SUM(RUNINTIME) AS SUM_RUNIN",
        "FROM tubingstat", "WHERE (WELLID = :WELLID) AND (RUNNO = :RUNNO)"};
    CreateFields();
    // A table lacking a column still shows its rows; the user is told.
    dsTubingStat.MissingFieldsEmpty = true;
    dsTubingStat.OnCalcFields = [this](TDataSet& d) { dsTubingStatCalcFields(d); };

    static const char* const exportFields[] = {"STARTTIME", "SENSORDEPTH", "RUNNO",     "ITEMNO",
                                               "SUBITEMNO", "VSL_ISBHA",   "ITEMMODEL", "SURVEYDEPTH",
                                               "SUMWEIGHT"};
    static const TTubingFieldAction actions[] = {tfaFirst, tfaNone, tfaFirst, tfaCalc, tfaNone,
                                                 tfaNone,  tfaLast, tfaNone,  tfaNone};
    static const TTubingFieldType types[] = {tftDateTime, tftDouble, tftInteger, tftInteger, tftDouble,
                                             tftDouble,   tftString, tftDouble,  tftDouble};
    for (size_t i = 0; i < std::size(exportFields); ++i)
        FClipboardFields.push_back({dsTubingStat.FieldByName(exportFields[i]), actions[i], types[i], 0, {}});
    for (const QString& c : TimeColumns) FClipboardFields.push_back({dsTubingStat.FieldByName(c), tfaSum, tftDouble, 0, {}});

    Module() = this;
    // The well module may come before or after this one, and its database may
    // be opened again later: the rows follow it whenever it is there.
    connect(&WellDatabaseSignals(), &TWellDatabaseSignals::Opened, this, &TdmTubingStat::AttachToWells);
    connect(&WellDatabaseSignals(), &TWellDatabaseSignals::Closing, this, &TdmTubingStat::DetachFromWells);
    if (const TdmWells* wells = dmWells(); wells && wells->Connected()) {
        AttachToWells();
    } else {
        DebugLog(QStringLiteral("TdmTubingStat.DataModuleCreate: the well database is not available yet"));
        RecalcSumTimings();
    }
}

void TdmTubingStat::AttachToWells() {
    try {
        const TdmWells* wells = dmWells();
        if (!wells || !wells->Connected()) throw EDatabaseError(QStringLiteral("the well database is not available"));
        dsTubingStat.Close();
        itTubingStat.SetDatabase(wells->dbWells());
        DBChange();
        std::erase(FTold, TCause::NotShown);
        // The rows held while the database was away, before the sums are read.
        WriteHeldRows();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmTubingStat.AttachToWells: %1").arg(ExceptionMessage(e)));
        ReportWellColumnUnknown(kJournal, kTable, dsTubingStat, ExceptionMessage(e));
    }
    RecalcSumTimings();
}

void TdmTubingStat::ShowNewRows() {
    TSqlDataSet& d = dsTubingStat;
    try {
        if (!d.Active()) return;
        TControlsDisabled disabled(d);
        const bool had = !d.IsEmpty();
        const double current = had ? d.FieldByName("STARTTIME")->AsFloat() : 0;
        DBChange();
        if (had) d.Locate({"STARTTIME"}, {current});
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmTubingStat.ShowNewRows: %1").arg(ExceptionMessage(e)));
        if (!WellDatabaseCallFailed(ExceptionMessage(e)))
            ReportWellColumnUnknown(kJournal, kTable, dsTubingStat, ExceptionMessage(e));
    }
    RecalcSumTimings();
}

void TdmTubingStat::DetachFromWells() {
    try {
        dsTubingStat.Close();
        qrSumTimings.Close();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmTubingStat.DetachFromWells: %1").arg(ExceptionMessage(e)));
    }
    itTubingStat.Detach();
    // The sums of rows no longer shown are not current either.
    RecalcSumTimings();
    // Told once the well module knows the database is lost (not at a close).
    QMetaObject::invokeMethod(
        this,
        [this] {
            const TdmWells* wells = dmWells();
            if (!wells || !wells->Lost() || dsTubingStat.Active()) return;
            Tell(FClaimWell != 0 || !FHeld.empty() ? TCause::Unreachable : TCause::NotShown);
        },
        Qt::QueuedConnection);
}

TdmTubingStat::~TdmTubingStat() {
    // Rows still held at the end get one more attempt on a database that was lost.
    if (!FHeld.empty()) {
        if (TdmWells* wells = dmWells(); wells && wells->Lost() && !dsTubingStat.Active()) {
            try {
                wells->Reconnect();
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("TdmTubingStat.DataModuleDestroy: %1").arg(ExceptionMessage(e)));
            }
        }
        if (dsTubingStat.Active()) WriteHeldRows();
        if (!FHeld.empty())
            DebugLog(QStringLiteral("TdmTubingStat.DataModuleDestroy: %1 rows not written: the well database is not available")
                         .arg(FHeld.size()));
    }
    // Another workstation takes the statistics over at once.
    Release();
    try {
        dsTubingStat.Close();
        qrSumTimings.Close();
        itTubingStat.Rollback();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmTubingStat.DataModuleDestroy: %1").arg(QString::fromUtf8(e.what())));
    }
    if (Module() == this) Module() = nullptr;
}

void TdmTubingStat::CreateFields() {
    TSqlDataSet& d = dsTubingStat;
    auto integer = [&](const char* name, const QString& label, bool required, bool visible) {
        auto& f = d.AddField<TIntegerField>(name);
        f.SetDisplayLabel(label);
        f.Required = required;
        f.Visible = visible;
        f.Tag = -1;
    };
    auto number = [&](const char* name, const QString& label, bool required, bool visible, const QString& format) {
        auto& f = d.AddField<TFloatField>(name);
        f.SetDisplayLabel(label);
        f.Required = required;
        f.Visible = visible;
        f.DisplayFormat = format;
        f.Tag = -1;
    };
    auto calculated = [&](const QString& name, const QString& label, int tag) {
        auto& f = d.AddField<TStringField>(name, 20);
        f.FieldKind = TFieldKind::fkCalculated;
        f.SetDisplayLabel(label);
        f.Tag = tag;
    };
    integer("WELLID", {}, true, false);
    auto& start = d.AddField<TDateTimeField>("STARTTIME");
    start.SetDisplayLabel("Начало");
    start.Required = true;
    start.Tag = -1;
    number("SENSORDEPTH", "Глубина", false, true, "0.##");
    integer("RUNNO", "№ рейса", true, true);
    integer("ITEMNO", "№ элемента", false, true);
    integer("SUBITEMNO", "№ сегмента", false, true);
    integer("ISBHA", "КНБК", false, false);
    calculated("VSL_ISBHA", "КНБК", -1);
    auto& model = d.AddField<TStringField>("ITEMMODEL", 200);
    model.SetDisplayLabel("Типоразмер");
    model.Required = true;
    model.Tag = -1;
    number("SURVEYDEPTH", "Глубина по свечам", false, true, "0.##");
    number("SUMWEIGHT", "Суммарный вес", true, true, "0.##");
    for (size_t i = 0; i < TimeColumns.size(); ++i) number(TimeColumns[i].toUtf8().constData(), TimeLabels[i], false, false, {});
    for (size_t i = 0; i < TimeColumns.size(); ++i) calculated("VSL_" + TimeColumns[i], TimeLabels[i], int(i));
}

void TdmTubingStat::dsTubingStatCalcFields(TDataSet& DataSet) {
    // A time that cannot be read (or has no column) shows empty, not as 0:00:00.
    for (const QString& c : TimeColumns) {
        const TField* time = DataSet.FieldByName(c);
        DataSet.FieldByName("VSL_" + c)->SetAsString(dsTubingStat.Unreadable(time) ? QString() : HoursToStr(OrZero(time)));
    }
    const TField* bha = DataSet.FieldByName("ISBHA");
    DataSet.FieldByName("VSL_ISBHA")->SetAsString(!bha->IsNull() && bha->AsInteger() != 0 ? QStringLiteral("Да") : QString());
}

QString TdmTubingStat::HoursToStr(double Hours) {
    if (!std::isfinite(Hours)) return {};
    // Whole seconds first, so that a value just under a whole hour reads as that hour.
    const double total = std::round(std::fabs(Hours) * 3600.0);
    const qint64 seconds = total > 9.0e15 ? qint64(9.0e15) : qint64(total);
    const QString sign = Hours < 0 && seconds > 0 ? QStringLiteral("-") : QString();
    return sign + QStringLiteral("%1:%2:%3")
                      .arg(seconds / 3600)
                      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString TdmTubingStat::GetSumTiming(int Index) const {
    if (Index < 0 || Index > 7) return {};
    return HoursToStr(FSumTimings.Values[size_t(Index)]);
}

void TdmTubingStat::DBChange() {
    OpenOnCurrentObjects(dsTubingStat);
    ReportWellTableMismatch(kJournal, kTable, dsTubingStat);
}

void TdmTubingStat::RecalcSumTimings() {
    if (!dsTubingStat.Active()) {
        FSumTimings.Values.fill(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    try {
        OpenOnCurrentObjects(qrSumTimings);
        static const char* const sums[] = {"SUM_COMMON",      "SUM_MUDCIRCULATION", "SUM_DRILL",  "SUM_SLIDEDRILL",
                                           "SUM_ROTARYDRILL", "SUM_CONNECTION",     "SUM_PULLOUT", "SUM_RUNIN"};
        TTubingSumTimings read;
        for (size_t i = 0; i < read.Values.size(); ++i) read.Values[i] = OrZero(qrSumTimings.FieldByName(sums[i]));
        qrSumTimings.Close();
        FSumTimings = read;
    } catch (const std::exception& e) {
        // Sums that cannot be read (a time column missing or holding text) are unknown, not 0.
        FSumTimings.Values.fill(std::numeric_limits<double>::quiet_NaN());
        try {
            qrSumTimings.Close();
        } catch (...) {
        }
        DebugLog(QStringLiteral("TdmTubingStat.RecalcSumTimings: %1").arg(QString::fromUtf8(e.what())));
    }
}

void TdmTubingStat::CancelAndRollback(const QString& Method, const std::exception& e) {
    DebugLog(QStringLiteral("TdmTubingStat.%1: %2").arg(Method, QString::fromUtf8(e.what())));
    try {
        if (dsTubingStat.Active()) dsTubingStat.Cancel();
        itTubingStat.RollbackRetaining();
    } catch (const std::exception& e2) {
        DebugLog(QStringLiteral("TdmTubingStat.%1: %2").arg(Method, QString::fromUtf8(e2.what())));
    }
}

void TdmTubingStat::SetElementColumns(const TTubingStatItem& Item) {
    TSqlDataSet& d = dsTubingStat;
    const TdmJointcount* jc = dmJointcount();
    if (Item.TubingIndex >= 0 && jc && Item.TubingIndex < int(jc->FTubing.size())) {
        const TTubingItem& e = jc->FTubing[size_t(Item.TubingIndex)];
        const bool bha = e.Prefix == kBHAPrefix;
        if (bha) {
            d.FieldByName("ITEMNO")->Clear();
            d.FieldByName("SUBITEMNO")->Clear();
        } else {
            d.FieldByName("ITEMNO")->SetAsInteger(e.ItemNo);
            d.FieldByName("SUBITEMNO")->SetAsInteger(e.SubItemNo);
        }
        d.FieldByName("ISBHA")->SetAsInteger(bha ? 1 : 0);
        d.FieldByName("ITEMMODEL")->SetAsString(e.Name);
        if (std::isnan(e.Depth)) d.FieldByName("SURVEYDEPTH")->Clear();
        else d.FieldByName("SURVEYDEPTH")->SetAsFloat(e.Depth);
        // The column requires a weight: an unknown one is stored as 0.
        d.FieldByName("SUMWEIGHT")->SetAsFloat(std::isnan(e.SumWeight) ? 0.0 : e.SumWeight);
        return;
    }
    // An element beyond the list: the row is kept with what is known of it.
    d.FieldByName("ITEMNO")->SetAsInteger(-1);
    d.FieldByName("SUBITEMNO")->SetAsInteger(-1);
    d.FieldByName("ISBHA")->SetAsInteger(0);
    d.FieldByName("ITEMMODEL")->SetAsString(UnknownItemModel);
    d.FieldByName("SURVEYDEPTH")->Clear();
    d.FieldByName("SUMWEIGHT")->SetAsFloat(0);
}

void TdmTubingStat::SetTimeColumns(const TTubingStatItem& Item) {
    TSqlDataSet& d = dsTubingStat;
    d.FieldByName("SENSORDEPTH")->SetAsFloat(Item.SensorDepth);
    const double times[] = {Item.CommonTime,      Item.MudCirculationTime, Item.DrillTime,      Item.SlideDrillTime,
                            Item.RotaryDrillTime, Item.ConnectionTime,     Item.PullingOutTime, Item.RunInTime};
    for (size_t i = 0; i < TimeColumns.size(); ++i) d.FieldByName(TimeColumns[i])->SetAsFloat(times[i]);
}

namespace {
// The same row: one element's row of one well and run by its start time.
bool SameRow(const TTubingStatItem& A, const TTubingStatItem& B) {
    return A.ElementIndex == B.ElementIndex && A.WellID == B.WellID && A.RunNo == B.RunNo &&
           std::fabs(A.StartTime - B.StartTime) < 1.0 / 86400000.0;
}
}  // namespace

bool TdmTubingStat::AddStatToDB(const TTubingStatItem& Item, bool IsNew) {
    if (!IsNew && (Item.StartTime <= 0 || Item.CommonTime <= 0)) return true;
    // Another workstation keeps the statistics.
    if (FUseClaims && FClaimWell == 0) return false;
    // Behind the rows already waiting, so that the database gets them in order.
    Hold(Item, IsNew);
    if (!dsTubingStat.Active()) {
        Tell(TCause::Unreachable);
        return true;
    }
    return WriteHeldRows(&Item);
}

void TdmTubingStat::Hold(const TTubingStatItem& Item, bool IsNew) {
    for (THeldRow& held : FHeld) {
        if (!SameRow(held.Item, Item)) continue;
        held.Item = Item;
        held.Insert = held.Insert || IsNew;
        return;
    }
    FHeld.push_back({Item, IsNew, false});
}

bool TdmTubingStat::WriteHeldRows(const TTubingStatItem* Of) {
    bool result = true;
    while (!FHeld.empty() && dsTubingStat.Active()) {
        const TWriteResult written = WriteRow(FHeld.front());
        if (written == TWriteResult::Unreachable || written == TWriteResult::Conflict) break;
        if (written == TWriteResult::ClaimLost) {
            LoseClaim();
            return false;
        }
        if (written == TWriteResult::Refused && Of && SameRow(FHeld.front().Item, *Of)) result = false;
        FHeld.erase(FHeld.begin());
    }
    return result;
}

TdmTubingStat::TWriteResult TdmTubingStat::WriteRow(THeldRow& Row) {
    TSqlDataSet& d = dsTubingStat;
    const TTubingStatItem& item = Row.Item;
    TWriteResult result = TWriteResult::Refused;
    QString failure;
    {
        // The grid hears of the one row written (or added), not of the moves
        // to it and back: a write costs the same with any number of rows.
        TMovesUntold untold(d);
        const TBookmark here = d.GetBookmark();
        try {
            // A row made without the database belongs to the well and run current when it is written.
            int well = item.WellID, run = item.RunNo;
            if (well == 0 && run == 0) CurrentObjects(well, run);
            // Written only with the mark of the well, while its statistics are still this workstation's.
            if (FUseClaims) {
                if (well != FClaimWell) throw TClaimLost();
                if (!itTubingStat.InTransaction()) itTubingStat.StartTransaction();
                if (!UpdateMark(item, item.StatTime, run)) throw TClaimLost();
            }
            // The running row is the newest: looked for from the end.
            const auto locate = [&] {
                return d.LocateLast({"WELLID", "RUNNO", "STARTTIME"}, {well, run, item.StartTime});
            };
            const auto rewrite = [&] {
                d.Edit();
                SetTimeColumns(item);
                d.Post();
                itTubingStat.CommitRetaining();
                result = TWriteResult::Written;
            };
            const bool found = (!Row.Insert || Row.MaybeStored) && locate();
            if (Row.Insert && !found) {
                try {
                    d.Append();
                    d.FieldByName("WELLID")->SetAsInteger(well);
                    d.FieldByName("RUNNO")->SetAsInteger(run);
                    SetElementColumns(item);
                    d.FieldByName("STARTTIME")->SetAsFloat(item.StartTime);
                    SetTimeColumns(item);
                    d.Post();
                    itTubingStat.CommitRetaining();
                    result = TWriteResult::Written;
                } catch (const EIBError& e) {
                    // An insert cut off with its connection can still reach the
                    // server after the rows were read again: it is there, and is
                    // rewritten rather than refused.
                    if (!Row.MaybeStored || e.IBErrorCode() != kDuplicateKey) throw;
                    untold.AllChanged();
                    CancelAndRollback(QStringLiteral("AddStatToDB"), e);
                    DBChange();
                    if (!locate()) throw;
                    rewrite();
                }
            } else if (found) {
                rewrite();
            } else if (FUseClaims) {
                // The running row is gone (deleted): the statistics went past its steps all the same.
                itTubingStat.CommitRetaining();
            }
        } catch (const TClaimLost& e) {
            untold.AllChanged();
            CancelAndRollback(QStringLiteral("AddStatToDB"), e);
            result = TWriteResult::ClaimLost;
        } catch (const std::exception& e) {
            failure = ExceptionMessage(e);
            untold.AllChanged();
            CancelAndRollback(QStringLiteral("AddStatToDB"), e);
            if (IsConflict(failure)) {
                // Another workstation takes the claim or holds the row at this
                // moment: nothing was refused. The row waits; the next write
                // stores it or finds the claim taken.
                result = TWriteResult::Conflict;
                Row.MaybeStored = Row.MaybeStored || Row.Insert;
            } else if (IsWellDatabaseConnectionError(failure)) {
                result = TWriteResult::Unreachable;
                Row.MaybeStored = Row.MaybeStored || Row.Insert;
                Tell(TCause::Unreachable);
            } else {
                Tell(Row.Insert ? TCause::RefusedInsert : TCause::RefusedRewrite);
            }
        }
        // A database that answers again is told of again when it stops; a refusal once.
        if (result == TWriteResult::Written) {
            std::erase(FTold, TCause::Unreachable);
            if (FUseClaims) FRenewed.start();
        }
        try {
            if (d.Active() && d.BookmarkValid(here)) d.GotoBookmark(here);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TdmTubingStat.AddStatToDB: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // The connection goes (and with it this dataset) once the dataset is in order again.
    if (result == TWriteResult::Unreachable) WellDatabaseCallFailed(failure);
    return result;
}

void TdmTubingStat::Tell(TCause Cause) {
    if (std::find(FTold.begin(), FTold.end(), Cause) != FTold.end()) return;
    FTold.push_back(Cause);
    QString text;
    switch (Cause) {
        case TCause::Unreachable:
            text = QStringLiteral("Сейчас не записать статистику по свечам: база данных скважин %1 не отвечает. "
                                  "Статистика будет записана, когда база ответит.");
            break;
        case TCause::NotShown:
            text = QStringLiteral("База данных скважин %1 не отвечает: статистика по свечам не показывается, "
                                  "пока база не ответит.");
            break;
        case TCause::RefusedInsert:
            text = QStringLiteral("База данных скважин %1 не приняла новую строку статистики по свечам. Время "
                                  "элемента будет записано в строку, открытую со следующей записью.");
            break;
        case TCause::RefusedRewrite:
            text = QStringLiteral("База данных скважин %1 не приняла время элемента в статистике по свечам. Оно "
                                  "будет записано со следующей записью строки.");
            break;
    }
    AddHint(hcWarning, kHintCaption, text.arg(WellDatabaseName()));
}

std::optional<TStatMark> TdmTubingStat::ReadMark() {
    int well = -1, run = 0;
    CurrentObjects(well, run);
    const TDataConnection& db = itTubingStat.Connection();
    if (!dsTubingStat.Active() || !db.Connected()) throw EDatabaseError(QStringLiteral("The well database is not open"));
    if (!itTubingStat.InTransaction()) itTubingStat.StartTransaction();
    QSqlQuery q = db.Exec(QStringLiteral("select STATION, STATTIME, ROWSTART, ROWELEMENT, RUNNO, RELEASED, "
                                         "datediff(millisecond from RENEWED to current_timestamp), ATTACHMENT "
                                         "from TUBINGSTATWRITER where WELLID = ?"),
                          {well});
    if (!NextRow(q, db)) {
        if (q.lastError().isValid()) throw EDatabaseError(q.lastError().text());
        return std::nullopt;
    }
    TStatMark mark;
    mark.Station = q.value(0).toString();
    mark.StatTime = q.value(1).toDouble();
    mark.RowStart = q.value(2).toDouble();
    mark.RowElement = q.value(3).toInt();
    mark.RunNo = q.value(4).toInt();
    mark.Released = q.value(5).toInt() != 0;
    if (!q.value(6).isNull()) mark.Silent = q.value(6).toLongLong();
    mark.Attachment = q.value(7).toLongLong();
    return mark;
}

bool TdmTubingStat::Claim(const std::optional<TStatMark>& Seen, double StatTime, bool Stale) {
    int well = -1, run = 0;
    if (!CurrentObjects(well, run) || well < 0 || !dsTubingStat.Active()) return false;
    FUseClaims = true;
    const TDataConnection& db = itTubingStat.Connection();
    try {
        if (!itTubingStat.InTransaction()) itTubingStat.StartTransaction();
        bool taken = false;
        if (!Seen) {
            db.Exec(QStringLiteral("insert into TUBINGSTATWRITER (WELLID, STATION, STATTIME, ROWSTART, ROWELEMENT, "
                                   "RUNNO, RELEASED, RENEWED, ATTACHMENT) values (?, ?, ?, 0, -1, ?, 0, "
                                   "current_timestamp, current_connection)"),
                    {well, FStation, StatTime, run});
            taken = true;
        } else {
            if (Stale && Seen->Attachment > 0) EndAttachment(Seen->Attachment);
            // Only as it was read: a writer that went on or renewed meanwhile
            // keeps its claim. A fresh claim is renewed at once, so that it
            // never looks abandoned before its first write.
            const qint64 silentAtLeast = Stale && Seen->Silent ? kTakeOverMs : -1;
            taken = db.ExecRows(
                QStringLiteral("update TUBINGSTATWRITER set STATION = ?, RELEASED = 0, RENEWED = current_timestamp, "
                               "ATTACHMENT = current_connection where WELLID = ? and STATION = ? and STATTIME = ? and "
                               "RELEASED = ? and (RENEWED is null or "
                               "datediff(millisecond from RENEWED to current_timestamp) >= ?)"),
                {FStation, well, Seen->Station, Seen->StatTime, Seen->Released ? 1 : 0, silentAtLeast}) == 1;
        }
        if (!taken) {
            itTubingStat.RollbackRetaining();
            return false;
        }
        itTubingStat.CommitRetaining();
    } catch (const std::exception& e) {
        // Taken by another workstation at the same moment, or the database went.
        CancelAndRollback(QStringLiteral("Claim"), e);
        WellDatabaseCallFailed(ExceptionMessage(e));
        return false;
    }
    FHeld.clear();
    FClaimWell = well;
    FRenewed.start();
    DebugLog(QStringLiteral("TdmTubingStat.Claim: the statistics of well %1 are kept here").arg(well));
    return true;
}

bool TdmTubingStat::UpdateMark(const TTubingStatItem& Item, double StatTime, int RunNo) {
    const bool running = !Item.Closed && Item.ElementIndex >= 0 && Item.StartTime > 0;
    const TDataConnection& db = itTubingStat.Connection();
    return db.ExecRows(
        QStringLiteral("update TUBINGSTATWRITER set STATTIME = ?, ROWSTART = ?, ROWELEMENT = ?, RUNNO = ?, "
                       "RENEWED = current_timestamp, ATTACHMENT = current_connection "
                       "where WELLID = ? and STATION = ? and RELEASED = 0"),
        {StatTime, running ? Item.StartTime : 0.0, running ? Item.ElementIndex : -1, RunNo, FClaimWell, FStation}) == 1;
}

bool TdmTubingStat::WriteMark(const TTubingStatItem& Item, double StatTime) {
    if (FClaimWell == 0 || !dsTubingStat.Active()) return false;
    int well = -1, run = 0;
    CurrentObjects(well, run);
    if (well != FClaimWell) return false;
    try {
        if (!itTubingStat.InTransaction()) itTubingStat.StartTransaction();
        if (!UpdateMark(Item, StatTime, run)) {
            itTubingStat.RollbackRetaining();
            LoseClaim();
            return false;
        }
        itTubingStat.CommitRetaining();
        FRenewed.start();
        return true;
    } catch (const std::exception& e) {
        CancelAndRollback(QStringLiteral("WriteMark"), e);
        WellDatabaseCallFailed(ExceptionMessage(e));
        return false;
    }
}

void TdmTubingStat::EndAttachment(qint64 Attachment) {
    try {
        itTubingStat.Connection().Exec(QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ? and "
                                                      "MON$ATTACHMENT_ID <> current_connection"),
                                       {Attachment});
    } catch (const std::exception& e) {
        // Gone already, or not ours to end: its locks then hold the claim until the server drops it.
        DebugLog(QStringLiteral("TdmTubingStat.EndAttachment: %1").arg(ExceptionMessage(e)));
        if (WellDatabaseCallFailed(ExceptionMessage(e))) throw;
    }
}

void TdmTubingStat::KeepClaim() {
    if (FClaimWell == 0 || !dsTubingStat.Active() || !FRenewed.isValid() || FRenewed.elapsed() < kRenewMs) return;
    try {
        if (!itTubingStat.InTransaction()) itTubingStat.StartTransaction();
        const TDataConnection& db = itTubingStat.Connection();
        const int renewed = db.ExecRows(QStringLiteral("update TUBINGSTATWRITER set RENEWED = current_timestamp, "
                                                       "ATTACHMENT = current_connection where WELLID = ? and "
                                                       "STATION = ? and RELEASED = 0"),
                                        {FClaimWell, FStation});
        if (renewed != 1) {
            itTubingStat.RollbackRetaining();
            LoseClaim();
            return;
        }
        itTubingStat.CommitRetaining();
        FRenewed.start();
    } catch (const std::exception& e) {
        // Another workstation taking the claim at this moment holds the row; the next write tells.
        CancelAndRollback(QStringLiteral("KeepClaim"), e);
        WellDatabaseCallFailed(ExceptionMessage(e));
    }
}

void TdmTubingStat::Release() {
    const int well = FClaimWell;
    Forget();
    if (well == 0 || !dsTubingStat.Active()) return;
    try {
        if (!itTubingStat.InTransaction()) itTubingStat.StartTransaction();
        itTubingStat.Connection().Exec(
            QStringLiteral("update TUBINGSTATWRITER set RELEASED = 1 where WELLID = ? and STATION = ?"), {well, FStation});
        itTubingStat.CommitRetaining();
    } catch (const std::exception& e) {
        // Taken over by another workstation once the mark stays behind.
        CancelAndRollback(QStringLiteral("Release"), e);
    }
}

void TdmTubingStat::Forget() {
    FClaimWell = 0;
    FHeld.clear();
}

void TdmTubingStat::LoseClaim() {
    DebugLog(QStringLiteral("TdmTubingStat: the statistics of well %1 are kept by another workstation").arg(FClaimWell));
    Forget();
}

void TdmTubingStat::DeleteCurrRecord() {
    TSqlDataSet& d = dsTubingStat;
    if (d.IsEmpty()) return;
    TControlsDisabled disabled(d);
    try {
        d.Delete();
        itTubingStat.CommitRetaining();
        RecalcSumTimings();
    } catch (const std::exception& e) {
        CancelAndRollback(QStringLiteral("DeleteCurrRecord"), e);
    }
}

void TdmTubingStat::GetCurrRecordFromDB(int& ItemNo, int& SubItemNo, bool& IsBHA, QString& ItemModel,
                                        double& SurveyDepth, double& SumWeight, TTubingStatItem& Item) {
    TSqlDataSet& d = dsTubingStat;
    TControlsDisabled disabled(d);
    ItemNo = d.FieldByName("ITEMNO")->AsInteger();
    SubItemNo = d.FieldByName("SUBITEMNO")->AsInteger();
    IsBHA = d.FieldByName("ISBHA")->AsInteger() != 0;
    ItemModel = d.FieldByName("ITEMMODEL")->AsString();
    SurveyDepth = OrZero(d.FieldByName("SURVEYDEPTH"));
    SumWeight = OrZero(d.FieldByName("SUMWEIGHT"));
    Item = {};
    Item.TubingIndex = -1;
    Item.StartTime = d.FieldByName("STARTTIME")->AsFloat();
    Item.SensorDepth = OrZero(d.FieldByName("SENSORDEPTH"));
    double* times[] = {&Item.CommonTime,      &Item.MudCirculationTime, &Item.DrillTime,      &Item.SlideDrillTime,
                       &Item.RotaryDrillTime, &Item.ConnectionTime,     &Item.PullingOutTime, &Item.RunInTime};
    // A time that cannot be read is unknown (the dialog shows it empty and asks for it), not 0.
    for (size_t i = 0; i < TimeColumns.size(); ++i) {
        const TField* time = d.FieldByName(TimeColumns[i]);
        *times[i] = d.Unreadable(time) ? std::numeric_limits<double>::quiet_NaN() : OrZero(time);
    }
}

bool TdmTubingStat::SaveCurrRecord(int ItemNo, int SubItemNo, bool IsBHA, const QString& ItemModel,
                                   double SurveyDepth, double SumWeight, const TTubingStatItem& Item) {
    TSqlDataSet& d = dsTubingStat;
    if (d.IsEmpty()) return false;
    bool result = false;
    TDateTime oldStart = 0;
    try {
        TControlsDisabled disabled(d);
        oldStart = d.FieldByName("STARTTIME")->AsFloat();
        d.Edit();
        if (IsBHA) {
            d.FieldByName("ITEMNO")->Clear();
            d.FieldByName("SUBITEMNO")->Clear();
        } else {
            d.FieldByName("ITEMNO")->SetAsInteger(ItemNo);
            d.FieldByName("SUBITEMNO")->SetAsInteger(SubItemNo);
        }
        d.FieldByName("ISBHA")->SetAsInteger(IsBHA ? 1 : 0);
        d.FieldByName("ITEMMODEL")->SetAsString(ItemModel);
        d.FieldByName("SURVEYDEPTH")->SetAsFloat(SurveyDepth);
        d.FieldByName("SUMWEIGHT")->SetAsFloat(SumWeight);
        d.FieldByName("STARTTIME")->SetAsFloat(Item.StartTime);
        SetTimeColumns(Item);
        d.Post();
        itTubingStat.CommitRetaining();
        RecalcSumTimings();
        result = true;
    } catch (const std::exception& e) {
        CancelAndRollback(QStringLiteral("SaveCurrRecord"), e);
    }
    if (result && FSetCurrStatProcedure) FSetCurrStatProcedure(Item, oldStart);
    return result;
}

void TdmTubingStat::CopyToClipboard(bool All) {
    QStringList labels;
    for (const TTubingStatField& f : FClipboardFields) labels << f.tsfField->DisplayLabel();
    QString text = labels.join('\t') + kLineEnd;
    TSqlDataSet& d = dsTubingStat;
    auto line = [&] {
        QStringList values;
        for (const TTubingStatField& f : FClipboardFields) values << f.tsfField->AsString();
        text += values.join('\t') + kLineEnd;
    };
    if (d.Active() && !d.IsEmpty()) {
        TControlsDisabled disabled(d);
        const TBookmark here = d.GetBookmark();
        if (All) {
            for (d.First(); !d.Eof(); d.Next()) line();
            d.GotoBookmark(here);
        } else {
            line();
        }
    }
    UIServices().Clipboard().SetAsText(text);
}

void TdmTubingStat::CopyTubingsToClipboard() {
    QStringList labels;
    for (const TTubingStatField& f : FClipboardFields)
        if (f.tsfAction != tfaNone) labels << f.tsfField->DisplayLabel();
    QString text = labels.join('\t') + kLineEnd;
    std::vector<TTubingStatField>& fields = FClipboardFields;
    auto standOf = [](const TTubingStatField& f) { return f.tsfValue; };
    TTubingStatField* calc = nullptr;
    for (TTubingStatField& f : fields)
        if (f.tsfAction == tfaCalc) calc = &f;
    auto writePending = [&] {
        if (!calc || standOf(*calc) < 1) return;
        QStringList values;
        for (const TTubingStatField& f : fields) {
            switch (f.tsfAction == tfaNone ? -1 : int(f.tsfType)) {
                case -1: continue;
                case tftDateTime: values << DateTimeToStr(f.tsfValue); break;
                case tftDouble: values << FloatToStr(f.tsfValue); break;
                case tftInteger: values << QString::number(Round(f.tsfValue)); break;
                case tftString: values << f.tsfText; break;
            }
        }
        text += values.join('\t') + kLineEnd;
    };
    TSqlDataSet& d = dsTubingStat;
    if (calc && d.Active() && !d.IsEmpty()) {
        TControlsDisabled disabled(d);
        const TBookmark here = d.GetBookmark();
        calc->tsfValue = -1;
        bool haveJoin = false;
        int join = 0;
        for (d.First(); !d.Eof(); d.Next()) {
            if (d.FieldByName("ISBHA")->AsInteger() == 1) {
                haveJoin = false;
                continue;
            }
            const int itemNo = d.FieldByName("ITEMNO")->AsInteger();
            const int subItemNo = d.FieldByName("SUBITEMNO")->AsInteger();
            const int stand = subItemNo > 0 ? itemNo + 1 : itemNo;
            if (haveJoin && subItemNo >= 0 && stand == join) {
                for (TTubingStatField& f : fields) {
                    if (f.tsfAction == tfaLast) {
                        if (f.tsfType == tftString) f.tsfText = f.tsfField->AsString();
                        else f.tsfValue = OrZero(f.tsfField);
                    } else if (f.tsfAction == tfaSum) {
                        f.tsfValue += OrZero(f.tsfField);
                    }
                }
                continue;
            }
            writePending();
            calc->tsfValue = stand;
            join = stand;
            haveJoin = true;
            for (TTubingStatField& f : fields) {
                if (f.tsfAction != tfaFirst && f.tsfAction != tfaLast && f.tsfAction != tfaSum) continue;
                if (f.tsfType == tftString) f.tsfText = f.tsfField->AsString();
                else f.tsfValue = OrZero(f.tsfField);
            }
        }
        writePending();
        d.GotoBookmark(here);
    }
    UIServices().Clipboard().SetAsText(text);
}
