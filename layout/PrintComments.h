#pragma once
// Comments of a well-log track: texts whose anchor is an index value, held
// by the track's comments root. The track converts their positions, so they
// follow every change of the document's range or scale.
#include "PrintFields.h"
#include "PrintInplaceEditor.h"

#pragma GCC visibility push(default)

namespace Plotmere {

class TPrintComment;

// A position text of a time document: a date and time, or a time of day
// alone (taken on today's date).
bool ReadCommentTime(const QString& text, TDateTime today, TDateTime& value);

// The container of a track's comments.
class TPrintCommentsRoot : public TPrintItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPrintCommentsRoot(QObject* owner = nullptr);
    QList<TPrintComment*> Comments() const;

    bool AcceptItem(TPrintItem* item) const override;
    bool AcceptParent(TPrintItem* item) const override;
    void BuildTree(TTreeView& tree, QTreeWidgetItem* node) override;
    // A pasted root merges its comments into the track's own root.
    void Paste(TPrintItem* rootItem, QStringList& pasted) override;
    bool Setup(TRenderDevice* device) override;
    // Lines "position<Tab>text" become comments; other lines are skipped.
    void TryConvertTextToObjects(const QString& text, QList<TPrintItem*>& objects) override;
};

class TPrintComment : public TPrintItem {
    Q_OBJECT
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)
    Q_PROPERTY(TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(bool Clip READ Clip WRITE SetClip)
    Q_PROPERTY(int TextAngle READ TextAngle WRITE SetTextAngle)
    Q_PROPERTY(TTextAlign TextAlign READ TextAlign WRITE SetTextAlign)
    Q_PROPERTY(double XOffset READ XOffset WRITE SetXOffset)
    Q_PROPERTY(double YOffset READ YOffset WRITE SetYOffset)
public:
    enum TTextAlign { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TTextAlign)

    Q_INVOKABLE explicit TPrintComment(QObject* owner = nullptr);
    // At a point in millimetres of the owner root's track.
    TPrintComment(QObject* owner, const TFloatPoint& position);
    ~TPrintComment() override;
    TPrintInplaceTextEditor* Editor() const { return FEditor; }
    void BeginInplaceEdit(TPrintView* view) override;
    // An emptied text deletes the comment, undoably.
    void EndInplaceEdit() override;
    void OnDetachView(TPrintView* view) override;

    QString Comment() const { return FComment; }
    void SetComment(const QString& v) { FComment = v; }
    TFont* Font() const { return FFont; }
    void SetFont(TFont* v) { FFont->Assign(v); }
    bool Clip() const { return FClip; }
    void SetClip(bool v) { FClip = v; }
    int TextAngle() const { return FTextAngle; }
    void SetTextAngle(int v) { FTextAngle = v; }
    TTextAlign TextAlign() const { return FTextAlign; }
    void SetTextAlign(TTextAlign v) { FTextAlign = v; }
    double XOffset() const { return FXOffset; }
    void SetXOffset(double v) { FXOffset = v; }
    double YOffset() const { return FYOffset; }
    void SetYOffset(double v) { FYOffset = v; }

    // The track the comment belongs to (its root's parent).
    TPrintField* Field() const;
    // The anchor in millimetres: the track's left + XOffset, the index YOffset.
    TFloatPoint GetAbsFPos() const;
    // The text block's size in millimetres.
    QSizeF GetSizeMM(const TRenderDevice& device) const;
    QRect GetAbsMMBounds(const TRenderDevice& device) const;
    // The text block on the screen, in window pixels.
    QRect GetAbsBounds(const TScreenDevice& device) const;

    bool DoUserAction(TPrintView* view, TPrintEditActions actions, int x, int y, Qt::KeyboardModifiers shift) override;
    TPrintEditActions GetUserAction(TPrintView* view, int x, int y, Qt::KeyboardModifiers shift) override;
    bool IsPointInItem(const TFloatPoint& point) const override;
    void Prepare(TRenderDevice& device) override;
    void Render(TRenderDevice& device) override;
    bool Setup(TRenderDevice* device) override;

private:
    QStringList Lines() const;

    QString FComment;
    TFont* FFont;
    bool FClip = true;
    int FTextAngle = 0;
    TTextAlign FTextAlign = taLeftJustify;
    double FXOffset = 0, FYOffset = 0;
    QPointer<TPrintInplaceTextEditor> FEditor;
    QPointer<TPrintView> FEditView;
};

}  // namespace Plotmere

#pragma GCC visibility pop
