// What prints and exports show: documents printed through the PDF printer of
// the printer seam, the pages rasterised by poppler's pdftoppm and their
// pixels read; bitmap exports, their size and the resolution they record.
#include "WellLogTestSupport.h"

#include "DLLMan.h"
#include "PrintCollectors.h"
#include "PrintLabels.h"
#include "PrintView.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "UIServices.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using namespace Plotmere;
using namespace LayoutTests;

namespace {

constexpr int Dpi = 150;
double PxPerMM() { return Dpi / 25.4; }
int Px(double mm) { return int(std::floor(mm * PxPerMM())); }

// The PDF printer while alive; every job overwrites Pdf.
struct TPdfPrinter {
    TPdfPrinter() : Pdf(Dir.filePath("out.pdf")), Printer(std::make_shared<TScriptedPrinters>(Pdf)), Old(SetPrinters(Printer)) {}
    ~TPdfPrinter() { SetPrinters(Old); }
    // Prints the document and gives its first page as pdftoppm draws it.
    QImage PrintFirstPage(TPrintDocument& doc, const QString& artifact) {
        doc.Print(artifact, false);
        QImage page = RasterisePdfPage(Pdf, 1, Dpi);
        if (const QString dir = ArtifactsDir(); !dir.isEmpty()) {
            QFile::remove(dir + "/" + artifact + ".pdf");
            QFile::copy(Pdf, dir + "/" + artifact + ".pdf");
            page.save(dir + "/" + artifact + ".png");
        }
        return page;
    }
    QTemporaryDir Dir;
    QString Pdf;
    std::shared_ptr<TScriptedPrinters> Printer;
    std::shared_ptr<IPrinters> Old;
};

// Pixels of the rows and columns given (device pixels, ends excluded) that pass.
int Count(const QImage& image, int left, int top, int right, int bottom, const std::function<bool(QColor)>& pass) {
    int n = 0;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = std::max(0, left); x < std::min(right, image.width()); ++x)
            if (pass(image.pixelColor(x, y))) ++n;
    return n;
}

// A red curve, also under a translucent tint; yellow paper; dark ink.
bool Reddish(QColor c) { return c.red() - c.green() > 60 && c.red() - c.blue() > 60; }
bool YellowTint(QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() < 200; }
bool Dark(QColor c) { return std::max({c.red(), c.green(), c.blue()}) < 110; }
bool Light(QColor c) { return std::min({c.red(), c.green(), c.blue()}) > 200; }

// A depth log of 0 - 100 m at 0.5 m per mm in one track 20 - 80 mm: a red
// GR curve swinging across the track every metre and a half.
TPrintField* BuildLog(TSketchDocument& doc) {
    SetUpDepthDocument(doc, 0, 100, 0.5, 10);
    std::vector<double> depth, gr;
    for (int i = 0; i <= 400; ++i) {
        depth.push_back(i / 4.0);
        gr.push_back(50 + 45 * std::sin(i / 4.0 * 4));
    }
    AddBlock(doc, "SRC", "well", depth, {{"GR", gr}});
    TPrintField* field = AddTrack(&doc, 20, 10, 60);
    AddLineCurve(field, "GR", 0, 100, clRed);
    return field;
}

// The page row of a depth in the track, worked out from the document's
// range and scale.
int Row(const TSketchDocument& doc, const TPrintField& field, double depth) {
    return Px(field.ClientRect().top() + (depth - doc.Min()) / doc.Scale());
}

}  // namespace

