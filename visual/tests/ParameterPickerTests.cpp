// The parameter picker over a copy of the default configuration and the
// embedded well database with stored formulas of two subsets.
#include "VisualTestSupport.h"

#include "StallingRelay.h"
#include "StateTree.h"
#include "TestFirebirdServer.h"
#include "WKControls.h"
#include "dlg_FormulaProperties.h"
#include "dlg_SelectParam.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace {
// The visible tree, one line a node, indented by level; checked nodes marked.
QStringList TreeLines(const TStateTreeView& tree) {
    // Walks depth-first in display order. A hidden item returns before its children are visited,
    // so a branch filtered out drops from the list as a whole. Each level adds two spaces, so
    // "Тал. блок" two levels down reads "    Тал. блок", and a checked node gets " [x]" appended.
    QStringList lines;
    // A std::function is needed because the lambda calls itself, and a lambda held in auto cannot
    // name itself inside its own body.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int level) {
        if (item->isHidden()) return;
        // Relies on every item the view holds being a TTreeNode; StateIndex is read from that
        // cast.
        const auto* node = static_cast<TTreeNode*>(item);
        lines << QString(level * 2, QLatin1Char(' ')) + item->text(0) +
                     (node->StateIndex() == pnsChecked ? QStringLiteral(" [x]") : QString());
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), level + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i), 0);
    return lines;
}

// The node at a path of texts ("Данные по глубине/Бурение/Тал. блок").
TTreeNode* NodeAt(const TStateTreeView& tree, const QString& path) {
    // Each part must equal a column-0 text exactly, case included, and the first match at each
    // level wins. Unlike TreeLines, hidden items are found too. A missing part gives nullptr,
    // which the tests check with EXPECT_NE.
    const QStringList parts = path.split(QLatin1Char('/'));
    QTreeWidgetItem* found = nullptr;
    for (const QString& part : parts) {
        QTreeWidgetItem* next = nullptr;
        // While found is still null the search is at the top level.
        const int count = found ? found->childCount() : tree.topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* c = found ? found->child(i) : tree.topLevelItem(i);
            if (c->text(0) == part) next = c;
        }
        if (!next) return nullptr;
        found = next;
    }
    return static_cast<TTreeNode*>(found);
}

// Clicks 3 pixels inside the right end of the row rather than on the state image that
// ClickStateImage looks for, so the row becomes current without changing its check. scrollToItem
// comes first because an item scrolled out of view has no useful visual rectangle.
void ClickText(TStateTreeView& tree, TTreeNode* node) {
    tree.scrollToItem(node);
    const QRect r = tree.visualItemRect(node);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(r.right() - 3, r.center().y()));
}

// Scans the row pixel by pixel along its vertical centre and asks the view whose state image lies
// under each point. It clicks 2 pixels past the first hit. ADD_FAILURE is non-fatal, so the test
// goes on after a miss.
void ClickStateImage(TStateTreeView& tree, TTreeNode* node) {
    tree.scrollToItem(node);
    const QRect r = tree.visualItemRect(node);
    for (int x = r.left(); x < r.right(); ++x)
        if (tree.StateImageAt(QPoint(x, r.center().y())) == node) {
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(x + 2, r.center().y()));
            return;
        }
    ADD_FAILURE() << "no state image on " << node->text(0).toStdString();
}

// A left click on a widget's centre given to its top-level window.
void ClickInWindow(QWidget& target) {
    // The click goes to the top-level window's handle, so it travels through the window's own
    // event dispatch rather than straight to the widget. ASSERT_NE here only leaves this helper,
    // not the calling test.
    QWidget* top = target.window();
    ASSERT_NE(top->windowHandle(), nullptr) << "the window is shown";
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, target.mapTo(top, target.rect().center()));
}

