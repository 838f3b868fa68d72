// The table over real files in a temporary folder.
#include "DebugOutput.h"
#include "Exceptions.h"
#include "LasTestSupport.h"
#include "Logsheaf10.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A version 2.0 header with CR LF line ends that stops at the ~A line, so each test appends its
// own data rows. Depth runs down from 1670.0 to 1669.75 with a step of -0.125 and the null value
// is -999.25. Of the three curves, DEPT and DT have descriptions and RHOB has none. The read cases
// swap its CR LF for LF or CR with replace to cover the other line ends.
const QByteArray Header20 =
    "~VERSION INFORMATION\r\n"
    " VERS.                 2.0 : CWLS LAS - VERSION 2.0\r\n"
    " WRAP.                  NO : ONE LINE PER DEPTH STEP\r\n"
    "~WELL INFORMATION\r\n"
    "STRT.M              1670.0 : START DEPTH\r\n"
    "STOP.M              1669.75 : STOP DEPTH\r\n"
    "STEP.M              -0.125 : STEP\r\n"
    "NULL.               -999.25 : NULL VALUE\r\n"
    "COMP.       ANY OIL COMPANY : COMPANY\r\n"
    "WELL.       AAAAA 1-16 : WELL\r\n"
    "~CURVE INFORMATION\r\n"
    "DEPT.M                      : 1  DEPTH\r\n"
    "DT  .US/M                   : 2  SONIC TRANSIT TIME\r\n"
    "RHOB.K/M3                   :\r\n"
    "~PARAMETER INFORMATION\r\n"
    "BHT .DEGC   35.5000 : BOTTOM HOLE TEMPERATURE\r\n"
    "~OTHER\r\n"
    "Note one\r\n"
    "~A  DEPTH     DT       RHOB\r\n";

using TRows = std::vector<std::vector<double>>;
// NaN marks an empty field in the expected rows; since NaN never equals itself, SameRows compares
// such values with isnan instead of ==.
const double E = std::nan("");  // an empty field

// Walks the cursor from First to Eof and copies every field, mapping null fields to E, so the
// result has one row per record in table order; the cursor is left at Eof.
TRows ReadAll(TLogsheaf& t) {
    TRows rows;
    for (t.First(); !t.Eof(); t.Next()) {
        std::vector<double> row;
        for (int i = 0; i < t.FieldCount(); ++i) row.push_back(t.Fields(i)->IsNull() ? E : t.Fields(i)->AsFloat());
        rows.push_back(row);
    }
    return rows;
}

// Rows must match in count and in length, and each value must match exactly, with two NaNs
// counting as equal; there is no tolerance, so 123.45 read from the file must be the same double
// as the literal 123.45.
bool SameRows(const TRows& a, const TRows& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        for (size_t j = 0; j < a[i].size(); ++j)
            if (!(a[i][j] == b[i][j] || (std::isnan(a[i][j]) && std::isnan(b[i][j])))) return false;
    }
    return true;
}

std::string Show(const TRows& rows) {
    std::string s;
    for (const auto& r : rows) {
        for (double v : r) s += std::to_string(v) + " ";
        s += "\n";
    }
    return s;
}

QStringList FieldNames(const TLogsheaf& t) {
    QStringList names;
    for (int i = 0; i < t.FieldCount(); ++i) names << t.Fields(i)->FieldName();
    return names;
}

// One read case: What labels the trace, Bytes is the whole file, Names are the field names
// expected in order, and Rows are the values expected, with E where a field is null.
struct TReadCase {
    const char* What;
    QByteArray Bytes;
    QStringList Names;
    TRows Rows;
};

TEST(LasTableRead, WhatTheFieldWrites) {
    // Only curve and data sections, LF ends and no ~W NULL line; the case built from it expects
    // -9999 to read as null, the table's null value when the file gives none.
    const QByteArray minimalHeader = "~C\nDEPT.M :\nGR.GAPI :\n~A\n";
    // Besides line ends and separators, the cases fix how repeated mnemonics are named: the second
    // and third GR become GR__1 and GR__2, and a curve already named GR__1 keeps that name, so the
    // later duplicate skips to GR__2. A NULL of 0 turns 0 into null, and wrapped files spread one
    // record over several lines after a depth that stands alone.
    const TReadCase cases[] = {
        {"version 2.0, CR LF", Header20 + "1670.000 123.45 2550.0\r\n1669.875 -999.25 2551.5\r\n",
         {"DEPT", "DT", "RHOB"}, {{1670, 123.45, 2550}, {1669.875, E, 2551.5}}},
        {"LF only, no final line end",
         QByteArray(Header20).replace("\r\n", "\n") + "1 2 3\n4 5 6",
         {"DEPT", "DT", "RHOB"}, {{1, 2, 3}, {4, 5, 6}}},
        {"CR only", QByteArray(Header20).replace("\r\n", "\r") + "1 2 3\r4 5 6\r",
         {"DEPT", "DT", "RHOB"}, {{1, 2, 3}, {4, 5, 6}}},
        {"tabs, commas and blank runs", Header20 + "1\t2,3\r\n4,,  5\t\t6\r\n",
         {"DEPT", "DT", "RHOB"}, {{1, 2, 3}, {4, 5, 6}}},
        {"comment and blank lines in data", Header20 + "# first\r\n\r\n1 2 3\r\n   \r\n#x 9 9\r\n4 5 6\r\n",
         {"DEPT", "DT", "RHOB"}, {{1, 2, 3}, {4, 5, 6}}},
        // Which value such a line lacks, or which is too many, is not known.
        {"short and long lines are passed over", Header20 + "1 2\r\n4 5 6 7 8\r\n7 8 9\r\n", {"DEPT", "DT", "RHOB"},
         {{7, 8, 9}}},
        {"only a curve section and data", minimalHeader + "100 -9999\n101 7\n", {"DEPT", "GR"}, {{100, E}, {101, 7}}},
        {"repeated curves", "~C\nDEPT.M :\nGR.GAPI :\nGR.GAPI :\nGR.X :\n~A\n1 2 3 4\n",
         {"DEPT", "GR", "GR__1", "GR__2"}, {{1, 2, 3, 4}}},
        {"a curve named like a made-up name", "~C\nDEPT.M :\nGR__1. :\nGR. :\nGR. :\n~A\n1 2 3 4\n",
         {"DEPT", "GR__1", "GR", "GR__2"}, {{1, 2, 3, 4}}},
        {"any NULL", "~W\nNULL. 0 : n\n~C\nDEPT.M :\nX. :\n~A\n1 0\n2 3\n", {"DEPT", "X"}, {{1, E}, {2, 3}}},
        {"exponents", minimalHeader + "1.5E+03 2.5e-2\n", {"DEPT", "GR"}, {{1500, 0.025}}},
        {"wrapped 2.0",
         "~V\nVERS. 2.0 :\nWRAP. YES :\n~W\nNULL. -999.25 :\n~C\nD.M :\nA. :\nB. :\nC. :\nD2. :\n~A\n"
         "910.000\n -999.2500 2692.7075\n 0.3140 19.4086\n909.5\n1 2 3 4\n",
         {"D", "A", "B", "C", "D2"}, {{910, E, 2692.7075, 0.314, 19.4086}, {909.5, 1, 2, 3, 4}}},
        {"version 1.2 wrapped", "~V\nVERS. 1.2 :\nWRAP. YES :\n~C\nD.M :\nA. :\nB. :\n~A\n1\n2 3\n4\n5\n6\n",
         {"D", "A", "B"}, {{1, 2, 3}, {4, 5, 6}}},
    };
    // Every case writes to the same name read.las, so each case replaces the file the previous one
    // read.
    TLasFiles files;
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh table per case, so no field list or header from the previous case carries over.
        TLogsheaf t;
        t.SetFileName(files.Write("read.las", c.Bytes));
        // An ASSERT inside the loop ends the whole test at the first case that fails to open,
        // skipping the cases after it.
        ASSERT_NO_THROW(t.Open());
        EXPECT_EQ(FieldNames(t), c.Names);
        const TRows rows = ReadAll(t);
        EXPECT_TRUE(SameRows(rows, c.Rows)) << Show(rows);
        // RecordCount must agree with the rows the cursor walked, so lines that were passed over
        // are not counted either.
        EXPECT_EQ(t.RecordCount(), int(c.Rows.size()));
        // Opening and reading alone must leave the table unmodified.
        EXPECT_FALSE(t.Modified());
    }
}

