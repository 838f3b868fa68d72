// The plain form controls and the sensor label: form text in the old syntax,
// loading forms, the label's text and the controls' property dialogs.
#include "VisualTestSupport.h"

#include "ClassRegistry.h"
#include "DebugOutput.h"
#include "EditControls.h"
#include "FormTreeView.h"
#include "MainWindowHost.h"
#include "Memo.h"
#include "RegisterComponents.h"
#include "Swatchbox.h"
#include "Timers.h"
#include "ToolBars.h"
#include "WKControls.h"
#include "WKFormText.h"
#include "WKImage.h"
#include "WKPageControl.h"
#include "WKPlainControls.h"
#include "WKSensGrid.h"
#include "WKSensorLabel.h"
#include "dlg_SetupGBox.h"
#include "dlg_SetupImage.h"
#include "dlg_SetupLabel.h"
#include "dlg_SetupPages.h"
#include "dlg_SetupPanel.h"
#include "dlg_SetupSensLabel.h"
#include "dlg_SetupSplitter.h"
#include "fr_Align.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <cmath>
#include <memory>

namespace {
using FormControls = VisualTest;

// A form as the old designer wrote it, with every construct the readers meet.
const char* const OldForm =
    "object Form1: TWKPanel\r\n"
    "  Left = 0\r\n"
    "  Top = 0\r\n"
    "  Width = 400\r\n"
    "  Height = 300\r\n"
    "  BevelOuter = bvLowered\r\n"
    "  Caption = #1055#1072#1085#1077#1083#1100\r\n"
    "  ExplicitLeft = 8\r\n"
    "  OldProperty = 5\r\n"
    "  object lblDepth: TWKLabel\r\n"
    "    Left = 8\r\n"
    "    Top = 8\r\n"
    "    Caption = #1043#1083#1091#1073#1080#1085#1072 + \r\n"
    "      ' ('#1084')'\r\n"
    "    Font.Style = [fsBold]\r\n"
    "  end\r\n"
    "  object gbPumps: TWKGroupBox\r\n"
    "    Left = 8\r\n"
    "    Top = 40\r\n"
    "    Width = 200\r\n"
    "    Height = 120\r\n"
    "    Align = alBottom\r\n"
    "    object slDepth: TWKSensorLabel\r\n"
    "      Left = 8\r\n"
    "      Top = 20\r\n"
    "      IsDateTime = True\r\n"
    "      Sensor.GID = 101\r\n"
    "      Sensor.Name = #1043#1083#1091#1073#1080#1085#1072\r\n"
    "      Sensor.Precision = 1\r\n"
    "      Sensor.StreamID = 'Depth'\r\n"
    "      Sensor.Units = #1084\r\n"
    "      ShowName = True\r\n"
    "    end\r\n"
    "  end\r\n"
    "  object spl: TWKSplitter\r\n"
    "    Left = 0\r\n"
    "    Top = 160\r\n"
    "    Width = 400\r\n"
    "    Height = 3\r\n"
    "    Align = alTop\r\n"
    "    Beveled = True\r\n"
    "  end\r\n"
    "end\r\n";

// A form holding every class the form controls register, as the old
// designer wrote it: captions as character codes, joined strings, the
// grid's items and options, picture and tree data, references to a popup
// menu, an image list and an action, lines of newer designers and one
// property that no control has any more.
const char* const FullForm =
    "object Form1: TWKPanel\r\n"
    "  Left = 0\r\n"
    "  Top = 0\r\n"
    "  Width = 640\r\n"
    "  Height = 480\r\n"
    "  BevelOuter = bvLowered\r\n"
    "  Caption = #1055#1072#1085#1077#1083#1100\r\n"
    "  ExplicitLeft = 8\r\n"
    "  OldProperty = 5\r\n"
    "  object tbMain: TToolBar\r\n"
    "    Left = 0\r\n"
    "    Top = 0\r\n"
    "    Width = 640\r\n"
    "    Height = 29\r\n"
    "    Images = ilMain\r\n"
    "    TabOrder = 0\r\n"
    "    object tbRun: TToolButton\r\n"
    "      Left = 0\r\n"
    "      Top = 0\r\n"
    "      Action = actRun\r\n"
    "    end\r\n"
    "    object tbSep: TToolButton\r\n"
    "      Left = 23\r\n"
    "      Top = 0\r\n"
    "      Width = 8\r\n"
    "      Style = tbsSeparator\r\n"
    "    end\r\n"
    "  end\r\n"
    "  object lblDepth: TWKLabel\r\n"
    "    Left = 8\r\n"
    "    Top = 36\r\n"
    "    Caption = #1043#1083#1091#1073#1080#1085#1072 + \r\n"
    "      ' ('#1084')'\r\n"
    "    Font.Style = [fsBold]\r\n"
    "  end\r\n"
    "  object gbPumps: TWKGroupBox\r\n"
    "    Left = 8\r\n"
    "    Top = 360\r\n"
    "    Width = 200\r\n"
    "    Height = 120\r\n"
    "    Align = alBottom\r\n"
    "    Caption = ' '#1053#1072#1089#1086#1089#1099' '\r\n"
    "    TabOrder = 3\r\n"
    "    object slDepth: TWKSensorLabel\r\n"
    "      Left = 8\r\n"
    "      Top = 20\r\n"
    "      IsDateTime = True\r\n"
    "      Sensor.GID = 101\r\n"
    "      Sensor.Name = #1043#1083#1091#1073#1080#1085#1072\r\n"
    "      Sensor.Precision = 1\r\n"
    "      Sensor.StreamID = 'Depth'\r\n"
    "      Sensor.Units = #1084\r\n"
    "      ShowName = True\r\n"
    "    end\r\n"
    "  end\r\n"
    "  object spl: TWKSplitter\r\n"
    "    Left = 0\r\n"
    "    Top = 357\r\n"
    "    Width = 640\r\n"
    "    Height = 3\r\n"
    "    Align = alBottom\r\n"
    "    Beveled = True\r\n"
    "  end\r\n"
    "  object pcMain: TWKPageControl\r\n"
    "    Left = 8\r\n"
    "    Top = 60\r\n"
    "    Width = 400\r\n"
    "    Height = 280\r\n"
    "    ActivePage = tsMisc\r\n"
    "    TabOrder = 1\r\n"
    "    ActivePageI = 1\r\n"
    "    object tsGrid: TTabSheet\r\n"
    "      Caption = #1058#1072#1073#1083#1080#1094#1072\r\n"
    "      object sgValues: TSensGrid\r\n"
    "        Left = 0\r\n"
    "        Top = 0\r\n"
    "        Width = 392\r\n"
    "        Height = 252\r\n"
    "        Align = alClient\r\n"
    "        ColCount = 2\r\n"
    "        DefaultColWidth = 150\r\n"
    "        FixedRows = 0\r\n"
    "        GradientEndColor = clSilver\r\n"
    "        Options = [goFixedVertLine, goFixedHorzLine, goHorzLine, goRowSelect, goRowMoving, goThumbTracking]\r\n"
    "        PopupMenu = pmGrid\r\n"
    "        RowCount = 3\r\n"
    "        ScrollBars = ssNone\r\n"
    "        TabOrder = 0\r\n"
    "        IsDateTime = True\r\n"
    "        Sensors = <\r\n"
    "          item\r\n"
    "            GID = 1200\r\n"
    "            Name = #1054#1073#1086#1088#1086#1090#1099\r\n"
    "            Units = #1086#1073'/'#1084#1080#1085\r\n"
    "            Color = clRed\r\n"
    "          end\r\n"
    "          item\r\n"
    "            A = 2.5\r\n"
    "            B = -1.0\r\n"
    "            GID = 101\r\n"
    "            Name = 'Depth'\r\n"
    "            Precision = 2\r\n"
    "            StreamID = 'Depth'\r\n"
    "          end\r\n"
    "          item\r\n"
    "            Name = #1057#1091#1084#1084#1072\r\n"
    "            FormulaText = 'S101+S1200'\r\n"
    "          end>\r\n"
    "        IsVertical = True\r\n"
    "        IsExpanding = False\r\n"
    "        ColoredHeader = True\r\n"
    "        ColoredValues = False\r\n"
    "      end\r\n"
    "    end\r\n"
    "    object tsMisc: TTabSheet\r\n"
    "      Caption = #1056#1072#1079#1085#1086#1077\r\n"
    "      object sbox: TScrollBox\r\n"
    "        Left = 0\r\n"
    "        Top = 0\r\n"
    "        Width = 392\r\n"
    "        Height = 252\r\n"
    "        Align = alClient\r\n"
    "        TabOrder = 0\r\n"
    "        object memo: TMemo\r\n"
    "          Left = 4\r\n"
    "          Top = 4\r\n"
    "          Width = 200\r\n"
    "          Height = 60\r\n"
    "          Lines.Strings = (\r\n"
    "            #1047#1072#1084#1077#1090#1082#1072\r\n"
    "            'line 2')\r\n"
    "          TabOrder = 0\r\n"
    "        end\r\n"
    "        object tv: TTreeView\r\n"
    "          Left = 4\r\n"
    "          Top = 70\r\n"
    "          Width = 200\r\n"
    "          Height = 300\r\n"
    "          Indent = 19\r\n"
    "          TabOrder = 1\r\n"
    "          Items.Data = {\r\n"
    "            010000001D0000000000000000000000FFFFFFFFFFFFFFFF0000000000000000\r\n"
    "            04526F6F74}\r\n"
    "        end\r\n"
    "      end\r\n"
    "    end\r\n"
    "  end\r\n"
    "  object img: TWKImage\r\n"
    "    Left = 420\r\n"
    "    Top = 60\r\n"
    "    Width = 100\r\n"
    "    Height = 100\r\n"
    "    Picture.Data = {\r\n"
    "      07544269746D61703A000000424D3A0000000000000036000000280000000100\r\n"
    "      000001000000010018000000000004000000130B0000130B0000000000000000\r\n"
    "      00000080FF00}\r\n"
    "  end\r\n"
    "  object sbRun: TSpeedButton\r\n"
    "    Left = 420\r\n"
    "    Top = 170\r\n"
    "    Action = actRun\r\n"
    "    Flat = True\r\n"
    "  end\r\n"
    "  object ilMain: TImageList\r\n"
    "    Left = 560\r\n"
    "    Top = 8\r\n"
    "  end\r\n"
    "  object pmGrid: TPopupMenu\r\n"
    "    Left = 592\r\n"
    "    Top = 8\r\n"
    "  end\r\n"
    "  object alMain: TActionList\r\n"
    "    Images = ilMain\r\n"
    "    Left = 560\r\n"
    "    Top = 40\r\n"
    "    object actRun: TAction\r\n"
    "      Caption = #1055#1091#1089#1082\r\n"
    "      ImageIndex = 0\r\n"
    "    end\r\n"
    "  end\r\n"
    "  object tmrPoll: TTimer\r\n"
    "    Enabled = False\r\n"
    "    Interval = 500\r\n"
    "    Left = 592\r\n"
    "    Top = 40\r\n"
    "  end\r\n"
    "end\r\n";

// Reads the full old-designer form with no owner and checks three things: that each listed object
// comes back under its registered class with its stored values, that writing it gives ASCII text
// without the unknown property, and that a second read and write gives the same text.
TEST_F(FormControls, FormTextCompatibility) {
    // Collects the debug output lines written during the test; counting the "Error loading form: "
    // prefix gives the number of lines the reader refused.
    TDebugOutputCapture log;
    // With a null owner the returned root owns everything it created, so the unique_ptr frees the
    // whole form at the end of the test.
    std::unique_ptr<TComponentBase> form(StringToComponent(QString::fromLatin1(FullForm), nullptr));
    ASSERT_TRUE(form);
    // Self() gives the Qt object behind the component, and the cast checks that the reader built
    // the root as the class named on its object line.
    auto* panel = qobject_cast<TWKPanel*>(form->Self());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->Caption(), "Панель");
    EXPECT_EQ(panel->BevelOuter(), TPanel::bvLowered);
    // Exactly one refused line is expected, namely OldProperty. The ExplicitLeft lines, the
    // references, the collection items and the binary blocks all have to load without a log line;
    // the captured lines are printed if the count differs.
    EXPECT_EQ(log.Count("Error loading form: "), 1) << log.Lines().join("\n").toStdString();
    EXPECT_TRUE(log.Contains("OldProperty"));

