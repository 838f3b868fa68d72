#pragma once
// Track pictures of a well-log document: they follow its range and scale as
// comments do.
#include "PrintFields.h"
#include "PrintPictures.h"

#pragma GCC visibility push(default)

namespace Plotmere {

// A picture inside a track whose top is pinned to an index value.
class TPrintFieldImage : public TPrintImage {
    Q_OBJECT
    Q_PROPERTY(double Position READ Position WRITE SetPosition)
public:
    Q_INVOKABLE explicit TPrintFieldImage(QObject* owner = nullptr) : TPrintImage(owner) {}
    double Position() const { return FPosition; }
    void SetPosition(double v) { FPosition = v; }

    bool AcceptParent(TPrintItem* item) const override { return qobject_cast<TPrintField*>(item) != nullptr; }
    // Made by their add action; a picture on the clipboard becomes a plain one.
    int SupportsClipboardFormat(const QList<int>&) const override { return -1; }
    void BuildTree(TTreeView& tree, QTreeWidgetItem* node) override;
    bool DoUserAction(TPrintView* view, TPrintEditActions actions, int x, int y, Qt::KeyboardModifiers shift) override;
    TPrintEditActions GetUserAction(TPrintView* view, int x, int y, Qt::KeyboardModifiers shift) override;
    void Prepare(TRenderDevice& device) override;
    void Render(TRenderDevice& device) override;

private:
    double FPosition = 0;
};

}  // namespace Plotmere

#pragma GCC visibility pop