TEST(LasTableRead, HeaderPropertiesAndLabels) {
    TLasFiles files;
    TLogsheaf t;
    t.SetFileName(files.Write("h.las", Header20 + "1 2 3\r\n"));
    t.Open();
    EXPECT_EQ(t.Version(), 20);
    EXPECT_FALSE(t.Wrapped());
    EXPECT_EQ(t.Start(), 1670.0);
    EXPECT_EQ(t.Stop(), 1669.75);
    EXPECT_EQ(t.Step(), -0.125);
    EXPECT_EQ(t.NullValue(), -999.25);
    EXPECT_EQ(t.Company(), "ANY OIL COMPANY");
    EXPECT_EQ(t.Well(), "AAAAA 1-16");
    // Header20 has no FLD line, so Field reads empty.
    EXPECT_EQ(t.Field(), "");
    // The single BHT line of the parameter section.
    EXPECT_EQ(t.ParametersCount(), 1);
    EXPECT_EQ(t.Comment(), QStringList{"Note one"});
    // The label is the curve description followed by the unit in parentheses; RHOB has no
    // description, so its mnemonic takes the description's place.
    EXPECT_EQ(t.Fields(1)->DisplayLabel(), "2  SONIC TRANSIT TIME (US/M)");
    EXPECT_EQ(t.Fields(2)->DisplayLabel(), "RHOB (K/M3)");
    EXPECT_EQ(t.LASField(1)->Units, "US/M");
    EXPECT_EQ(t.LASFieldDefs()->Items(1)->Comment(), "2  SONIC TRANSIT TIME");
    t.Close();
    // Closed: the held copies.
    EXPECT_EQ(t.Company(), "");
    EXPECT_EQ(t.Start(), -1.0);
    EXPECT_EQ(t.Version(), 20);
}

TEST(LasTableRead, MappingsRenameCurves) {
    TLasFiles files;
    TLogsheaf t;
    // Each mapping gives a new name, then '=', then a source mnemonic with an optional unit and a
    // ';' description. The expected names show that mappings chain: DT becomes Sonic and Sonic
    // becomes Slowness. The entry with nothing before '=' changes nothing the expected names show.
    t.SetMappings({"Depth=DEPT.M;Measured depth", "=DT", "Sonic=DT", "Slowness=Sonic"});
    t.SetFileName(files.Write("m.las", Header20 + "1 2 3\r\n"));
    t.Open();
    EXPECT_EQ(FieldNames(t), (QStringList{"Depth", "Slowness", "RHOB"}));
    // Lookup ignores case, and the file's own mnemonic DT is no longer a field name once it has
    // been mapped away.
    EXPECT_EQ(t.FieldByName("slowness")->AsFloat(), 2.0);
    EXPECT_THROW(t.FieldByName("DT"), EDatabaseError);
}

TEST(LasTableRead, Version12SwapsWellValuesAndWritesThemBack) {
    TLasFiles files;
    // In version 1.2 a well line holds a label before the colon and its value after it, so WELL
    // and COMP read NORTH 5 and ACME, while the numeric STRT keeps its value before the colon.
    const QByteArray text =
        "~V\r\nVERS. 1.2 : v\r\nWRAP. NO : w\r\n~W\r\nSTRT.M 10 : start\r\nWELL.   WELL : NORTH 5\r\n"
        "COMP.   COMPANY : ACME\r\n~C\r\nDEPT.M : d\r\n~A\r\n10\r\n";
    TLogsheaf t;
    t.SetFileName(files.Write("v12.las", text));
    t.Open();
    EXPECT_EQ(t.Version(), 12);
    EXPECT_EQ(t.Well(), "NORTH 5");
    EXPECT_EQ(t.Company(), "ACME");
    EXPECT_EQ(t.Start(), 10.0);
    // Adds a well line the file lacks, so Close must write the header back.
    t.SetWellState("TX");
    t.Close();
    const QByteArray saved = TLasFiles::Read(t.FileName());
    // The saved WELL line keeps the 1.2 layout of label before the colon and value after it, and
    // the new STAT line is written in the same layout with State as its label.
    EXPECT_TRUE(saved.contains(CombineString("WELL", "", "WELL", "NORTH 5"))) << saved.constData();
    EXPECT_TRUE(saved.contains(CombineString("STAT", "", "State", "TX"))) << saved.constData();
    t.Open();
    EXPECT_EQ(t.Well(), "NORTH 5");
    EXPECT_EQ(t.WellState(), "TX");
    t.Close();
    // Force20Mode reads the columns as they stand.
    t.SetForce20Mode(true);
    // Read-only, so this opening, which reads the well line the 2.0 way, cannot write the file
    // back.
    t.SetReadOnly(true);
    t.Open();
    // Under Force20Mode the text before the colon is taken as the value, so Well reads the label
    // WELL.
    EXPECT_EQ(t.Well(), "WELL");
}