    // Every class is there under its name.
    const std::pair<const char*, const char*> classes[] = {
        {"tbMain", "TToolBar"},       {"tbRun", "TToolButton"},   {"lblDepth", "TWKLabel"},
        {"gbPumps", "TWKGroupBox"},   {"slDepth", "TWKSensorLabel"}, {"spl", "TWKSplitter"},
        {"pcMain", "TWKPageControl"}, {"tsGrid", "TTabSheet"},    {"sgValues", "TSensGrid"},
        {"sbox", "TScrollBox"},       {"memo", "TMemo"},          {"tv", "TTreeView"},
        {"img", "TWKImage"},          {"sbRun", "TSpeedButton"},  {"ilMain", "TImageList"},
        {"pmGrid", "TPopupMenu"},     {"alMain", "TActionList"},  {"actRun", "TAction"},
        {"tmrPoll", "TTimer"}};
    // Each object is looked up by name and then mapped back to its registry entry, so an object
    // the reader built as some other class would fail on the name check.
    for (const auto& [name, cls] : classes) {
        TComponentBase* c = form->FindComponent(name);
        ASSERT_TRUE(c) << name;
        // The registry is searched by Qt meta object, which gives the class name the form text
        // used for that object.
        const TClassInfo* info = FindClassByMeta(c->Self()->metaObject());
        ASSERT_TRUE(info) << name;
        EXPECT_EQ(info->Name, cls);
    }

