#pragma once
// A listener's place on the notifier of the secondary group, held for the
// listener's lifetime: taken when the group exists, given back by the
// destructor, and nothing to give back when the group went first.
#include <QPointer>

#pragma GCC visibility push(default)

class QObject;
class TObjectNotifierService;

class TBusRegistration {
public:
    enum class TWhen { Now, Later };
    // Listener implements IWKNotification. Now: registers at once when the
    // secondary services exist (a control); Later: when Register is called (a
    // module that joins the bus once the group is there).
    explicit TBusRegistration(QObject* Listener, TWhen When = TWhen::Now);
    ~TBusRegistration();
    TBusRegistration(const TBusRegistration&) = delete;
    TBusRegistration& operator=(const TBusRegistration&) = delete;

    // Registers when not registered and the secondary services exist.
    void Register();
    // Gives the place back now; nothing when not registered.
    void Unregister();
    // Registered on a notifier that still exists.
    bool Registered() const { return !FNotifier.isNull(); }

private:
    QObject* FListener;
    QPointer<TObjectNotifierService> FNotifier;
};

#pragma GCC visibility pop