TEST(LasTableRead, Version12WellLineWithoutPointSurvivesARewrite) {
    TLasFiles files;
    const QByteArray text =
        "~Version information\r\n VERS.   1.2 : CWLS LOG ASCII STANDARD - VERSION 1.2\r\n WRAP.   NO : ONE LINE PER DEPTH STEP\r\n"
        "~Well information\r\n STRT.M   100.0 :\r\n STOP.M   100.5 :\r\n STEP.M   0.5 :\r\n NULL.   -999.25 :\r\n"
        " WELL.   WELL : NORTH 5\r\n HOLE NUMBER :hole\r\n LOGTYPE :TT5.00\r\n FLD .   FIELD : WILDCAT\r\n"
        "~Curve information\r\n DEPT.M : depth\r\n GR.GAPI : gamma\r\n~A\r\n100.0 50.5\r\n100.5 51.25\r\n";
    // The well lines as the standard reads a version 1.2 file: the value in
    // the description column; lines without a point have no unit.
    const std::vector<TParsedLine> wellLines{
        {"STRT", "M", "100.0", ""},    {"STOP", "M", "100.5", ""},        {"STEP", "M", "0.5", ""},
        {"NULL", "", "-999.25", ""},   {"WELL", "", "WELL", "NORTH 5"},   {"HOLE NUMBER", "", "", "hole"},
        {"LOGTYPE", "", "", "TT5.00"}, {"FLD", "", "FIELD", "WILDCAT"},
    };
    // Parses the ~W lines of a saved file with ParseHeaderLine. The well flag is reset at every
    // section line, so only lines under a section starting with ~W are taken, and blank and #
    // lines are skipped.
    auto savedWellLines = [](const QByteArray& saved) {
        std::vector<TParsedLine> lines;
        bool well = false;
        for (const QByteArray& raw : saved.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith('~')) well = line.startsWith("~W");
            if (!well || line.startsWith('~') || line.isEmpty() || line.startsWith('#')) continue;
            TParsedLine p;
            EXPECT_TRUE(ParseHeaderLine(line.toStdString(), p)) << line.constData();
            lines.push_back(p);
        }
        return lines;
    };
    // The values of the two lines with no point and of the 1.2 WELL and FLD lines, checked after
    // each opening.
    auto expectValues = [](TLogsheaf& t) {
        EXPECT_EQ(t.GetValue(lsWell, QStringLiteral("HOLE NUMBER")), "hole");
        EXPECT_EQ(t.GetValue(lsWell, QStringLiteral("LOGTYPE")), "TT5.00");
        EXPECT_EQ(t.Well(), "NORTH 5");
        EXPECT_EQ(t.Field(), "WILDCAT");
    };
    const QString path = files.Write("v12.las", text);
    QByteArray previous;
    // Two rounds over the same file: the first rewrites the original text, the second rewrites the
    // first round's output, which must come out byte for byte the same, so rewriting is stable.
    for (int rewrite = 1; rewrite <= 2; ++rewrite) {
        SCOPED_TRACE(rewrite);
        TLogsheaf t;
        t.SetFileName(path);
        t.Open();
        expectValues(t);
        // Rewritten as lasdump does: every record posted back unchanged.
        for (t.First(); !t.Eof(); t.Next()) {
            t.Edit();
            t.Post();
        }
        t.Close();
        const QByteArray saved = TLasFiles::Read(path);
        EXPECT_EQ(savedWellLines(saved), wellLines) << saved.constData();
        if (rewrite == 2) {
            EXPECT_EQ(saved, previous);
        }
        previous = saved;
    }
    // A last read-only opening, which leaves the file as it is, checks that the twice-rewritten
    // file still reads the same values.
    TLogsheaf t;
    t.SetFileName(path);
    t.SetReadOnly(true);
    t.Open();
    expectValues(t);
}

TEST(LasTableRead, CyrillicHeadersInEitherCodePage) {
    TLasFiles files;
    // "Скважина 5" in windows-1251 and in IBM866.
    const QByteArray ansi = "\xd1\xea\xe2\xe0\xe6\xe8\xed\xe0 5";
    const QByteArray oem = "\x91\xaa\xa2\xa0\xa6\xa8\xad\xa0 5";
    // The same well text in two byte encodings; the description bytes are the same in both files.
    for (const QByteArray& well : {ansi, oem}) {
        SCOPED_TRACE(well.toHex().constData());
        const QByteArray text = "~W\nWELL. " + well + " : \xc8\xec\xff\n~C\nDEPT.M :\n~A\n1\n";
        // Each file is expected to give the same well text with or without detection, and Codepage
        // reports OEM only when detection is on and the file holds the OEM bytes.
        for (const bool detect : {false, true}) {
            TLogsheaf t;
            t.SetAutodetectCodepage(detect);
            t.SetReadOnly(true);
            t.SetFileName(files.Write("cp.las", text));
            t.Open();
            EXPECT_EQ(t.Well(), QStringLiteral("Скважина 5"));
            EXPECT_EQ(t.Codepage(), detect && well == oem ? cpOEM : cpANSI);
        }
    }
    // An OEM table writes its header back in OEM.
    TLogsheaf t;
    // With detection on, the OEM bytes make this an OEM table, which the save below must keep.
    t.SetAutodetectCodepage(true);
    t.SetFileName(files.Write("oem.las", "~W\nWELL. " + oem + " : w\n~C\nDEPT.M :\n~A\n1\n"));
    t.Open();
    // Changing the field value changes the header, so Close writes it back.
    t.SetField(QStringLiteral("Поле"));
    t.Close();
    const QByteArray saved = TLasFiles::Read(t.FileName());
    // The well's OEM bytes come back unchanged.
    EXPECT_TRUE(saved.contains(oem));
    EXPECT_TRUE(saved.contains("\x8f\xae\xab\xa5"));
}

// One open failure: Database says whether the exception must be an EDatabaseError, whose text
// starts with the table name set by SetName, or another Exception with a plain text.
struct TFailCase {
    const char* What;
    QByteArray Bytes;
    QString Message;
    bool Database;
};

TEST(LasTableFailures, EachFailureGivesItsTextAndLeavesTheTableClosed) {
    const TFailCase cases[] = {
        {"no data section", "~C\nDEPT.M :\n", "Las: ~ASCII Log data section not found", true},
        {"no curve section", "~W\nSTRT.M 1 :\n~A\n1\n", "Las: ~Curve information section not found", true},
        {"empty curve section", "~C\n~A\n1\n", "Las: ~Curve information section is empty", true},
        {"only comments as curves", "~C\n# none\n\n~A\n1\n", "No fields defined", false},
        {"curve without mnemonic", "~C\n.M : x\n~A\n1\n", "Invalid mnemonic:.M : x", false},
        {"wrapped with too many values", "~V\nWRAP. YES :\n~C\nD. :\nA. :\n~A\n1\n2 3\n",
         "Las: Error while unwrapping file. Line 7[Too many curves]", true},
        {"a lower-case section letter", "~c\nDEPT.M :\n~A\n1\n", "Las: ~Curve information section not found", true},
    };
    TLasFiles files;
    for (const TFailCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString path = files.Write("bad.las", c.Bytes);
        TLogsheaf t;
        t.SetName(QStringLiteral("Las"));
        t.SetFileName(path);
        // Handlers are tried in order, so an EDatabaseError is caught by the first one even if it
        // also matches Exception.
        try {
            t.Open();
            ADD_FAILURE() << "opened";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(c.Database);
            EXPECT_EQ(e.Message(), c.Message);
        } catch (const Exception& e) {
            EXPECT_FALSE(c.Database);
            EXPECT_EQ(e.Message(), c.Message);
        }
        // A failed opening must leave no open table, no fields, and the file's bytes as they were.
        EXPECT_FALSE(t.Active());
        EXPECT_EQ(t.FieldCount(), 0);
        EXPECT_EQ(TLasFiles::Read(path), c.Bytes);
    }
    TLogsheaf t;
    t.SetName(QStringLiteral("Las"));
    t.SetFileName(files.Path("missing.las"));
    try {
        t.Open();
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
        // The missing-file text names the full path.
        EXPECT_EQ(e.Message(), QStringLiteral("Las: File %1 not exists").arg(files.Path("missing.las")));
    }
    // The same table object, after its failed opening, opens another file; with invalid mnemonics
    // ignored, the curve line lacking a mnemonic is dropped instead of failing, leaving only DEPT.
    t.SetIgnoreInvalidMnemonics(true);
    t.SetFileName(files.Write("skip.las", "~C\n.M : x\nDEPT.M :\n~A\n1\n"));
    t.Open();
    EXPECT_EQ(FieldNames(t), QStringList{"DEPT"});
}