    auto* label = form->FindComponentAs<TWKLabel>("lblDepth");
    // The stored caption is a character-coded string joined with "+" to a quoted part on the next
    // line, and it has to come back as one string.
    EXPECT_EQ(label->Caption(), "Глубина (м)");
    EXPECT_EQ(label->Font()->Style(), TFont::TFontStyles(TFont::fsBold));
    auto* sensor = form->FindComponentAs<TWKSensorLabel>("slDepth");
    // The parent comes from nesting: the sensor label's block sits inside gbPumps, so it is placed
    // in the group box and not on the panel.
    EXPECT_EQ(sensor->ParentControl(), form->FindComponentAs<TWKGroupBox>("gbPumps"));
    EXPECT_TRUE(sensor->IsDateTime());
    EXPECT_TRUE(sensor->ShowName());
    EXPECT_EQ(sensor->Sensor()->GID(), 101);
    EXPECT_EQ(sensor->Sensor()->Units(), "м");
    // Comparing "?" with no stream source shows that the caption stored as the value only comes
    // from a bound sensor.
    EXPECT_EQ(sensor->Caption(), "?");  // no secondary services: unbound
    EXPECT_TRUE(form->FindComponentAs<TWKSplitter>("spl")->Beveled());

    // The grid: its items, its options as stored and its popup menu.
    auto* grid = form->FindComponentAs<TSensGrid>("sgValues");
    // Sensors is an item collection closed by "end>"; the third item has only Name and
    // FormulaText, and it still counts.
    ASSERT_EQ(grid->SensorList()->Count(), 3);
    EXPECT_EQ(grid->SensorList()->Items(0)->Units(), "об/мин");
    EXPECT_EQ(grid->SensorList()->Items(0)->Color(), clRed);
    // Comparing 2.5 and -1.0 exactly is reliable because both are exact binary values.
    EXPECT_EQ(grid->SensorList()->Items(1)->A(), 2.5);
    EXPECT_EQ(grid->SensorList()->Items(1)->B(), -1.0);
    EXPECT_EQ(grid->SensorList()->Items(2)->FormulaText(), "S101+S1200");
    // The set is read as a combination of flags, so the order of names in the brackets does not
    // matter when reading.
    EXPECT_EQ(grid->Options(), TCustomGrid::TGridOptions(TCustomGrid::goFixedVertLine | TCustomGrid::goFixedHorzLine |
                                                         TCustomGrid::goHorzLine | TCustomGrid::goRowSelect |
                                                         TCustomGrid::goRowMoving | TCustomGrid::goThumbTracking));
    // pmGrid comes after sgValues in the text, so this reference can only resolve once the objects
    // that follow have been read.
    EXPECT_EQ(grid->PopupMenu(), form->FindComponent("pmGrid")->Self());
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_TRUE(grid->ColoredHeader());

    // The page stored as active, the plain controls' content.
    auto* pages = form->FindComponentAs<TWKPageControl>("pcMain");
    // Both ActivePage = tsMisc and ActivePageI = 1 point at the second sheet, so index 1 is
    // expected.
    EXPECT_EQ(pages->ActivePageIndex(), 1);
    EXPECT_EQ(pages->Pages(0)->Caption(), "Таблица");
    auto* memo = form->FindComponentAs<TMemo>("memo");
    // Lines.Strings holds one character-coded line and one quoted line, and they come back in
    // order as two list entries.
    EXPECT_EQ(memo->Lines(), (QStringList{"Заметка", "line 2"}));
    EXPECT_EQ(memo->ParentControl(), form->FindComponent("sbox")->Self());
    // The tree is declared as TTreeView in the text but is fetched here as TFormTreeView. Its
    // binary Items.Data block has to give exactly one top-level item with the text checked.
    auto* tree = form->FindComponentAs<TFormTreeView>("tv");
    ASSERT_EQ(tree->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(tree->Tree()->topLevelItem(0)->text(0), "Root");
    auto* image = form->FindComponentAs<TWKImage>("img");
    // The binary Picture.Data block has to decode to a single pixel of the colour checked on the
    // next line.
    ASSERT_EQ(image->Picture()->Graphic().size(), QSize(1, 1));
    EXPECT_EQ(image->Picture()->Graphic().pixelColor(0, 0), QColor(255, 128, 0));
    // tbRun stores no Caption, so the text checked here comes through its Action reference to
    // actRun, which is declared later inside alMain.
    EXPECT_EQ(form->FindComponentAs<TToolButton>("tbRun")->Caption(), "Пуск");
    EXPECT_EQ(form->FindComponentAs<TSpeedButton>("sbRun")->Action(), form->FindComponent("actRun")->Self());
    auto* timer = form->FindComponentAs<TTimer>("tmrPoll");
    EXPECT_EQ(timer->Interval(), 500);
    // The stored Enabled = False leaves the timer stopped even though an Interval was read.
    EXPECT_FALSE(timer->Running());

    // Written: pure ASCII, the kept lines are there, the unknown one is gone;
    // written, read and written again gives the same text.
    const QString first = ComponentToString(form.get());
    EXPECT_TRUE(first.contains("ExplicitLeft = 8"));
    EXPECT_TRUE(first.contains("PopupMenu = pmGrid"));
    EXPECT_TRUE(first.contains("ActivePage = tsMisc"));
    // The writer puts goRowMoving before goRowSelect, which differs from the input, so the written
    // order follows the writer's own sequence of flags and not the text that was read.
    EXPECT_TRUE(first.contains("Options = [goFixedVertLine, goFixedHorzLine, goHorzLine, goRowMoving, goRowSelect, "
                               "goThumbTracking]"))
        << first.toStdString();
    // The tree's item data is written back as a binary block.
    EXPECT_TRUE(first.contains("Items.Data = {"));
    EXPECT_FALSE(first.contains("OldProperty"));
    // Every character is below 128, so non-ASCII captions have to be written as character codes,
    // as the old designer wrote them.
    for (const QChar c : first) ASSERT_LT(c.unicode(), 128);
    // Reading the written text and writing it again has to give the identical string, which shows
    // the writer's output is stable.
    std::unique_ptr<TComponentBase> again(StringToComponent(first, nullptr));
    EXPECT_EQ(ComponentToString(again.get()), first);
    // Output is written only when WK_TEST_ARTIFACTS names a folder: the form text and a screenshot
    // of the panel; without that variable nothing is written.
    if (const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        QFile out(dir + "/FormTextCompatibility.wkf");
        // Latin-1 loses nothing here because every character was checked to be ASCII above.
        if (out.open(QIODevice::WriteOnly)) out.write(first.toLatin1());
        panel->show();
        panel->grab().save(dir + "/FormTextCompatibility.png");
    }
}

// Feeds single out-of-range property lines to several classes and checks which of them are refused
// with one log line and which are taken silently after clamping.
TEST_F(FormControls, ValuesOutOfRangeAreRefusedOrClamped) {
    // Each refused value gives one line and leaves the property as it was;
    // the rest of the form loads.
    const struct {
        // Class name used on the object line of the generated form.
        const char* Object;
        // The single property line under test, inserted verbatim.
        const char* Line;
        // True when exactly one "Error loading form: " line is expected, false when the value is
        // clamped with no log line.
        bool Refused;
    } cases[] = {
        {"TSensGrid", "RowCount = -3", true},
        {"TSensGrid", "RowCount = 2000000000", true},
        {"TSensGrid", "ColCount = 100001", true},
        {"TSensGrid", "FixedCols = 9", true},
        {"TSensGrid", "DefaultColWidth = -20", true},
        {"TSensGrid", "GridLineWidth = 5000", false},
        {"TTimer", "Interval = -1", true},
        {"TToolBar", "ButtonWidth = 0", true},
        {"TMemo", "MaxLength = -5", true},
        {"TSpeedButton", "NumGlyphs = 9", true},
    };
    // Each case builds a panel with one child whose bad line is followed by Tag = 7, so reading
    // Tag back as 7 shows that reading went on after the refused line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        TDebugOutputCapture log;
        // For {"TTimer", "Interval = -1"} the text becomes a TWKPanel holding "object x: TTimer",
        // then "Interval = -1", then "Tag = 7".
        const QString text = QStringLiteral("object Form1: TWKPanel\r\n  object x: %1\r\n    %2\r\n    Tag = 7\r\n  end\r\nend\r\n")
                                 .arg(QLatin1String(c.Object), QLatin1String(c.Line));
        std::unique_ptr<TComponentBase> form(StringToComponent(text, nullptr));
        ASSERT_TRUE(form->FindComponent("x"));
        EXPECT_EQ(form->FindComponent("x")->Tag(), 7);
        // GridLineWidth = 5000 is the one case that expects no log line, because that value is
        // clamped rather than refused.
        EXPECT_EQ(log.Count("Error loading form: "), c.Refused ? 1 : 0);
    }
    // Clamped: a huge precision, a huge grid line width.
    std::unique_ptr<TComponentBase> grid(StringToComponent(
        "object g: TSensGrid\r\n  GridLineWidth = 5000\r\n  Sensors = <\r\n    item\r\n      Precision = 1000000\r\n"
        "    end>\r\nend\r\n",
        nullptr));
    // Here the grid itself is the root, so Self() is cast directly without a name lookup.
    auto* g = qobject_cast<TSensGrid*>(grid->Self());
    // A stored precision of 1000000 is clamped to 15.
    EXPECT_EQ(g->SensorList()->Items(0)->Precision(), 15);
    // Only an upper bound of 100 is required for the clamped width, not an exact value.
    EXPECT_LE(g->GridLineWidth(), 100);
}

