/*
 * Implements the generic sensor calibration wizard. A start page chooses the calibration type and
 * point count. A calibration page holds a grid of reference values and sensor codes beside a
 * chart. While reading, each timer tick asks the sensor for a code, writes numeric codes into the
 * current row and plots them with a running mean and spread. Reading stops by itself once the kept
 * readings settle, or on Stop, and the mean becomes that row's code. Every user edit of the grid
 * rebuilds the calibration curve from the cells, and Finish is enabled only when the curve could
 * be built. Values are shown in display units and converted back on Finish. The data text carries
 * the type, codes and values.
 */
#include "dlg_GenericCalibration.h"

#include "ConvSys.h"
#include "Formatting.h"
#include "KXPointArrays.h"
#include "KXScale.h"
#include "Kurvex.h"
#include "ModalDialogs.h"
#include "UIServices.h"
#include "WKCalibration.h"
#include "WKConsts.h"
#include "WKNet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Milliseconds between ticks. After a failed reading the interval becomes ErrorInterval until a
// reading succeeds.
constexpr int ReadingInterval = 500;
constexpr int ErrorInterval = 2000;
// Readings kept for the mean and spread. Reading stops by itself only once this many are kept.
constexpr int KeptReadings = 20;
// Row capacity of the chart table. It is also how far past the newest tick the x axis reaches
// while reading.
constexpr int TableRows = 100;
// Number of samples on the drawn calibration curve.
constexpr int CurvePoints = 100;
// Grid columns: 0 is the point number, 1 the reference value, 2 the code.
constexpr int ColValue = 1;
constexpr int ColCode = 2;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Index in the type list: type + 1 ("Отсутствует" is type −1).
enum { TypeNone = 0, TypeLinear = 1, TypePiecewise = 2, TypeLagrange = 3 };

// A cell keeps the exact number it was filled with beside the shorter text it
// shows: while the text is as shown, the exact number is the cell's value, so
// that opening a calibration and finishing it unchanged keeps its points.
constexpr int ExactRole = Qt::UserRole;
constexpr int ShownRole = Qt::UserRole + 1;
// The stored value (before display units) a reference value cell was filled from.
constexpr int StoredRole = Qt::UserRole + 2;

// True only for a cell filled by NumberCell whose text has not been edited since.
bool CellUnchanged(const QTableWidgetItem* cell) {
    return cell && cell->data(ExactRole).isValid() && cell->text() == cell->data(ShownRole).toString();
}

// Example: a cell filled with 1.23456 returns 1.23456 as long as its shown text is untouched.
// Edited to "1.5", it returns 1.5. A missing cell or text that does not parse gives NaN.
double CellNumber(const QTableWidget& grid, int row, int col) {
    const QTableWidgetItem* cell = grid.item(row, col);
    if (CellUnchanged(cell)) return cell->data(ExactRole).toDouble();
    double v = NaN;
    if (!cell || !TryStrToFloat(cell->text().trimmed(), v)) return NaN;
    return v;
}

// A non-finite value leaves the cell empty with no exact number, so CellNumber reads NaN from it.
QTableWidgetItem* NumberCell(double value) {
    auto* cell = new QTableWidgetItem;
    if (!std::isfinite(value)) return cell;
    const QString shown = FormatFloat("0.###", value);
    cell->setText(shown);
    cell->setData(ExactRole, value);
    cell->setData(ShownRole, shown);
    return cell;
}

// Only the value and code columns count, since the number column always has text.
bool AnyCellText(const QTableWidget& grid) {
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = ColValue; c <= ColCode; ++c)
            if (const QTableWidgetItem* cell = grid.item(r, c); cell && !cell->text().trimmed().isEmpty()) return true;
    return false;
}

}  // namespace

// Draws a line at Value across its field's client area, or across the whole painter window when
// the field is not found. The line is vertical on a vertical chart. NaN, or a projection of
// PrjNone, draws nothing.
void THorLineSeries::Paint(QPainter& DC, TScale* Scale, QImage*) {
    if (!FChart || !Scale || !std::isfinite(Value)) return;
    TChartField* field = FChart->Fields().FindItemID(FFieldID);
    const QRect r = field && field->Client() ? field->Client()->rect() : DC.window();
    const int y = Scale->Prj(Value);
    if (y == PrjNone) return;
    QPen pen(FColor);
    pen.setCosmetic(true);
    DC.setPen(pen);
    if (FChart->Orientation() == coVertical)
        DC.drawLine(y, r.top(), y, r.bottom());
    else
        DC.drawLine(r.left(), y, r.right(), y);
}