class ParameterPicker : public VisualTest {
protected:
    void SetUp() override {
        VisualTest::SetUp();
        // A small catalogue: three drilling sensors with nested group paths
        // written in two letter cases, and one without a group.
        Sql("DELETE FROM StreamSens WHERE GID NOT IN (101, 102, 103, 1200) OR (StreamIntID = 2 AND GID = 1200)");
        // Sensors 101 and 102 get paths that differ in letter case and a trailing backslash. The
        // expected tree shows both under a single "Бурение/Глубина" branch, written with the first
        // spelling.
        Sql("UPDATE Sensors SET GroupID = 'Бурение\\Глубина' WHERE GID = 101");
        Sql("UPDATE Sensors SET GroupID = 'бурение\\глубина\\' WHERE GID = 102");
        Sql("UPDATE Sensors SET GroupID = 'Бурение' WHERE GID = 103");
        // With no group, the expected tree puts a parameter directly under the time node at level
        // 1, and none appears there under depth.
        Sql("UPDATE Sensors SET GroupID = NULL WHERE GID = 1200");
        OpenWells();
        // Two formulas in subset A and one in B. Only A's "Альфа" and "Ф1" are expected in the
        // tree, in sorted order.
        Wells->PostFormula({"Ф1", "S101*2", "", {}, "A"});
        Wells->PostFormula({"Альфа", "S102+1", "", {}, "A"});
        Wells->PostFormula({"Чужая", "S103", "", {}, "B"});
    }
    // The picker the way the sensor grid uses it, over subset A.
    static int RunMulti(TdlgSelectParam& dlg) {
        // ssFormulas adds the "Формулы" branch and the formula editor button. FFormulaSubset picks
        // which stored formulas are listed and which subset new ones get.
        dlg.Selection = {ssTime, ssDepth, ssFormulas};
        dlg.FFormulaSubset = "A";
        return dlg.Execute();
    }
};