// Checks the captions and flags that freshly built controls start with, and that the sensor label
// writes its own flags even when they are false.
TEST_F(FormControls, ConstructionDefaults) {
    TWKLabel label;
    EXPECT_EQ(label.Caption(), "Текст");
    TWKPanel panel;
    EXPECT_EQ(panel.Caption(), "");
    TWKGroupBox group;
    EXPECT_EQ(group.Caption(), " Группа ");
    TWKSplitter splitter;
    EXPECT_FALSE(splitter.AutoSnap());
    EXPECT_EQ(splitter.MinSize(), 1);
    TWKSensorLabel sensor;
    EXPECT_TRUE(sensor.Transparent());
    EXPECT_EQ(sensor.Caption(), "");
    // The own published flags are always written.
    const QString text = ComponentToString(&sensor);
    // IsDateTime and ShowName are false here, which is their starting value, and they still appear
    // in the written text.
    EXPECT_TRUE(text.contains("IsDateTime = False"));
    EXPECT_TRUE(text.contains("ShowName = False"));
}

// Checks three things about LoadForm: it fills a parent from a saved file, it leaves the parent as
// it was when the text or file is bad, and it skips unknown nested classes. It also checks that a
// failed save leaves an existing file alone.
TEST_F(FormControls, LoadFormReplacesTheParentOnlyWithAGoodForm) {
    QTemporaryDir dir;
    TWKPanel parent;
    parent.SetName("Host");
    // OldForm carries OldProperty, so this read logs one line but still builds the form that is
    // saved next.
    std::unique_ptr<TComponentBase> form(StringToComponent(QString::fromLatin1(OldForm), nullptr));
    const QString file = dir.filePath("form.wkf");
    SaveForm(form.get(), file);

    // Loaded twice: one copy of the controls.
    for (int i = 0; i < 2; ++i) LoadForm(&parent, file);
    // The four are lblDepth, gbPumps, the nested slDepth and spl, so the count includes nested
    // objects.
    EXPECT_EQ(parent.ComponentCount(), 4);
    // The root's own properties, such as Caption, are applied to the parent itself.
    EXPECT_EQ(parent.Caption(), "Панель");  // the root's own class name is not checked
    // The parent's text is kept as the reference for the failed loads below.
    const QString loaded = ComponentToString(&parent);

    // Malformed text, or a missing file: the parent keeps its content.
    QStringList broken = QString::fromLatin1(OldForm).split("\r\n");
    // Removing the first "  end" leaves lblDepth's block unclosed.
    broken.removeAt(broken.indexOf("  end"));
    // These two removals drop the trailing empty string and then the root's final "end", so the
    // blocks no longer balance.
    broken.removeLast();
    broken.removeLast();
    EXPECT_THROW(LoadForm(&parent, broken), Exception);
    // An empty line list raises as well, rather than clearing the parent.
    EXPECT_THROW(LoadForm(&parent, QStringList{}), Exception);
    EXPECT_THROW(LoadForm(&parent, dir.filePath("missing.wkf")), Exception);
    // After all three failures the parent's text is unchanged, which shows that the text is
    // checked before the parent is emptied.
    EXPECT_EQ(ComponentToString(&parent), loaded);

    // An unknown nested class and a quoted "object": logged, the rest loads.
    TDebugOutputCapture log;
    // Each insert goes at size() - 2, just before "end" and the trailing empty string. Because the
    // list grows by one each time, the three lines land in order as one block inside the root.
    QStringList lines = QString::fromLatin1(OldForm).split("\r\n");
    lines.insert(lines.size() - 2, "  object Gone: TNoSuchGauge");
    // The quoted word object must be read as a string value and not as the start of a new block.
    lines.insert(lines.size() - 2, "    Hint = 'object'");
    lines.insert(lines.size() - 2, "  end");
    LoadForm(&parent, lines);
    // The gauge is skipped together with its block, so the four original components remain.
    EXPECT_EQ(parent.ComponentCount(), 4);
    EXPECT_EQ(log.Count("Error loading form: "), 2);  // OldProperty and the gauge

    // An unknown root class with no root raises and creates nothing.
    EXPECT_THROW(StringToComponent("object X: TNoSuchForm\r\nend\r\n", nullptr), Exception);

    // A failed write leaves the old file.
    const QByteArray before = [&] {
        // The file's bytes are taken before the failing save so they can be compared afterwards.
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The target folder does not exist, so the save has to raise.
    EXPECT_THROW(SaveForm(&parent, dir.filePath("no/such/folder/form.wkf")), Exception);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file saved earlier still has the same bytes after the failed save to another path.
    EXPECT_EQ(f.readAll(), before);
}

// Checks that RegisterComponents appends classes to the designer list in the order given, and that
// every control class used by the forms can be found by name.
TEST_F(FormControls, RegisteredComponentsGoToTheDesignerList) {
    // Initialising first means any entries it adds are already counted in before, so only the two
    // registered here are measured.
    InitWKControls();
    const qsizetype before = DesignerList().size();
    RegisterComponents("Welvista", {&TWKLabel::staticMetaObject, &TWKPanel::staticMetaObject});
    // The two meta objects are appended at the end in the order they were passed.
    ASSERT_EQ(DesignerList().size(), before + 2);
    EXPECT_EQ(DesignerList()[before], &TWKLabel::staticMetaObject);
    EXPECT_EQ(DesignerList()[before + 1], &TWKPanel::staticMetaObject);
    for (const char* name : {"TWKLabel", "TWKPanel", "TWKSplitter", "TWKGroupBox", "TWKPageControl", "TSensGrid",
                             "TScrollBox", "TTabSheet", "TSensorList", "TSensorItem", "TWKSensorLabel", "TTreeView",
                             "TWKImage", "TToolBar", "TToolButton", "TMemo", "TSpeedButton", "TImageList", "TPopupMenu",
                             "TAction", "TActionList", "TTimer"})
        EXPECT_TRUE(FindClass(name)) << name;
}

// Checks that ApplicationToolbar finds the current host window's toolbar by its object name
// tbMain, and returns null when there is no such bar or no host.
TEST_F(FormControls, ApplicationToolbarIsTheMainWindowsMainBar) {
    EXPECT_EQ(WKLargeImages, nullptr);  // only a host program sets it
    QMainWindow window;
    // addToolBar with a string sets only the bar's title, so this bar has no object name to match.
    window.addToolBar("Другая");
    TMainWindowMenuHost host(&window);
    // The previous host is kept so it can be restored at the end and later tests see the same
    // host.
    IWKMainWindowHost* previous = SetMainWindowHost(&host);
    EXPECT_EQ(ApplicationToolbar(), nullptr);  // no bar named tbMain
    // This bar's title alone is not enough; the lookup only finds it after the object name is set
    // on the next line.
    QToolBar* bar = window.addToolBar("tbMain");
    bar->setObjectName("tbMain");
    EXPECT_EQ(ApplicationToolbar(), bar);
    // With no host there is no main window to search, so the result is null.
    SetMainWindowHost(nullptr);
    EXPECT_EQ(ApplicationToolbar(), nullptr);
    SetMainWindowHost(previous);
}

// Checks that a class listed in the ClassModules table is loaded from its module when a form first
// names it. A module that cannot be loaded has to raise and leave the parent as it was.
TEST_F(FormControls, ClassOfAPackageLoadsOnDemand) {
    // Each row maps a class name to the module that provides it; the second module name does not
    // exist.
    Sql("INSERT INTO ClassModules (ClassName, ModuleName) VALUES ('TFormTestGauge', 'FormTestPackage.so'), "
        "('TFormBrokenGauge', 'NoSuchPackage.so')");
    // Before the load the class is not registered, so it can only come from the module.
    ASSERT_FALSE(FindClass("TFormTestGauge"));
    InitWKControls();
    const qsizetype offered = DesignerList().size();
    TWKPanel parent;
    const QStringList lines = {"object Host: TWKPanel", "  object g1: TFormTestGauge", "    Level = 7", "  end", "end"};
    LoadForm(&parent, lines);
    ASSERT_EQ(parent.ComponentCount(), 1);
    EXPECT_EQ(parent.Components(0)->ClassName(), "TFormTestGauge");
    // The class is not compiled into this program, so Level is read through the Qt property
    // system.
    EXPECT_EQ(parent.Components(0)->Self()->property("Level").toInt(), 7);
    // The package offered its class for design when it was loaded.
    ASSERT_EQ(DesignerList().size(), offered + 1);
    EXPECT_EQ(QString::fromLatin1(DesignerList().last()->className()), "TFormTestGauge");

    // A package that cannot be loaded stops the load before the parent is emptied.
    const QString before = ComponentToString(&parent);
    TDebugOutputCapture log;
    EXPECT_THROW(LoadForm(&parent, {"object Host: TWKPanel", "  object g2: TFormBrokenGauge", "  end", "end"}),
                 Exception);
    // The log line names the module that could not be loaded.
    EXPECT_TRUE(log.Contains("NoSuchPackage.so"));
    EXPECT_EQ(ComponentToString(&parent), before);
}

// Drives a bound sensor label through samples and states, comparing the caption after each poll,
// and then marks the stream stale to see the held value shown as not live.
TEST_F(FormControls, SensorLabelText) {
    TWKStreamList list;
    TSensorDataStream& stream =
        *list.Add(std::make_unique<TSensorDataStream>(101, "Depth", "Данные по глубине", "Depth", 0, false, 100));
    // The data array is registered under GID 101, the same GID given to the label's sensor below,
    // so binding can find it.
    TSensorDataArray* depth = stream.AddSensor(101);
    struct TStep {
        const char* What;
        double Value;
        TSensorState State;
        bool ShowName;
        const char* Caption;
    };
    // Worked through with precision 1: 1234.56 shows as "1234.6 м". A NaN after it shows the last
    // value in brackets, and so does an error sample. With ShowName the name goes first, and 7.25
    // shows as 7.3.
    const TStep steps[] = {
        {"nothing shown yet, bad sample", NAN, ssNormal, false, "?"},
        {"a usable sample", 1234.56, ssNormal, false, "1234.6 м"},
        {"NaN after a shown value", NAN, ssNormal, false, "[1234.6 м]"},
        {"an error sample", 5, ssError, true, "Глубина [1234.6 м]"},
        {"with the name", 7.25, ssNormal, true, "Глубина 7.3 м"},
    };
    TWKSensorLabel label;
    label.Sensor()->SetName("Глубина");
    label.Sensor()->SetUnits("м");
    label.Sensor()->SetPrecision(1);
    label.Sensor()->SetStreamID("Depth");
    label.Sensor()->SetGID(101);
    // The label gets its stream list through this callback; without one it stays unbound and shows
    // "?".
    label.SetStreamSource([&list] { return &list; });
    // Binding resolves the sensor's StreamID and GID to a data array, which the next line checks
    // is the depth array.
    label.BindData();
    ASSERT_EQ(label.Sensor()->YData(), depth);
    // Each step appends a record and sets its last sample and state, applies the ShowName flag,
    // then polls so the label rebuilds its caption.
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.What);
        stream.AddRecord();
        depth->SetLast(s.Value, s.State);
        label.SetShowName(s.ShowName);
        label.Notify(sePoll, nullptr);
        EXPECT_EQ(label.Caption(), QString::fromUtf8(s.Caption));
    }
    // The source is lost: the value held is shown as not live, a newer one as live.
    label.SetShowName(false);
    // Marking the stream stale puts the held 7.3 in brackets. The record added next, with 8.5, is
    // shown without brackets again.
    stream.MarkStale();
    label.Notify(sePoll, nullptr);
    EXPECT_EQ(label.Caption(), "[7.3 м]");
    stream.AddRecord();
    depth->SetLast(8.5, ssNormal);
    label.Notify(sePoll, nullptr);
    EXPECT_EQ(label.Caption(), "8.5 м");
}