TEST(LayerOnPaper, LayerPrintedToPdfTintsAndShowsTheCurve) {
    TPdfPrinter printer;
    TSketchDocument doc;
    TPrintField* field = BuildLog(doc);
    auto* layer = new TPrintCollector(field);
    layer->SetStart(30);
    layer->SetStop(50);
    layer->SetShownColor(clYellow);
    const QImage page = printer.PrintFirstPage(doc, "layer-on-paper");
    ASSERT_EQ(page.width(), int(std::lround(210 * PxPerMM())));

    const QRect client = field->ClientRect();
    const int left = Px(client.left()) + 2, right = Px(client.left() + client.width()) - 2;
    // Twenty metres inside the layer and twenty metres below it, away from its edges.
    const int inTop = Row(doc, *field, 31), inBottom = Row(doc, *field, 49);
    const int outTop = Row(doc, *field, 61), outBottom = Row(doc, *field, 79);
    const int area = (right - left) * (inBottom - inTop);
    const int curveIn = Count(page, left, inTop, right, inBottom, Reddish);
    const int curveOut = Count(page, left, outTop, right, outBottom, Reddish);
    ASSERT_GT(curveOut, 1000) << "the curve prints";
    EXPECT_GT(curveIn, curveOut / 2) << "the curve shows through the layer";
    EXPECT_GT(Count(page, left, inTop, right, inBottom, YellowTint), area / 2) << "the paper under the layer is yellow";
    EXPECT_EQ(Count(page, left, outTop, right, outBottom, YellowTint), 0) << "and white elsewhere";
}

TEST(PrintLabels, DesignModePrintKeepsTextReadable) {
    struct TCase {
        const char* What;
        std::function<TPrintLabel*(TPrintDocument&)> Make;
    };
    const TCase cases[] = {
        {"label", [](TPrintDocument& doc) { return new TPrintLabel(&doc); }},
        {"data label",
         [](TPrintDocument& doc) {
             auto* label = new TPrintDBLabel(&doc);
             label->SetName("Скважина");
             return label;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TPdfPrinter printer;
        TPrintDocument doc;
        doc.SetStrPageSize("A4, 210mm x 297mm");
        doc.SetIsFixedPageSize(true);
        TPrintLabel* label = c.Make(doc);
        label->SetLeft(20);
        label->SetTop(20);
        label->Font()->SetSize(28);
        label->SetCaption("Скважина 7");
        doc.SetIsDesigner(true);
        const QImage page = printer.PrintFirstPage(doc, QStringLiteral("design-label-%1").arg(c.What).replace(' ', '-'));

        const QRect b = label->Bounds();
        ASSERT_GT(b.width(), 20);
        const int left = Px(b.left()) + 1, top = Px(b.top()) + 1;
        const int right = Px(b.left() + b.width()) - 1, bottom = Px(b.top() + b.height()) - 1;
        const int area = (right - left) * (bottom - top);
        const int dark = Count(page, left, top, right, bottom, Dark);
        EXPECT_GT(Count(page, left, top, right, bottom, Light), area * 6 / 10) << "the tint stays light";
        EXPECT_GT(dark, 300) << "the text is there";
        EXPECT_LT(dark, area / 3) << "and is not a bar";
        // The designer's tint still marks the label on the paper.
        const QColor paper = page.pixelColor(right - 2, bottom - 2);
        EXPECT_NE(paper, QColor(Qt::white));
        EXPECT_EQ(page.pixelColor(right + Px(5), bottom - 2), QColor(Qt::white));
    }
}

TEST(SketchDocument, FreshlyOpenedDocumentPrintsItsData) {
    TPdfPrinter printer;
    const QString file = printer.Dir.filePath("log.layout");
    int curveBefore = 0, exportedBefore = 0;
    {
        TSketchDocument doc;
        BuildLog(doc);
        doc.PrepareDocument();
        doc.SetSaveData(true);
        doc.Save(file);
        const QImage page = printer.PrintFirstPage(doc, "saved-log");
        curveBefore = Count(page, 0, 0, page.width(), page.height(), Reddish);
        ASSERT_GT(curveBefore, 3000);
        QImage image;
        doc.RenderBMP(image, Dpi);
        exportedBefore = Count(image, 0, 0, image.width(), image.height(), Reddish);
        ASSERT_GT(exportedBefore, 3000);
    }
    {
        TSketchDocument opened(nullptr, file);
        ASSERT_TRUE(opened.LoadedFromForm());
        const QImage page = printer.PrintFirstPage(opened, "opened-log");
        EXPECT_GT(Count(page, 0, 0, page.width(), page.height(), Reddish), curveBefore * 9 / 10) << "the first print";
        EXPECT_FALSE(opened.GetLoading());
    }
    {
        TSketchDocument opened(nullptr, file);
        QImage image;
        opened.RenderBMP(image, Dpi);
        ASSERT_FALSE(image.isNull());
        if (const QString dir = ArtifactsDir(); !dir.isEmpty()) image.save(dir + "/opened-log-export.png");
        const int curve = Count(image, 0, 0, image.width(), image.height(), Reddish);
        EXPECT_EQ(curve, exportedBefore) << "the first export";
    }
}

TEST(PrintDocument, TooLargeExportRaises) {
    TPdfPrinter printer;
    TPrintDocument doc;
    doc.SetStrPageSize("A4, 210mm x 297mm");
    doc.SetIsFixedPageSize(true);
    // Ten kilometres of paper: 33,671 pages.
    TFillItem* tall = AddFill(&doc, 0, 0, 10, 10'000'000);
    tall->FailRender = true;  // anything painted fails differently
    doc.PrepareDocument();
    EXPECT_EQ(doc.PageCount(), 33671);

    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++warnings; });
    QImage bitmap(3, 3, QImage::Format_RGB32);
    bitmap.fill(Qt::green);
    const QImage before = bitmap;
    QString message;
    try {
        doc.RenderBMP(bitmap, 96);
    } catch (const Exception& e) {
        message = e.Message();
    }
    qInstallMessageHandler(old);
    // 210 mm and 10,000,000 mm at 96 dots per inch.
    EXPECT_EQ(message, "Изображение 794 x 37795276 точек слишком велико для экспорта");
    EXPECT_EQ(warnings, 0) << "nothing was painted";
    EXPECT_TRUE(bitmap == before) << "the caller's bitmap stays";
    tall->SetHeight(100);
    tall->FailRender = false;
    doc.RenderBMP(bitmap, 96);
    EXPECT_EQ(bitmap.height(), int(std::ceil(100 / 25.4 * 96)));
}