TEST_F(ParameterPicker, ParameterPickerEndToEnd) {
    // Both data branches repeat the same group layout. A formula branch is listed last, and its
    // entries are sorted.
    const QStringList full{"Данные по времени (1 с)",
                           "  Обороты ротора",
                           "  Бурение",
                           "    Тал. блок",
                           "    Глубина",
                           "      Глубина",
                           "      Над забоем",
                           "Данные по глубине",
                           "  Бурение",
                           "    Тал. блок",
                           "    Глубина",
                           "      Глубина",
                           "      Над забоем",
                           "Формулы",
                           "  Альфа",
                           "  Ф1"};
    // Counts editor openings, so the test can prove each of the two button clicks used exactly one
    // scripted editor.
    int formulaDialogs = 0;
    // The first editor is filled in and then cancelled, so its name "Гамма" must never reach the
    // database. It also checks that a new formula inherits subset A from the picker.
    ScriptOnce<TdlgFormulaProperties>(*UI, "TdlgFormulaProperties", [&](TdlgFormulaProperties& f) {
        ++formulaDialogs;
        EXPECT_EQ(f.Row().SUBSET, "A");
        f.dbeName->setText("Гамма");
        f.dbmText->setPlainText("S101");
        f.CancelBtn->click();
        return DialogResult(f);
    });
    ScriptOnce<TdlgFormulaProperties>(*UI, "TdlgFormulaProperties", [&](TdlgFormulaProperties& f) {
        ++formulaDialogs;
        f.dbeName->setText("Бета");
        f.dbmText->setPlainText("S101 + S102");
        f.dbmDescr->setPlainText("сумма");
        f.OKBtn->click();
        return DialogResult(f);
    });

    TSensDescrArray chosen;
    // The script runs once the picker's Execute shows it. It drives the widgets and hands back the
    // dialog's result as Execute's return.
    ScriptOnce<TdlgSelectParam>(*UI, "TdlgSelectParam", [&](TdlgSelectParam& dlg) {
        dlg.show();
        TStateTreeView& tree = *dlg.tvParams;
        EXPECT_FALSE(dlg.cbPrimary->isVisible());  // not the acquisition program
        EXPECT_TRUE(dlg.btnFormulaEditor->isVisible());
        EXPECT_EQ(TreeLines(tree), full);
        // In this multi-choice mode, OK stays off until some node is checked; merely selecting a
        // node does not enable it.
        EXPECT_EQ(tree.Selected(), tree.TopNode());
        EXPECT_FALSE(dlg.OKBtn->isEnabled());  // nothing checked yet

        // A cancelled formula leaves no row; a confirmed one is listed.
        dlg.btnFormulaEditor->click();
        EXPECT_EQ(TreeLines(tree), full);
        dlg.btnFormulaEditor->click();
        EXPECT_EQ(TreeLines(tree).mid(13), (QStringList{"Формулы", "  Альфа", "  Бета", "  Ф1"}));

        TTreeNode* timeBlock = NodeAt(tree, "Данные по времени (1 с)/Бурение/Глубина/Над забоем");
        // Check, uncheck, check: OK follows each toggle, and the odd number of clicks leaves the
        // node checked.
        ClickStateImage(tree, timeBlock);
        EXPECT_EQ(timeBlock->StateIndex(), pnsChecked);
        EXPECT_TRUE(dlg.OKBtn->isEnabled());
        ClickStateImage(tree, timeBlock);
        EXPECT_FALSE(dlg.OKBtn->isEnabled());
        ClickStateImage(tree, timeBlock);
        // Space toggles the current node, giving the keyboard path to a check.
        ClickText(tree, NodeAt(tree, "Формулы/Ф1"));
        QTest::keyClick(&tree, Qt::Key_Space);
        ClickText(tree, NodeAt(tree, "Формулы"));
        QTest::keyClick(&tree, Qt::Key_Space);  // a group has no check box
        EXPECT_EQ(NodeAt(tree, "Формулы")->StateIndex(), pnsNone);

        // Typing reloads nothing until the timer fires; then once, and the
        // checks made before are kept.
        const QStringList before = TreeLines(tree);
        for (const char* typed : {"г", "гл", "глу", " ГЛУБ"}) dlg.edFilter->setText(QString::fromUtf8(typed));
        EXPECT_TRUE(dlg.tmrUpdateTree->isActive());
        EXPECT_EQ(dlg.tmrUpdateTree->interval(), 250);
        EXPECT_EQ(TreeLines(tree), before);
        // Calls the timer's slot directly instead of waiting, so the reload happens at a known
        // point.
        dlg.tmrUpdateTreeTimer();
        EXPECT_FALSE(dlg.tmrUpdateTree->isActive());
        // The filter keeps each matching parameter plus the groups on its path. "Над забоем" is
        // hidden although its group "Глубина" matches, and so is "Тал. блок".
        EXPECT_EQ(TreeLines(tree), (QStringList{"Данные по времени (1 с)", "  Бурение", "    Глубина", "      Глубина",
                                                "Данные по глубине", "  Бурение", "    Глубина", "      Глубина"}));
        // This parameter is checked while the filter is active; a later assertion shows the check
        // survives clearing the filter.
        ClickText(tree, NodeAt(tree, "Данные по глубине/Бурение/Глубина/Глубина"));
        QTest::keyClick(&tree, Qt::Key_Space);
        dlg.edFilter->setText("");
        dlg.tmrUpdateTreeTimer();
        // Checks made before, during and after filtering all survive the reload, listed in tree
        // order.
        EXPECT_EQ(TreeLines(tree).filter("[x]"), (QStringList{"      Над забоем [x]", "      Глубина [x]", "  Ф1 [x]"}));
        EXPECT_TRUE(dlg.OKBtn->isEnabled());
        dlg.OKBtn->click();
        return DialogResult(dlg);
    });
    {
        // The result is copied out inside this scope, so the assertions below do not depend on the
        // dialog object.
        TdlgSelectParam dlg;
        ASSERT_EQ(RunMulti(dlg), mrOk);
        chosen = dlg.GetSensDescriptions();
    }
    EXPECT_EQ(formulaDialogs, 2);
    ASSERT_EQ(chosen.size(), 3);
    // Results come in tree order: the time branch (sensor 102), then depth (101), then the
    // formula.
    EXPECT_EQ(chosen[0].GID, 102);
    EXPECT_EQ(chosen[0].StreamID, "Time1s");
    EXPECT_EQ(chosen[1].GID, 101);
    EXPECT_EQ(chosen[1].StreamID, "Depth");
    // A formula result carries its name as Name and FullName, its text as StrID, the "Формулы"
    // group and the calculated flag. Its colour must fall within 24-bit RGB.
    EXPECT_EQ(chosen[2].Name, "Ф1");
    EXPECT_EQ(chosen[2].FullName, "Ф1");
    EXPECT_EQ(chosen[2].StrID, "S101*2");
    EXPECT_EQ(chosen[2].Group, "Формулы");
    EXPECT_EQ(chosen[2].Flags, TSensorFlags{sfCalculated});
    EXPECT_EQ(chosen[2].Precision, 5);
    EXPECT_GE(chosen[2].Color, 0);
    EXPECT_LE(chosen[2].Color, 0xFFFFFF);

    QStringList names;
    // The stored rows are sorted before comparison because Formulas' order is not asserted. "Бета"
    // keeps its description, and an empty description still leaves a trailing colon.
    for (const TFormulaRow& r : Wells->Formulas("A")) names << r.FORMULANAME + ":" + r.FORMULATEXT + ":" + r.DESCRIPTION;
    names.sort();
    EXPECT_EQ(names, (QStringList{"Альфа:S102+1:", "Бета:S101 + S102:сумма", "Ф1:S101*2:"}));
    EXPECT_TRUE(UI->ShownDialogs.contains("TdlgFormulaProperties: Свойства формулы"));
}