// A sensor label is stored as it stands showing "?": what a value shows moves
// neither its stored size nor, right-aligned, its right edge; a caption that
// older forms stored is read and not shown.
TEST_F(FormControls, SensorLabelIsStoredAtRestWhateverItShows) {
    TWKPanel form;
    form.SetName("Form1");
    // The label is owned by the form and placed on it as its parent widget, so it appears in the
    // form's written text.
    auto* label = new TWKSensorLabel(&form);
    label->SetName("sl");
    label->SetParentWidget(&form);
    // Right justification makes any width change grow or shrink the label towards the left.
    label->SetAlignment(TCustomLabel::taRightJustify);
    // Left 100 plus width 65 gives the right edge 165 that the checks below hold on to.
    label->SetBounds(100, 20, 65, 17);
    // This text is taken before any caption is set, and the later writes have to match it.
    const QString rest = ComponentToString(&form);
    // "?" is the caption the label shows at rest, and it sets the bounds kept as atRest.
    label->SetCaption(QStringLiteral("?"));
    const QRect atRest = label->BoundsRect();
    EXPECT_EQ(atRest.left() + atRest.width(), 165) << "right-aligned: the right edge stays";

    // A longer caption widens the label, and with right alignment only its left edge moves, so
    // Left + Width stays 165.
    label->SetCaption(QStringLiteral("Глубина 1234.5 м"));  // what a poll shows
    EXPECT_GT(label->Width(), atRest.width());
    EXPECT_EQ(label->Left() + label->Width(), 165);
    // The caption on display and the width it caused are not written, so the form text still
    // equals the one taken at rest.
    EXPECT_EQ(ComponentToString(&form), rest);

    TWKPanel read;
    // A fresh panel is loaded from the at-rest text split into lines.
    LoadForm(&read, rest.split(QStringLiteral("\r\n")));
    auto* back = read.FindComponentAs<TWKSensorLabel>("sl");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Caption(), "?");
    // The read label comes back with the at-rest bounds, not the widened ones.
    EXPECT_EQ(back->BoundsRect(), atRest);
    EXPECT_EQ(ComponentToString(&read), rest);

    TDebugOutputCapture debug;
    QString older = rest;
    // An old Caption line is inserted after ShowName; the next check makes sure the replacement
    // actually happened.
    older.replace(QStringLiteral("ShowName = False"), QStringLiteral("ShowName = False\r\n    Caption = 'old 12.5'"));
    ASSERT_NE(older, rest);
    TWKPanel old;
    LoadForm(&old, older.split(QStringLiteral("\r\n")));
    auto* fromOld = old.FindComponentAs<TWKSensorLabel>("sl");
    ASSERT_TRUE(fromOld);
    // The old caption is accepted without a log line, as the next check shows, but the label still
    // shows "?".
    EXPECT_EQ(fromOld->Caption(), "?");
    EXPECT_EQ(debug.Count("Error loading form: "), 0) << debug.Lines().join('\n').toStdString();
}

