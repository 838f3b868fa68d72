#pragma once
// Input given to a top-level window as the window system gives it: the window
// finds the widget under the point, and focus, shortcuts and event filters
// take part, as they do for a user.
#include "ModalDialogs.h"
#include "StateTree.h"
#include "dlg_SelectParam.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace WindowInput {

// A left click on a point of a widget (its centre when none is given).
inline void ClickInWindow(QWidget& target, QPoint at = QPoint(-1, -1)) {
    if (at.x() < 0) at = target.rect().center();
    QWidget* top = target.window();
    ASSERT_NE(top->windowHandle(), nullptr) << "the window is shown";
    ASSERT_TRUE(target.rect().contains(at));
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, target.mapTo(top, at));
}

// A turn of the wheel over a point of a widget, given to its top-level window,
// which finds the widget under the point (Shift and the like in mods).
inline void WheelInWindow(QWidget& target, QPoint at, QPoint angleDelta, Qt::KeyboardModifiers mods = {}) {
    QWidget* top = target.window();
    ASSERT_NE(top->windowHandle(), nullptr) << "the window is shown";
    const QPointF inWindow(target.mapTo(top, at));
    QWheelEvent wheel(inWindow, top->mapToGlobal(inWindow), QPoint(), angleDelta, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    // From the window system: a wheel the widget under the point leaves goes to its parents.
    // (sendEvent would make it a synthesized one again, as Qt Test knows).
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(top->windowHandle(), &wheel);
}

// In the parameter picker: a click on the curve's name, clear of the check box
// at the row's start, then Space checks it.
inline void CheckInPicker(TdlgSelectParam& dlg, TTreeNode* n) {
    SCOPED_TRACE(n->text(0).toStdString());
    dlg.tvParams->scrollToItem(n);
    const QRect row = dlg.tvParams->visualItemRect(n);
    ClickInWindow(*dlg.tvParams->viewport(),
                  QPoint(std::min(row.right(), dlg.tvParams->viewport()->width()) - 4, row.center().y()));
    EXPECT_EQ(dlg.tvParams->Selected(), n);
    EXPECT_EQ(n->StateIndex(), pnsUnchecked);
    QTest::keyClick(dlg.windowHandle(), Qt::Key_Space);
    EXPECT_EQ(n->StateIndex(), pnsChecked);
}

// The parameter picker answered as a user answers it: shown, every group
// opened, each wanted curve clicked and checked, then OK. What it offered goes
// to offered; look runs once it is shown. Returns the picker's result.
inline int AnswerPicker(QObject* d, const std::function<bool(TTreeNode*)>& wanted, TSensDescrArray& offered,
                        const std::function<void(TdlgSelectParam&)>& look = {}) {
    auto* picker = qobject_cast<TdlgSelectParam*>(d);
    if (!picker) {
        ADD_FAILURE() << "the picker is a TdlgSelectParam";
        return int(mrCancel);
    }
    TdlgSelectParam& dlg = *picker;
    dlg.show();
    offered = dlg.FParams;
    if (look) look(dlg);
    ClickInWindow(*dlg.btnExpand);
    for (TTreeNode* n : dlg.tvParams->Nodes())
        if (wanted(n)) CheckInPicker(dlg, n);
    ClickInWindow(*dlg.OKBtn);
    return DialogResult(dlg);
}

}  // namespace WindowInput