// One dot for each pair of finite entries in Codes and Values: codes on the chart's x scale,
// values on the given scale, swapped on a vertical chart. Entries past the shorter vector are
// ignored.
void TRoundSeries::Paint(QPainter& DC, TScale* Scale, QImage*) {
    if (!FChart || !Scale) return;
    TScale& xs = *FChart->XScale();
    DC.setRenderHint(QPainter::Antialiasing);
    DC.setPen(Qt::NoPen);
    DC.setBrush(Qt::red);
    const bool vertical = FChart->Orientation() == coVertical;
    for (size_t i = 0; i < std::min(Codes.size(), Values.size()); ++i) {
        if (!std::isfinite(Codes[i]) || !std::isfinite(Values[i])) continue;
        const int x = xs.Prj(Codes[i]), y = Scale->Prj(Values[i]);
        if (x == PrjNone || y == PrjNone) continue;
        DC.drawEllipse(vertical ? QPoint(y, x) : QPoint(x, y), 2, 2);
    }
}

TdlgGenericCalibration::TdlgGenericCalibration(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlgGenericCalibration"));
    setWindowTitle(QStringLiteral("Калибровка"));
    resize(620, 460);

    pcClbr = new QTabWidget(this);
    // With the tab bar hidden, pages change only through Back, Forward and SetCalibrationType.
    pcClbr->tabBar()->hide();
    tsStart = new QWidget;
    tsCalibration = new QWidget;
    pcClbr->addTab(tsStart, QStringLiteral("Параметры калибровки"));
    pcClbr->addTab(tsCalibration, QStringLiteral("Калибровка"));

    lblType = new QLabel(QStringLiteral("Тип калибровки"), tsStart);
    cbType = new QComboBox(tsStart);
    cbType->addItems(CalibrationTypeNames());
    cbType->setCurrentIndex(TypeLinear);
    gbParams = new QGroupBox(QStringLiteral(" Параметры "), tsStart);
    lblCount = new QLabel(QStringLiteral("Количество точек"), gbParams);
    cbCount = new QComboBox(gbParams);
    cbCount->addItems({QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")});
    auto* params = new QHBoxLayout(gbParams);
    params->addWidget(lblCount);
    params->addWidget(cbCount);
    params->addStretch();
    gbParams->hide();
    cbSaveOldCalibration = new QCheckBox(QStringLiteral("Сохранить текущую калибровку"), tsStart);
    auto* help1 = new QLabel(QStringLiteral("Выберите тип калибровки и количество точек, затем нажмите \"Далее\"."),
                             tsStart);
    help1->setWordWrap(true);
    auto* start = new QVBoxLayout(tsStart);
    start->addWidget(lblType);
    start->addWidget(cbType);
    start->addWidget(gbParams);
    start->addWidget(cbSaveOldCalibration);
    start->addWidget(help1);
    start->addStretch();

    Chart = new TGraphion(tsCalibration);
    // Neither axis has a caption of its own: no class name in place of one.
    for (TScale* scale : {Chart->XScale(), Chart->Fields().Add()->Scales().Add()}) {
        scale->SetCaption(QString());
        scale->SetShowCaption(false);
    }
    mtCalibration = new TMemChartTable(this);
    // Arrays 0 ("Time") and 1 ("Data") are addressed by index elsewhere, so the order of AddArray
    // matters.
    mtCalibration->SetCapacity(TableRows);
    mtCalibration->SetTableType(TMemChartTable::ctLimitedLength);
    mtCalibration->AddArray(QStringLiteral("Time"));
    mtCalibration->AddArray(QStringLiteral("Data"));
    auto* help2 = new QLabel(
        QStringLiteral("Задайте эталонное значение точки и нажмите \"Старт\": код датчика читается, пока показания "
                       "не установятся."),
        tsCalibration);
    help2->setWordWrap(true);
    btnStart = new QPushButton(QStringLiteral("Старт"), tsCalibration);
    sgData = new QTableWidget(0, 3, tsCalibration);
    sgData->setHorizontalHeaderLabels({QStringLiteral("№ точки"), QStringLiteral("Эталон"), QStringLiteral("Код")});
    sgData->verticalHeader()->hide();
    sgData->setSelectionMode(QAbstractItemView::SingleSelection);
    sgData->horizontalHeader()->setStretchLastSection(true);
    lblCustomText = new QLabel(tsCalibration);
    lblCustomText->setStyleSheet(QStringLiteral("color: #C00000"));
    lblCustomText->setWordWrap(true);
    lblCustomText->hide();
    auto* side = new QVBoxLayout;
    side->addWidget(help2);
    side->addWidget(btnStart);
    side->addWidget(sgData, 1);
    side->addWidget(lblCustomText);
    auto* calibration = new QHBoxLayout(tsCalibration);
    calibration->addWidget(Chart, 3);
    calibration->addLayout(side, 2);

    btnBack = new QPushButton(QStringLiteral("<< Назад"), this);
    btnForward = new QPushButton(QStringLiteral("Далее >>"), this);
    btnFinish = new QPushButton(QStringLiteral("Завершить"), this);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnBack, btnForward, btnFinish, CancelBtn}) buttons->addWidget(b);
    auto* main = new QVBoxLayout(this);
    main->addWidget(pcClbr, 1);
    main->addLayout(buttons);

    Timer = new QTimer(this);
    Timer->setInterval(ReadingInterval);

    connect(Timer, &QTimer::timeout, this, &TdlgGenericCalibration::TimerTick);
    connect(cbType, &QComboBox::currentIndexChanged, this, &TdlgGenericCalibration::UpdateButtons);
    connect(btnForward, &QPushButton::clicked, this, [this] {
        if (FStarted) return;
        EnterCalibrationPage();
    });
    connect(btnBack, &QPushButton::clicked, this, [this] {
        if (FStarted) return;
        pcClbr->setCurrentWidget(tsStart);
        UpdateButtons();
    });
    connect(btnStart, &QPushButton::clicked, this, [this] { FStarted ? StopReading() : StartReading(); });
    connect(btnFinish, &QPushButton::clicked, this, &TdlgGenericCalibration::FinishClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // FFilling is set while code fills cells, so only user edits rebuild the curve.
    connect(sgData, &QTableWidget::cellChanged, this, [this] {
        if (!FFilling) RefreshCurve();
    });
    connect(sgData, &QTableWidget::currentCellChanged, this, [this] { sgData->viewport()->update(); });
    UpdateButtons();
}

TdlgGenericCalibration::~TdlgGenericCalibration() = default;

int TdlgGenericCalibration::TimerInterval() const { return Timer->interval(); }

int TdlgGenericCalibration::GetCurrentPointNumber() const { return sgData->currentRow(); }

// For a caller that fixes the type: the start page, Back and Forward go away and the dialog opens
// on the calibration page. Type -1 maps to index 0, and a type past the list is clamped.
void TdlgGenericCalibration::SetCalibrationType(signed char Type) {
    FType = Type;
    cbType->setCurrentIndex(std::clamp(int(Type) + 1, 0, cbType->count() - 1));
    pcClbr->setTabVisible(0, false);
    btnBack->hide();
    btnForward->hide();
    EnterCalibrationPage();
}

void TdlgGenericCalibration::SetHexData(const QString& Data) {
    // A shorter text is ignored and the current data stays.
    if (Data.size() < 4) return;
    signed char type = -1;
    std::vector<double> codes, values;
    try {
        DecodeCalibrationData(Data, type, codes, values);
    } catch (const ECalibrationError&) {
        return;  // fewer bytes than the point count needs, or not a data text
    }
    FType = type;
    cbType->setCurrentIndex(std::clamp(int(type) + 1, 0, cbType->count() - 1));
    // The decoded type is one below the list index, so piecewise and Lagrange are 1 and 2 here. A
    // point count missing from the list leaves the count choice as it was, but the grid still gets
    // every point.
    if (type == TypePiecewise - 1 || type == TypeLagrange - 1) {
        const int i = cbCount->findText(QString::number(codes.size()));
        if (i >= 0) cbCount->setCurrentIndex(i);
    }
    Codes = codes;
    Values = values;
    // With no stored numbers, Finish converts every value with ConvertInput.
    FStoredValues.clear();
    FPointsCount = int(codes.size());
    FillGrid();
}

QString TdlgGenericCalibration::GetHexData() const { return EncodeCalibrationData(FType, Codes, Values); }

// The point count is included only for piecewise and Lagrange.
QString TdlgGenericCalibration::GetText() const {
    QString s = lblType->text() + QStringLiteral(": ") + cbType->currentText();
    if (cbType->currentIndex() == TypePiecewise || cbType->currentIndex() == TypeLagrange)
        s += QStringLiteral(", ") + lblCount->text() + QStringLiteral(": ") + cbCount->currentText();
    return s + CalibrationPointsText(Codes, Values);
}

// Rows past the end of the vectors get empty cells. A stored number is attached only where one
// exists and is finite, so Finish can restore it exactly.
void TdlgGenericCalibration::FillGrid() {
    FFilling = true;
    sgData->setRowCount(FPointsCount);
    for (int i = 0; i < FPointsCount; ++i) {
        auto* number = new QTableWidgetItem(QString::number(i + 1));
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        sgData->setItem(i, 0, number);
        const bool known = i < int(Values.size());
        QTableWidgetItem* value = NumberCell(known ? Values[i] : NaN);
        if (known && i < int(FStoredValues.size()) && std::isfinite(FStoredValues[i]))
            value->setData(StoredRole, FStoredValues[i]);
        sgData->setItem(i, ColValue, value);
        sgData->setItem(i, ColCode, NumberCell(known && i < int(Codes.size()) ? Codes[i] : NaN));
    }
    // If no cell is current, the first reference cell is selected, so readings have a row to go
    // to.
    if (sgData->currentRow() < 0 && FPointsCount > 0) sgData->setCurrentCell(0, ColValue);
    FFilling = false;
}

void TdlgGenericCalibration::FillFromSensor() {
    if (!Sensor) return;
    // Only generic calibrations are loaded. Values are converted with ConvertOutput for display,
    // while FStoredValues keeps the originals.
    const auto* generic = dynamic_cast<const TGenericCalibrationData*>(Sensor->CalibrationObject());
    if (!generic) return;
    FType = generic->CalibrationType;
    cbType->setCurrentIndex(std::clamp(int(FType) + 1, 0, cbType->count() - 1));
    if (cbType->currentIndex() == TypePiecewise || cbType->currentIndex() == TypeLagrange) {
        const int i = cbCount->findText(QString::number(generic->Codes.size()));
        if (i >= 0) cbCount->setCurrentIndex(i);
    }
    Codes = generic->Codes;
    Values.clear();
    for (double v : generic->Values) Values.push_back(ConvertOutput(Sensor->FID, v));
    FStoredValues = generic->Values;
    FPointsCount = int(Codes.size());
    FillGrid();
}

// Each showing starts without reading. If the start page is present, the grid is reloaded from the
// sensor's calibration. The timer runs for the whole showing, also to call FOnTimerIdle while not
// reading.
void TdlgGenericCalibration::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FStarted = false;
    if (pcClbr->isTabVisible(0)) {
        pcClbr->setCurrentWidget(tsStart);
        FillFromSensor();
    }
    UpdateButtons();
    Timer->start();
}

