#pragma once
// Mouse actions of the index-anchored items: moving comments and track
// pictures, adding layers, and the undoable addition they share.
#include "PrintActions.h"
#include "PrintFields.h"

#pragma GCC visibility push(default)

namespace Plotmere {

struct TCommentPos {
    QUuid ID;
    TFloatPoint Position, NewPos;
};

// Drags a comment (or a track picture) to a new anchor.
class TPrintMoveCommentAction : public TPrintAction {
public:
    TPrintMoveCommentAction(TPrintDocument* document, TPrintItem* item, TRenderDevice* device);
    QString GetName() const override { return QStringLiteral("Переместить комментарий"); }
    void Finish() override;
    void MouseDown(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseMove(TPrintView* view, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseUp(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void Redo() override;
    void Undo() override;
    const TCommentPos& IDPos() const { return FIDPos; }

protected:
    // The item's screen rectangle.
    virtual QRect ItemRect() const;
    virtual TFloatPoint ReadPosition(TPrintItem& item) const;
    virtual void ApplyPosition(TPrintItem& item, const TFloatPoint& position);
    void Apply(const TFloatPoint& position);

    QPointer<TPrintItem> FItem;
    TRenderDevice* FDevice;
    TPrintView* FView = nullptr;
    QPoint FPrevPos, FOffset;
    TCommentPos FIDPos;
    bool FDown = false;
};

class TPrintMoveFieldImageAction : public TPrintMoveCommentAction {
public:
    using TPrintMoveCommentAction::TPrintMoveCommentAction;
    QString GetName() const override { return QStringLiteral("Переместить изображение"); }

protected:
    QRect ItemRect() const override;
    TFloatPoint ReadPosition(TPrintItem& item) const override;
    void ApplyPosition(TPrintItem& item, const TFloatPoint& position) override;
};

// An item added by a mouse action: undone by freeing it, redone from its text.
class TPrintAddItemAction : public TPrintAction {
public:
    explicit TPrintAddItemAction(TPrintDocument* document) : TPrintAction(TPrintEditActions{saAdd}, document) {}
    void Redo() override;
    void Undo() override;

protected:
    // Records the new item and tells the document.
    void Added(TPrintItem* item);
    QUuid FID, FParentID;
    QString FText;
};

// Drags a layer over a track.
class TPrintAddCollectorAction : public TPrintAddItemAction {
public:
    using TPrintAddItemAction::TPrintAddItemAction;
    QString GetName() const override { return QStringLiteral("Добавить пласт"); }
    void MouseDown(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseMove(TPrintView* view, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseUp(TPrintView* view, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;

private:
    void ToggleBand();
    TPrintView* FView = nullptr;
    QPointer<TPrintField> FField;
    int FStartY = 0, FLastY = 0;
};

// The track under a window point of a view (the innermost), or null.
TPrintField* FieldAt(TPrintView* view, const QPoint& point);

}  // namespace Plotmere

#pragma GCC visibility pop
