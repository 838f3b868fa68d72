// main() of every test program: an offscreen application object, then GoogleTest.
// Tests of the programs' own windows run under the programs' application
// class (WKAppTestMain), as the programs do.
#include "DataAccess.h"

#ifdef WK_TEST_PROGRAM_APPLICATION
#include "WKApplication.h"
using TTestApplication = TWKApplication;
#else
#include <QApplication>
using TTestApplication = QApplication;
#endif
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The embedded Firebird engine keeps shared memory of its own (the trace
    // configuration among it) in its lock folder for every process that uses
    // the folder. Test programs run side by side and end at any moment, and
    // the engine has been seen to destroy such a segment's mutex while another
    // test process held it. Each test program gets a lock folder of its own,
    // shared with the children it starts (which inherit the environment), as
    // programs of one user share theirs.
    QTemporaryDir firebirdLock(QDir::tempPath() + QStringLiteral("/wk-test-firebird-XXXXXX"));
    if (!qEnvironmentVariableIsSet("FIREBIRD_LOCK") && firebirdLock.isValid())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(firebirdLock.path()));
    ::testing::InitGoogleTest(&argc, argv);
    TTestApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    if (FirebirdWasUsed()) {
        ShutdownFirebird();
        firebirdLock.remove();
        // The engine's threads (the client's event thread among them) end
        // while the process exits, and LeakSanitizer's exit check crashes on
        // them now and then, whatever their count looked like here. A process
        // that opened Firebird ends without that check; every other one ends
        // normally, so faults of a normal exit show.
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
