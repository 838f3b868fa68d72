// Saving a form decides what is stored from defaults taken once per class,
// and a gauge's live reading is no stored property.
#include "ClassRegistry.h"
#include "GaugeBusTest.h"
#include "WKFormText.h"
#include "WKGauge.h"
#include "WKPlainControls.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
using FormControls = GaugeBusTest;

// While alive, the class registry makes the class through a factory that
// counts what it makes.
class TCountedClass {
public:
    explicit TCountedClass(const QString& name) : FOriginal(*FindClass(name)) {
        TClassInfo counted = FOriginal;
        counted.Create = [this](QObject* owner) {
            ++Made;
            return FOriginal.Create(owner);
        };
        RegisterClass(counted);
    }
    ~TCountedClass() { RegisterClass(FOriginal); }
    TCountedClass(const TCountedClass&) = delete;
    TCountedClass& operator=(const TCountedClass&) = delete;
    int Made = 0;

private:
    TClassInfo FOriginal;
};

QString Read(const QString& file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return QString::fromUtf8(f.readAll());
}

// A form saved again and again (a desktop at every close) while its bar gauge
// shows a live value: no save constructs a gauge again (its constructor
// registers on the bus), and the reading is not stored with the form.
TEST_F(FormControls, SavingRunsNoConstructorSideEffects) {
    QTemporaryDir dir;
    TWKPanel form;
    form.SetName(QStringLiteral("Desk"));
    auto* bar = new TWKGauge(&form);
    bar->SetName(QStringLiteral("Bar1"));
    bar->SetParentWidget(&form);
    bar->SetWKStreamID(QStringLiteral("Time1s.1001"));
    bar->SetWKSensorID(Gid);
    bar->SetSensorName(QStringLiteral("Обороты ротора"));
    SecondaryServices->NotifyServices(seBindStreams, nullptr);
    Push(Time, 123.25);
    SecondaryServices->NotifyServices(sePostData, nullptr);
    ASSERT_EQ(bar->DisplayValue(), "123.25 ");
    EXPECT_EQ(bar->ValueHint(), "Обороты ротора = 123.25 ");
    EXPECT_EQ(bar->Hint(), QString());

    const QString file = dir.filePath(QStringLiteral("desk.wkf"));
    SaveForm(&form, file);  // the class's defaults may be taken here, once in the run
    const QString saved = Read(file);
    const int listeners = SecondaryServices->Notifier()->Count();
    {
        TCountedClass counted(QStringLiteral("TWKGauge"));
        for (int save = 0; save < 3; ++save) {
            SaveForm(&form, file);
            EXPECT_EQ(Read(file), saved);
        }
        EXPECT_EQ(counted.Made, 0) << "a save constructed the gauge again";
    }
    EXPECT_EQ(SecondaryServices->Notifier()->Count(), listeners);
    EXPECT_TRUE(saved.contains(QStringLiteral("WKStreamID = 'Time1s.1001'"))) << saved.toStdString();
    EXPECT_FALSE(saved.contains(QStringLiteral("123.25")) || saved.contains(QStringLiteral("123,25"))) << saved.toStdString();
    EXPECT_FALSE(saved.contains(QRegularExpression(QStringLiteral("\\bHint = ")))) << saved.toStdString();

    // The next start shows no reading of this one until a value comes.
    TWKPanel next;
    next.SetName(QStringLiteral("Desk"));
    LoadForm(&next, file);
    auto* bar2 = next.findChild<TWKGauge*>(QStringLiteral("Bar1"));
    ASSERT_NE(bar2, nullptr);
    EXPECT_EQ(bar2->Hint(), QString());
    EXPECT_EQ(bar2->ValueHint(), QString());
    EXPECT_EQ(bar2->WKStreamID(), "Time1s.1001");
}
}  // namespace
