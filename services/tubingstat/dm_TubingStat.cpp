#include "dm_TubingStat.h"

#include "Jointcount.h"
#include "TubingStatJobs.h"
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

// A save or delete (Action: "сохранена", "удалена") whose answer the lost database took with it.
QString LostEditMessage(const QString& Action) {
    return QStringLiteral("База данных скважин %1 не отвечает: неизвестно, %2 ли запись. Проверьте её, когда база ответит.")
        .arg(WellDatabaseName(), Action);
}

// A held row is the row of Well that starts at Start (one made without the
// database belongs to the well current when it is written).
bool OfRow(const TTubingStatItem& Item, int Well, TDateTime Start) {
    return (Item.WellID == Well || Item.WellID == 0) && std::fabs(Item.StartTime - Start) < 1.0 / 86400000.0;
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
    : QObject(Owner), dsTubingStat(this), FStation(NewStationName(FPreviousStation)) {
    dsTubingStat.SetName("dsTubingStat");
    dsTubingStat.Transaction = &itTubingStat;
    dsTubingStat.SelectSQL = {"select * from TUBINGSTAT where (WELLID = :WELLID) and ", "(RUNNO = :RUNNO) ",
                              "ORDER BY STARTTIME"};
    dsTubingStat.InsertSQL = InsertStatement();
    dsTubingStat.ModifySQL = ModifyStatement();
    dsTubingStat.DeleteSQL = {"delete from TUBINGSTAT", "where", "  STARTTIME = :OLD_STARTTIME and",
                              "  WELLID = :OLD_WELLID"};
    dsTubingStat.RefreshSQL = {"Select ", "  " + kAllColumns.join(", "), "from TUBINGSTAT ", "where",
                               "  STARTTIME = :STARTTIME and", "  WELLID = :WELLID"};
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

template <class Job, class Done>
bool TdmTubingStat::Ask(Job&& JobFn, Done&& DoneFn) {
    if (!FWorker) return false;
    ++FAsked;
    FWorker->Post(this, std::forward<Job>(JobFn), [this, done = std::forward<Done>(DoneFn)](const auto& answer) mutable {
        --FAsked;
        try {
            done(answer);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("TdmTubingStat.Answer: %1").arg(ExceptionMessage(e)));
        }
    });
    return true;
}

void TdmTubingStat::AttachToWells() {
    try {
        const TdmWells* wells = dmWells();
        if (!wells || !wells->Connected()) throw EDatabaseError(QStringLiteral("the well database is not available"));
        DetachFromWells();
        FWorker = std::make_unique<TDbWorker>(wells->dbWells().Settings());
        // The rows held while the database was away go once the rows are shown.
        ReadRows({}, [this] {
            std::erase(FTold, TCause::NotShown);
            FSumsAfterHeld = !FHeld.empty();
            WriteHeldRows();
        });
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TdmTubingStat.AttachToWells: %1").arg(ExceptionMessage(e)));
    }
}

void TdmTubingStat::ReadRows(const QVariant& Since, std::function<void()> Then) {
    int well = -1, run = 0;
    CurrentObjects(well, run);
    const bool all = !Since.isValid();
    // A read under way brings what another would: it is read again after it.
    if (!all && !Then && FReading > 0) {
        FReadAgain = true;
        // Older than the newest row shown (a user's change): the read after it begins there.
        if (Since.toDouble() < SinceNewestShown().toDouble() &&
            (!FReadAgainSince.isValid() || Since.toDouble() < FReadAgainSince.toDouble()))
            FReadAgainSince = Since;
        return;
    }
    ++FReading;
    const bool asked = Ask([well, run, Since](const TDataConnection& db) { return TubingStatJobs::ReadRows(db, well, run, Since); },
                           [this, all, Then = std::move(Then)](const TDbAnswer<TubingStatJobs::TRowsRead>& answer) {
                               --FReading;
                               if (!answer.Ok()) {
                                   const QString failure = answer.Error();
                                   DebugLog(QStringLiteral("TdmTubingStat.ShowNewRows: %1").arg(failure));
                                   if (!WellDatabaseCallFailed(failure) && all)
                                       ReportWellColumnUnknown(kJournal, kTable, dsTubingStat, failure);
                                   return;
                               }
                               ShowRows(answer.Value());
                               if (Then) Then();
                               if (FReading == 0 && std::exchange(FReadAgain, false)) {
                                   // From the earliest row a read asked for meanwhile.
                                   const QVariant missed = std::exchange(FReadAgainSince, QVariant());
                                   const QVariant newest = SinceNewestShown();
                                   if (dsTubingStat.Active())
                                       ReadRows(missed.isValid() && missed.toDouble() < newest.toDouble() ? missed : newest);
                               }
                           });
    if (!asked) --FReading;
}

void TdmTubingStat::ShowRows(const TubingStatJobs::TRowsRead& Read) {
    int well = -1, run = 0;
    CurrentObjects(well, run);
    // Rows of a well or run no longer current: those of the current ones are on their way.
    if (Read.Well != well || Read.Run != run) return;
    TSqlDataSet& d = dsTubingStat;
    if (!Read.Since.isValid()) {
        d.OpenRows(Read.Rows);
        ReportWellTableMismatch(kJournal, kTable, d);
    } else if (!d.Active()) {
        return;
    } else if (d.MergeRows(Read.Rows, {"WELLID", "STARTTIME"}, "STARTTIME", Read.Since) < 0) {
        // A row is edited: the rows are taken in after it.
        FReadAgain = true;
    }
    FSumTimings.Values = Read.Sums;
    emit SumsChanged();
}

QVariant TdmTubingStat::SinceNewestShown() {
    TSqlDataSet& d = dsTubingStat;
    if (!d.Active() || d.IsEmpty() || d.State() != TDataSetState::dsBrowse) return 0.0;
    // A second before it: start times are whole seconds, and stored times may differ by a hair.
    double newest = 0;
    const int last = d.RecordCount();
    d.ReadRecords(last, last, [&](int) { newest = d.FieldByName("STARTTIME")->AsFloat(); });
    return newest - 1.0 / 86400.0;
}

void TdmTubingStat::ShowNewRows() {
    if (dsTubingStat.Active()) ReadRows(SinceNewestShown());
}

void TdmTubingStat::DetachFromWells() {
    // The worker's answers still due go with it; an insert on its way may
    // have reached the server.
    FWorker.reset();
    if (FWriting && !FHeld.empty()) FHeld.front().MaybeStored = FHeld.front().MaybeStored || FHeld.front().Insert;
    FAsked = 0;
    FWriting = FRenewing = FReadAgain = false;
    FReading = 0;
    FReadAgainSince = QVariant();
    // A save or delete on its way has no answer to come: told as lost, after
    // the well module is done with the close.
    for (auto& [id, edit] : std::exchange(FEdits, {})) {
        if (!edit.first) continue;
        QMetaObject::invokeMethod(
            this,
            [done = std::move(edit.first), action = edit.second] {
                done(TEditResult::Lost, LostEditMessage(action));
            },
            Qt::QueuedConnection);
    }
    try {
        dsTubingStat.Close();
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
    if (!FHeld.empty() && !FWorker) {
        if (TdmWells* wells = dmWells(); wells && wells->Lost()) {
            try {
                wells->Reconnect();
            } catch (const std::exception& e) {
                DebugLog(QStringLiteral("TdmTubingStat.DataModuleDestroy: %1").arg(ExceptionMessage(e)));
            }
        }
    }
    if (FWorker) {
        // The rows held, then the release (another workstation takes over at
        // once), reach the database before the worker ends; each call is bounded.
        int well = -1, run = 0;
        CurrentObjects(well, run);
        // The row on its way goes again when it changed meanwhile (the close's
        // final times); an insert of it will be there by then.
        size_t first = 0;
        if (FWriting && !FHeld.empty()) {
            FHeld.front().MaybeStored = FHeld.front().MaybeStored || FHeld.front().Insert;
            if (FHeld.front().Version == FWritingVersion) first = 1;
        }
        for (size_t i = first; i < FHeld.size(); ++i) {
            TubingStatJobs::TWriteOrder order{FHeld[i].Item, FHeld[i].Insert, FHeld[i].MaybeStored, FHeld[i].Item.WellID,
                                              FHeld[i].Item.RunNo, FUseClaims ? FStation : QString(),
                                              ElementColumns(FHeld[i].Item)};
            if (order.Well == 0 && order.Run == 0) order.Well = well, order.Run = run;
            FWorker->Post([order](const TDataConnection& db) { TubingStatJobs::WriteRow(db, order); });
        }
        FHeld.clear();
        Release();
        FWorker->Finish();
    }
    if (!FHeld.empty())
        DebugLog(QStringLiteral("TdmTubingStat.DataModuleDestroy: %1 rows not written: the well database is not available")
                     .arg(FHeld.size()));
    try {
        dsTubingStat.Close();
        itTubingStat.Detach();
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
    dsTubingStat.Close();
    RecalcSumTimings();
    ReadRows({});
}

void TdmTubingStat::RecalcSumTimings() {
    if (!dsTubingStat.Active()) {
        FSumTimings.Values.fill(std::numeric_limits<double>::quiet_NaN());
        emit SumsChanged();
        return;
    }
    // The rows from the newest on come with the sums of all.
    ShowNewRows();
}

QVariantList TdmTubingStat::ElementColumns(const TTubingStatItem& Item) {
    // Typed nulls: the driver would write an untyped one as 0.
    const QVariant noNumber{QMetaType(QMetaType::Int)};
    const QVariant noDepth{QMetaType(QMetaType::Double)};
    const TdmJointcount* jc = dmJointcount();
    if (Item.TubingIndex >= 0 && jc && Item.TubingIndex < int(jc->FTubing.size())) {
        const TTubingItem& e = jc->FTubing[size_t(Item.TubingIndex)];
        const bool bha = e.Prefix == kBHAPrefix;
        // The column requires a weight: an unknown one is stored as 0.
        return {bha ? noNumber : QVariant(e.ItemNo), bha ? noNumber : QVariant(e.SubItemNo), bha ? 1 : 0, e.Name,
                std::isnan(e.Depth) ? noDepth : QVariant(e.Depth), std::isnan(e.SumWeight) ? 0.0 : e.SumWeight};
    }
    // An element beyond the list: the row is kept with what is known of it.
    return {-1, -1, 0, UnknownItemModel, noDepth, 0.0};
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
    if (!FWorker) {
        Tell(TCause::Unreachable);
        return true;
    }
    WriteHeldRows();
    return true;
}

void TdmTubingStat::Hold(const TTubingStatItem& Item, bool IsNew) {
    for (THeldRow& held : FHeld) {
        if (!SameRow(held.Item, Item)) continue;
        held.Item = Item;
        held.Insert = held.Insert || IsNew;
        held.Version = FNextVersion++;
        return;
    }
    FHeld.push_back({Item, IsNew, false, FNextVersion++});
}

void TdmTubingStat::WriteHeldRows() {
    // A user's save or delete on its way decides what the row's next write carries.
    if (FWriting || FHeld.empty() || !FWorker || !FEdits.empty()) return;
    const THeldRow& row = FHeld.front();
    // A row made without the database belongs to the well and run current when it is written.
    int well = row.Item.WellID, run = row.Item.RunNo;
    if (well == 0 && run == 0) CurrentObjects(well, run);
    // Written only with the mark of the well, while its statistics are still this workstation's.
    if (FUseClaims && well != FClaimWell) {
        LoseClaim();
        return;
    }
    const TubingStatJobs::TWriteOrder order{row.Item, row.Insert, row.MaybeStored, well, run,
                                            FUseClaims ? FStation : QString(), ElementColumns(row.Item)};
    const quint64 version = row.Version;
    FWritingVersion = version;
    FWriting = Ask([order](const TDataConnection& db) { return TubingStatJobs::WriteRow(db, order); },
                   [this, version, well, run](const TDbAnswer<TubingStatJobs::TWriteDone>& answer) {
                       FWriting = false;
                       // The row of a well or run no longer shown is not shown.
                       int shownWell = -1, shownRun = 0;
                       CurrentObjects(shownWell, shownRun);
                       const TSqlRows none;
                       const TSqlRows& row = well == shownWell && run == shownRun && answer.Ok() ? answer.Value().Row : none;
                       if (answer.Ok()) Written({}, int(answer.Value().Result), row, version);
                       else Written(answer.Error(), -1, {}, version);
                   });
}

void TdmTubingStat::Written(const QString& Failure, int Result, const TSqlRows& Row, quint64 Version) {
    if (FHeld.empty()) return;
    THeldRow& row = FHeld.front();
    using TubingStatJobs::TWritten;
    if (Failure.isEmpty() && TWritten(Result) == TWritten::ClaimLost) {
        LoseClaim();
        return;
    }
    if (Failure.isEmpty()) {
        // A database that answers again is told of again when it stops.
        std::erase(FTold, TCause::Unreachable);
        if (FUseClaims) FRenewed.start();
        if (TWritten(Result) == TWritten::Written && dsTubingStat.Active() && !Row.Values.empty()) {
            // The grid hears of the one row written (or added): a write costs
            // the same with any number of rows.
            if (dsTubingStat.MergeRows(Row, {"WELLID", "STARTTIME"}, "STARTTIME", {}) < 0) FReadAgain = true;
        }
        // Changed while on its way: the latest goes next, as a rewrite.
        if (row.Version != Version && TWritten(Result) == TWritten::Written) row.Insert = false;
        else FHeld.erase(FHeld.begin());
        WriteHeldRows();
        if (FHeld.empty() && std::exchange(FSumsAfterHeld, false)) RecalcSumTimings();
        return;
    }
    DebugLog(QStringLiteral("TdmTubingStat.AddStatToDB: %1").arg(Failure));
    if (IsConflict(Failure)) {
        // Another workstation takes the claim or holds the row at this
        // moment: nothing was refused. The row waits; the next write stores
        // it or finds the claim taken.
        row.MaybeStored = row.MaybeStored || row.Insert;
        return;
    }
    if (IsWellDatabaseConnectionError(Failure)) {
        row.MaybeStored = row.MaybeStored || row.Insert;
        Tell(TCause::Unreachable);
        // The well module takes the database as lost; the worker goes with it.
        WellDatabaseCallFailed(Failure);
        return;
    }
    const THeldRow refused = row;
    FHeld.erase(FHeld.begin());
    Tell(refused.Insert ? TCause::RefusedInsert : TCause::RefusedRewrite);
    if (refused.Insert && OnInsertRefused) OnInsertRefused(refused.Item);
    WriteHeldRows();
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

bool TdmTubingStat::AskMark(TMarkDone Done) {
    int well = -1, run = 0;
    CurrentObjects(well, run);
    if (!dsTubingStat.Active()) return false;
    return Ask([well](const TDataConnection& db) { return TubingStatJobs::ReadMark(db, well); },
               [Done = std::move(Done)](const TDbAnswer<std::optional<TStatMark>>& answer) {
                   Done(answer.Ok() ? answer.Value() : std::nullopt, answer.Error());
               });
}

bool TdmTubingStat::AskClaim(const std::optional<TStatMark>& Seen, double StatTime, bool Stale,
                             std::function<void(bool)> Done) {
    int well = -1, run = 0;
    if (!CurrentObjects(well, run) || well < 0 || !dsTubingStat.Active()) return false;
    FUseClaims = true;
    const TubingStatJobs::TClaimOrder order{well, run, FStation, Seen, StatTime, Stale};
    return Ask([order](const TDataConnection& db) { return TubingStatJobs::Claim(db, order); },
               [this, well, Done = std::move(Done)](const TDbAnswer<bool>& answer) {
                   if (!answer.Ok()) {
                       // Taken by another workstation at the same moment, or the database went.
                       DebugLog(QStringLiteral("TdmTubingStat.Claim: %1").arg(answer.Error()));
                       WellDatabaseCallFailed(answer.Error());
                       Done(false);
                       return;
                   }
                   if (!answer.Value()) {
                       Done(false);
                       return;
                   }
                   FHeld.clear();
                   FClaimWell = well;
                   FRenewed.start();
                   DebugLog(QStringLiteral("TdmTubingStat.Claim: the statistics of well %1 are kept here").arg(well));
                   // The rows as the writer before left them, its running row among them.
                   if (dsTubingStat.Active()) ReadRows(SinceNewestShown(), [Done] { Done(true); });
                   else Done(true);
               });
}

void TdmTubingStat::WriteMark(const TTubingStatItem& Item, double StatTime) {
    if (FClaimWell == 0 || !FWorker) return;
    int well = -1, run = 0;
    CurrentObjects(well, run);
    if (well != FClaimWell) return;
    const QString station = FStation;
    Ask([well, station, Item, StatTime, run](const TDataConnection& db) {
            return TubingStatJobs::WriteMark(db, well, station, Item, StatTime, run);
        },
        [this](const TDbAnswer<bool>& answer) {
            if (!answer.Ok()) {
                DebugLog(QStringLiteral("TdmTubingStat.WriteMark: %1").arg(answer.Error()));
                WellDatabaseCallFailed(answer.Error());
            } else if (!answer.Value()) {
                LoseClaim();
            } else {
                FRenewed.start();
            }
        });
}

void TdmTubingStat::KeepClaim() {
    if (FClaimWell == 0 || !FWorker || FRenewing || FWriting || !FRenewed.isValid() || FRenewed.elapsed() < kRenewMs)
        return;
    const int well = FClaimWell;
    const QString station = FStation;
    FRenewing = Ask([well, station](const TDataConnection& db) { return TubingStatJobs::Renew(db, well, station); },
                    [this](const TDbAnswer<bool>& answer) {
                        FRenewing = false;
                        if (!answer.Ok()) {
                            // Another workstation taking the claim at this moment holds the row; the next write tells.
                            DebugLog(QStringLiteral("TdmTubingStat.KeepClaim: %1").arg(answer.Error()));
                            WellDatabaseCallFailed(answer.Error());
                        } else if (!answer.Value()) {
                            LoseClaim();
                        } else {
                            FRenewed.start();
                        }
                    });
}

void TdmTubingStat::Release() {
    const int well = FClaimWell;
    Forget();
    if (well == 0 || !FWorker) return;
    // Taken over by another workstation once the claim goes silent, when this does not reach the database.
    FWorker->Post([well, station = FStation](const TDataConnection& db) { TubingStatJobs::Release(db, well, station); });
}

void TdmTubingStat::Forget() {
    FClaimWell = 0;
    FHeld.clear();
}

void TdmTubingStat::LoseClaim() {
    DebugLog(QStringLiteral("TdmTubingStat: the statistics of well %1 are kept by another workstation").arg(FClaimWell));
    Forget();
}

bool TdmTubingStat::CurrentKey(int& Well, TDateTime& Start) {
    TSqlDataSet& d = dsTubingStat;
    if (!d.Active() || d.IsEmpty()) return false;
    Well = d.FieldByName("WELLID")->AsInteger();
    Start = d.FieldByName("STARTTIME")->AsFloat();
    return true;
}

template <class Job>
bool TdmTubingStat::AskEdit(Job&& JobFn, std::function<void(TEditResult)> Edited, TEditDone Done,
                            const QString& Action) {
    const auto tell = [Done](TEditResult Result, const QString& Message) {
        if (Done) Done(Result, Message);
    };
    if (!FWorker) {
        tell(TEditResult::Lost, QStringLiteral("База данных скважин %1 не отвечает: запись не %2.")
                                    .arg(WellDatabaseName(), Action));
        return false;
    }
    const quint64 id = FNextEdit++;
    FEdits.emplace(id, std::pair{Done, Action});
    const bool asked = Ask(std::forward<Job>(JobFn), [this, id, Action, Edited = std::move(Edited)](
                                                         const TDbAnswer<TubingStatJobs::TEdited>& answer) {
        auto edit = FEdits.find(id);
        if (edit == FEdits.end()) return;
        const TEditDone done = std::move(edit->second.first);
        FEdits.erase(edit);
        TEditResult result = TEditResult::Refused;
        QString message;
        if (answer.Ok()) {
            switch (answer.Value()) {
                case TubingStatJobs::TEdited::Done: result = TEditResult::Done; break;
                case TubingStatJobs::TEdited::Clash:
                    result = TEditResult::Clash;
                    message = QStringLiteral("Запись с таким начальным временем уже существует");
                    break;
                case TubingStatJobs::TEdited::Gone:
                    result = TEditResult::Gone;
                    message = QStringLiteral("Этой записи уже нет в базе данных скважин %1: её удалили.")
                                  .arg(WellDatabaseName());
                    break;
            }
        } else {
            const QString failure = answer.Error();
            DebugLog(QStringLiteral("TdmTubingStat.AskEdit: %1").arg(failure));
            if (IsWellDatabaseConnectionError(failure)) {
                result = TEditResult::Lost;
                message = LostEditMessage(Action);
            } else if (IsConflict(failure)) {
                message = QStringLiteral("Эту запись сейчас записывает другая рабочая станция: запись не %1. "
                                         "Повторите позже.")
                              .arg(Action);
            } else {
                message = QStringLiteral("База данных скважин %1 не приняла изменение: запись не %2.\n%3")
                              .arg(WellDatabaseName(), Action, failure);
            }
        }
        Edited(result);
        // The rows held meanwhile go now; a lost database takes the worker with it.
        if (result == TEditResult::Lost) WellDatabaseCallFailed(answer.Error());
        else WriteHeldRows();
        // Last: the one told may wait for the user.
        if (done) done(result, message);
    });
    if (!asked) FEdits.erase(id);
    return asked;
}

void TdmTubingStat::ReadFrom(TDateTime Start) {
    // A second before it: start times are whole seconds, and stored times may differ by a hair.
    ReadRows(Start - 1.0 / 86400.0);
}

bool TdmTubingStat::DeleteCurrRecord(TEditDone Done) {
    int well = 0;
    TDateTime start = 0;
    if (!CurrentKey(well, start)) {
        if (Done) Done(TEditResult::Gone, QStringLiteral("Нет записи статистики для удаления."));
        return false;
    }
    return AskEdit([well, start](const TDataConnection& db) { return TubingStatJobs::DeleteRow(db, well, start); },
                   [this, well, start](TEditResult Result) {
                       if (Result == TEditResult::Lost) return;
                       if (Result == TEditResult::Refused) {
                           ReadFrom(start);
                           return;
                       }
                       // Rows held for it would write it again (an insert) or find it gone.
                       std::erase_if(FHeld, [&](const THeldRow& held) { return OfRow(held.Item, well, start); });
                       if (FDeletedProcedure) FDeletedProcedure(start);
                       ReadFrom(start);
                   },
                   [Done](TEditResult Result, const QString& Message) {
                       // A row already gone is what was asked.
                       if (Done) Done(Result == TEditResult::Gone ? TEditResult::Done : Result,
                                      Result == TEditResult::Gone ? QString() : Message);
                   },
                   QStringLiteral("удалена"));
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
                                   double SurveyDepth, double SumWeight, const TTubingStatItem& Item, TEditDone Done) {
    TubingStatJobs::TEditOrder order;
    if (!CurrentKey(order.Well, order.OldStart)) {
        if (Done) Done(TEditResult::Gone, QStringLiteral("Нет записи статистики для сохранения."));
        return false;
    }
    order.Item = Item;
    // Typed nulls: the driver would write an untyped one as 0.
    const QVariant noNumber{QMetaType(QMetaType::Int)};
    order.Element = {IsBHA ? noNumber : QVariant(ItemNo), IsBHA ? noNumber : QVariant(SubItemNo), IsBHA ? 1 : 0,
                     ItemModel, SurveyDepth, SumWeight};
    const int well = order.Well;
    const TDateTime oldStart = order.OldStart;
    return AskEdit([order](const TDataConnection& db) { return TubingStatJobs::SaveRow(db, order); },
                   [this, well, oldStart, Item](TEditResult Result) {
                       // Refused, the rows as the database has them now (another row at the start, the row gone).
                       if (Result != TEditResult::Done) {
                           if (Result != TEditResult::Lost) ReadFrom(std::min(oldStart, Item.StartTime));
                           return;
                       }
                       // Rows of it held meanwhile carry on from the saved values, as the running row does.
                       for (THeldRow& held : FHeld) {
                           if (!OfRow(held.Item, well, oldStart)) continue;
                           const TTubingStatItem before = held.Item;
                           held.Item = Item;
                           held.Item.TubingIndex = before.TubingIndex;
                           held.Item.ElementIndex = before.ElementIndex;
                           held.Item.WellID = before.WellID;
                           held.Item.RunNo = before.RunNo;
                           held.Item.StatTime = before.StatTime;
                           held.Item.Closed = before.Closed;
                           held.Insert = false;
                           held.Version = FNextVersion++;
                       }
                       if (FSetCurrStatProcedure) FSetCurrStatProcedure(Item, oldStart);
                       ReadFrom(std::min(oldStart, Item.StartTime));
                   },
                   std::move(Done), QStringLiteral("сохранена"));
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
