// A layout document of many tracks: reading it and laying it out take work
// in proportion to the tracks, not to their square.
#include "WellLogTestSupport.h"

#include "ClassRegistry.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <cstdint>

using namespace Plotmere;
using namespace LayoutTests;

namespace {
// How often anything asked a counted track for its class. Every look at a
// sibling, as a filter of the items does, asks it.
std::uint64_t ClassQuestions = 0;

// A track that counts the questions about its class.
class TCountedField : public TPrintField {
public:
    using TPrintField::TPrintField;
    const QMetaObject* metaObject() const override {
        ++ClassQuestions;
        return TPrintField::metaObject();
    }
};

// While alive, documents read tracks as counted tracks.
class TCountedFields {
public:
    TCountedFields() : FOriginal(*FindClass(QStringLiteral("TPrintField"))) {
        RegisterClass({FOriginal.Name, FOriginal.Meta, [](QObject* owner) -> QObject* { return new TCountedField(owner); }});
    }
    ~TCountedFields() { RegisterClass(FOriginal); }
    TCountedFields(const TCountedFields&) = delete;
    TCountedFields& operator=(const TCountedFields&) = delete;

private:
    TClassInfo FOriginal;
};

// The start of the line of the first "object TPrintField" in text after from.
qsizetype TrackStart(const QString& text, qsizetype from) {
    const qsizetype at = text.indexOf(QStringLiteral("object TPrintField"), from);
    return at < 0 ? -1 : text.lastIndexOf(QLatin1Char('\n'), at) + 1;
}

// A depth document of count tracks, each with a curve, as text. The first
// track lies 20 mm down, the others are stored at the top: laid out, they all
// take the first one's place. Made from the text of two tracks, each further
// track a copy of the second with identities of its own.
void WriteTracks(const QString& file, int count) {
    TSketchDocument doc;
    SetUpDepthDocument(doc, 0, 100, 0.5, 10);
    for (int i = 0; i < 2; ++i) {
        // Placed by hand: moving a track down moves all of its siblings.
        auto* track = new TPrintField(&doc);
        if (i == 0) track->SetTop(20);
        track->SetWidth(40);
        track->SetCaption(QStringLiteral("Трек"));
        AddLineCurve(track, QStringLiteral("GR"), 0, 100, clRed);
    }
    const QString text = doc.GetAsText();
    const qsizetype first = TrackStart(text, 0);
    const qsizetype second = TrackStart(text, text.indexOf(QStringLiteral("object TPrintField")) + 1);
    const qsizetype end = text.lastIndexOf(QStringLiteral("end"));
    ASSERT_TRUE(first > 0 && second > first && end > second) << text.toStdString();
    const QString other = text.mid(second, end - second);
    static const QRegularExpression guid(QStringLiteral("\\{[0-9A-F-]{36}\\}"));
    QString out = text.left(second);
    for (int i = 1; i < count; ++i) {
        QString copy = other;
        for (const QRegularExpressionMatch& m : guid.globalMatch(other))
            copy.replace(m.captured(), QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
        out += copy;
    }
    out += text.mid(end);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(out.toUtf8());
}

struct TLoadWork {
    int Tracks = 0;
    bool SharedTop = true;
    std::uint64_t Questions = 0;
};

// Reads the file and lays it out as a view's first paint does.
TLoadWork LoadTracks(const QString& file) {
    TCountedFields counted;
    ClassQuestions = 0;
    TSketchDocument doc(nullptr, file);
    doc.PrepareDocument();
    TLoadWork work;
    work.Questions = ClassQuestions;
    for (TPrintItem* item : doc.Items()) {
        auto* track = dynamic_cast<TCountedField*>(item);
        if (!track) continue;
        ++work.Tracks;
        work.SharedTop = work.SharedTop && track->Top() == 20;
    }
    return work;
}
}  // namespace

TEST(LayoutDocument, TwentyThousandTracksLoadInLinearTime) {
    QTemporaryDir dir;
    const QString small = dir.filePath("5000.layout"), large = dir.filePath("20000.layout");
    ASSERT_NO_FATAL_FAILURE(WriteTracks(small, 5000));
    ASSERT_NO_FATAL_FAILURE(WriteTracks(large, 20000));

    const TLoadWork few = LoadTracks(small);
    const TLoadWork many = LoadTracks(large);
    ASSERT_EQ(few.Tracks, 5000);
    ASSERT_EQ(many.Tracks, 20000);
    EXPECT_TRUE(few.SharedTop && many.SharedTop) << "the tracks of the document share one top";
    ASSERT_GT(few.Questions, 0u);
    // Four times the tracks, four times the work: every track looking at all
    // of its siblings would make it sixteen times.
    const double perTrackFew = double(few.Questions) / few.Tracks;
    const double perTrackMany = double(many.Questions) / many.Tracks;
    EXPECT_LE(perTrackMany, perTrackFew * 1.1 + 1) << few.Questions << " questions for 5000 tracks, " << many.Questions
                                                   << " for 20000";
}
