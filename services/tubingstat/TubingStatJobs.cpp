/*
 * Runs the database work of the tubing statistics: it reads the TUBINGSTAT rows and sums of a well
 * and run, and keeps the TUBINGSTATWRITER mark that says which station writes a well's statistics.
 * Claim inserts the mark, or takes it over when it is still exactly as it was read. WriteRow,
 * WriteMark and Renew change the mark only while it is unreleased and held by their Station, so a
 * station whose claim was taken over writes nothing. Each write runs inside InTransaction through
 * a lambda that returns a pair; its second member is the function's result, and its first is false
 * where nothing was changed or the claim was lost. SaveRow and DeleteRow are user edits that find
 * a row by well and start alone, across runs.
 */
#include "TubingStatJobs.h"

#include "Formatting.h"

#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <limits>

namespace TubingStatJobs {

namespace {
// The engine's error codes of a second row with the same key (a constraint, a unique index).
constexpr long kDuplicateKey = 335544665;
// SaveRow reports either code as a clash; WriteRow accepts only kDuplicateKey, and only for an
// insert that may already have been stored.
constexpr long kDuplicateIndexKey = 335544349;

// Rows are in STARTTIME order. kSelectSince uses >=, so a row starting exactly at Since is read
// again.
const QString kSelectAll = QStringLiteral("select * from TUBINGSTAT where (WELLID = :WELLID) and (RUNNO = :RUNNO) "
                                          "ORDER BY STARTTIME");
const QString kSelectSince = QStringLiteral("select * from TUBINGSTAT where (WELLID = :WELLID) and (RUNNO = :RUNNO) "
                                            "and (STARTTIME >= :SINCE) ORDER BY STARTTIME");
// Reads back the row just written, by its full key of well, run and start.
const QString kSelectRow = QStringLiteral("select * from TUBINGSTAT where (WELLID = :WELLID) and (RUNNO = :RUNNO) "
                                          "and (STARTTIME = :STARTTIME)");
// The eight sums are in the same order as TRowsRead::Sums. Over no rows each SUM is NULL, which
// ReadRows turns into 0.
const QString kSums = QStringLiteral(
    "SELECT SUM(COMMONTIME), SUM(MUDCIRCULATIONTIME), SUM(DRILLTIME), SUM(SLIDEDRILLTIME), SUM(ROTARYDRILLTIME), "
    "SUM(CONNECTIONTIME), SUM(PULLOUTTIME), SUM(RUNINTIME) FROM TUBINGSTAT WHERE (WELLID = :WELLID) AND (RUNNO = :RUNNO)");

// Returns the number of rows changed, which is 1 only while Station holds the unreleased mark. An
// item that is closed, has no element, or has no start writes ROWSTART 0 and ROWELEMENT -1, the
// same values Claim inserts.
int UpdateMark(const TDataConnection& db, int Well, const QString& Station, const TTubingStatItem& Item,
               double StatTime, int Run) {
    const bool running = !Item.Closed && Item.ElementIndex >= 0 && Item.StartTime > 0;
    return db.ExecRows(
        QStringLiteral("update TUBINGSTATWRITER set STATTIME = ?, ROWSTART = ?, ROWELEMENT = ?, RUNNO = ?, "
                       "RENEWED = current_timestamp, ATTACHMENT = current_connection "
                       "where WELLID = ? and STATION = ? and RELEASED = 0"),
        {StatTime, running ? Item.StartTime : 0.0, running ? Item.ElementIndex : -1, Run, Well, Station});
}

// The depth comes first, then the eight times. WriteRow's insert drops the depth with mid(1)
// because it has already bound it after the start.
QVariantList TimeValues(const TTubingStatItem& Item) {
    return {Item.SensorDepth,     Item.CommonTime,     Item.MudCirculationTime, Item.DrillTime, Item.SlideDrillTime,
            Item.RotaryDrillTime, Item.ConnectionTime, Item.PullingOutTime,     Item.RunInTime};
}
}  // namespace

TRowsRead ReadRows(const TDataConnection& db, int Well, int Run, const QVariant& Since) {
    // The well, run and Since are echoed back so the caller can match the result to its request.
    TRowsRead read{Well, Run, Since, {}, {}};
    QVariantMap params{{"WELLID", Well}, {"RUNNO", Run}};
    if (Since.isValid()) params.insert("SINCE", DateTimeToQDateTime(Since.toDouble()));
    read.Rows = ReadSqlRows(db, Since.isValid() ? kSelectSince : kSelectAll, params);
    // Sums that cannot be read (a time column missing or holding text) are unknown, not 0.
    read.Sums.fill(std::numeric_limits<double>::quiet_NaN());
    try {
        const TSqlRows sums = ReadSqlRows(db, kSums, params);
        if (!sums.Values.empty())
            for (size_t i = 0; i < read.Sums.size(); ++i) {
                const QVariant v = sums.Values.front().value(int(i));
                bool ok = true;
                read.Sums[i] = v.isNull() ? 0.0 : v.toDouble(&ok);
                if (!ok) read.Sums[i] = std::numeric_limits<double>::quiet_NaN();
            }
    } catch (const EDatabaseError&) {
        // A lost connection fails the rows' read as well; a column is told by the rows.
        if (!db.Connected()) throw;
    }
    return read;
}

std::optional<TStatMark> ReadMark(const TDataConnection& db, int Well) {
    QSqlQuery q = db.Exec(QStringLiteral("select STATION, STATTIME, ROWSTART, ROWELEMENT, RUNNO, RELEASED, "
                                         "datediff(millisecond from RENEWED to current_timestamp), ATTACHMENT "
                                         "from TUBINGSTATWRITER where WELLID = ?"),
                          {Well});
    // NextRow is false both for no row and for a failed query, so lastError decides between
    // nullopt and throwing.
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
    // With RENEWED NULL the datediff is NULL and Silent keeps its default; otherwise it is the
    // milliseconds since the last renewal.
    if (!q.value(6).isNull()) mark.Silent = q.value(6).toLongLong();
    mark.Attachment = q.value(7).toLongLong();
    return mark;
}

bool Claim(const TDataConnection& db, const TClaimOrder& Order) {
    const std::optional<TStatMark>& seen = Order.Seen;
    // Only a stale takeover with a known attachment first tries to end the silent writer's
    // connection; the query excludes our own.
    if (Order.Stale && seen && seen->Attachment > 0) {
        try {
            // Its frozen link may still hold the claim row; its uncommitted work goes.
            db.Exec(QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ? and "
                                   "MON$ATTACHMENT_ID <> current_connection"),
                    {seen->Attachment});
        } catch (const std::exception&) {
            // Gone already, or not ours to end: its locks then hold the claim until the server drops it.
            if (!db.Connected()) throw;
        }
    }
    return InTransaction(db, [&] {
        bool taken = false;
        // With no mark read, a fresh one is inserted with no running row; if another station
        // inserted one meanwhile, the insert throws.
        if (!seen) {
            db.Exec(QStringLiteral("insert into TUBINGSTATWRITER (WELLID, STATION, STATTIME, ROWSTART, ROWELEMENT, "
                                   "RUNNO, RELEASED, RENEWED, ATTACHMENT) values (?, ?, ?, 0, -1, ?, 0, "
                                   "current_timestamp, current_connection)"),
                    {Order.Well, Order.Station, Order.StatTime, Order.Run});
            taken = true;
        } else {
            // Only as it was read: a writer that went on or renewed meanwhile
            // keeps its claim. A fresh claim is renewed at once, so that it
            // never looks abandoned before its first write.
            const qint64 silentAtLeast = Order.Stale && seen->Silent ? TdmTubingStat::kTakeOverMs : -1;
            taken = db.ExecRows(
                        QStringLiteral("update TUBINGSTATWRITER set STATION = ?, RELEASED = 0, RENEWED = current_timestamp, "
                                       "ATTACHMENT = current_connection where WELLID = ? and STATION = ? and STATTIME = ? and "
                                       "RELEASED = ? and (RENEWED is null or "
                                       "datediff(millisecond from RENEWED to current_timestamp) >= ?)"),
                        {Order.Station, Order.Well, seen->Station, seen->StatTime, seen->Released ? 1 : 0, silentAtLeast}) == 1;
        }
        return std::pair{taken, taken};
    });
}

