/*
 * Builds the comment dialog from a text row and a colour group tied to a colour dialog, with black
 * as the starting colour. It hands out one shared instance, made on first request and deleted at
 * application shutdown.
 */
#include "dlg_InputComment.h"

#include "ColorPreview.h"
#include "EditControls.h"
#include "Swatchbox.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>

TdlgInputComment::TdlgInputComment(QWidget* parent) : TSetupDialog(QStringLiteral("Ввод комментария"), parent) {
    edComment = new QLineEdit(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Комментарий"), edComment);
    Body()->addLayout(form);
    Body()->addWidget(CreateColorGroup(this, shColor, cbColor, btnColor));
    BindColorPreview(*shColor, *cbColor, *btnColor, cd, Qt::LeftButton);
    cbColor->SetColor(clBlack);
}

void TdlgInputComment::showEvent(QShowEvent* e) {
    TSetupDialog::showEvent(e);
    edComment->setFocus();
    edComment->selectAll();
}

namespace {
// The guarded pointer turns null if the dialog is destroyed elsewhere, so the next request builds
// a new one instead of returning a dangling reference.
QPointer<TdlgInputComment> CommentDialog;
void FreeCommentDialog() { delete CommentDialog.data(); }
}  // namespace

TdlgInputComment& dlgInputComment() {
    if (!CommentDialog) {
        CommentDialog = new TdlgInputComment;
        qAddPostRoutine(FreeCommentDialog);
    }
    return *CommentDialog;
}