TEST(LasTableFailures, HostileInputNeitherCrashesNorBalloons) {
    TLasFiles files;
    QByteArray curves = "~C\n";
    // 5000 curve lines, C0 to C4999, then below them 2000 data lines of one value each.
    for (int i = 0; i < 5000; ++i) curves += "C" + QByteArray::number(i) + ". :\n";
    QByteArray data = curves + "~A\n";
    for (int i = 0; i < 2000; ++i) data += "1\n";
    TLogsheaf t;
    t.SetFileName(files.Write("many.las", data));
    t.SetReadOnly(true);
    // 2000 one-value lines under 5000 curves would be 80 MB of records from
    // 30 kB of text: they are passed over, and told.
    t.Open();
    EXPECT_EQ(t.FieldCount(), 5000);
    EXPECT_EQ(t.RecordCount(), 0);
    // Each of the 2000 short lines must be told as damage, as a wrong value count or a cut last
    // line, and none of them becomes a record.
    EXPECT_EQ(t.DataDamage().Tally(dkWrongValueCount).Count + t.DataDamage().Tally(dkCutLastLine).Count, 2000);
    t.Close();
    QByteArray binary;
    for (int i = 0; i < 4096; ++i) binary += char((i * 7919) % 256);
    t.SetFileName(files.Write("binary.las", "~C\nD. :\n~A\n" + binary + "\n" + QByteArray(1 << 20, '7') + "\n5\n"));
    t.Open();
    t.Last();
    EXPECT_EQ(t.Fields(0)->AsFloat(), 5.0);
}

// One of two versions of a 20 MB log: every value of curves A to C is the
// version's number, the depths count the rows.
QByteArray RewrittenLog(int version, int rows) {
    // Header of the logger's file: version 2.0, not wrapped, four curves DEPT, A, B and C.
    QByteArray text = "~V\r\nVERS. 2.0 : v\r\nWRAP. NO : w\r\n~C\r\nDEPT.M : d\r\nA. : a\r\nB. : b\r\nC. : c\r\n~A\r\n";
    // Each row is exactly 44 characters, widths 12, 10, 10 and 10 plus CR LF, so rows * 44
    // reserves the data up front; 480000 rows make 21,120,000 bytes, more than the 20,971,520 that
    // 20 << 20 asks for.
    text.reserve(text.size() + qsizetype(rows) * 44);
    char line[64];
    for (int r = 0; r < rows; ++r) {
        // r * 0.125 has at most three decimals, so %12.3f prints it exactly and VersionOfTable can
        // compare depths with !=.
        std::snprintf(line, sizeof line, "%12.3f%10.1f%10.1f%10.1f\r\n", r * 0.125, double(version), double(version),
                      double(version));
        text += line;
    }
    return text;
}

// The version an open table's values come from, 0 for none; whole when it
// holds every row of that version.
int VersionOfTable(TLogsheaf& t, const std::map<int, int>& rowsOfVersion, bool& whole) {
    whole = false;
    const int rows = t.RecordCount();
    // An empty table, or one with any other curve count, belongs to no version.
    if (rows == 0 || t.FieldCount() != 4) return 0;
    double version = 0;
    t.First();
    // The version is taken from curve A of the first row; if that value is null, version stays 0,
    // and then either a row fails to match or the lookup of 0 fails, so 0 is returned.
    t.Fields(1)->GetData(&version);
    int r = 0;
    for (; !t.Eof(); t.Next(), ++r) {
        double v = 0;
        // Row r must have depth r * 0.125 exactly, so a row missing or read twice shifts every
        // later depth and rejects the table.
        if (!t.Fields(0)->GetData(&v) || v != r * 0.125) return 0;
        // A value that reads as null is allowed only in the last row, which may be cut; any value
        // other than the version rejects the table.
        for (int c = 1; c < 4; ++c)
            // A reading taken while the writer stood between two of its
            // writes ends where the file then ended, maybe inside a line.
            if (t.Fields(c)->GetData(&v) ? v != version : r + 1 != rows) return 0;
    }
    const auto found = rowsOfVersion.find(int(version));
    // The walk must have covered all RecordCount rows, and the table may not hold more rows than
    // its version's file; it is whole only when the counts are equal, such as 470000 rows of
    // version 2.
    if (found == rowsOfVersion.end() || r != rows || rows > found->second) return 0;
    whole = rows == found->second;
    return int(version);
}

TEST(LasTableFailures, FileTruncatedWhileOpeningIsAnErrorNotASignal) {
    TLasFiles files;
    // The two versions differ in row count as well as values, so a table that mixes them or runs
    // past one's end cannot pass.
    const std::map<int, int> rowsOfVersion{{1, 480000}, {2, 470000}};
    const QByteArray versions[] = {RewrittenLog(1, rowsOfVersion.at(1)), RewrittenLog(2, rowsOfVersion.at(2))};
    ASSERT_GT(versions[0].size(), 20 << 20);
    const QString path = files.Write("logging.las", versions[0]);
    // A logger rewriting the file in place: cut to nothing, then written
    // again in whole lines. After each rewrite it waits until one opening
    // has started and ended after it, so some openings find the file at
    // rest and the others overlap a rewrite. It tells which: the count of
    // rewrites begun and ended (odd while writing) and the version a file
    // at rest holds.
    constexpr int Rewrites = 3;
    // started is the id the next opening will take; finished holds the id of the last opening done
    // and starts at -1, so opening 0 has not yet finished.
    std::atomic<int> started{0}, finished{-1};
    std::atomic<bool> writing{true};
    // phase counts rewrite starts and ends, so it is odd during a rewrite; atRestVersion is the
    // version the file holds once a rewrite ends, 1 at first.
    std::atomic<int> phase{0}, atRestVersion{1};
    std::thread writer([&] {
        const QByteArray name = QFile::encodeName(path);
        for (int n = 0; n < Rewrites; ++n) {
            // Rewrite n writes version (n + 1) % 2 + 1, that is 2, then 1, then 2, starting with
            // the version not on disk.
            const QByteArray& text = versions[(n + 1) % 2];
            ++phase;
            // O_TRUNC empties the file at once, so an opening during a rewrite can find it empty
            // or part written.
            const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            // If the file cannot be opened the writer stops and sets writing false, which ends the
            // readers' loop.
            if (fd < 0) break;
            constexpr qsizetype Chunk = 44 * 4096;
            for (qsizetype done = 0; done < text.size(); done += Chunk)
                if (::write(fd, text.constData() + done, size_t(std::min(Chunk, text.size() - done))) < 0) break;
            ::close(fd);
            // Set before the second ++phase, so an opening that sees an even phase after this
            // rewrite also sees this version.
            atRestVersion = 1 + (n + 1) % 2;
            ++phase;
            // next is the id the following opening will take; that opening reads phase after
            // taking it, so it sees the even phase and begins at rest, and the writer waits for it
            // to end before the next rewrite, giving at least one at-rest opening per rewrite.
            const int next = started.load();
            while (finished.load() < next) std::this_thread::yield();
        }
        // Ends the readers' loop once every rewrite and its wait are done.
        writing = false;
    });
    int whole = 0, shorter = 0, errors = 0, atRest = 0;
    while (writing) {
        // The id is taken before phase is read, the order the writer's wait relies on.
        const int id = started++;
        // Phase and the version on disk are read before the opening, to be compared with the phase
        // after it.
        const int phaseBefore = phase.load(), onDisk = atRestVersion.load();
        TLogsheaf t;
        t.SetFileName(path);
        t.SetReadOnly(true);
        QString error;
        try {
            t.Open();
        } catch (const Exception& e) {
            error = e.Message();
        }
        // At rest throughout: no rewrite was under way when the opening began,
        // and none began before it ended.
        const bool rest = phaseBefore % 2 == 0 && phase.load() == phaseBefore;
        // A bool adds 1 or 0.
        atRest += rest;
        if (error.isEmpty()) {
            bool complete = false;
            const int version = VersionOfTable(t, rowsOfVersion, complete);
            // A successful opening must give a table of exactly one version, never a mix.
            EXPECT_NE(version, 0) << "a table of neither version, opening " << id;
            // Counts the table as whole or shorter, as VersionOfTable reported.
            ++(complete ? whole : shorter);
            if (rest) {
                // At rest the table must be of the version on disk and hold all its rows.
                EXPECT_EQ(version, onDisk) << "opening " << id << " of a file at rest";
                EXPECT_TRUE(complete) << "opening " << id << " of a file at rest: " << t.RecordCount() << " rows";
            }
        } else {
            ++errors;
            // Errors may come only from openings that overlapped a rewrite.
            EXPECT_FALSE(rest) << "opening " << id << " of a file at rest: " << error.toStdString();
            // The table's own texts for a file that holds no table (yet); a
            // file that kept changing is named.
            if (error.contains(QStringLiteral("changing")) || error.startsWith(QStringLiteral("Cannot"))) {
                // Only these two kinds of text are checked for the path; other error texts pass as
                // they are.
                EXPECT_TRUE(error.contains(path)) << error.toStdString();
            }
        }
        // Marks this opening done, which releases the writer if it is waiting for this id.
        finished = id;
    }
    writer.join();
    // The counts are printed for the log only; of them, only atRest is checked below.
    std::printf("%d openings: %d at rest, %d whole tables, %d shorter, %d errors\n", started.load(), atRest, whole,
                shorter, errors);
    // The writer waited after each rewrite for an opening that began after it
    // had ended and ended before the next began: the case was met.
    EXPECT_GE(atRest, Rewrites);
    // The writer left a whole file.
    TLogsheaf t;
    t.SetFileName(path);
    t.SetReadOnly(true);
    t.Open();
    bool complete = false;
    // Three rewrites end on version 1 + 3 % 2, that is 2, the version the last rewrite wrote.
    EXPECT_EQ(VersionOfTable(t, rowsOfVersion, complete), 1 + Rewrites % 2);
    EXPECT_TRUE(complete);
}

