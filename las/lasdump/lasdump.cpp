// lasdump FILE: the field names on the first line, then one line per record,
// values tab-separated in their shortest round-trip form, empty for null.
// lasdump --rewrite OUT [--wrap] [--accept-damage] FILE: opens FILE as a
// table, posts every record back unchanged and saves the table as OUT, so
// OUT holds what the table saves. OUT may be FILE itself under any name: it
// is replaced only once the whole new file is written, and a failure leaves
// it as it was; neither is it replaced when another program wrote to FILE
// since it was read (a log being recorded), which would lose what was written.
// A file read with damage (lines passed over, decimal commas, text where a
// number belongs) is named on stderr with its damaged lines, and exits with
// ReadWithDamage; it is rewritten only with --accept-damage, since OUT would
// hold what was read, not what the file holds.
#include "Exceptions.h"
#include "Logsheaf10.h"
#include "SafeSave.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include <sys/stat.h>

namespace {

constexpr int Failed = 1;
constexpr int BadUsage = 2;
constexpr int ReadWithDamage = 3;

int Usage() {
    std::fputs("usage: lasdump FILE\n       lasdump --rewrite OUT [--wrap] [--accept-damage] FILE\n", stderr);
    return BadUsage;
}

// Names the file and its damaged lines on stderr; true when there are any.
bool TellDamage(const TLogsheaf& table, const QString& file, const QString& outcome) {
    if (!table.DataDamage().Any()) return false;
    QString text = file + QStringLiteral(": read with damage:\n");
    for (const QString& line : DamageText(table.DataDamage())) text += QStringLiteral("  ") + line + QLatin1Char('\n');
    if (!outcome.isEmpty()) text += outcome + QLatin1Char('\n');
    std::fputs(text.toLocal8Bit().constData(), stderr);
    return true;
}

void Dump(TLogsheaf& table) {
    std::string out;
    for (int i = 0; i < table.FieldCount(); ++i) {
        if (i) out += '\t';
        out += table.Fields(i)->FieldName().toStdString();
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    for (table.First(); !table.Eof(); table.Next()) {
        out.clear();
        for (int i = 0; i < table.FieldCount(); ++i) {
            if (i) out += '\t';
            double v = 0;
            if (!table.Fields(i)->GetData(&v)) continue;
            char buf[64];
            const auto res = std::to_chars(buf, buf + sizeof buf, v);
            out.append(buf, res.ptr);
        }
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
}

// True when both names lead to one file (a second name, "./", a link).
bool SameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Writes OUT as the table saves FILE.
void Save(TLogsheaf& table, const QString& source, const QString& target, bool wrap) {
    table.SetAcceptDamage(true);
    if (wrap) table.SetWrapped(true);
    for (table.First(); !table.Eof(); table.Next()) {
        table.Edit();
        table.Post();
    }
    if (!table.Modified()) {
        // Nothing for the table to save (no records, nothing changed): OUT is
        // FILE as it stands.
        table.Close();
        if (SameFile(source, target)) return;
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Cannot read %1: %2").arg(source, file.errorString()));
        SaveFileSafely(target, file.readAll());
        return;
    }
    // The table saves as it closes, to the name it holds then; its save
    // replaces the file whole or not at all.
    table.SetFileName(target);
    table.Close();
}

// The exit status: 0, or ReadWithDamage.
int Rewrite(const QString& source, const QString& target, bool wrap, bool acceptDamage) {
    TLogsheaf table;
    table.SetFileName(source);
    table.Open();
    if (!acceptDamage &&
        TellDamage(table, source,
                   QStringLiteral("%1 not written: it would hold what was read, not what the file holds "
                                  "(--accept-damage writes it all the same)")
                       .arg(target)))
        return ReadWithDamage;
    Save(table, source, target, wrap);
    // The damage read stays known after the table closed.
    return TellDamage(table, source, QStringLiteral("%1 written as read").arg(target)) ? ReadWithDamage : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QStringList files;
    try {
        if (args.size() == 1 && !args[0].startsWith(QLatin1String("--"))) {
            files << args[0];
            TLogsheaf table;
            table.SetFileName(args[0]);
            table.SetReadOnly(true);
            table.Open();
            Dump(table);
            return TellDamage(table, args[0], {}) ? ReadWithDamage : 0;
        }
        if (args.size() >= 3 && args[0] == QLatin1String("--rewrite")) {
            const QStringList options = args.mid(2, args.size() - 3);
            const bool wrap = options.contains(QLatin1String("--wrap"));
            const bool acceptDamage = options.contains(QLatin1String("--accept-damage"));
            if (options.size() != int(wrap) + int(acceptDamage)) return Usage();
            files << args.last() << args[1];
            return Rewrite(args.last(), args[1], wrap, acceptDamage);
        }
        return Usage();
    } catch (const std::exception& e) {
        QString message = ExceptionMessage(e);
        // The table's own texts ("~ASCII Log data section not found") do
        // not say which file they are about.
        if (!files.isEmpty() && std::none_of(files.begin(), files.end(), [&](const QString& f) { return message.contains(f); }))
            message = files[0] + QStringLiteral(": ") + message;
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return Failed;
    }
}