void TdlgGenericCalibration::EnterCalibrationPage() {
    if (FStarted) return;
    const int type = cbType->currentIndex();
    // Linear always has 2 points; other types take the combo's count, for example "4" gives four
    // rows. An unchanged count keeps the grid. A new count resizes Codes and Values, keeping the
    // points that fit and filling with NaN.
    const int count = type == TypeLinear ? 2 : cbCount->currentText().toInt();
    if (count != FPointsCount || sgData->rowCount() != count) {
        FPointsCount = count;
        Codes.resize(count, NaN);
        Values.resize(count, NaN);
        FillGrid();
    }
    pcClbr->setTabVisible(1, true);
    pcClbr->setCurrentWidget(tsCalibration);
    RefreshCurve();
    UpdateButtons();
}

void TdlgGenericCalibration::UpdateButtons() {
    const int type = cbType->currentIndex();
    const bool onCalibration = pcClbr->currentWidget() == tsCalibration;
    // While reading, Back, the grid and Cancel are disabled. Finish is allowed at once for no
    // calibration; otherwise only on the calibration page, when not reading, with a built curve.
    btnBack->setEnabled(onCalibration && !FStarted);
    btnForward->setEnabled(!onCalibration && type != TypeNone);
    sgData->setEnabled(!FStarted);
    CancelBtn->setEnabled(!FStarted);
    btnFinish->setEnabled(type == TypeNone || (onCalibration && !FStarted && PolyValid));
    pcClbr->setTabVisible(1, type != TypeNone);
    // Choosing no type while on the calibration page sends the user back to the start page.
    if (onCalibration && type == TypeNone) pcClbr->setCurrentWidget(tsStart);
    gbParams->setVisible(type == TypePiecewise || type == TypeLagrange);
}

