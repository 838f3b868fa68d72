#pragma once
// The application object of the suite's programs. Every event passes its
// notify(): an exception that a handler lets out (a command that failed, a
// timer, a paint) is caught there, written to the debug output and told to
// the user in a message box, and the program goes on with the next event.
// An exception must never unwind through Qt's event loop.
#include <QApplication>

#pragma GCC visibility push(default)

class TWKApplication : public QApplication {
    Q_OBJECT
public:
    TWKApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void Tell(QObject* receiver, const QString& message);

    // A message box is up: failures of its own events are only logged, so
    // that a failing timer does not pile up message boxes.
    bool FTelling = false;
};

#pragma GCC visibility pop
