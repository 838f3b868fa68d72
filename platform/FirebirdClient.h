#pragma once
// What the Firebird half of the data access layer shares between its units
// (DataAccessFirebird.cpp, FirebirdEvents.cpp); not part of the layer's interface.
#include <QString>
#include <ibase.h>

class QSqlDatabase;

// The client's messages of a failed call's status vector, joined by "; ".
QString FirebirdStatusText(const ISC_STATUS* status);

// The client's handle of an open connection of Qt's Firebird driver; 0 for others.
isc_db_handle FirebirdHandle(const QSqlDatabase& database);

// Frees what is left of cancelled event subscriptions; only once the client
// is shut down, when no late delivery can reach them.
void ForgetCancelledFirebirdEvents();