// Row r of a log being recorded: its depth counts the rows, its value is
// made of r, so a row read from anywhere else cannot pass for it.
QByteArray RecordedRow(int r) {
    char line[64];
    // Each row is 22 bytes. For r = 30 the depth is 1003.750 and the value (1110 % 1000) / 4 =
    // 27.5. Depths are eighths and values quarters, so both print exactly at three and two
    // decimals.
    std::snprintf(line, sizeof line, "%10.3f %9.2f\r\n", 1000 + r * 0.125, (r * 37 % 1000) / 4.0);
    return line;
}

TEST(LasTableRead, FileThatGrowsWhileReadIsReadAsItStood) {
    TLasFiles files;
    QByteArray text = "~V\r\nVERS. 2.0 : v\r\nWRAP. NO : w\r\n~W\r\nNULL. -999.25 : n\r\n~C\r\nDEPT.M : d\r\nGR.API : g\r\n~A\r\n";
    constexpr int FirstRows = 40000;
    for (int r = 0; r < FirstRows; ++r) text += RecordedRow(r);
    const QString path = files.Write("recording.las", text);

    // A logger appends a few whole rows every 10 ms through a descriptor of
    // its own. Each opening waits for another append first, so the openings
    // meet a file that grows before and while they read it.
    // Rows the file holds for sure, and rows it may hold (a write under way).
    std::atomic<int> written{FirstRows}, writing{FirstRows}, appends{0};
    std::atomic<bool> stop{false};
    std::thread logger([&] {
        // O_APPEND puts every write at the current end of the file.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        // If the file cannot be opened the logger never appends, and the waits below time out.
        if (fd < 0) return;
        while (!stop) {
            QByteArray rows;
            const int first = written.load();
            // Seven consecutive rows starting at the first one not yet written.
            for (int r = first; r < first + 7; ++r) rows += RecordedRow(r);
            // writing is raised before the write and written after it, so the file always holds at
            // least written and at most writing rows.
            writing = first + 7;
            // A short or failed write ends the logger.
            if (::write(fd, rows.constData(), size_t(rows.size())) != rows.size()) break;
            written = first + 7;
            ++appends;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(fd);
    });
    // Waits up to two minutes, sleeping between checks, until the count of appends reaches count.
    const auto waitForAppend = [&](int count) {
        return WaitUntil([&] { return appends.load() >= count; }, std::chrono::minutes(2), TWaitPolicy::Sleep);
    };
    int last = 0;
    for (int opening = 1; opening <= 20; ++opening) {
        SCOPED_TRACE(opening);
        // Opening n waits until at least n appends have been made.
        ASSERT_TRUE(waitForAppend(opening)) << "the logger appends";
        // Rows the file surely held before the opening began.
        const int before = written.load();
        TLogsheaf t;
        t.SetFileName(path);
        t.SetReadOnly(true);
        try {
            t.Open();
        } catch (const std::exception& e) {
            ADD_FAILURE() << ExceptionMessage(e).toStdString();
            continue;
        }
        // The most rows the file may have held once the opening ended.
        const int after = writing.load();
        // Whole rows from the first on, as many as the file had at some
        // moment of the opening, and never fewer than an earlier opening read.
        const int rows = t.RecordCount();
        // An opening may read more rows than before but never fewer, and never fewer than the
        // previous opening.
        EXPECT_GE(rows, std::max(before, last));
        EXPECT_LE(rows, after);
        last = rows;
        int r = 0;
        for (t.First(); !t.Eof(); t.Next(), ++r) {
            // RecordedRow gives the text of row r; simplified collapses its padding, so splitting
            // on one space yields depth and value.
            const QList<QByteArray> expected = RecordedRow(r).simplified().split(' ');
            // A row out of place or repeated would show the depth or value of another r.
            if (t.Fields(0)->AsFloat() != expected[0].toDouble() || t.Fields(1)->AsFloat() != expected[1].toDouble()) {
                ADD_FAILURE() << "row " << r << " of " << rows << " reads " << t.Fields(0)->AsFloat() << " "
                              << t.Fields(1)->AsFloat();
                break;
            }
        }
    }
    // Stopping and then joining lets the last append finish, so written is final.
    stop = true;
    logger.join();
    // At rest, the whole log.
    TLogsheaf t;
    t.SetFileName(path);
    t.SetReadOnly(true);
    t.Open();
    // With no writer left, the whole log must be read, as many rows as written.
    EXPECT_EQ(t.RecordCount(), written.load());
}

TEST(LasTableCursor, NavigationRecNoBookmarksAndDelete) {
    TLasFiles files;
    TLogsheaf t;
    t.SetFileName(files.Write("c.las", Header20 + "1 0 0\r\n2 0 0\r\n3 0 0\r\n4 0 0\r\n"));
    t.Open();
    TField* depth = t.Fields(0);
    int scrolls = 0;
    // AfterScroll counts the cursor moves made below.
    t.AfterScroll = [&](TDataSet&) { ++scrolls; };
    t.Last();
    // After Last, Eof holds on the last record.
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(depth->AsFloat(), 4.0);
    EXPECT_EQ(t.RecNo(), 4);
    t.Prior();
    EXPECT_EQ(depth->AsFloat(), 3.0);
    // RecNo counts from 1.
    t.SetRecNo(2);
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(depth->AsFloat(), 2.0);
    const TBookmark two = t.GetBookmark();
    t.First();
    EXPECT_TRUE(t.Bof());
    // From the first of four records, a move by 10 goes only 3 and returns the count actually
    // moved.
    EXPECT_EQ(t.MoveBy(10), 3);
    EXPECT_TRUE(t.Eof());
    t.GotoBookmark(two);
    EXPECT_EQ(depth->AsFloat(), 2.0);
    // More than five of the moves above must have fired AfterScroll.
    EXPECT_GT(scrolls, 5);
    // Deleting the last record leaves the cursor on the new last one.
    t.Last();
    // Deleting the last of four leaves three, with the cursor on depth 3.
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(depth->AsFloat(), 3.0);
    t.SetRecNo(3);
    EXPECT_EQ(t.RecNo(), 3);
    // Record 99 does not exist among three, and RecNo stays 3.
    t.SetRecNo(99);
    EXPECT_EQ(t.RecNo(), 3);
    // The bookmark of a deleted record is gone.
    t.Last();
    const TBookmark three = t.GetBookmark();
    t.Delete();
    EXPECT_THROW(t.GotoBookmark(three), EDatabaseError);
    EXPECT_THROW(t.GotoBookmark(QByteArray("\x01\x00\x00\x00", 4)), EDatabaseError);  // a header line
    // Deleting records marks the table modified.
    EXPECT_TRUE(t.Modified());
    t.SetReadOnly(true);
}

TEST(LasTableCursor, EditInsertAppendPostCancel) {
    TLasFiles files;
    const QString path = files.Write("e.las", Header20 + "1 10 100\r\n2 20 200\r\n");
    TLogsheaf t;
    t.SetFileName(path);
    t.Open();
    std::vector<QString> changed;
    // OnChange is set on DT only, so only DT's changes are counted.
    t.Fields(1)->OnChange = [&](TField& f) { changed.push_back(f.FieldName()); };
    // Setting a value outside Edit or Insert throws.
    EXPECT_THROW(t.Fields(1)->SetAsFloat(5), EDatabaseError);
    t.Edit();
    t.Fields(1)->SetAsFloat(11);
    // Cancel drops the pending 11, so the record keeps 10.
    t.Cancel();
    EXPECT_EQ(t.Fields(1)->AsFloat(), 10.0);
    EXPECT_FALSE(t.Modified());
    t.Edit();
    t.Fields(1)->SetAsFloat(12.5);
    t.Fields(2)->Clear();
    t.Post();
    // Two changes: the 11 that was cancelled and the 12.5; clearing RHOB is not counted, since
    // OnChange sits on DT.
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_TRUE(t.Modified());
    t.Next();
    // Insert puts a new, empty record before the current one, record 2, so the new record takes
    // number 2.
    t.Insert();
    EXPECT_TRUE(t.Fields(0)->IsNull());
    t.Fields(0)->SetAsFloat(1.5);
    t.Post();
    EXPECT_EQ(t.RecNo(), 2);
    t.Append();
    t.Fields(0)->SetAsString(QStringLiteral("3"));
    // Cancel on an appended record drops it, so the count stays 3.
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 3);
    t.Append();
    t.Fields(0)->SetAsFloat(3);
    // A NaN set as a value reads back as null after reopening.
    t.Fields(1)->SetAsFloat(std::nan(""));
    t.Post();
    EXPECT_EQ(t.RecNo(), 4);
    t.Close();
    // Reopening reads the changes from the saved file, with the inserted 1.5 between 1 and 2.
    t.Open();
    EXPECT_TRUE(SameRows(ReadAll(t), TRows{{1, 12.5, E}, {1.5, E, E}, {2, 20, 200}, {3, E, E}})) << Show(ReadAll(t));
}

