/*
 * Runs database work on one thread that holds its own connection. The constructor starts the
 * thread, Enqueue appends work under FLock and wakes it, and Run takes one job at a time, opening
 * the connection lazily before the first one. Hand returns answers through the application's event
 * loop, gated by the shared FAnswering flag. End marks the worker stopping; on abort it also drops
 * queued work, silences answers, aborts the attachment and cancels an opening under way, then
 * joins the thread.
 */
#include "DbWorker.h"

#include "DebugOutput.h"

#include <QCoreApplication>

TDbWorker::TDbWorker(TConnectionSettings settings) : FSettings(std::move(settings)) {
    // FThread is the last member declared, so every field Run reads is built before the thread
    // starts.
    FThread = std::thread([this] { Run(); });
}

TDbWorker::~TDbWorker() { Stop(); }

void TDbWorker::Enqueue(TWork work) {
    {
        std::lock_guard lock(FLock);
        // Work queued after a stop is dropped, and its done is never called.
        if (FStopping) return;
        FQueue.push_back(std::move(work));
    }
    FWake.notify_all();
}

void TDbWorker::Post(std::function<void(const TDataConnection&)> job) {
    Enqueue([job = std::move(job)](const TDataConnection& connection, const QString& openError) {
        try {
            if (!openError.isEmpty()) throw EDatabaseError(openError);
            job(connection);
        } catch (const std::exception& e) {
            OutputDebugString(QStringLiteral("TDbWorker.Run: ") + ExceptionMessage(e));
        }
    });
}

void TDbWorker::Hand(std::function<void()> deliver) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [deliver = std::move(deliver), answering = FAnswering] {
            // The shared flag is read rather than the worker, which may already be destroyed.
            if (!*answering) return;
            // No exception leaves the event loop.
            try {
                deliver();
            } catch (const std::exception& e) {
                OutputDebugString(QStringLiteral("TDbWorker.Deliver: ") + ExceptionMessage(e));
            }
        },
        Qt::QueuedConnection);
}

int TDbWorker::Pending() const {
    std::lock_guard lock(FLock);
    return int(FQueue.size()) + (FRunning ? 1 : 0);
}

void TDbWorker::Run() {
    TDataConnection connection;
    QString openError;
    bool opened = false;
    for (;;) {
        TWork work;
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
            // The queue is empty here only when stopping, so Finish still lets every queued job
            // run first.
            if (FQueue.empty()) break;
            work = std::move(FQueue.front());
            FQueue.pop_front();
            // FRunning lets Pending count the job already taken off the queue.
            FRunning = true;
        }
        if (!opened) {
            opened = true;
            try {
                const TOpeningCancelScope cancel(FOpeningCancel);
                connection = TDataConnection::Open(FSettings);
                std::lock_guard lock(FLock);
                // FAbort is stored under FLock so that End, on another thread, can call it.
                FAbort = connection.Aborter();
                // A stop that came while the connect waited finds the attachment here.
                if (FStopping && FAbort) FAbort();
            } catch (const std::exception& e) {
                // opened stays true, so the open is never retried and every later job gets this
                // same error.
                openError = ExceptionMessage(e);
            }
        }
        // A connection that could not be opened fails every job with the reason.
        try {
            work(connection, openError);
        } catch (const std::exception& e) {
            OutputDebugString(QStringLiteral("TDbWorker.Run: ") + ExceptionMessage(e));
        }
        std::lock_guard lock(FLock);
        FRunning = false;
    }
    {
        std::lock_guard lock(FLock);
        FAbort = {};
    }
    // Closed on the thread that opened it.
    connection = TDataConnection();
}

void TDbWorker::End(bool abort) {
    {
        std::lock_guard lock(FLock);
        FStopping = true;
        if (abort) {
            *FAnswering = false;
            // With the queue cleared under the lock, Run finds it empty after its current job and
            // leaves the loop.
            FQueue.clear();
            if (FAbort) FAbort();
        }
    }
    // An opening under way ends at once rather than with its time-out.
    if (abort) FOpeningCancel.Cancel();
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TDbWorker::Stop() { End(true); }

void TDbWorker::Finish() { End(false); }
