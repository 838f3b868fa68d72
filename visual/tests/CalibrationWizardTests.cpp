/*
 * Drives the generic calibration wizard dialog and the sensor's Calibrate path against the
 * CalibrationData table, with a sensor whose readings come from a queue the test fills. The
 * fixture empties the table, takes the lowest sensor GID and builds the sensor by its class name.
 * Some tests create the dialog themselves and press its buttons, while ScriptWizard and ScriptOnce
 * hand a script to the dialog that Calibrate later opens. The stored type is one lower than the
 * wizard's type index: index 1 is stored as 0, index 2 as 1 and index 3 as 2, as the encoded data
 * in the tests show.
 */
#include "VisualTestSupport.h"
#include "WKCalibration.h"
#include "WKNet.h"
#include "dlg_GenericCalibration.h"
#include "KXPointArrays.h"
#include "KXScale.h"
#include "Kurvex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QTabWidget>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <deque>
#include <optional>

// A sensor whose readings the test lists; an empty entry is a failing read.
class TWizardSensor : public TWKSensor {
    Q_OBJECT
public:
    using TWKSensor::TWKSensor;
    // Each call takes the front reading; an exhausted queue throws a message of its own, so
    // reading past the queued entries is told apart from a scripted failure.
    double GetData() override {
        if (Readings.empty()) throw Exception("no reading");
        const std::optional<double> r = Readings.front();
        Readings.pop_front();
        if (!r) throw Exception("Датчик не отвечает");
        return *r;
    }
    std::deque<std::optional<double>> Readings;
};
WK_REGISTER_CLASS(TWizardSensor)