// Single choice: SelectParameter returns one descriptor and a bool.
TEST_F(ParameterPicker, SingleChoiceNeedsAParameterNode) {
    UI->ScriptDialog("TdlgSelectParam", [](QObject* d) {
        auto& dlg = *qobject_cast<TdlgSelectParam*>(d);
        dlg.show();
        TStateTreeView& tree = *dlg.tvParams;
        // Time and depth with the foremost stream, no formulas.
        EXPECT_EQ(TreeLines(tree).first(), "Данные по времени (1 с)");
        EXPECT_FALSE(TreeLines(tree).contains("Формулы"));
        EXPECT_FALSE(dlg.btnFormulaEditor->isVisible());
        EXPECT_EQ(tree.Selected(), tree.TopNode());
        EXPECT_FALSE(dlg.OKBtn->isEnabled());
        // Selecting a group leaves OK off. Selecting a parameter node enables OK, and that node
        // never gets a check state.
        ClickText(tree, NodeAt(tree, "Данные по глубине/Бурение"));
        EXPECT_FALSE(dlg.OKBtn->isEnabled());
        TTreeNode* block = NodeAt(tree, "Данные по глубине/Бурение/Тал. блок");
        EXPECT_EQ(block->StateIndex(), pnsNone);
        ClickText(tree, block);
        EXPECT_TRUE(dlg.OKBtn->isEnabled());
        // A double-click on the parameter closes the picker with OK, which makes SelectParameter
        // return true.
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(block).center());
        return DialogResult(dlg);
    });
    TSensDescr chosen;
    ASSERT_TRUE(SelectParameter({ssDepth, ssTime, ssForemostStream}, chosen));
    EXPECT_EQ(chosen.GID, 103);
    EXPECT_EQ(chosen.StreamID, "Depth");
    EXPECT_EQ(chosen.Name, "Тал. блок");

    UI->ScriptDialog("TdlgSelectParam", [](QObject* d) {
        auto& dlg = *qobject_cast<TdlgSelectParam*>(d);
        dlg.CancelBtn->click();
        return DialogResult(dlg);
    });
    // Cancel returns false and leaves the cleared descriptor untouched.
    chosen = {};
    EXPECT_FALSE(SelectParameter({ssDepth}, chosen));
    EXPECT_EQ(chosen, TSensDescr{});
}

