// The database worker over an SQLite file: jobs run in order on a thread of
// their own with a connection of its own, answers come back on the main
// thread (values and failures), answers to a context gone are dropped, a
// connection that cannot be opened fails every job with its reason.
#include "DbWorker.h"
#include "SqlDataSet.h"
#include "TestSupport.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace {

class DbWorker : public ::testing::Test {
protected:
    void SetUp() override {
        File = Dir.path() + "/w.db";
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        TDataConnection db = TDataConnection::OpenSQLite(File);
        db.ExecScript("create table T (K integer not null primary key, NAME varchar(20));\n");
        Settings = db.Settings();
    }
    QTemporaryDir Dir;
    QString File;
    TConnectionSettings Settings;
};

TEST_F(DbWorker, JobsRunInOrderOnTheirThreadAndAnswersComeBackOnTheMainThread) {
    TDbWorker worker(Settings);
    QObject context;
    std::vector<int> answered;
    std::thread::id jobThread;
    const std::thread::id main = std::this_thread::get_id();
    for (int k = 1; k <= 20; ++k)
        worker.Post(
            &context,
            [k, &jobThread](const TDataConnection& c) {
                jobThread = std::this_thread::get_id();
                c.Exec("insert into T values (?, ?)", {k, QString("n%1").arg(k)});
                return c.Scalar("select count(*) from T").toInt();
            },
            [&](const TDbAnswer<int>& a) {
                EXPECT_EQ(std::this_thread::get_id(), main);
                answered.push_back(a.Value());
            });
    TSqlRows rows;
    worker.Post(
        &context, [](const TDataConnection& c) { return ReadSqlRows(c, "select K, NAME from T where K > :FROM order by K", {{"FROM", 15}}); },
        [&](const TDbAnswer<TSqlRows>& a) { rows = a.Value(); });
    ASSERT_TRUE(WaitUntil([&] { return rows.Values.size() == 5; }));
    EXPECT_NE(jobThread, main);
    EXPECT_EQ(jobThread, worker.ThreadId());
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[size_t(i)] = i + 1;
    EXPECT_EQ(answered, expected);
    EXPECT_EQ(rows.Columns.count(), 2);
    EXPECT_EQ(rows.Values.front(), QVariantList({16, "n16"}));
    EXPECT_EQ(worker.Pending(), 0);
}

TEST_F(DbWorker, AFailedJobHandsBackItsErrorAndTheNextOneRuns) {
    TDbWorker worker(Settings);
    QObject context;
    std::optional<TDbAnswer<std::monostate>> failed;
    std::optional<TDbAnswer<int>> next;
    worker.Post(&context, [](const TDataConnection& c) { c.Exec("insert into NOSUCHTABLE values (1)"); },
                [&](const TDbAnswer<std::monostate>& a) { failed = a; });
    worker.Post(&context, [](const TDataConnection& c) { return c.Scalar("select count(*) from T").toInt(); },
                [&](const TDbAnswer<int>& a) { next = a; });
    // A job whose answer nobody waits for: its failure stays in the worker.
    worker.Post([](const TDataConnection&) { throw EDatabaseError("nobody listens"); });
    ASSERT_TRUE(WaitUntil([&] { return failed && next; }));
    EXPECT_FALSE(failed->Ok());
    EXPECT_TRUE(failed->Error().contains("NOSUCHTABLE")) << failed->Error().toStdString();
    EXPECT_THROW(failed->Rethrow(), EDatabaseError);
    ASSERT_TRUE(next->Ok());
    EXPECT_EQ(next->Value(), 0);
    // An exception of the answer's receiver stays there.
    bool thrown = false;
    worker.Post(&context, [](const TDataConnection&) { return 1; }, [&](const TDbAnswer<int>&) {
        thrown = true;
        throw std::runtime_error("receiver fails");
    });
    EXPECT_TRUE(WaitUntil([&] { return thrown; }));
}