void TdlgGenericCalibration::RemoveReadingSeries() {
    delete lsMain;
    delete MeanSeries;
    delete StdDev1Ser;
    delete StdDev2Ser;
    lsMain = nullptr;
    // The pointers are reset so that a later call deletes nothing twice.
    MeanSeries = StdDev1Ser = StdDev2Ser = nullptr;
}

// Clears the curve and dots, then makes a fresh reading line and three horizontal lines: the mean
// and mean plus or minus one standard deviation. The table and kept readings are emptied, so the
// first tick is time 0.
void TdlgGenericCalibration::StartReading() {
    Chart->ClearLabels();
    // RefreshCurve makes the curve series again after Stop.
    delete lsPoly;
    delete lsPoints;
    lsPoly = nullptr;
    lsPoints = nullptr;
    RemoveReadingSeries();
    lsMain = new TRLineSeries;
    lsMain->SetPen(QPen(QColor(0, 0, 0x80)));
    lsMain->SetTable(mtCalibration);
    lsMain->SetFID(QStringLiteral("Data"));
    lsMain->SetFXID(QStringLiteral("Time"));
    Chart->InsertSeries(lsMain);
    auto horLine = [this](const QColor& color) {
        auto* s = new THorLineSeries;
        s->FColor = color;
        Chart->InsertSeries(s);
        return s;
    };
    MeanSeries = horLine(Qt::red);
    StdDev1Ser = horLine(Qt::yellow);
    StdDev2Ser = horLine(Qt::yellow);
    mtCalibration->Clear();
    Points.clear();
    NextTime = 0;
    FFirstReading = true;
    btnStart->setText(QStringLiteral("Стоп"));
    // These axes hold only until readings arrive; AppendTime and TimerTick then change them.
    Chart->XScale()->SetLimits(-1000, 1000, false);
    Chart->XScale()->SetMinMax(0, 100);
    if (TScale* y = Chart->Fields().Items(0)->Scales().Items(0)) y->SetMinMax(0, 1);
    FStarted = true;
    UpdateButtons();
}