TEST_F(ParameterPicker, CustomSourceProfilesAndFailures) {
    // A custom source replaces the configuration; only the group path counts
    // without both time and depth.
    TSensDescr a;
    a.GID = 7;
    a.Name = "Zeta";
    // The backslash in Group splits into nested nodes, here "Г" and then "Подгруппа".
    a.Group = "Г\\Подгруппа";
    TSensDescr b = a;
    b.GID = 8;
    b.Name = "alpha";
    QStringList profilesAsked;
    const TGetCustomParams source = [&](const QString& profile) {
        profilesAsked << profile;
        return TSensDescrArray{a, b};
    };
    UI->ScriptDialog("TdlgSelectParam", [](QObject* d) {
        auto& dlg = *qobject_cast<TdlgSelectParam*>(d);
        EXPECT_TRUE(dlg.cbPrimary->isHidden());
        EXPECT_EQ(dlg.cbProfile->itemText(0), SEmptyProfile);
        // The profile box is hidden exactly when it offers at most its first, empty entry.
        EXPECT_EQ(dlg.cbProfile->isHidden(), dlg.cbProfile->count() <= 1);
        EXPECT_EQ(TreeLines(*dlg.tvParams), (QStringList{"Г", "  Подгруппа", "    Zeta", "    alpha"}) )
            << "locale order is case-sensitive";
        // Returning mrCancel without touching the dialog makes SelectParameters return false.
        return mrCancel;
    });
    TSensDescrArray chosen;
    EXPECT_FALSE(SelectParameters({ssTime, ssForemostStream}, chosen, source));
    EXPECT_EQ(profilesAsked, QStringList{QString()});

    // An empty list leaves OK disabled.
    UI->ScriptDialog("TdlgSelectParam", [](QObject* d) {
        auto& dlg = *qobject_cast<TdlgSelectParam*>(d);
        EXPECT_EQ(dlg.tvParams->topLevelItemCount(), 0);
        EXPECT_FALSE(dlg.OKBtn->isEnabled());
        return mrCancel;
    });
    // An empty source yields no top-level items at all.
    EXPECT_FALSE(SelectParameters({ssTime}, chosen, [](const QString&) { return TSensDescrArray{}; }));

    // A failing source reaches the caller; no dialog is shown or left behind.
    UI->ShownDialogs.clear();
    EXPECT_THROW(SelectParameters({ssTime}, chosen, [](const QString&) -> TSensDescrArray {
                     throw Exception("источник недоступен");
                 }),
                 Exception);
    EXPECT_TRUE(UI->ShownDialogs.isEmpty());
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TdlgSelectParam*>(w), nullptr);
}