TWriteDone WriteRow(const TDataConnection& db, const TWriteOrder& Order) {
    const TTubingStatItem& item = Order.Item;
    // Converted once and used as the key for the rewrite, the insert and the read-back.
    const QVariant start = DateTimeToQDateTime(item.StartTime);
    // An empty Station writes without a claim and never touches the mark.
    const bool claimed = !Order.Station.isEmpty();
    const TWritten result = InTransaction(db, [&] {
        // The mark moves first, in the same transaction; if the claim is lost, nothing is written.
        if (claimed && UpdateMark(db, Order.Well, Order.Station, item, item.StatTime, Order.Run) != 1)
            return std::pair{false, TWritten::ClaimLost};
        // True when an existing row matched the well, run and start; zero matches means the row
        // was deleted.
        const auto rewrite = [&] {
            QVariantList values = TimeValues(item);
            values << Order.Well << Order.Run << start;
            return db.ExecRows(QStringLiteral("update TUBINGSTAT set SENSORDEPTH = ?, COMMONTIME = ?, "
                                              "MUDCIRCULATIONTIME = ?, DRILLTIME = ?, SLIDEDRILLTIME = ?, "
                                              "ROTARYDRILLTIME = ?, CONNECTIONTIME = ?, PULLOUTTIME = ?, RUNINTIME = ? "
                                              "where WELLID = ? and RUNNO = ? and STARTTIME = ?"),
                               values) > 0;
        };
        bool stored = false;
        if (Order.Insert) {
            // Bound as Well, start, depth, run, then six Element values and eight times: 4 + 6 + 8
            // = 18 placeholders.
            QVariantList values{Order.Well, start, item.SensorDepth, Order.Run};
            values << Order.Element << TimeValues(item).mid(1);
            try {
                db.Exec(QStringLiteral("insert into TUBINGSTAT (WELLID, STARTTIME, SENSORDEPTH, RUNNO, ITEMNO, "
                                       "SUBITEMNO, ISBHA, ITEMMODEL, SURVEYDEPTH, SUMWEIGHT, COMMONTIME, "
                                       "MUDCIRCULATIONTIME, DRILLTIME, SLIDEDRILLTIME, ROTARYDRILLTIME, "
                                       "CONNECTIONTIME, PULLOUTTIME, RUNINTIME) values "
                                       "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        values);
                stored = true;
            } catch (const EDatabaseError& e) {
                // An insert cut off with its connection can still have reached
                // the server: the row is there, and is rewritten rather than refused.
                if (!Order.MaybeStored || IBErrorCodeOf(ExceptionMessage(e)) != kDuplicateKey) throw;
                stored = rewrite();
            }
        } else {
            stored = rewrite();
        }
        // A row gone (deleted) is not written again; with a claim the
        // statistics went past its steps all the same.
        return std::pair{stored || claimed, stored ? TWritten::Written : TWritten::Gone};
    });
    // The row is read back only when it was written; for Gone or ClaimLost, Row stays empty.
    TWriteDone done{result, {}};
    if (result == TWritten::Written)
        done.Row = ReadSqlRows(db, kSelectRow, {{"WELLID", Order.Well}, {"RUNNO", Order.Run}, {"STARTTIME", start}});
    return done;
}

bool WriteMark(const TDataConnection& db, int Well, const QString& Station, const TTubingStatItem& Item,
               double StatTime, int Run) {
    return InTransaction(db, [&] {
        // Moves the mark only while the claim is still Station's; a result of 0 rows is reported
        // as false.
        const bool kept = UpdateMark(db, Well, Station, Item, StatTime, Run) == 1;
        return std::pair{kept, kept};
    });
}

bool Renew(const TDataConnection& db, int Well, const QString& Station) {
    return InTransaction(db, [&] {
        // Only RENEWED and ATTACHMENT change; the mark's position and StatTime stay as they are.
        const bool kept = db.ExecRows(QStringLiteral("update TUBINGSTATWRITER set RENEWED = current_timestamp, "
                                                     "ATTACHMENT = current_connection where WELLID = ? and "
                                                     "STATION = ? and RELEASED = 0"),
                                      {Well, Station}) == 1;
        return std::pair{kept, kept};
    });
}

void Release(const TDataConnection& db, int Well, const QString& Station) {
    InTransaction(db, [&] {
        // Unlike the other updates, this has no RELEASED = 0 condition and ignores the row count;
        // Release always reports success to InTransaction.
        db.Exec(QStringLiteral("update TUBINGSTATWRITER set RELEASED = 1 where WELLID = ? and STATION = ?"), {Well, Station});
        return std::pair{true, 0};
    });
}

TEdited SaveRow(const TDataConnection& db, const TEditOrder& Order) {
    const TTubingStatItem& item = Order.Item;
    QVariantList values = Order.Element;
    // Bound as six Element values, the new start, depth and eight times, Well, then the old start:
    // 6 + 1 + 9 + 1 + 1 = 18 placeholders.
    values << DateTimeToQDateTime(item.StartTime) << TimeValues(item) << Order.Well
           << DateTimeToQDateTime(Order.OldStart);
    return InTransaction(db, [&] {
        try {
            const int rows = db.ExecRows(QStringLiteral("update TUBINGSTAT set ITEMNO = ?, SUBITEMNO = ?, ISBHA = ?, "
                                                        "ITEMMODEL = ?, SURVEYDEPTH = ?, SUMWEIGHT = ?, STARTTIME = ?, "
                                                        "SENSORDEPTH = ?, COMMONTIME = ?, MUDCIRCULATIONTIME = ?, "
                                                        "DRILLTIME = ?, SLIDEDRILLTIME = ?, ROTARYDRILLTIME = ?, "
                                                        "CONNECTIONTIME = ?, PULLOUTTIME = ?, RUNINTIME = ? "
                                                        "where WELLID = ? and STARTTIME = ?"),
                                         values);
            // Zero rows means no row of this well started at OldStart.
            return std::pair{rows > 0, rows > 0 ? TEdited::Done : TEdited::Gone};
        } catch (const EDatabaseError& e) {
            const long code = IBErrorCodeOf(ExceptionMessage(e));
            // A duplicate key means another row already has the new start; the update stores
            // nothing and reports Clash.
            if (code != kDuplicateKey && code != kDuplicateIndexKey) throw;
            return std::pair{false, TEdited::Clash};
        }
    });
}

TEdited DeleteRow(const TDataConnection& db, int Well, TDateTime Start) {
    return InTransaction(db, [&] {
        // No RUNNO in the key, so a row of any run with this start is deleted; zero rows gives
        // Gone.
        const int rows = db.ExecRows(QStringLiteral("delete from TUBINGSTAT where WELLID = ? and STARTTIME = ?"),
                                     {Well, DateTimeToQDateTime(Start)});
        return std::pair{rows > 0, rows > 0 ? TEdited::Done : TEdited::Gone};
    });
}

}  // namespace TubingStatJobs