// Checks that a well change message replaces the well part of a label's stream name rather than
// adding to it, and leaves an empty stream name empty.
TEST_F(FormControls, WellChangeRewritesTheLabelsStream) {
    TWKSensorLabel label;
    label.Sensor()->SetStreamID("Depth");
    SendWKMessage(&label, WM_WELLCHANGED, {}, QStringLiteral("W7"));
    EXPECT_EQ(label.Sensor()->StreamID(), "Depth.W7");
    // The second change gives "Depth.W8", not "Depth.W7.W8", so the earlier suffix is replaced.
    SendWKMessage(&label, WM_WELLCHANGED, {}, QStringLiteral("W8"));
    EXPECT_EQ(label.Sensor()->StreamID(), "Depth.W8");
    // Bound by its sensor through the acquisition streams, it stays so.
    TWKSensorLabel bySource;
    // A label with no StreamID keeps it empty after the message.
    SendWKMessage(&bySource, WM_WELLCHANGED, {}, QStringLiteral("W7"));
    EXPECT_EQ(bySource.Sensor()->StreamID(), QString());
}

// Checks that the setup dialogs of a label, a panel, a splitter and a sensor label change nothing
// when they are left without OK, and apply the dialog's fields to the control when OK is clicked.
TEST_F(FormControls, SetupAppliesOnOkOnly) {
    TWKPanel form;
    form.SetName("Form1");
    auto* label = new TWKLabel(&form);
    label->SetName("lbl");
    label->SetParentWidget(&form);
    auto* panel = new TWKPanel(&form);
    panel->SetName("pnl");
    panel->SetParentWidget(&form);
    auto* splitter = new TWKSplitter(&form);
    splitter->SetName("spl");
    splitter->SetParentWidget(&form);
    auto* sensor = new TWKSensorLabel(&form);
    sensor->SetName("sl");
    sensor->SetParentWidget(&form);

    // Cancel: the form text stays as it was.
    const QString untouched = ComponentToString(&form);
    // No script is queued, so each dialog is recorded with its class and title and closes without
    // OK.
    for (IControlDesign* c : {static_cast<IControlDesign*>(label), static_cast<IControlDesign*>(panel),
                              static_cast<IControlDesign*>(splitter), static_cast<IControlDesign*>(sensor)})
        c->Setup();
    EXPECT_EQ(ComponentToString(&form), untouched);
    EXPECT_EQ(UI->ShownDialogs, (QStringList{"TdlgSetupLabel: Настройка текста", "TdlgSetupPanel: Настройка панели",
                                             "TdlgSetupSplitter: Настройка разделителя",
                                             "TdlgSetupSensLabel: Настройка вида параметра"}));

    // ScriptOnce handles the next dialog of this class: it checks that the field is prefilled with
    // the default caption, then edits it and clicks OK.
    ScriptOnce<TdlgSetupLabel>(*UI, "TdlgSetupLabel", [](TdlgSetupLabel& d) {
        EXPECT_EQ(d.leText->Text(), "Текст");
        d.leText->SetText("Нагрузка");
        d.OKBtn->click();
        return DialogResult(d);
    });
    label->Setup();
    EXPECT_EQ(label->Caption(), "Нагрузка");

    ScriptOnce<TdlgSetupPanel>(*UI, "TdlgSetupPanel", [](TdlgSetupPanel& d) {
        // The existing comment reads item 2 of the outer bevel group as raised. Item 1 of the
        // inner group becomes bvLowered, the border box becomes bsSingle, and the colour held by
        // cd is applied.
        EXPECT_EQ(d.rgOuter->ItemIndex(), 2);  // raised
        d.frAlign->SetCtlAlign(TControl::alClient);
        d.rgInner->SetItemIndex(1);
        d.cbBorder->setChecked(true);
        d.cd.Color = clYellow;
        d.OKBtn->click();
        return DialogResult(d);
    });
    panel->Setup();
    EXPECT_EQ(panel->Align(), TControl::alClient);
    EXPECT_EQ(panel->BevelInner(), TPanel::bvLowered);
    EXPECT_EQ(panel->BorderStyle(), TPanel::bsSingle);
    EXPECT_EQ(panel->Color(), clYellow);

    // The sensor description set in Descr is copied into the label's sensor on OK.
    ScriptOnce<TdlgSetupSensLabel>(*UI, "TdlgSetupSensLabel", [](TdlgSetupSensLabel& d) {
        d.Descr.GID = 1200;
        d.Descr.Name = "Обороты ротора";
        d.Descr.Units = "об/мин";
        d.Descr.StreamID = "Time1s";
        // The chosen colour goes to both the sensor's Color and the label's font colour, and item
        // 2 of the text alignment group gives taCenter.
        d.cbColor->SetColor(clRed);
        d.rgTextAlign->SetItemIndex(2);
        d.cbShowName->setChecked(true);
        d.OKBtn->click();
        return DialogResult(d);
    });
    sensor->Setup();
    EXPECT_EQ(sensor->Sensor()->GID(), 1200);
    EXPECT_EQ(sensor->Sensor()->Name(), "Обороты ротора");
    EXPECT_EQ(sensor->Sensor()->StreamID(), "Time1s");
    EXPECT_EQ(sensor->Sensor()->Color(), clRed);
    EXPECT_EQ(sensor->Font()->Color(), clRed);
    EXPECT_TRUE(sensor->ShowName());
    EXPECT_EQ(sensor->Alignment(), TCustomLabel::taCenter);
}