TEST(PrintDocument, EmptyDocumentRaisesInsteadOfABlankPage) {
    TPdfPrinter printer;
    TPrintDocument doc;
    const auto message = [](const std::function<void()>& run) {
        try {
            run();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message([&] { doc.Print("empty", false); }), "Документ пуст: печатать нечего");
    EXPECT_TRUE(printer.Printer->JobTitles.isEmpty()) << "no job, no blank page";
    QImage bitmap;
    EXPECT_EQ(message([&] { doc.RenderBMP(bitmap, 96); }), "Документ пуст: печатать нечего");
    EXPECT_TRUE(bitmap.isNull());
    AddFill(&doc, 10, 10, 10, 10);
    doc.Print("one item", false);
    EXPECT_EQ(printer.Printer->JobTitles, QStringList{"one item"});
}

TEST(PrintDocument, ExportRecordsItsResolutionAndLeavesTheViewsLayout) {
    TSketchDocument doc;
    TPrintField* field = BuildLog(doc);
    field->SetCaption("Гамма-каротаж");
    // Two curve headers: the export's resolution rounds the header a millimetre shorter.
    AddLineCurve(field, "RES", 0, 100, clBlue);
    TSketchView view;
    view.resize(600, 400);
    view.SetMainView(true);
    view.SetDocument(&doc);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    doc.PrepareDocument();
    std::map<TPrintItem*, QRect> laidOut;
    doc.Enum([&](TPrintItem* item) { laidOut[item] = item->Bounds(); });
    const QRect client = field->ClientRect();

    for (const int dpi : {96, 150, 300}) {
        SCOPED_TRACE(dpi);
        QImage image;
        doc.RenderBMP(image, dpi);
        // Dots per metre from the dots per inch, 39.37 inches to the metre.
        const int dotsPerMeter = int(std::lround(dpi * 1000 / 25.4));
        EXPECT_EQ(image.dotsPerMeterX(), dotsPerMeter);
        EXPECT_EQ(image.dotsPerMeterY(), dotsPerMeter);
        EXPECT_NEAR(image.width() * 1000.0 / image.dotsPerMeterX(), 210, 0.3) << "the page prints at its size";
        // The track's left border lies at its place on the picture.
        const double perMM = dpi / 25.4;
        const int row = int((client.top() + 50) * perMM);
        int border = -1;
        for (int x = 0; x < image.width() && border < 0; ++x)
            if (Dark(image.pixelColor(x, row))) border = x;
        EXPECT_NEAR(border, client.left() * perMM, 1.5);
        doc.Enum([&](TPrintItem* item) {
            EXPECT_EQ(item->Bounds(), laidOut[item]) << item->metaObject()->className() << " keeps the view's layout";
        });
        EXPECT_EQ(field->ClientRect(), client) << "the track's header";
    }
    view.SetDocument(nullptr);
}

namespace {

// The curve of a source's parameter as the source offers it, in a track.
TPrintLineSeries* AddOfferedCurve(TPluginManager& manager, TPrintField* field, const QString& source, const QString& id) {
    for (const TParamDescr& p : manager.GetSrcParamList(source))
        if (p.ID == id) {
            auto* series = new TPrintLineSeries(field);
            series->SetDescr(p);
            return series;
        }
    ADD_FAILURE() << "no curve " << id.toStdString();
    return nullptr;
}

}  // namespace

TEST(WellLogPrint, UnreadableDepthBreaksTheCurveOnPaper) {
    TTempXdgHome home;
    QTemporaryDir lasDir;
    // GR between 40 and 60 API at 20 - 80 m every half metre. The depth cell
    // at 50 m cannot be read, nor the value at 65 m.
    QByteArray text = "~V\r\n VERS. 2.0 :\r\n WRAP. NO :\r\n~W\r\n STRT.M 20 :\r\n STOP.M 80 :\r\n STEP.M 0.5 :\r\n"
                      " NULL. -999.25 :\r\n~C\r\n DEPT.M : depth\r\n GR.API : gamma\r\n~A\r\n";
    for (int i = 0; i <= 120; ++i) {
        const double depth = 20 + i * 0.5;
        const QByteArray value = QByteArray::number(50 + 10 * std::sin(i / 2.0), 'f', 3);
        if (depth == 50) text += "N/A " + value + "\r\n";
        else if (depth == 65) text += QByteArray::number(depth, 'f', 1) + " N/A\r\n";
        else text += QByteArray::number(depth, 'f', 1) + " " + value + "\r\n";
    }
    QFile file(lasDir.filePath("well.las"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    auto ui = std::make_shared<TScriptedUIServices>();
    const auto oldUI = SetUIServices(ui);
    TPluginManager manager;
    manager.Activate(atPath, BinDir() + "/Plugins");
    TSystemLibrary* las = manager.GetSystemByID("LAS");
    ASSERT_NE(las, nullptr) << ui->Messages.join('\n').toStdString();
    ui->InputAnswers.push_back(lasDir.path());
    las->Setup();

    TSketchDocument doc;
    SetUpDepthDocument(doc, 0, 100, 0.5, 10);
    TPrintField* field = AddTrack(&doc, 20, 10, 60);
    TPrintLineSeries* gr = AddOfferedCurve(manager, field, las->GetSource(0)->Descr().SourceID, "well.las|GR");
    ASSERT_NE(gr, nullptr);
    gr->SetMin(0);
    gr->SetMax(100);
    gr->SetColor(clRed);
    ASSERT_TRUE(manager.Load(doc));
    // The picker and the load each tell the two cells that are text.
    EXPECT_EQ(ui->Messages, QStringList(2, "Файлы LAS пропущены или прочитаны не полностью:\nwell.las: прочитан с "
                                           "повреждениями: строки 73, 103: текст вместо числа (значение оставлено пустым)"));
    // The track shows more than the file's depths: 0 - 100 m.
    doc.SetMin(0);
    doc.SetMax(100);

    TPdfPrinter printer;
    const QImage page = printer.PrintFirstPage(doc, "unreadable-depth");
    // The track's data area, inside its border (the header above it is red too).
    const QRect client = field->ClientRect();
    const int left = Px(client.left()) + 2, right = Px(client.left() + client.width()) - 1;
    const int top = Px(client.top()) + 2, bottom = Px(client.top() + client.height()) - 1;
    ASSERT_EQ(bottom, Row(doc, *field, 100) - 1);
    const auto red = [&](int from, int to) { return Count(page, left, from, right, to, Reddish); };
    const auto column = [&](double value) { return Px(client.left() + value / 100 * client.width()); };
    // The curve prints, and only where the file has depths and values.
    EXPECT_GT(red(Row(doc, *field, 21), Row(doc, *field, 49)), 300);
    EXPECT_GT(red(Row(doc, *field, 51), Row(doc, *field, 64)), 150);
    EXPECT_EQ(red(top, Row(doc, *field, 20) - 3), 0) << "nothing above the first depth: no spike to the top edge";
    EXPECT_EQ(red(Row(doc, *field, 80) + 3, bottom), 0) << "nothing below the last depth";
    EXPECT_EQ(Count(page, left, top, column(40) - 3, bottom, Reddish), 0) << "nothing left of the values";
    EXPECT_EQ(Count(page, column(60) + 3, top, right, bottom, Reddish), 0) << "nothing right of the values";
    // The rows without a depth and without a value break the curve.
    EXPECT_EQ(red(Row(doc, *field, 49.5) + 3, Row(doc, *field, 50.5) - 2), 0);
    EXPECT_EQ(red(Row(doc, *field, 64.5) + 3, Row(doc, *field, 65.5) - 2), 0);
    SetUIServices(oldUI);
}

TEST(BitmapExport, ManyPagesMeetExactly) {
    struct TCase {
        int Pages, Dpi;
    };
    for (const TCase c : {TCase{17, 100}, TCase{17, 200}, TCase{43, 100}, TCase{43, 200}}) {
        SCOPED_TRACE(QString("%1 pages at %2 dpi").arg(c.Pages).arg(c.Dpi).toStdString());
        // One track down every page to the last one's bottom edge, a grid
        // line every 10 mm (10 m at 1 m to the millimetre).
        TSketchDocument doc;
        SetUpDepthDocument(doc, 0, 1000, 1, 10);
        doc.SetStrPageSize("60mm x 297mm");
        TPrintField* field = AddTrack(&doc, 10, 10, 40);
        doc.PrepareDocument();
        const int end = c.Pages * 297;
        doc.SetMax(1000 + (end - doc.DocumentBottom()) * doc.Scale());
        doc.PrepareDocument();
        ASSERT_EQ(doc.DocumentBottom(), end);
        ASSERT_EQ(doc.PageCount(), c.Pages);
        const QRect client = field->ClientRect();
        ASSERT_EQ(client.top() + client.height(), end) << "the track's data area ends with the last page";

        QImage image;
        doc.RenderBMP(image, c.Dpi);
        const double perMM = c.Dpi / 25.4;
        // The pages' heights summed, in whole rows.
        EXPECT_EQ(image.height(), int(std::ceil(c.Pages * 297 * perMM - 1e-6)));
        EXPECT_EQ(image.width(), int(std::lround(60 * perMM)));
        // A column between the track's vertical grid lines.
        const int middle = int((client.left() + client.width() * 0.25) * perMM);
        const auto ink = [&](int x, int y) { return y >= 0 && y < image.height() && !Light(image.pixelColor(x, y)); };
        // The track's bottom border is in the picture, at its place.
        const int bottom = int(std::lround(end * perMM)) - 1;
        EXPECT_TRUE(ink(middle, bottom) || ink(middle, bottom - 1)) << "bottom border near row " << bottom;
        EXPECT_FALSE(ink(middle, bottom - 4)) << "paper just above the bottom border";
        // Every page meets the next: the track's left border runs unbroken,
        // and grid lines on the last page lie where their depth puts them.
        const int border = int(std::lround(client.left() * perMM));
        int gaps = 0;
        for (int y = int(client.top() * perMM) + 2; y < bottom - 1; ++y)
            gaps += !(ink(border - 1, y) || ink(border, y) || ink(border + 1, y));
        EXPECT_EQ(gaps, 0) << "rows without the track's border";
        const double lastLine = std::floor(doc.Max() / 10) * 10;
        for (int k = 0; k < 25; ++k) {
            const double mm = field->PrjVertValueToMM(lastLine - 10 * k);
            const int row = int(std::lround(mm * perMM));
            EXPECT_TRUE(ink(middle, row - 1) || ink(middle, row) || ink(middle, row + 1)) << "grid line at " << mm << " mm";
        }
        if (const QString dir = ArtifactsDir(); !dir.isEmpty() && c.Pages == 17)
            image.copy(0, image.height() - 3000, image.width(), 3000)
                .save(dir + QString("/pages-meet-%1dpi-foot.png").arg(c.Dpi));
    }
}
