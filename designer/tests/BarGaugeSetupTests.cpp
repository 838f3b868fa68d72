// The bar gauge's setup form as the designer opens it (the gauge package is
// loaded by class name, so the form is reached through its widgets).
#include "DesignerAppFixture.h"
#include "EditControls.h"
#include "ModalDialogs.h"
#include "StateTree.h"
#include "dlg_SelectParam.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

namespace {

using BarGaugeSetup = TDesignerAppTest;

// Searches every push button under form for an exact caption match and returns the first found, or
// null when none has it.
QPushButton* ButtonOf(QWidget* form, const QString& caption) {
    for (auto* b : form->findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

// Puts a 45-character name into the catalogue and picks a parameter on a new bar gauge's setup
// form. The test then expects the picked name in bold and four colour swatches whose sizes did not
// change and that are each at least 24 pixels wide.
TEST_F(BarGaugeSetup, ColourSwatchesStayVisibleAfterALongParameterName) {
    // The longest name the catalogue allows (45 characters), bold in the form.
    const QString longName = QStringLiteral("Давление на входе в манифольд буровых насосов");
    ASSERT_EQ(longName.size(), 45);
    // Written straight into the local database before the gauge is inserted, so anything that
    // reads this sensor's name afterwards gets the long one.
    Service->dbService().Exec(QStringLiteral("UPDATE Sensors SET FullName = '%1' WHERE GID = 1200").arg(longName));
    // Exactly one control selected means the new gauge is what the setup command later opens.
    Insert(QStringLiteral("Линейный индикатор"), {16, 16}, {216, 56});
    ASSERT_EQ(Selected().size(), 1);

    // A double click on the row chooses it (the first click selects it).
    UI->ScriptDialogOnce(QStringLiteral("TdlgSelectParam"), [](QObject* d) {
        // The handler shows the dialog itself, so the tree has the geometry that visualItemRect
        // and the clicks need.
        auto& p = *static_cast<TdlgSelectParam*>(d);
        p.show();
        const auto nodes = p.tvParams->Nodes();
        const auto rpm = std::find_if(nodes.begin(), nodes.end(),
                                      [](TTreeNode* n) { return n->text(0) == QStringLiteral("Обороты ротора"); });
        // With no such row the dialog is cancelled; shownName then stays empty and the assertion
        // after the setup click reports what was shown.
        if (rpm == nodes.end()) return int(mrCancel);
        // Without scrolling, the row's rectangle could lie outside the viewport and the clicks
        // would miss it.
        p.tvParams->scrollToItem(*rpm);
        QTest::mouseClick(p.tvParams->viewport(), Qt::LeftButton, {}, p.tvParams->visualItemRect(*rpm).center());
        QTest::mouseDClick(p.tvParams->viewport(), Qt::LeftButton, {}, p.tvParams->visualItemRect(*rpm).center());
        return DialogResult(p);
    });
    // A swatch hidden after the pick is recorded as an empty QSize, so it compares unequal to its
    // size before.
    QList<QSize> before, after;
    QString shownName;
    UI->ScriptDialogOnce(QStringLiteral("TfmWKGaugeDsgnSetup"), [&](QObject* d) {
        auto* form = qobject_cast<QDialog*>(d);
        form->show();
        // When the form is never exposed, before and after stay empty and the count check of 4
        // fails.
        if (!QTest::qWaitForWindowExposed(form)) return int(mrCancel);
        const QList<TShape*> swatches = form->findChildren<TShape*>();
        for (TShape* s : swatches) before << s->size();
        QPushButton* pick = ButtonOf(form, QStringLiteral("Выбор..."));
        if (!pick) return int(mrCancel);
        // Pressed through the window handle, at the button's centre mapped into form coordinates,
        // as the window system would deliver it; this is expected to open the parameter dialog
        // scripted above.
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, pick->mapTo(form, pick->rect().center()));
        // Lets the form react to the chosen parameter before the swatch sizes are read again.
        QApplication::processEvents();
        for (TShape* s : swatches) after << (s->isVisible() ? s->size() : QSize());
        for (auto* l : form->findChildren<QLabel*>())
            if (l->font().bold() && l->text() == longName) shownName = l->text();
        const QImage shot = form->grab().toImage();
        // The screenshot is written only when WK_TEST_ARTIFACTS names a folder, which is made
        // first when missing.
        if (const QString dir = qEnvironmentVariable("WK_TEST_ARTIFACTS"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.save(dir + QStringLiteral("/bar-gauge-setup-long-name.png"));
        }
        ButtonOf(form, QStringLiteral("Отмена"))->click();
        return DialogResult(*form);
    });
    // "Свойства компонента" on the toolbar, clicked in the strip's window.
    QWidget* button = Main->tbMain->widgetForAction(Main->actSetup);
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(Main->windowHandle(), Qt::LeftButton, {}, button->mapTo(Main.get(), button->rect().center()));
    ASSERT_EQ(shownName, longName) << "the picked parameter is not shown: " << UI->ShownDialogs.join(';').toStdString() << " " << UI->Messages.join(';').toStdString();
    ASSERT_EQ(before.size(), 4);
    EXPECT_EQ(after, before) << "a swatch changed its size";
    for (const QSize& s : after) EXPECT_GE(s.width(), 24);
}

}  // namespace
