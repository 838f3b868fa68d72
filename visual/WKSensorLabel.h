#pragma once
// The single-value sensor label: the newest sample of one sensor as text,
// refreshed on every poll of the secondary services.
#include "StdCtrls.h"
#include "WKBusRegistration.h"
#include "WKControlDesign.h"
#include "WKSensorItems.h"
#include "WKServices.h"

#pragma GCC visibility push(default)

class TWKSensorLabel : public TLabel, public IControlDesign, public IControlDesignEx, public IWKNotification {
    Q_OBJECT
    Q_INTERFACES(IControlDesign IControlDesignEx)
    Q_PROPERTY(bool IsDateTime READ IsDateTime WRITE SetIsDateTime)
    Q_PROPERTY(TSensorItem* Sensor READ Sensor WRITE SetSensor)
    Q_PROPERTY(bool ShowName READ ShowName WRITE SetShowName)
    // A form stores the label at rest, showing "?": a live value widens it on
    // the screen, not in the form.
    Q_PROPERTY(int Left READ RestLeft WRITE SetLeft)
    Q_PROPERTY(int Width READ RestWidth WRITE SetWidth)
    Q_PROPERTY(int Height READ RestHeight WRITE SetHeight)
    Q_CLASSINFO("AlwaysStored", "IsDateTime,ShowName")
public:
    Q_INVOKABLE explicit TWKSensorLabel(QObject* owner = nullptr);
    ~TWKSensorLabel() override;

    bool IsDateTime() const { return FIsDateTime; }
    void SetIsDateTime(bool IsDateTime) override { FIsDateTime = IsDateTime; }
    TSensorItem* Sensor() const { return FSensor; }
    // Copies the published fields of item.
    void SetSensor(TSensorItem* item);
    bool ShowName() const { return FShowName; }
    void SetShowName(bool v) { FShowName = v; }
    // The caption is the newest value, never a stored one.
    Q_INVOKABLE bool IsCaptionStored() const { return false; }
    int RestLeft() const { return RestBounds().left(); }
    int RestWidth() const { return RestBounds().width(); }
    int RestHeight() const { return RestBounds().height(); }

    // Where the sensor finds its streams (by default the secondary group's list).
    void SetStreamSource(TStreamSource Source) { FSensor->Binding().SetStreamSource(std::move(Source)); }
    void BindData();
    // The caption for the newest sample (see TSensorItem::NewestText).
    void UpdateText();
    void OnBindStreams(TWKStreamList& Streams) override;
    void OnPoll(TWKServices* Group) override;
    void Setup() override;
    void Loaded() override;

protected:
    // The form's well goes into the sensor's stream ID.
    bool WKMessage(TWKMessage& msg) override;

private:
    QRect RestBounds() const;

    TSensorItem* FSensor;  // owned (Qt child)
    bool FIsDateTime = false;
    bool FShowName = false;
    TBusRegistration FBus{this};
};

#pragma GCC visibility pop
