#pragma once
// The names of the data access layer's Qt SQL connections, shared by its
// SQLite and Firebird halves (DataAccess.cpp, DataAccessFirebird.cpp).
#include <QString>

#pragma GCC visibility push(default)

// A name no other connection of the process has.
QString NewConnectionName();

class QSqlDatabase;
// The answer deadlines of the Firebird half (DataAccessFirebird.cpp), set
// when its library is loaded: Arm starts a deadline for the calling thread's
// wait on a connection (a token, 0 when it cannot be bounded), Disarm ends it
// (true when it ran out and the connection was aborted);
// ExchangeConnectTimeout sets the connect time-out of the attachments the
// calling thread opens from now on (0: the client's default) and returns the
// one before.
struct TAnswerWatch {
    quint64 (*Arm)(const QSqlDatabase& database, int ms) = nullptr;
    bool (*Disarm)(quint64 token) = nullptr;
    int (*ExchangeConnectTimeout)(int ms) = nullptr;
};
TAnswerWatch& AnswerWatch();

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
