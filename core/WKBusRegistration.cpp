#include "WKBusRegistration.h"

#include "WKServices.h"

TBusRegistration::TBusRegistration(QObject* Listener, TWhen When) : FListener(Listener) {
    if (When == TWhen::Now) Register();
}

TBusRegistration::~TBusRegistration() { Unregister(); }

void TBusRegistration::Register() {
    if (Registered() || !SecondaryServices) return;
    FNotifier = SecondaryServices->Notifier();
    FNotifier->Add(FListener);
}

void TBusRegistration::Unregister() {
    // The notifier it joined, not whatever group exists now: a group made
    // since never knew this listener.
    if (TObjectNotifierService* notifier = FNotifier.data()) notifier->Remove(FListener);
    FNotifier.clear();
}