void TdlgGenericCalibration::StopReading() {
    Chart->ClearLabels();
    btnStart->setText(QStringLiteral("Старт"));
    RemoveReadingSeries();
    FStarted = false;
    // A mean only after a numeric reading: without one there is nothing to write.
    const int row = GetCurrentPointNumber();
    if (!Points.empty() && row >= 0 && row < sgData->rowCount()) {
        FFilling = true;
        // The mean of the kept readings, up to KeptReadings of them, becomes the row's code.
        sgData->setItem(row, ColCode, NumberCell(Mean));
        FFilling = false;
    }
    RefreshCurve();
    UpdateButtons();
}

void TdlgGenericCalibration::ShowError(const QString& text) {
    lblCustomText->setText(text);
    lblCustomText->show();
}

void TdlgGenericCalibration::AppendTime() {
    // Exactly one "Time" entry per reading tick, beside its one "Data" entry.
    mtCalibration->Arrays().Items(0)->Add(NextTime);
    ++NextTime;
    TMemPointArray* time = mtCalibration->Arrays().Items(0);
    // Example: after 30 ticks since Start, first is 0 and last is 29, so the x axis shows 0 to
    // 129.
    const double first = time->GetCount() > 0 ? time->Values(0) : 0;
    const double last = NextTime - 1;
    Chart->XScale()->SetLimits(first, last + TableRows, false);
    Chart->XScale()->SetMinMax(first, last + TableRows);
    Chart->ForceRepaint();
}

void TdlgGenericCalibration::KeepLatest(double value) {
    // Newest first; past KeptReadings the oldest is dropped. s is the sample standard deviation
    // (divided by n−1), and 0 for a single reading. Example: readings 10 and 12 give mean 11 and s
    // of about 1.414.
    Points.insert(Points.begin(), value);
    if (Points.size() > KeptReadings) Points.resize(KeptReadings);
    Mean = std::accumulate(Points.begin(), Points.end(), 0.0) / double(Points.size());
    double s = 0;
    if (Points.size() > 1) {
        double sum = 0;
        for (double p : Points) sum += (p - Mean) * (p - Mean);
        s = std::sqrt(sum / double(Points.size() - 1));
    }
    MeanSeries->Value = Mean;
    StdDev1Ser->Value = Mean + s;
    StdDev2Ser->Value = Mean - s;
    AppendTime();
    // Stops once KeptReadings readings are kept and their spread is below Accuracy. With Accuracy
    // 0 this never holds, and reading goes on until Stop.
    if (Points.size() == KeptReadings && s < Accuracy) StopReading();
}