TEST(LasTableCursor, HeaderOnlyReadsTheHeaderAndKeepsTheData) {
    TLasFiles files;
    // Data with a blank line and a comment line, which must come through the save byte for byte.
    const QByteArray data = "1670.000 123.45 2550.0\r\n\r\n#keep me\r\n1669.875 -999.25 2551.5\r\n";
    const QString path = files.Write("ho.las", Header20 + data);
    TLogsheaf t;
    // Fields come from the curve section, but no data rows are read.
    t.SetHeaderOnly(true);
    t.SetFileName(path);
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.Well(), "AAAAA 1-16");
    EXPECT_EQ(t.FieldCount(), 3);
    t.SetWell(QStringLiteral("BBB 2"));
    // Removes the COMP line from the well section.
    t.DeleteProperty(lsWell, QStringLiteral("COMP"));
    t.Close();
    const QByteArray saved = TLasFiles::Read(path);
    // The save rewrites the header but keeps the data section's bytes unchanged at the end of the
    // file.
    EXPECT_TRUE(saved.endsWith(data)) << saved.constData();
    EXPECT_FALSE(saved.contains("COMP."));
    t.SetHeaderOnly(false);
    t.SetReadOnly(true);
    // A full, read-only opening then reads both data rows under the new header.
    t.Open();
    EXPECT_EQ(t.Well(), "BBB 2");
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST(LasTableHeader, PropertiesWriteLinesInPlace) {
    TLasFiles files;
    TLogsheaf t;
    // A minimal file with only ~V, ~C and ~A, so the well and parameter sections are made by the
    // setters.
    t.SetFileName(files.Write("p.las", "~V\nVERS. 2.0 :\n~C\nDEPT.M :\n~A\n1\n"));
    t.Open();
    t.SetLocation(QStringLiteral("Field 7"));
    // Property lookup ignores case, and GetProperty returns the whole formatted line, here a new
    // LOC line with the description Location.
    EXPECT_EQ(t.GetProperty(lsWell, QStringLiteral("loc")), QString::fromLatin1(CombineString("LOC", "", "Field 7", "Location")));
    t.SetStart(1000.12345);
    // Start is written with three decimals, so 1000.12345 is stored as 1000.123.
    EXPECT_EQ(t.GetValue(lsWell, QStringLiteral("STRT")), "1000.123");
    t.SetProperty(lsConstants, QStringLiteral("BHT"), QStringLiteral("35"), QStringLiteral("DEGC"), QStringLiteral("Temp"));
    // Version and wrap mode follow the lines as they are set.
    t.SetProperty(lsVersion, QStringLiteral("WRAP"), QStringLiteral("yes"));
    EXPECT_TRUE(t.Wrapped());
    t.SetProperty(lsVersion, QStringLiteral("VERS"), QStringLiteral("1.2"));
    EXPECT_EQ(t.Version(), 12);
    // A property written into a missing section creates it before the next one present.
    t.SetProperty(lsComments, QStringLiteral("NOTE"), QStringLiteral("x"));
    const QString sections = t.GetSection(lsVersion);
    EXPECT_TRUE(sections.contains(QStringLiteral("WRAP")));
    EXPECT_EQ(t.ParametersCount(), 1);
    // The data section takes no properties, through either setter.
    EXPECT_THROW(t.SetValue(lsData, QStringLiteral("X"), QStringLiteral("1")), EDatabaseError);
    EXPECT_THROW(t.SetProperty(lsData, QStringLiteral("X"), QStringLiteral("1")), EDatabaseError);
    // These lines are required and cannot be deleted.
    for (const auto& [sect, prop] : std::vector<std::pair<TLASSections, QString>>{
             {lsVersion, "VERS"}, {lsVersion, "WRAP"}, {lsWell, "STRT"}, {lsWell, "STOP"}, {lsWell, "STEP"},
             {lsWell, "DATE"}, {lsWell, "NULL"}})
        EXPECT_THROW(t.DeleteProperty(sect, prop), EDatabaseError) << prop.toStdString();
    // The null value cannot be changed while the table is open.
    EXPECT_THROW(t.SetNullValue(1), EDatabaseError);
    t.SetComment({"line one", "line two"});
    EXPECT_EQ(t.Comment(), (QStringList{"line one", "line two"}));
    t.Close();
    // Closed: version and wrap mode stay as the file had them.
    EXPECT_TRUE(t.Wrapped());
    EXPECT_EQ(t.Version(), 12);
    // Reads the saved file line by line to list its section lines in order.
    TAnsiStringList lines;
    lines.LoadFromFile(t.FileName());
    QList<QByteArray> sectionLines;
    for (int i = 0; i < lines.Count(); ++i)
        if (lines.Strings(i).startsWith('~')) sectionLines << lines.Strings(i);
    // Section lines already in the file keep their short text, while sections made by the setters
    // get long titles, all in the order version, well, curves, parameters, other, data.
    EXPECT_EQ(sectionLines, (QList<QByteArray>{"~V", "~Well information", "~C", "~Parameter information block",
                                               "~Other information", "~A"}));
    // The banner line comes right after ~V.
    EXPECT_EQ(lines.Strings(1), LASBanner);
}