// Checks that with no script the group box and splitter dialogs leave both controls unchanged, and
// that scripted OK applies the caption, the bevel flag and the alignment.
TEST_F(FormControls, GroupBoxAndSplitterSetupApplyOnOk) {
    TWKGroupBox group;
    TWKSplitter splitter;
    const QString untouched = ComponentToString(&group) + ComponentToString(&splitter);
    group.Setup();
    splitter.Setup();
    EXPECT_EQ(ComponentToString(&group) + ComponentToString(&splitter), untouched);

    ScriptOnce<TdlgSetupGroupBox>(*UI, "TdlgSetupGroupBox", [](TdlgSetupGroupBox& d) {
        // The field is prefilled with the group box's starting caption, including its spaces.
        EXPECT_EQ(d.leText->Text(), " Группа ");
        d.leText->SetText("Насосы");
        d.frAlign->SetCtlAlign(TControl::alRight);
        d.OKBtn->click();
        return DialogResult(d);
    });
    group.Setup();
    EXPECT_EQ(group.Caption(), "Насосы");
    EXPECT_EQ(group.Align(), TControl::alRight);

    ScriptOnce<TdlgSetupSplitter>(*UI, "TdlgSetupSplitter", [](TdlgSetupSplitter& d) {
        // The bevel box starts unchecked, matching a fresh splitter.
        EXPECT_FALSE(d.cbBeveled->isChecked());
        d.cbBeveled->setChecked(true);
        d.frAlign->SetCtlAlign(TControl::alLeft);
        d.OKBtn->click();
        return DialogResult(d);
    });
    splitter.Setup();
    EXPECT_TRUE(splitter.Beveled());
    EXPECT_EQ(splitter.Align(), TControl::alLeft);
}

