#pragma once
// The names of the data access layer's Qt SQL connections, shared by its
// SQLite and Firebird halves (DataAccess.cpp, DataAccessFirebird.cpp).
#include <QString>
#include <QStringList>

#include <functional>

#pragma GCC visibility push(default)

// A name no other connection of the process has.
QString NewConnectionName();
// The names of the connections this thread opened and has not closed (Qt
// SQL connections belong to the thread that opened them); null once the
// thread's locals are gone.
QStringList* ThreadConnectionNames();

class QSqlDatabase;
// The answer deadlines of the Firebird half (DataAccessFirebird.cpp), set
// when its library is loaded: Arm starts a deadline for the calling thread's
// wait on a connection (a token, 0 when it cannot be bounded), Disarm ends it
// (true when it ran out and the connection was aborted);
// ExchangeConnectTimeout sets the connect time-out of the attachments the
// calling thread opens from now on (0: the client's default) and returns the
// one before; Aborter gives what aborts database's attachment from any
// thread (empty when it cannot).
struct TAnswerWatch {
    quint64 (*Arm)(const QSqlDatabase& database, int ms) = nullptr;
    bool (*Disarm)(quint64 token) = nullptr;
    int (*ExchangeConnectTimeout)(int ms) = nullptr;
    std::function<void()> (*Aborter)(const QSqlDatabase& database) = nullptr;
};
TAnswerWatch& AnswerWatch();

// The database events of the Firebird half (FirebirdEvents.cpp), set when its
// library is loaded: Subscribe waits for names on database's connection and
// calls onEvent on the main thread for each one posted (a token; 0 and the
// reason in error when it cannot); Cancel ends the wait of a token before
// its connection closes.
struct TEventHooks {
    quint64 (*Subscribe)(const QSqlDatabase& database, const QStringList& names,
                         std::function<void(const QString&)> onEvent, QString& error) = nullptr;
    void (*Cancel)(quint64 token) = nullptr;
};
TEventHooks& EventHooks();

// The connect time-out of the attachments this thread opens while it lives.
class TConnectTimeoutScope {
public:
    explicit TConnectTimeoutScope(int ms);
    ~TConnectTimeoutScope();
    TConnectTimeoutScope(const TConnectTimeoutScope&) = delete;
    TConnectTimeoutScope& operator=(const TConnectTimeoutScope&) = delete;

private:
    int FOld = 0;
};

#pragma GCC visibility pop
