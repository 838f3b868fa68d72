#pragma once
// Input given to a top-level window as the window system gives it: the window
// finds the widget under the point, and focus, shortcuts and event filters
// take part, as they do for a user.
#include "dlg_SelectParam.h"

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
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

}  // namespace WindowInput