TEST_F(DbWorker, AnswersToAContextGoneAreDroppedAndFinishRunsWhatIsQueued) {
    TDbWorker worker(Settings);
    int delivered = 0;
    {
        QObject context;
        for (int k = 1; k <= 5; ++k)
            worker.Post(&context, [k](const TDataConnection& c) { c.Exec("insert into T values (?, 'x')", {k}); },
                        [&](const TDbAnswer<std::monostate>&) { ++delivered; });
        worker.Finish();
    }
    ProcessEventsUntil([] { return false; }, 50);
    EXPECT_EQ(delivered, 0);
    TDataConnection db = TDataConnection::OpenSQLite(File);
    EXPECT_EQ(db.Scalar("select count(*) from T").toInt(), 5);
    // A worker that ended takes no more jobs.
    worker.Post([](const TDataConnection& c) { c.Exec("insert into T values (9, 'late')"); });
    EXPECT_EQ(worker.Pending(), 0);
}

// An owner that ends its worker on an answer (the database was lost) does it
// inside the answer: the answers after it are dropped.
TEST_F(DbWorker, TheReceiverOfAnAnswerMayEndTheWorker) {
    auto worker = std::make_unique<TDbWorker>(Settings);
    QObject context;
    int answers = 0;
    for (int k = 1; k <= 3; ++k)
        worker->Post(&context, [k](const TDataConnection& c) { c.Exec("insert into T values (?, 'x')", {k}); },
                     [&](const TDbAnswer<std::monostate>&) {
                         ++answers;
                         worker.reset();
                     });
    ASSERT_TRUE(WaitUntil([&] { return answers > 0; }));
    ProcessEventsUntil([] { return false; }, 50);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(worker, nullptr);
}

TEST_F(DbWorker, AConnectionThatCannotBeOpenedFailsEveryJobWithItsReason) {
    TConnectionSettings missing = Settings;
    missing.Database = Dir.path() + "/missing.db";
    TDbWorker worker(missing);
    QObject context;
    QStringList errors;
    for (int i = 0; i < 2; ++i)
        worker.Post(&context, [](const TDataConnection& c) { return c.Scalar("select 1").toInt(); },
                    [&](const TDbAnswer<int>& a) {
                        EXPECT_THROW(a.Value(), EDatabaseError);
                        errors << a.Error();
                    });
    ASSERT_TRUE(WaitUntil([&] { return errors.size() == 2; }));
    for (const QString& e : errors) EXPECT_TRUE(e.contains("missing.db")) << e.toStdString();
    EXPECT_FALSE(QFile::exists(missing.Database));
}

// A connection opened by a job is handed to the main thread and used there;
// not handed over, the main thread cannot use it.
TEST_F(DbWorker, AConnectionOpenedOnTheWorkerIsHandedToTheMainThread) {
    TDbWorker worker(Settings);
    QObject context;
    QThread* main = QThread::currentThread();
    std::vector<std::shared_ptr<TDataConnection>> opened;
    for (const bool handed : {true, false})
        worker.Post(
            &context,
            [this, handed, main](const TDataConnection&) {
                auto c = std::make_shared<TDataConnection>(TDataConnection::OpenSQLite(File));
                c->Exec("insert into T values (?, 'worker')", {handed ? 1 : 2});
                if (handed) c->MoveToThread(main);
                return c;
            },
            [&](const TDbAnswer<std::shared_ptr<TDataConnection>>& a) { opened.push_back(a.Value()); });
    ASSERT_TRUE(WaitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[0]->Scalar("select count(*) from T").toInt(), 2);
    EXPECT_THROW(opened[1]->Scalar("select count(*) from T"), EDatabaseError);
    // A connection closes where it belongs.
    worker.Post(&context, [last = std::move(opened[1])](const TDataConnection&) { return 0; }, [](const TDbAnswer<int>&) {});
    worker.Finish();
}
}  // namespace