TEST(LasTableHeader, ClosingAModifiedReadOnlyTableLeavesTheFile) {
    TLasFiles files;
    const QByteArray text = Header20 + "1 2 3\r\n";
    TLogsheaf t;
    t.SetReadOnly(true);
    t.SetFileName(files.Write("ro.las", text));
    t.Open();
    t.Edit();
    t.Fields(1)->SetAsFloat(9);
    t.Post();
    // Edits, a post and a flip are all allowed on a read-only table; only the file must stay as it
    // was after Close.
    t.Flip();
    t.Close();
    EXPECT_EQ(TLasFiles::Read(t.FileName()), text);
}

TEST(LasTableHeader, FlipReversesRecordsStepAndExtent) {
    TLasFiles files;
    TLogsheaf t;
    t.SetFileName(files.Write("f.las",
                              "~W\nSTRT.M 100 : s\nSTOP.M 102 : e\nSTEP.M 1 : st\n~C\nDEPT.M :\nX. :\n~A\n100 1\n101 2\n102 3\n"));
    t.Open();
    // For depths 100, 101 and 102 with step 1, the flip gives step -1, start 102 and stop 100,
    // reverses the records and puts the cursor on record 1.
    t.Flip();
    EXPECT_EQ(t.Step(), -1.0);
    EXPECT_EQ(t.Start(), 102.0);
    EXPECT_EQ(t.Stop(), 100.0);
    EXPECT_EQ(t.RecNo(), 1);
    t.Close();
    t.Open();
    EXPECT_TRUE(SameRows(ReadAll(t), TRows{{102, 3}, {101, 2}, {100, 1}}));
    // The STEP line keeps its description st after the flip.
    EXPECT_TRUE(t.GetProperty(lsWell, QStringLiteral("STEP")).contains(QStringLiteral(" st")));
}

TEST(LasTableHeader, DetectDataStartStop) {
    TLasFiles files;
    TLogsheaf t;
    // No NULL line, so -9999 is the null value.
    t.SetFileName(files.Write("d.las", "~C\nDEPT.M :\nA. :\nB. :\n~A\n10 -9999 -9999\n11 1 -9999\n12 2 -9999\n13 -9999 -9999\n"));
    t.Open();
    // For each curve, Start and Stop become the depths of its first and last non-null values: DEPT
    // spans 10 to 13, A has values at 11 and 12 only, and B, null everywhere, gets NaN for both.
    t.DetectDataStartStop();
    EXPECT_EQ(t.LASField(0)->Start, 10.0);
    EXPECT_EQ(t.LASField(0)->Stop, 13.0);
    EXPECT_EQ(t.LASField(1)->Start, 11.0);
    EXPECT_EQ(t.LASField(1)->Stop, 12.0);
    EXPECT_TRUE(std::isnan(t.LASField(2)->Start) && std::isnan(t.LASField(2)->Stop));
}

TEST(LasTableSave, FailedSaveKeepsTheOldFileAndRaisesFromClose) {
    TLasFiles files;
    const QByteArray text = Header20 + "1 2 3\r\n";
    const QString dir = files.Path("wells");
    const QString moved = files.Path("moved");
    // The table's file lives in its own folder, so that folder can be moved away.
    QDir().mkpath(dir);
    const QString path = dir + "/s.las";
    files.Write("wells/s.las", text);
    // The folder goes away while the table is open and a plain file takes its
    // name: no temporary file can be made beside the table's file.
    auto blockFolder = [&] {
        // rename moves the folder, and a plain file is written under its old name.
        QDir().rename(dir, moved);
        files.Write("wells", "not a folder");
    };
    auto restoreFolder = [&] {
        // Removes the plain file and moves the folder back, so the table's path works again.
        QFile::remove(dir);
        QDir().rename(moved, dir);
    };
    // Captures debug output for the whole test, including the table's destruction.
    TDebugOutputCapture debug;
    {
        TLogsheaf t;
        t.SetFileName(path);
        t.Open();
        t.Edit();
        t.Fields(1)->SetAsFloat(7);
        // One posted change makes the table modified, so Close must save.
        t.Post();
        blockFolder();
        // Close throws, yet the table is inactive afterwards, and the failure is logged under
        // TLogsheaf.InternalClose.
        EXPECT_THROW(t.Close(), Exception);
        EXPECT_FALSE(t.Active());
        EXPECT_TRUE(debug.Contains(QStringLiteral("TLogsheaf.InternalClose")));
        restoreFolder();
        // After restoring, the same table object opens the unchanged file again.
        t.Open();
        t.Edit();
        t.Fields(1)->SetAsFloat(8);
        t.Post();
        // A second change with the folder blocked; the table leaves scope while still open.
        blockFolder();
    }  // destruction swallows the second failure
    restoreFolder();
    // Neither failed save changed the file.
    EXPECT_EQ(TLasFiles::Read(path), text);
    // Both failures are logged: the one from Close and the one from destruction.
    EXPECT_EQ(debug.Count(QStringLiteral("failed")), 2);
}