TEST_F(ParameterPicker, NewFormulaKeepsOtherPendingWorkApart) {
    // Other work pending on the well database's main transaction.
    Wells->dbWells().Transaction();
    Wells->PostFormula({"Незавершённая", "S1", "", {}, "A"});
    ScriptOnce<TdlgFormulaProperties>(*UI, "TdlgFormulaProperties", [](TdlgFormulaProperties& f) {
        // A taken name gets a message, and result 0 shows the editor did not close. The second OK,
        // with a new name, saves.
        f.dbeName->setText("Ф1");  // taken: reported, the dialog stays open
        f.dbmText->setPlainText("S103");
        f.OKBtn->click();
        EXPECT_EQ(f.result(), 0);
        f.dbeName->setText("Новая");
        f.OKBtn->click();
        return DialogResult(f);
    });
    ScriptOnce<TdlgSelectParam>(*UI, "TdlgSelectParam", [](TdlgSelectParam& dlg) {
        // The picker is cancelled, yet the formula made from it stays stored.
        dlg.btnFormulaEditor->click();
        return int(mrCancel);
    });
    TdlgSelectParam dlg;
    dlg.Selection = {ssDepth, ssFormulas};
    dlg.FFormulaSubset = "A";
    EXPECT_EQ(dlg.Execute(), mrCancel);
    EXPECT_EQ(UI->Messages, QStringList{"Формула с таким названием уже существует"});
    // After the rollback, "Незавершённая" is gone while "Новая" remains, so the new formula was
    // committed apart from the main transaction.
    Wells->dbWells().Rollback();
    QStringList names;
    for (const TFormulaRow& r : Wells->Formulas("A")) names << r.FORMULANAME;
    names.sort();
    EXPECT_EQ(names, (QStringList{"Альфа", "Новая", "Ф1"}));
}
// A formula made while picking rebuilds the tree: the ticks and the groups the
// user opened stay, and OK follows what is checked.
TEST_F(ParameterPicker, NewFormulaKeepsTheChecksAndOpenGroups) {
    // Two editor scripts are queued, each used once. round is captured by value so each lambda
    // keeps its own name.
    for (int round = 0; round < 2; ++round)
        ScriptOnce<TdlgFormulaProperties>(*UI, "TdlgFormulaProperties", [round](TdlgFormulaProperties& f) {
            f.dbeName->setText(round == 0 ? "Бета" : "Гамма");
            f.dbmText->setPlainText("S101 + S102");
            f.OKBtn->click();
            return DialogResult(f);
        });
    ScriptOnce<TdlgSelectParam>(*UI, "TdlgSelectParam", [](TdlgSelectParam& dlg) {
        dlg.show();
        TStateTreeView& tree = *dlg.tvParams;
        // Nothing checked: a new formula leaves OK off.
        dlg.btnFormulaEditor->click();
        EXPECT_FALSE(dlg.OKBtn->isEnabled());

        TTreeNode* group = NodeAt(tree, "Данные по глубине/Бурение");
        // The depth branch and its "Бурение" group are opened, while the time branch stays closed,
        // so the rebuild can be checked for both states.
        tree.expandItem(NodeAt(tree, "Данные по глубине"));
        tree.expandItem(group);
        ClickStateImage(tree, NodeAt(tree, "Данные по глубине/Бурение/Тал. блок"));
        ClickStateImage(tree, NodeAt(tree, "Формулы/Ф1"));
        const QStringList checked = TreeLines(tree).filter("[x]");
        EXPECT_EQ(checked.size(), 2);
        // The second editor ("Гамма") rebuilds the tree. The two checks and the open or closed
        // state of each branch must come through unchanged.
        dlg.btnFormulaEditor->click();
        EXPECT_EQ(TreeLines(tree).filter("[x]"), checked);
        EXPECT_NE(NodeAt(tree, "Формулы/Гамма"), nullptr);
        EXPECT_TRUE(NodeAt(tree, "Данные по глубине")->isExpanded());
        EXPECT_TRUE(NodeAt(tree, "Данные по глубине/Бурение")->isExpanded());
        EXPECT_FALSE(NodeAt(tree, "Данные по времени (1 с)")->isExpanded());
        EXPECT_TRUE(dlg.OKBtn->isEnabled());
        dlg.OKBtn->click();
        return DialogResult(dlg);
    });
    TdlgSelectParam dlg;
    ASSERT_EQ(RunMulti(dlg), mrOk);
    const TSensDescrArray chosen = dlg.GetSensDescriptions();
    ASSERT_EQ(chosen.size(), 2);
    // The depth parameter precedes the formula, following tree order.
    EXPECT_EQ(chosen[0].GID, 103);
    EXPECT_EQ(chosen[0].StreamID, "Depth");
    EXPECT_EQ(chosen[1].Name, "Ф1");
}

