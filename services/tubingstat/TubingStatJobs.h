#pragma once
// The statistics' work on the well database, as jobs of the module's
// database worker (TDbWorker): each function runs on the worker's connection,
// writes in a transaction of its own, and raises on failure. Nothing here
// touches the module, the dataset or the element list: what a job needs is
// handed to it, what it read is handed back.
#include "SqlDataSet.h"
#include "dm_TubingStat.h"

#include <array>
#include <optional>

namespace TubingStatJobs {

// The rows of a well and run from Since on (STARTTIME; invalid: all of
// them), as the module's select gives them, and the sums of all its rows
// (NaN: unreadable).
struct TRowsRead {
    int Well = 0;
    int Run = 0;
    QVariant Since;
    TSqlRows Rows;
    std::array<double, 8> Sums{};
};
TRowsRead ReadRows(const TDataConnection& db, int Well, int Run, const QVariant& Since);

// The mark of a well; nullopt when there is none yet.
std::optional<TStatMark> ReadMark(const TDataConnection& db, int Well);

// Takes the statistics of Well for Station: Seen is the mark read before
// (nullopt: none); a claim taken because its writer went silent (Stale) is
// taken only while it is still silent, and the writer's attachment is ended
// first. False when another workstation changed the mark since.
struct TClaimOrder {
    int Well = 0;
    int Run = 0;
    QString Station;
    std::optional<TStatMark> Seen;
    double StatTime = 0;
    bool Stale = false;
};
bool Claim(const TDataConnection& db, const TClaimOrder& Order);

// A row to write: inserted (Insert) or its times rewritten, found by its well,
// run and start. Element holds ITEMNO, SUBITEMNO, ISBHA, ITEMMODEL,
// SURVEYDEPTH and SUMWEIGHT of a new row. With a claim (Station not empty)
// the mark moves in the same transaction, and nothing is written once the
// claim is another's.
struct TWriteOrder {
    TTubingStatItem Item;
    bool Insert = false;
    bool MaybeStored = false;  // an insert cut off before: a row of its key is this one
    int Well = 0;
    int Run = 0;
    QString Station;
    QVariantList Element;
};
enum class TWritten { Written, Gone, ClaimLost };
struct TWriteDone {
    TWritten Result = TWritten::Gone;
    TSqlRows Row;  // the row as stored now (Written)
};
TWriteDone WriteRow(const TDataConnection& db, const TWriteOrder& Order);

// Moves the mark of Station's claim on Well to Item's (its running row) and
// StatTime; false when the claim is no longer Station's.
bool WriteMark(const TDataConnection& db, int Well, const QString& Station, const TTubingStatItem& Item,
               double StatTime, int Run);
// Renews Station's claim on Well; false when it is no longer Station's.
bool Renew(const TDataConnection& db, int Well, const QString& Station);
// Station stops keeping the statistics of Well.
void Release(const TDataConnection& db, int Well, const QString& Station);

// A user's change of a row of Well, found by its start before the change
// (OldStart): Item gives the new start, depth and times, Element ITEMNO,
// SUBITEMNO, ISBHA, ITEMMODEL, SURVEYDEPTH and SUMWEIGHT.
struct TEditOrder {
    int Well = 0;
    TDateTime OldStart = 0;
    TTubingStatItem Item;
    QVariantList Element;
};
// Done; another row has the new start (nothing stored); no row to change.
enum class TEdited { Done, Clash, Gone };
TEdited SaveRow(const TDataConnection& db, const TEditOrder& Order);
// Deletes the row of Well that starts at Start.
TEdited DeleteRow(const TDataConnection& db, int Well, TDateTime Start);

}  // namespace TubingStatJobs