// A picture file of the given format.
QByteArray PictureFile(const char* format) {
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(QColor(0, 128, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Checks that PNG, BMP and JPEG pictures are named by their content and survive a write and read
// of the form text. It also checks that data of a graphic class not drawn here is kept as it was,
// and that malformed data is refused.
TEST_F(FormControls, PictureDataSurvivesTheFormText) {
    struct TCase {
        const char* Format;
        const char* Class;
    };
    for (const TCase& c : {TCase{"png", "TPngImage"}, TCase{"bmp", "TBitmap"}, TCase{"jpg", "TJPEGImage"}}) {
        SCOPED_TRACE(c.Format);
        TWKImage image;
        image.SetName("img");
        image.Picture()->LoadFromData(PictureFile(c.Format));
        // The graphic class name is worked out from the loaded bytes.
        EXPECT_EQ(image.Picture()->GraphicClass(), c.Class);
        const QString text = ComponentToString(&image);
        EXPECT_TRUE(text.contains("Picture.Data = {"));
        std::unique_ptr<TComponentBase> back(StringToComponent(text, nullptr));
        auto* read = qobject_cast<TWKImage*>(back->Self());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->Picture()->Graphic().size(), QSize(4, 3));
        // Writing the read image again gives the same text, so the picture bytes survive
        // unchanged.
        EXPECT_EQ(ComponentToString(read), text);
    }
    // Data of a graphic class that is not drawn here is kept as it was.
    TWKImage meta;
    // The data names a graphic class that is not drawn here, followed by a payload.
    QByteArray emf("\x09TMetafile", 10);
    emf += QByteArray("\x01\x00\x00\x00 EMF", 8);
    meta.Picture()->SetData(emf);
    // Nothing can be drawn from this data, yet Data() returns the bytes exactly as they were set.
    EXPECT_TRUE(meta.Picture()->Graphic().isNull());
    EXPECT_EQ(meta.Picture()->Data(), emf);
    // Malformed data: one line, the rest of the control loads.
    TDebugOutputCapture log;
    // A truncated picture block logs one line, and Left, read before it, still has its value.
    std::unique_ptr<TComponentBase> bad(StringToComponent(
        "object img: TWKImage\r\n  Left = 5\r\n  Picture.Data = {07544269746D6170FFFF}\r\nend\r\n", nullptr));
    EXPECT_EQ(log.Count("Error loading form: "), 1);
    EXPECT_EQ(qobject_cast<TWKImage*>(bad->Self())->Left(), 5);
    // Loading bytes that are not a picture raises, and the picture keeps its earlier data.
    EXPECT_THROW(meta.Picture()->LoadFromData("not a picture"), Exception);
    EXPECT_EQ(meta.Picture()->Data(), emf);
}

// Checks the image's starting flags. It also checks that a picture opened in the setup dialog is
// discarded on Cancel, and that OK takes it along with the alignment and turns stretching back on
// while clearing transparency.
TEST_F(FormControls, ImageSetupTakesThePictureAndStretches) {
    TWKImage image;
    EXPECT_FALSE(image.Center());
    EXPECT_TRUE(image.Stretch());
    EXPECT_FALSE(image.Transparent());
    // Both flags are moved away from their starting values so the OK path can be seen to set them
    // back.
    image.SetStretch(false);
    image.SetTransparent(true);
    QTemporaryDir dir;
    const QString file = dir.filePath("p.png");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(PictureFile("png"));
    f.close();
    const QString untouched = ComponentToString(&image);
    // The stubbed file dialog answers the Open button with this file.
    UI->OpenFileAnswers = {file};
    ScriptOnce<TdlgSetupImage>(*UI, "TdlgSetupImage", [](TdlgSetupImage& d) {
        d.btnOpen->click();
        d.CancelBtn->click();
        return DialogResult(d);
    });
    image.Setup();
    // A picture was opened in the dialog but Cancel was clicked, so nothing changed.
    EXPECT_EQ(ComponentToString(&image), untouched);
    UI->OpenFileAnswers = {file};
    ScriptOnce<TdlgSetupImage>(*UI, "TdlgSetupImage", [](TdlgSetupImage& d) {
        d.btnOpen->click();
        d.frAlign->SetCtlAlign(TControl::alClient);
        d.OKBtn->click();
        return DialogResult(d);
    });
    image.Setup();
    EXPECT_EQ(image.Picture()->GraphicClass(), "TPngImage");
    EXPECT_EQ(image.Align(), TControl::alClient);
    // OK sets Stretch on and Transparent off, even though both had been flipped before the dialog.
    EXPECT_TRUE(image.Stretch());
    EXPECT_FALSE(image.Transparent());
}

// Checks that ActivePageI is ignored outside loading, that the pages dialog adds, drops and
// repositions tabs only on OK, and that the result is written and read back with the same pages,
// order and active page.
TEST_F(FormControls, PagesAddedInTheDialogAreSavedWithTheForm) {
    TWKPanel form;
    form.SetName("Form1");
    auto* pages = new TWKPageControl(&form);
    pages->SetName("pc");
    pages->SetParentWidget(&form);
    for (const char* caption : {"Первая", "Вторая"}) {
        // Each sheet is owned by the form and joins the page control through SetPageControl.
        auto* sheet = new TTabSheet(&form);
        sheet->SetName(caption == std::string("Первая") ? "ts1" : "ts2");
        sheet->SetCaption(caption);
        sheet->SetPageControl(pages);
    }
    pages->SetActivePageIndex(1);

    // Written while not loading, ActivePageI does not change the page.
    pages->SetActivePageI(0);
    EXPECT_EQ(pages->ActivePageIndex(), 1);

    // Cancel changes nothing; OK adds a page first, drops the second and moves the tabs.
    const QString untouched = ComponentToString(&form);
    pages->Setup();
    EXPECT_EQ(ComponentToString(&form), untouched);
    // This answer is used when the dialog asks for the new page's caption.
    UI->InputAnswers.push_back("Новая");
    ScriptOnce<TdlgSetupPages>(*UI, "TdlgSetupPages", [](TdlgSetupPages& d) {
        // Add inserts before the selected row, so the rows become Новая, Первая, Вторая and row 2
        // is Вторая when Delete is clicked.
        d.lbTabs->setCurrentRow(0);
        d.btnAdd->click();                    // before "Первая"
        d.lbTabs->setCurrentRow(2);
        d.btnDelete->click();                 // "Вторая"
        // Item 1 of the tab position group gives tpBottom.
        d.rgTabPos->SetItemIndex(1);
        d.OKBtn->click();
        return DialogResult(d);
    });
    pages->Setup();
    ASSERT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(pages->Pages(0)->Caption(), "Новая");
    EXPECT_EQ(pages->Pages(1)->Caption(), "Первая");
    EXPECT_EQ(pages->TabPosition(), TPageControl::tpBottom);
    // The deleted sheet is removed from the form's components as well, not only from the page
    // control.
    EXPECT_EQ(form.FindComponent("ts2"), nullptr);
    pages->SetActivePageIndex(1);

    // Saved and loaded back: the new page, the order and the active page return.
    const QString text = ComponentToString(&form);
    // The added page is named TabSheet1 and written nested inside pc, at the four-space indent.
    EXPECT_TRUE(text.contains("\r\n    object TabSheet1: TTabSheet\r\n")) << text.toStdString();
    // Visible is not written for any sheet.
    EXPECT_FALSE(text.contains("Visible")) << text.toStdString();
    if (const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        pages->SetBounds(0, 0, 300, 160);
        pages->grab().save(dir + "/TWKPageControl.png");
    }
    std::unique_ptr<TComponentBase> back(StringToComponent(text, nullptr));
    auto* read = back->FindComponentAs<TWKPageControl>("pc");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->PageCount(), 2);
    EXPECT_EQ(read->Pages(0)->Caption(), "Новая");
    EXPECT_EQ(read->Pages(1)->Caption(), "Первая");
    EXPECT_EQ(read->ActivePageIndex(), 1);
    // After the read only the active page is visible, as the next check also shows for the other
    // page.
    EXPECT_TRUE(read->Pages(1)->Visible());
    EXPECT_FALSE(read->Pages(0)->Visible());
    // Writing the read form again gives the same text.
    EXPECT_EQ(ComponentToString(back.get()), text);
}
}  // namespace