namespace {

class CalibrationKnownFits : public VisualTest {
protected:
    // Clearing the whole table makes the row counts below start from zero; the sensor comes from
    // TNetworkItem::CreateItem by class name, and release() hands ownership to Sensor, which
    // TearDown drops before the base fixture tears down.
    void SetUp() override {
        VisualTest::SetUp();
        Sql("DELETE FROM CalibrationData");
        Gid = Service->dbService().Scalar("SELECT MIN(GID) FROM Sensors").toInt();
        auto item = TNetworkItem::CreateItem("TWizardSensor");
        Sensor.reset(qobject_cast<TWizardSensor*>(item.release()));
        Sensor->SetFields("P1", {}, {}, {}, Gid);
    }
    void TearDown() override {
        Sensor.reset();
        VisualTest::TearDown();
    }
    // Column 0 holds the row number, column 1 the reference value and column 2 the code; each pair
    // is written as (reference value, code).
    static void SetCell(TdlgGenericCalibration& d, int row, int col, const QString& text) {
        d.sgData->setItem(row, col, new QTableWidgetItem(text));
    }
    static void FillPoints(TdlgGenericCalibration& d, const std::vector<std::pair<QString, QString>>& points) {
        for (int i = 0; i < int(points.size()); ++i) {
            SetCell(d, i, 1, points[i].first);
            SetCell(d, i, 2, points[i].second);
        }
    }
    // Scripts one run of the wizard: type, count, points, keep the old one.
    void ScriptWizard(int typeIndex, int count, std::vector<std::pair<QString, QString>> points, bool keepOld) {
        // The script captures its arguments by copy because it runs only when Calibrate opens the
        // dialog, after this function has returned.
        ScriptOnce<TdlgGenericCalibration>(*UI, "TdlgGenericCalibration",
                                           [=](TdlgGenericCalibration& d) {
                                               d.cbType->setCurrentIndex(typeIndex);
                                               d.cbCount->setCurrentText(QString::number(count));
                                               d.cbSaveOldCalibration->setChecked(keepOld);
                                               d.btnForward->click();
                                               FillPoints(d, points);
                                               d.btnFinish->click();
                                               return DialogResult(d);
                                           });
    }
    QString ActiveData() const {
        return Service->dbService()
            .Scalar("SELECT CalibrationData FROM CalibrationData WHERE GID = ? AND IsActive = 1", {Gid})
            .toString();
    }
    int Gid = 0;
    std::unique_ptr<TWizardSensor> Sensor;
};

TEST_F(CalibrationKnownFits, WizardGridRowsByTypeAndCount) {
    struct Case {
        int Type;
        int Count;
        int Rows;
        bool GroupVisible;
    };
    // The linear type (index 1) gets two rows even for a count of 5 and hides the parameter group;
    // piecewise (2) and Lagrange (3) get one row per point, numbered from 1 in column 0.
    for (const Case& c : {Case{1, 5, 2, false}, Case{2, 4, 4, true}, Case{3, 5, 5, true}}) {
        TdlgGenericCalibration d;
        d.show();
        d.cbType->setCurrentIndex(c.Type);
        d.cbCount->setCurrentText(QString::number(c.Count));
        EXPECT_EQ(d.gbParams->isVisible(), c.GroupVisible);
        d.btnForward->click();
        EXPECT_EQ(d.pcClbr->currentWidget(), d.tsCalibration);
        EXPECT_EQ(d.sgData->rowCount(), c.Rows);
        EXPECT_EQ(d.sgData->item(c.Rows - 1, 0)->text(), QString::number(c.Rows));
    }
    // Index 0, no calibration, can finish at once: Forward is off and the points tab is hidden.
    TdlgGenericCalibration none;
    none.show();
    none.cbType->setCurrentIndex(0);
    EXPECT_TRUE(none.btnFinish->isEnabled());
    EXPECT_FALSE(none.btnForward->isEnabled());
    EXPECT_FALSE(none.pcClbr->isTabVisible(1));
}

TEST_F(CalibrationKnownFits, WizardSteadyReadingsStopByThemselves) {
    TdlgGenericCalibration d;
    d.Sensor = Sensor.get();
    d.show();
    d.btnForward->click();
    d.sgData->setCurrentCell(1, 1);
    // The readings alternate 997 and 1003, so any even number of them averages exactly 1000; the
    // wizard stops by itself on the twentieth tick and writes the mean into the code column of the
    // current row 1.
    for (int i = 0; i < 20; ++i) Sensor->Readings.push_back(1000 + (i % 2 ? 3 : -3));
    d.btnStart->click();
    ASSERT_TRUE(d.Started());
    EXPECT_EQ(d.btnStart->text(), "Стоп");
    EXPECT_FALSE(d.CancelBtn->isEnabled());
    for (int i = 0; i < 19; ++i) d.TimerTick();
    EXPECT_TRUE(d.Started());
    d.TimerTick();
    EXPECT_FALSE(d.Started());
    EXPECT_EQ(d.btnStart->text(), "Старт");
    EXPECT_DOUBLE_EQ(d.Mean, 1000);
    EXPECT_EQ(d.sgData->item(1, 2)->text(), "1000");
    // One "Time" and one "Data" entry per tick.
    EXPECT_EQ(d.mtCalibration->Arrays().Items(0)->GetCount(), d.mtCalibration->Arrays().Items(1)->GetCount());

    // The axes carry no caption (and so no class name for one).
    std::vector<TScale*> scales{d.Chart->XScale()};
    // Gathers the X scale and every scale of every field; the chart must have exactly these two.
    for (int f = 0; f < d.Chart->Fields().Count(); ++f)
        for (int i = 0; i < d.Chart->Fields().Items(f)->Scales().Count(); ++i)
            scales.push_back(d.Chart->Fields().Items(f)->Scales().Items(i));
    ASSERT_EQ(scales.size(), 2u);
    for (TScale* scale : scales) EXPECT_TRUE(!scale->ShowCaption() || scale->Caption().isEmpty()) << scale->Caption().toStdString();
    // When the artifacts variable is set, a screenshot of the dialog mid-reading is saved;
    // otherwise nothing is written.
    if (const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        d.grab().save(dir + QStringLiteral("/CalibrationWizardReading.png"));
    }
}

TEST_F(CalibrationKnownFits, WizardFailingReadWaitsTwoSecondsAndStopWritesOnlyANumericMean) {
    TdlgGenericCalibration d;
    d.Sensor = Sensor.get();
    d.show();
    d.btnForward->click();
    d.sgData->setCurrentCell(0, 1);
    SetCell(d, 0, 2, "77");
    // One failing read slows the timer to 2000 ms and shows the sensor's exception message in
    // lblCustomText.
    Sensor->Readings = {std::nullopt};
    d.btnStart->click();
    d.TimerTick();
    EXPECT_EQ(d.TimerInterval(), 2000);
    EXPECT_EQ(d.lblCustomText->text(), "Датчик не отвечает");
    EXPECT_FALSE(d.lblCustomText->isHidden());
    d.btnStart->click();  // stop with no numeric reading: the cell keeps its code
    EXPECT_EQ(d.sgData->item(0, 2)->text(), "77");

    // A good read afterwards brings the timer back to 500 ms and hides the message, and stopping
    // writes the single reading 12.5 as the mean.
    Sensor->Readings = {12.5};
    d.btnStart->click();
    d.TimerTick();
    EXPECT_EQ(d.TimerInterval(), 500);
    EXPECT_TRUE(d.lblCustomText->isHidden());
    d.btnStart->click();
    EXPECT_EQ(d.sgData->item(0, 2)->text(), "12.5");
}

TEST_F(CalibrationKnownFits, WizardFinishNeedsMonotonicCodes) {
    struct Case {
        int Type;
        std::vector<std::pair<QString, QString>> Points;
        bool Finish;
    };
    // Finish needs numeric codes that only rise or only fall: equal codes (100, 100), a non-number
    // and a rise-then-fall are refused, and the falling 20, 10, 0 is accepted; the linear cases
    // fill two rows although the count is 3.
    const Case cases[] = {
        {1, {{"0", "100"}, {"10", "2000"}}, true},
        {1, {{"0", "100"}, {"10", "100"}}, false},
        {1, {{"0", "x"}, {"10", "100"}}, false},
        {2, {{"0", "20"}, {"1", "10"}, {"5", "0"}}, true},  // falling codes
        {2, {{"0", "0"}, {"1", "20"}, {"5", "10"}}, false},
        {3, {{"1", "1"}, {"4", "2"}, {"9", "3"}}, true},
    };
    for (const Case& c : cases) {
        TdlgGenericCalibration d;
        d.show();
        d.cbType->setCurrentIndex(c.Type);
        d.cbCount->setCurrentText("3");
        d.btnForward->click();
        FillPoints(d, c.Points);
        EXPECT_EQ(d.btnFinish->isEnabled(), c.Finish) << c.Type << " " << qPrintable(c.Points[1].second);
        EXPECT_EQ(d.PolyValid, c.Finish);
    }
}

TEST_F(CalibrationKnownFits, WizardTextAndDataRoundTrip) {
    TdlgGenericCalibration d;
    // Codes 0, 10, 20 with values -5, 9.9, 25 under stored type 1, which the type box shows as its
    // index-2 entry.
    const QString hex = EncodeCalibrationData(1, {0, 10, 20}, {-5, 9.9, 25});
    d.SetHexData(hex);
    EXPECT_EQ(d.GetHexData(), hex);
    EXPECT_EQ(d.sgData->rowCount(), 3);
    EXPECT_EQ(d.cbType->currentText(), "Кусочно-линейная");
    EXPECT_TRUE(d.GetText().startsWith("Тип калибровки: Кусочно-линейная, Количество точек: 3 [Эталон, Код]: "))
        << qPrintable(d.GetText());
    d.SetHexData("FF");  // too short: ignored
    EXPECT_EQ(d.GetHexData(), hex);
    // Dropping 16 hex digits removes 8 bytes, one double, so the data is a point short and the
    // previous state stays.
    d.SetHexData(hex.left(hex.size() - 16));  // fewer bytes than its points need
    EXPECT_EQ(d.GetHexData(), hex);
    d.SetCalibrationType(0);
    EXPECT_FALSE(d.pcClbr->isTabVisible(0));
    EXPECT_TRUE(d.btnForward->isHidden());
    EXPECT_EQ(d.sgData->rowCount(), 2);
}

TEST_F(CalibrationKnownFits, WizardFinishThenCalibrateSavesTheActiveRow) {
    // Linear through (code 100, value 0) and (code 2000, value 10): code 1050 gives 950 / 1900 ×
    // 10 = 5.
    ScriptWizard(1, 3, {{"0", "100"}, {"10", "2000"}}, false);
    Sensor->Calibrate();
    EXPECT_EQ(ActiveData(), EncodeCalibrationData(0, {100, 2000}, {0, 10}));
    EXPECT_DOUBLE_EQ(Sensor->CodeToValue(1050), 5);

    // Piecewise with falling codes 20, 10, 0 for values 0, 1, 5: code 5 is halfway between codes 0
    // and 10, so its value is halfway between 5 and 1, that is 3; keeping the old calibration adds
    // a row instead of replacing one.
    ScriptWizard(2, 3, {{"0", "20"}, {"1", "10"}, {"5", "0"}}, true);
    Sensor->Calibrate();
    EXPECT_DOUBLE_EQ(Sensor->CodeToValue(5), 3);
    // Lagrange through codes 1, 2, 3 with values 1, 4, 9 is the code squared, so 1.5 gives 2.25;
    // three rows are kept and only the last is active.
    ScriptWizard(3, 3, {{"1", "1"}, {"4", "2"}, {"9", "3"}}, true);
    Sensor->Calibrate();
    EXPECT_DOUBLE_EQ(Sensor->CodeToValue(1.5), 2.25);
    EXPECT_EQ(Service->dbService().Scalar("SELECT COUNT(*) FROM CalibrationData WHERE GID = ?", {Gid}).toInt(), 3);
    EXPECT_EQ(Service->dbService()
                  .Scalar("SELECT COUNT(*) FROM CalibrationData WHERE GID = ? AND IsActive = 1", {Gid})
                  .toInt(),
              1);

    // Cancel keeps what is stored.
    const QString before = ActiveData();
    Sensor->Calibrate();  // unscripted: cancelled
    EXPECT_EQ(ActiveData(), before);
    // VACUUM INTO copies the whole database to a file; SQLite refuses an existing non-empty
    // target, hence the removal first, and single quotes are doubled to keep the path a valid SQL
    // string literal.
    const QString artifacts = qEnvironmentVariable("WK_TEST_ARTIFACTS");
    if (!artifacts.isEmpty()) {
        QDir().mkpath(artifacts);
        QFile::remove(artifacts + "/calibrations.db");
        QString target = artifacts + "/calibrations.db";
        Service->dbService().Exec("VACUUM INTO '" + target.replace("'", "''") + "'");
        EXPECT_TRUE(QFile::exists(artifacts + "/calibrations.db"));
    }
}

// The wizard as a user finishes it, and the calibrations it leaves stored.
class CalibrationWizard : public CalibrationKnownFits {
protected:
    // Counts every row of the sensor, active or not.
    int Rows() const {
        return Service->dbService().Scalar("SELECT COUNT(*) FROM CalibrationData WHERE GID = ?", {Gid}).toInt();
    }
};

TEST_F(CalibrationWizard, RefusesATableThatCannotCalibrate) {
    struct TCase {
        const char* What;
        int Type;  // index in the type list
        std::vector<std::pair<QString, QString>> Points;  // reference value, code
        const char* Told;
    };
    // Each case reaches Finish with a table that cannot calibrate: Finish stays disabled, the
    // message names the first bad point, and Calibrate saves nothing and leaves no calibration
    // object.
    const TCase cases[] = {
        {"Lagrange, an empty code", 3, {{"1", "1"}, {"2", ""}, {"3", "9"}}, "Точка 2: код не задан или не число"},
        {"Lagrange, a code that is no number", 3, {{"1", "1"}, {"2", "4,5,6"}, {"3", "9"}}, "Точка 2: код не задан или не число"},
        {"Lagrange, a repeated code", 3, {{"1", "1"}, {"2", "4"}, {"3", "4"}}, "Точка 3: код 4 повторяет код точки 2"},
        {"linear, an empty reference value", 1, {{"", "100"}, {"10", "2000"}}, "Точка 1: эталонное значение не задано"},
        {"piecewise, codes back and forth", 2, {{"0", "0"}, {"1", "20"}, {"5", "10"}}, "Точка 3: коды должны только возрастать"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Sql("DELETE FROM CalibrationData");
        Sensor->CreateCalibrationObject();
        QString shown;
        ScriptOnce<TdlgGenericCalibration>(*UI, "TdlgGenericCalibration", [&](TdlgGenericCalibration& d) {
            d.cbType->setCurrentIndex(c.Type);
            d.cbCount->setCurrentText("3");
            d.btnForward->click();
            FillPoints(d, c.Points);
            d.btnFinish->click();
            // The label is read inside the script, while the dialog still exists; a hidden label
            // counts as no message.
            shown = d.lblCustomText->isHidden() ? QString() : d.lblCustomText->text();
            EXPECT_FALSE(d.btnFinish->isEnabled());
            return DialogResult(d);
        });
        Sensor->Calibrate();
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.Told))) << shown.toStdString();
        EXPECT_EQ(Rows(), 0) << "nothing is saved";
        EXPECT_EQ(Sensor->CalibrationObject(), nullptr);
    }

    // A data text that cannot calibrate, from any wizard: refused by Calibrate
    // with the point named, and the calibration in use stays.
    ScriptWizard(1, 3, {{"0", "100"}, {"10", "2000"}}, false);
    Sensor->Calibrate();
    ASSERT_EQ(Rows(), 1);
    const QString stored = ActiveData();
    // The replacement wizard returns a Lagrange table (stored type 2) with codes 1, 4, 4 and opens
    // no dialog, so the check inside Calibrate is what refuses it; the previous wizard is put back
    // afterwards.
    const TCalibrationWizard previous = SetCalibrationWizard([](TWKSensor&, bool) {
        return std::optional<TCalibrationWizardResult>(
            TCalibrationWizardResult{EncodeCalibrationData(2, {1, 4, 4}, {1, 2, 3}), false});
    });
    try {
        Sensor->Calibrate();
        ADD_FAILURE() << "a Lagrange table with a repeated code was saved";
    } catch (const ECalibrationError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Точка 3: код 4 повторяет код точки 2"))) << e.Message().toStdString();
    }
    SetCalibrationWizard(previous);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(ActiveData(), stored);
    EXPECT_DOUBLE_EQ(Sensor->CodeToValue(1050), 5);
}