void TdlgGenericCalibration::TimerTick() {
    // FInTimer keeps a tick from running while the previous one has not finished.
    if (FInTimer) return;
    FInTimer = true;
    if (FStarted) {
        try {
            lblCustomText->hide();
            if (!Sensor) throw Exception(QStringLiteral("Датчик не задан"));
            const double value = Sensor->GetData();
            mtCalibration->Arrays().Items(1)->Add(value);
            // A non-finite reading is recorded with its time tick. It does not touch the grid, the
            // mean or the y axis.
            if (!std::isfinite(value)) {
                AppendTime();
            } else {
                const int row = GetCurrentPointNumber();
                if (row >= 0 && row < sgData->rowCount()) {
                    FFilling = true;
                    sgData->setItem(row, ColCode, NumberCell(value));
                    FFilling = false;
                }
                TScale* y = Chart->Fields().Items(0)->Scales().Items(0);
                // The first numeric reading sets the y axis to value ± Accuracy; later readings
                // only widen it.
                if (FFirstReading)
                    y->SetMinMax(value - Accuracy, value + Accuracy);
                else
                    y->SetMinMax(std::min(y->Min(), value), std::max(y->Max(), value));
                FFirstReading = false;
                KeepLatest(value);
            }
            // A successful tick restores the normal interval after an error.
            Timer->setInterval(ReadingInterval);
        } catch (const std::exception& e) {
            // A failed reading records NaN and a time tick, shows the message and waits
            // ErrorInterval before the next try.
            Timer->setInterval(ErrorInterval);
            mtCalibration->Arrays().Items(1)->Add(NaN);
            AppendTime();
            ShowError(QString::fromUtf8(e.what()));
        }
    } else if (FOnTimerIdle) {
        try {
            FOnTimerIdle();
        } catch (const std::exception& e) {
            Timer->setInterval(ErrorInterval);
            ShowError(QString::fromUtf8(e.what()));
        }
    }
    FInTimer = false;
}

void TdlgGenericCalibration::RefreshCurve() {
    // Every row is read back from the grid into Codes and Values, and FType follows the combo. The
    // chart table is reused for the curve, with codes in "Time" and values in "Data".
    FType = static_cast<signed char>(cbType->currentIndex() - 1);
    PolyValid = false;
    if (!lsPoly) {
        lsPoly = new TRLineSeries;
        lsPoly->SetPen(QPen(Qt::blue));
        lsPoly->SetTable(mtCalibration);
        lsPoly->SetFID(QStringLiteral("Data"));
        lsPoly->SetFXID(QStringLiteral("Time"));
        Chart->InsertSeries(lsPoly);
    }
    if (!lsPoints) {
        lsPoints = new TRoundSeries;
        Chart->InsertSeries(lsPoints);
    }
    mtCalibration->Clear();
    try {
        const int rows = sgData->rowCount();
        Codes.assign(rows, NaN);
        Values.assign(rows, NaN);
        for (int i = 0; i < rows; ++i) {
            Values[i] = CellNumber(*sgData, i, ColValue);
            Codes[i] = CellNumber(*sgData, i, ColCode);
        }
        lsPoints->Codes = Codes;
        lsPoints->Values = Values;
        // With no type, or fewer than two rows, only the dots are drawn.
        if (FType < 0 || rows < 2) {
            Chart->ForceRepaint();
            return;
        }
        // A table that cannot calibrate is named by its point, once the user has written in it.
        if (const QString problem = CalibrationTableProblem(FType, Codes, Values); !problem.isEmpty()) {
            if (AnyCellText(*sgData)) ShowError(problem);
            Chart->ForceRepaint();
            UpdateButtons();
            return;
        }
        lblCustomText->hide();
        // Linear and piecewise first work out their segment factors into A and B for the
        // code-to-value step.
        if (FType == TypeLinear - 1 || FType == TypePiecewise - 1) CalibrationSegments(Codes, Values, A, B);
        const auto [mn, mx] = std::minmax_element(Codes.begin(), Codes.end());
        // There must be a finite span between the lowest and highest code to draw over.
        if (!std::isfinite(*mn) || !std::isfinite(*mx) || !(*mx > *mn)) {
            Chart->ForceRepaint();
            return;
        }
        // The curve spans twice the code range, starting a quarter of that before the lowest code.
        // Example: codes 10 and 30 give r 40, from 0 and step 0.4, so points run 0 to 39.6.
        const double r = 2 * (*mx - *mn);
        const double from = *mn - r / 4, step = r / CurvePoints;
        double ymin = std::numeric_limits<double>::infinity(), ymax = -ymin;
        for (int i = 0; i < CurvePoints; ++i) {
            const double x = from + i * step;
            const double y = CalibrationCodeToValue(FType, Codes, Values, A, B, x);
            mtCalibration->Arrays().Items(0)->Add(x);
            mtCalibration->Arrays().Items(1)->Add(y);
            if (std::isfinite(y)) {
                ymin = std::min(ymin, y);
                ymax = std::max(ymax, y);
            }
        }
        const double to = from + (CurvePoints - 1) * step;
        Chart->XScale()->SetLimits(from - (to - from), to + (to - from), false);
        Chart->XScale()->SetMinMax(from, to);
        // The y axis follows the curve only when it has finite values with some spread.
        if (std::isfinite(ymin) && ymax > ymin)
            Chart->Fields().Items(0)->Scales().Items(0)->SetMinMax(ymin, ymax);
        PolyValid = true;
    } catch (const std::exception& e) {
        // A failing calibration routine is logged and leaves PolyValid false, so Finish stays
        // disabled and nothing leaves the slot.
        DebugLog(QStringLiteral("TdlgGenericCalibration.RefreshCurve: ") + QString::fromUtf8(e.what()));
        PolyValid = false;
    }
    Chart->ForceRepaint();
    UpdateButtons();
}

