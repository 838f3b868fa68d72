#pragma once
// Another program holding the embedded well database: the engine's own
// database tool, attached until it is let go. The embedded engine admits one
// process per file, so the workstation meets the file as a second copy of
// itself would.
#include "WellDatabase.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>

// Reads a child's output until it holds text; false when the child ended or
// the generous limit passed first.
inline bool ReadUntil(QProcess& p, QProcess::ProcessChannel channel, const QByteArray& text, QByteArray& read) {
    QDeadlineTimer limit(120000);
    p.setReadChannel(channel);
    while (!read.contains(text)) {
        if (limit.hasExpired() || p.state() != QProcess::Running) return false;
        if (p.waitForReadyRead(1000)) read += p.readAll();
    }
    return true;
}

class TWellDatabaseHolder {
public:
    // Makes the embedded database of this user when missing and attaches to it.
    TWellDatabaseHolder() : File(EmbeddedWellDatabasePath()) {
        EnsureEmbeddedWellDatabase(File);
        FTool.setProcessChannelMode(QProcess::MergedChannels);
        FTool.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), WellDatabaseUser,
                                                QStringLiteral("-password"), WellDatabasePassword(), File});
        if (!FTool.waitForStarted(60000)) {
            Said = FTool.errorString().toUtf8();
            return;
        }
        FTool.write("select 'HELD' || 'BY-ISQL' from rdb$database;\n");
        FHolding = ReadUntil(FTool, QProcess::StandardOutput, "HELDBY-ISQL", Said);
    }
    ~TWellDatabaseHolder() {
        if (Release()) return;
        FTool.kill();
        FTool.waitForFinished();
    }
    TWellDatabaseHolder(const TWellDatabaseHolder&) = delete;
    TWellDatabaseHolder& operator=(const TWellDatabaseHolder&) = delete;

    // Attached: the file is in use by the tool.
    bool Holding() const { return FHolding; }
    // Lets go of the file (the tool ends with its input); true once it ended.
    bool Release() {
        FHolding = false;
        if (FTool.state() == QProcess::NotRunning) return true;
        FTool.closeWriteChannel();
        return FTool.waitForFinished(60000);
    }

    const QString File;
    QByteArray Said;  // what the tool wrote (or why it did not start)

private:
    QProcess FTool;
    bool FHolding = false;
};