// The formula editor opens the well database for itself. With its server
// not answering (behind a relay that forwards nothing) or stopped, "ƒ" tells
// why within the answer time-out, and the picker goes on.
TEST_F(ParameterPicker, AddingAFormulaWithTheServerAwayIsTold) {
    // The rest of the test needs a local Firebird server binary; without one it skips rather than
    // fails.
    if (!FirebirdServerInstalled())
        GTEST_SKIP() << "The Firebird server (firebird3.0-server) is not installed.";
    TTestFirebirdServer server;
    server.Start();
    // Start can fail with a fatal assertion, and returning here avoids using a server that did not
    // start.
    if (HasFatalFailure()) return;
    // The relay sits in front of the server's port. Stall(true) makes it forward nothing while
    // keeping connections open.
    TStallingRelay relay(server.Port());
    ASSERT_NE(relay.Port(), 0);
    // The well module is dropped and reopened against the relay's port, so every later connection
    // goes through the relay.
    Wells.reset();
    TdmWells::SetRemoteComputerName(QStringLiteral("127.0.0.1/%1").arg(relay.Port()));
    OpenWells();
    ASSERT_TRUE(Wells->Connected());
    Wells->PostFormula({"На сервере", "S101", "", {}, "A"});

    struct Case {
        const char* name;
        std::function<void()> away;
    };
    const Case cases[] = {
        {"the server does not answer", [&relay] { relay.Stall(true); }},
        {"the server stopped", [&server] { server.Stop(); }},
    };
    // Each case starts with the relay forwarding again, a fresh connection if the previous case
    // lost it, and empty logs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay.Stall(false);
        if (!Wells->Connected()) Wells->Reconnect();
        UI->Messages.clear();
        UI->ShownDialogs.clear();
        // c is captured by reference; that is sound here because RunMulti runs within the same
        // loop iteration.
        ScriptOnce<TdlgSelectParam>(*UI, "TdlgSelectParam", [&c, this](TdlgSelectParam& dlg) {
            dlg.show();
            EXPECT_NE(NodeAt(*dlg.tvParams, "Формулы/На сервере"), nullptr) << "the server's formulas are offered";
            // The server is taken away only after the picker has loaded its formulas, so just the
            // editor's own database opening meets the outage.
            c.away();
            QElapsedTimer took;
            took.start();
            ClickInWindow(*dlg.btnFormulaEditor);
            // Five seconds bounds the click; a hang on the unanswering server would exceed it.
            EXPECT_LT(took.elapsed(), 5000) << "the click waited for the server";
            EXPECT_EQ(UI->Messages, QStringList{"Формула не добавлена: база данных скважин недоступна: сервер недоступен"});
            // The picker goes on: a parameter is checked and taken.
            TTreeNode* block = NodeAt(*dlg.tvParams, "Данные по глубине/Бурение/Тал. блок");
            EXPECT_NE(block, nullptr);
            if (block) ClickStateImage(*dlg.tvParams, block);
            EXPECT_TRUE(dlg.OKBtn->isEnabled());
            ClickInWindow(*dlg.OKBtn);
            return DialogResult(dlg);
        });
        TdlgSelectParam dlg;
        ASSERT_EQ(RunMulti(dlg), mrOk);
        // No editor dialog may appear when its database cannot be opened.
        EXPECT_FALSE(UI->ShownDialogs.join('\n').contains("TdlgFormulaProperties")) << "no editor without the database";
        const TSensDescrArray chosen = dlg.GetSensDescriptions();
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen[0].GID, 103);
        // The failed attempt must also leave the well module marked as lost.
        EXPECT_TRUE(Wells->Lost()) << "the well module learnt that its server is away";
    }
}
}  // namespace