TEST_F(CalibrationWizard, UnchangedFinishKeepsThePointsExactly) {
    // Points with more decimals than the grid shows.
    const std::vector<double> codes{0.0125, 1.23456789, 9.87654321}, values{0.0125, 5.55555555, -7.77777777};
    TGenericCalibrationData(Gid, 2, codes, values).Save(true);
    Sensor->CreateCalibrationObject();
    const QString stored = ActiveData();
    const double date = Service->dbService().Scalar("SELECT CalibrationDate FROM CalibrationData WHERE GID = ?", {Gid}).toDouble();
    // Each run opens the wizard through Calibrate, applies one edit on the points page and
    // finishes.
    const auto finish = [this](const std::function<void(TdlgGenericCalibration&)>& edit) {
        ScriptOnce<TdlgGenericCalibration>(*UI, "TdlgGenericCalibration", [edit](TdlgGenericCalibration& d) {
            d.show();  // as the modal loop shows it: the wizard opens with the stored calibration
            EXPECT_EQ(d.cbType->currentText(), "Полином Лагранжа");
            // 0.0125 shows rounded as 0.013, so the grid text alone could not give back the stored
            // codes and values.
            EXPECT_EQ(d.sgData->item(0, 2)->text(), "0.013") << "the grid shows three decimals";
            d.btnForward->click();
            edit(d);
            d.btnFinish->click();
            return DialogResult(d);
        });
        Sensor->Calibrate();
    };
    finish([](TdlgGenericCalibration&) {});
    EXPECT_EQ(ActiveData(), stored);
    EXPECT_EQ(Rows(), 1) << "the stored row is kept, not replaced";
    EXPECT_EQ(Service->dbService().Scalar("SELECT CalibrationDate FROM CalibrationData WHERE GID = ?", {Gid}).toDouble(), date);

    // One value changed: that point takes the new value, the others stay exact.
    finish([](TdlgGenericCalibration& d) { d.sgData->item(1, 1)->setText("6"); });
    ASSERT_EQ(Rows(), 1);
    // Preset to -1, so a decode that leaves it untouched fails the type check.
    signed char type = -1;
    std::vector<double> savedCodes, savedValues;
    DecodeCalibrationData(ActiveData(), type, savedCodes, savedValues);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(savedCodes, codes);
    EXPECT_EQ(savedValues, (std::vector<double>{0.0125, 6, -7.77777777}));
}

}  // namespace

#include "CalibrationWizardTests.moc"
