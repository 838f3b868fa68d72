#pragma once
// One displayed parameter of a data control (a grid item or a label's
// sensor) and the grid's list of them.
#include "Components.h"
#include "Graphics.h"
#include "WKSensDescr.h"
#include "WKSensorBinding.h"

#pragma GCC visibility push(default)

class TSensorItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(double A READ A WRITE SetA)
    Q_PROPERTY(double B READ B WRITE SetB)
    Q_PROPERTY(Colors::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int GID READ GID WRITE SetGID)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Precision READ Precision WRITE SetPrecision)
    Q_PROPERTY(QString StreamID READ StreamID WRITE SetStreamID)
    Q_PROPERTY(QString Units READ Units WRITE SetUnits)
    Q_PROPERTY(QString FormulaText READ FormulaText WRITE SetFormulaText)
public:
    Q_INVOKABLE explicit TSensorItem(TCollection* collection = nullptr);

    double A() const { return FA; }
    void SetA(double v) { FA = v; }
    double B() const { return FB; }
    void SetB(double v) { FB = v; }
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    int GID() const { return FBinding.GID(); }
    void SetGID(int v) { FBinding.SetGID(v); }
    QString Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    int Precision() const { return FPrecision; }
    // Decimals shown: 0 to 15.
    void SetPrecision(int v);
    QString StreamID() const { return FBinding.StreamID(); }
    void SetStreamID(const QString& v) { FBinding.SetStreamID(v); }
    QString Units() const { return FUnits; }
    void SetUnits(const QString& v) { FUnits = v; }
    QString FormulaText() const { return FBinding.FormulaText(); }
    // A different text is stored and, in a grid's list, the item is bound
    // again with the grid's IsDateTime.
    void SetFormulaText(const QString& v);

    // Copies the published fields of another item.
    void Assign(const TPersistent* source) override;
    // Name, factors, GID, precision, units, stream ID and colour of a description.
    void TakeDescription(const TSensDescr& descr);
    // The item as a description (what TakeDescription takes), for setup dialogs.
    TSensDescr Description() const;

    // The item's sensor: identity, binding and newest sample. A grid item
    // binds its formula when it has one; a label or gauge sets its own rules.
    TSensorBinding& Binding() { return FBinding; }
    const TSensorBinding& Binding() const { return FBinding; }
    // The bound array; null when unbound.
    TSensorDataArray* YData() const { return FBinding.Array(); }
    // The newest sample as a label shows it: the formatted value when it is
    // usable (it becomes the last shown text, in brackets when it is not
    // current), else the last shown text in brackets, else "?".
    QString NewestText();

    // The last value text shown, kept for samples that cannot be shown.
    QString FOldValue;

private:
    double FA = 1;
    double FB = 0;
    TColor FColor = clBlack;
    QString FName;
    int FPrecision = 2;
    QString FUnits;
    TSensorBinding FBinding{{.Formulas = true}};
};

class TSensorList : public TCollection {
    Q_OBJECT
public:
    explicit TSensorList(QObject* owner = nullptr) : TCollection(&TSensorItem::staticMetaObject, owner) {}
    TSensorItem* Items(int index) const { return ItemAs<TSensorItem>(index); }
    TSensorItem* Add() { return static_cast<TSensorItem*>(TCollection::Add()); }
};

#pragma GCC visibility pop