TEST(LasTableCreate, NewFileFromDefinitionsAndHeldValues) {
    TLasFiles files;
    TLogsheaf t;
    t.SetName(QStringLiteral("New"));
    t.SetFileName(files.Path("new.las"));
    // CreateTable fails while no curve is defined.
    EXPECT_THROW(t.CreateTable(), EDatabaseError);
    t.LASFieldDefs()->Add(QStringLiteral("DEPT"), QStringLiteral("M"), QStringLiteral("Depth"));
    t.LASFieldDefs()->Add(QStringLiteral("Gamma"));
    // The mapping writes Gamma to the file as GR with unit GAPI and description Gamma ray.
    t.SetMappings({"Gamma=GR.GAPI;Gamma ray"});
    t.SetWell(QStringLiteral("W-1"));
    t.SetCompany(QStringLiteral("ACME"));
    t.SetWellID(QStringLiteral("UW1"));
    t.SetDate(QStringLiteral("01-02-2020"));
    // The depth lines STRT, STOP and STEP take the unit M of DEPT.
    t.SetStep(0.1);
    t.SetComment({"made by a test"});
    t.CreateTable();
    // CreateTable writes the file and leaves the table closed.
    EXPECT_FALSE(t.Active());
    const QByteArray text = TLasFiles::Read(t.FileName());
    // The exact file: STRT and STOP with empty values since none were set, NULL at the default
    // -9999, no parameter section, and an empty data section.
    const QList<QByteArray> expected = {
        "~Version information",
        LASBanner,
        CombineString("VERS", "", "2.0", "CWLS LAS Version"),
        CombineString("WRAP", "", "NO", "Wrap mode"),
        "~Well information",
        CombineString("STRT", "M", "", "Started at"),
        CombineString("STOP", "M", "", "Stopped at"),
        CombineString("STEP", "M", "0.1", "Step"),
        CombineString("NULL", "", "-9999", "Null value"),
        CombineString("COMP", "", "ACME", "Company"),
        CombineString("WELL", "", "W-1", "Well"),
        CombineString("DATE", "", "01-02-2020", "Date"),
        CombineString("UWI", "", "UW1", "Unique well identifier"),
        "~Curve information",
        CombineString("DEPT", "M", "", "Depth"),
        CombineString("GR", "GAPI", "", "Gamma ray"),
        "~Other information",
        "made by a test",
        "~ASCII Log data",
    };
    // CrLf joins the lines with CR LF ends.
    EXPECT_EQ(text, CrLf(expected));
    // The new table opens and takes records.
    t.Open();
    EXPECT_EQ(t.NullValue(), -9999.0);
    EXPECT_EQ(t.Version(), 20);
    // CreateTable also refuses an open table.
    EXPECT_THROW(t.CreateTable(), EDatabaseError);
    t.Append();
    t.Fields(0)->SetAsFloat(1);
    t.Post();
    t.Close();
    // The strict reader must accept the file once a record is in it.
    const TStrictLas strict = ReadStrictLas20(TLasFiles::Read(t.FileName()));
    ASSERT_TRUE(strict.Ok) << strict.Error;
    EXPECT_EQ(strict.Curves, (std::vector<std::string>{"DEPT", "GR"}));
}

TEST(LasTableCreate, Version12NewFileHoldsValuesInTheDescriptionColumn) {
    TLasFiles files;
    TLogsheaf t;
    t.SetFileName(files.Path("old.las"));
    t.LASFieldDefs()->Add(QStringLiteral("DEPT"), QStringLiteral("M"));
    t.SetVersion(12);
    t.SetNullValue(-999.25);
    // Version, null value and wrap mode set before creation go into the new header.
    t.SetWrapped(true);
    t.SetWell(QStringLiteral("W-1"));
    t.SetStart(5);
    t.CreateTable();
    const QByteArray text = TLasFiles::Read(t.FileName());
    EXPECT_TRUE(text.contains(CombineString("VERS", "", "1.2", "CWLS LAS Version")));
    EXPECT_TRUE(text.contains(CombineString("WRAP", "", "YES", "Wrap mode")));
    // In 1.2 the WELL line has the label Well before the colon and W-1 after it, while NULL and
    // STRT keep their numbers before the colon.
    EXPECT_TRUE(text.contains(CombineString("WELL", "", "Well", "W-1")));
    EXPECT_TRUE(text.contains(CombineString("NULL", "", "-999.25", "Null value")));
    EXPECT_TRUE(text.contains(CombineString("STRT", "M", "5", "Started at")));
    t.Open();
    // Reading back applies the 1.2 layout, so Well is W-1 again.
    EXPECT_EQ(t.Well(), "W-1");
    EXPECT_TRUE(t.Wrapped());
}

// Writes a table through the table itself, then reads it with the strict
// reader and with the table again.
TEST(LasRoundTrip, EveryValueSurvivesWrappedOrNotIn12And20) {
    TLasFiles files;
    // Nine curves: DEPT and C1 to C8.
    const int curves = 9;
    TRows rows;
    for (int r = 0; r < 40; ++r) {
        std::vector<double> row{1000 + r * 0.125};
        for (int c = 1; c < curves; ++c) {
            const int k = r * curves + c;
            // With k = r * 9 + c, every k divisible by 13 is empty, odd k is positive and even k
            // negative, the size is k * 1.375 plus (k % 7) * 0.00001, and C8 is scaled by 1e6. For
            // r = 0, c = 8: k = 8, so the value is -(11 + 0.00001) * 1e6 = -11000010.
            row.push_back(k % 13 == 0 ? E : (k % 2 ? 1 : -1) * (k * 1.375 + (k % 7) * 0.00001) * (c == 8 ? 1e6 : 1));
        }
        rows.push_back(row);
    }
    for (const int version : {12, 20})
        for (const bool wrapped : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (wrapped ? " wrapped" : ""));
            TLogsheaf t;
            // One file for each combination of version and wrap mode.
            t.SetFileName(files.Path(QStringLiteral("rt%1%2.las").arg(version).arg(wrapped)));
            for (int c = 0; c < curves; ++c) t.LASFieldDefs()->Add(c == 0 ? QStringLiteral("DEPT") : QStringLiteral("C%1").arg(c));
            t.SetVersion(version);
            t.SetWrapped(wrapped);
            t.SetNullValue(-999.25);
            // The table is created closed, then opened to take records.
            t.CreateTable();
            t.Open();
            for (const auto& row : rows) {
                // Fields left unset on an appended record stay null, which is how the empty values
                // get written.
                t.Append();
                for (int c = 0; c < curves; ++c)
                    if (!std::isnan(row[size_t(c)])) t.Fields(c)->SetAsFloat(row[size_t(c)]);
                t.Post();
            }
            t.Close();
            const QByteArray text = TLasFiles::Read(t.FileName());
            // Only version 2.0 output goes through the strict reader; both versions are read back
            // by the table.
            if (version == 20) {
                const TStrictLas strict = ReadStrictLas20(text);
                ASSERT_TRUE(strict.Ok) << strict.Error << "\n" << text.constData();
                EXPECT_EQ(strict.Wrap, wrapped);
                ASSERT_EQ(strict.Rows.size(), rows.size());
                for (size_t r = 0; r < rows.size(); ++r)
                    for (int c = 0; c < curves; ++c) {
                        const double want = rows[r][size_t(c)];
                        const double got = strict.Rows[r][size_t(c)];
                        // An empty value must appear as the file's NULL value.
                        if (std::isnan(want)) EXPECT_EQ(got, strict.Null);
                        else EXPECT_DOUBLE_EQ(got, want) << r << "," << c;
                    }
            }
            t.Open();
            const TRows back = ReadAll(t);
            ASSERT_EQ(back.size(), rows.size());
            for (size_t r = 0; r < rows.size(); ++r)
                for (int c = 0; c < curves; ++c) {
                    const double want = rows[r][size_t(c)];
                    // EXPECT_DOUBLE_EQ allows four units in the last place, so values such as
                    // -11000010 must come back with their 0.00001 parts, and the text must carry
                    // enough digits for that.
                    if (std::isnan(want)) EXPECT_TRUE(std::isnan(back[r][size_t(c)]));
                    else EXPECT_DOUBLE_EQ(back[r][size_t(c)], want) << r << "," << c;
                }
        }
}

}  // namespace