void TdlgGenericCalibration::FinishClick() {
    if (!btnFinish->isEnabled()) return;
    // No calibration: type -1 with empty data, accepted without checks.
    if (cbType->currentIndex() == TypeNone) {
        FType = -1;
        Codes.clear();
        Values.clear();
        accept();
        return;
    }
    // The grid is read once more, so the check and the saved data match what is shown.
    RefreshCurve();
    if (const QString problem = CalibrationTableProblem(FType, Codes, Values); !problem.isEmpty() || !PolyValid) {
        const QString told = problem.isEmpty() ? QStringLiteral("Калибровочная кривая не построена") : problem;
        ShowError(told);
        MessageDlg(QStringLiteral("Калибровка не сохранена. ") + told, mtWarning, mbOK);
        return;
    }
    if (Sensor) {
        // Values go from display units back to stored units. Without a sensor they stay as shown.
        for (int i = 0; i < int(Values.size()); ++i) {
            // A reference value the user left as it was keeps its stored number exactly.
            const QTableWidgetItem* cell = sgData->item(i, ColValue);
            Values[i] = CellUnchanged(cell) && cell->data(StoredRole).isValid() ? cell->data(StoredRole).toDouble()
                                                                                 : ConvertInput(Sensor->FID, Values[i]);
        }
    }
    accept();
}

// Every way of closing comes through here. Reading is stopped first with its errors ignored, and
// the timer stops.
void TdlgGenericCalibration::done(int result) {
    if (FStarted) {
        try {
            StopReading();
        } catch (...) {
            // closing goes on whatever the last reading did
        }
    }
    Timer->stop();
    QDialog::done(result);
}

void InstallCalibrationWizard() {
    // The wizard dialog gets the sensor, with the keep-old option enabled only when a calibration
    // exists. Cancel gives no result; OK gives the data text and the option's state.
    SetCalibrationWizard([](TWKSensor& sensor, bool hasCalibration) -> std::optional<TCalibrationWizardResult> {
        TdlgGenericCalibration dlg;
        dlg.Sensor = &sensor;
        dlg.cbSaveOldCalibration->setEnabled(hasCalibration);
        if (ShowModal(dlg) != mrOk) return std::nullopt;
        return TCalibrationWizardResult{dlg.GetHexData(), dlg.cbSaveOldCalibration->isChecked()};
    });
}

namespace {
// The visual library answers the equipment tree's calibration requests once it is loaded.
const bool WizardInstalled = [] {
    InstallCalibrationWizard();
    return true;
}();
}  // namespace
