#pragma once
// Layers of a well-log track; they print as a tint on paper and PDF.
#include "PrintFields.h"

#pragma GCC visibility push(default)

namespace Plotmere {

// A layer: an index band of a track, tinting what lies below it.
class TPrintCollector : public TPrintItem {
    Q_OBJECT
    Q_PROPERTY(Colors::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(double Start READ Start WRITE SetStart)
    Q_PROPERTY(double Stop READ Stop WRITE SetStop)
public:
    Q_INVOKABLE explicit TPrintCollector(QObject* owner = nullptr) : TPrintItem(owner) {}
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    double Start() const { return FStart; }
    void SetStart(double v) { FStart = v; }
    double Stop() const { return FStop; }
    void SetStop(double v) { FStop = v; }
    // The colour the layer shows on white paper: Color xor $FFFFFF, the one
    // its dialog offers.
    TColor ShownColor() const { return TColor(int(FColor) ^ 0xFFFFFF); }
    void SetShownColor(TColor v) { FColor = TColor(int(v) ^ 0xFFFFFF); }

    void BuildTree(TTreeView& tree, QTreeWidgetItem* node) override;
    bool DoUserAction(TPrintView* view, TPrintEditActions actions, int x, int y, Qt::KeyboardModifiers shift) override;
    TPrintEditActions GetUserAction(TPrintView* view, int x, int y, Qt::KeyboardModifiers shift) override;
    void Prepare(TRenderDevice&) override {}
    QString PrintClassName() const override { return QStringLiteral("Пласт"); }
    void Render(TRenderDevice& device) override;
    bool Setup(TRenderDevice* device) override;

private:
    TPrintField* Field() const { return qobject_cast<TPrintField*>(GetParent()); }
    TColor FColor = clNavy;
    double FStart = 0, FStop = 0;
};

}  // namespace Plotmere

#pragma GCC visibility pop
