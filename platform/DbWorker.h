#pragma once
// A thread with an attachment of its own to a database. Jobs queued on it
// run there one after another in the order they were posted, every call
// bounded by the connection's answer time-out; each job's answer (its value,
// or the exception it raised) is handed back on the thread that made the
// worker, the main thread, to a context object, and dropped when the context
// is gone. So no window waits on the database, however slow its link.
//
// Qt SQL connections belong to the thread that opened them: the worker opens
// its own before its first job and closes it at its end. A lost attachment
// stays lost: its jobs fail with the connection's error until the owner
// makes a new worker.
#include "DataAccess.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#pragma GCC visibility push(default)

// The answer of a job: its value, or the exception it raised.
template <class T>
class TDbAnswer {
public:
    static TDbAnswer Of(T value) {
        TDbAnswer a;
        a.FValue = std::move(value);
        return a;
    }
    static TDbAnswer Failed(std::exception_ptr error, QString text) {
        TDbAnswer a;
        a.FError = std::move(error);
        a.FText = std::move(text);
        return a;
    }
    bool Ok() const { return FValue.has_value(); }
    // The value; raises the job's exception when it failed.
    const T& Value() const {
        Rethrow();
        return *FValue;
    }
    // The text of the job's exception; empty when it succeeded.
    const QString& Error() const { return FText; }
    // Raises the job's exception again (nothing when it succeeded), for
    // answers told apart by the exception's type.
    void Rethrow() const {
        if (FError) std::rethrow_exception(FError);
    }

private:
    std::optional<T> FValue;
    std::exception_ptr FError;
    QString FText;
};

class TDbWorker {
public:
    // The worker opens its connection as settings say (see
    // TDataConnection::Settings), on its own thread.
    explicit TDbWorker(TConnectionSettings settings);
    // Stop.
    ~TDbWorker();
    TDbWorker(const TDbWorker&) = delete;
    TDbWorker& operator=(const TDbWorker&) = delete;

    // Queues job (R(const TDataConnection&), run on the worker); done
    // (void(const TDbAnswer<R>&), std::monostate for a job without a value)
    // gets its answer on the main thread while context lives. An exception
    // of done is logged and goes no further.
    template <class Job, class Done>
    void Post(QObject* context, Job job, Done done);
    // Queues a job whose answer nobody waits for (its failure is logged).
    void Post(std::function<void(const TDataConnection&)> job);

    // Drops the jobs not begun, aborts the attachment under a job that waits
    // on the server, and ends the thread: waits for no network. Answers not
    // yet handed back are dropped. The worker may be stopped or destroyed
    // by the receiver of one of its answers.
    void Stop();
    // Runs the jobs queued to their end, then ends the thread; every call of
    // them waits no longer than the answer time-out. For work that must reach
    // the database before the program ends.
    void Finish();
    // Jobs queued or running.
    int Pending() const;
    // The thread that runs the jobs (for checks).
    std::thread::id ThreadId() const { return FThread.get_id(); }

private:
    // A job as queued: the worker's connection, or why it could not be opened.
    using TWork = std::function<void(const TDataConnection&, const QString& openError)>;
    void Enqueue(TWork work);
    // Runs deliver on the main thread, later.
    void Hand(std::function<void()> deliver);
    void Run();
    void End(bool abort);
    template <class R, class Job>
    static TDbAnswer<R> Attempt(Job& job, const TDataConnection& connection, const QString& openError);

    const TConnectionSettings FSettings;
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TWork> FQueue;
    bool FRunning = false;
    bool FStopping = false;
    // Aborts the attachment while the worker's connection is open (under FLock).
    std::function<void()> FAbort;
    // Ends the connection's opening when the worker is stopped meanwhile.
    TOpeningCancel FOpeningCancel;
    // False once stopped: answers still on their way are dropped. Shared with
    // them, so that the worker may go while one is handed back.
    std::shared_ptr<std::atomic<bool>> FAnswering = std::make_shared<std::atomic<bool>>(true);
    std::thread FThread;
};

template <class R, class Job>
TDbAnswer<R> TDbWorker::Attempt(Job& job, const TDataConnection& connection, const QString& openError) {
    if (!openError.isEmpty()) return TDbAnswer<R>::Failed(std::make_exception_ptr(EDatabaseError(openError)), openError);
    try {
        if constexpr (std::is_same_v<R, std::monostate>) {
            job(connection);
            return TDbAnswer<R>::Of({});
        } else {
            return TDbAnswer<R>::Of(job(connection));
        }
    } catch (const std::exception& e) {
        return TDbAnswer<R>::Failed(std::current_exception(), ExceptionMessage(e));
    } catch (...) {
        return TDbAnswer<R>::Failed(std::current_exception(), QStringLiteral("unknown error"));
    }
}

template <class Job, class Done>
void TDbWorker::Post(QObject* context, Job job, Done done) {
    using TResult = std::invoke_result_t<Job&, const TDataConnection&>;
    using R = std::conditional_t<std::is_void_v<TResult>, std::monostate, TResult>;
    Enqueue([this, job = std::move(job), done = std::move(done), guard = QPointer<QObject>(context)](
                const TDataConnection& connection, const QString& openError) mutable {
        auto answer = std::make_shared<TDbAnswer<R>>(Attempt<R>(job, connection, openError));
        Hand([done = std::move(done), guard = std::move(guard), answer]() mutable {
            if (guard) done(*answer);
        });
    });
}

#pragma GCC visibility pop
