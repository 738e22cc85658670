#pragma once
// Module forms in a test: created from their libraries in the program folder, or met when the
// loader opens them modally, and counted; and a guard for a test that would wait for ever.
#include "zelta/ui/form.h"
#include "zelta/ui/module_loader.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

namespace zelta::testing {

// The form `form` of module library `library` ("010200-PayCodes.DLL"), created as the loader
// creates it, not shown. Null (with a warning) when the library or the form is missing.
QDialog* create_form(const char* library, const char* form);
// Shows the form, makes it the active window and runs its Opened event.
void show_and_open(QDialog* form);
// Both: the form shown without a modal loop, its Opened event run.
QDialog* open_form(const char* library, const char* form);

// Runs `script` on the form named `name` as soon as the loader has opened it modally (its Opened
// event has run). A form that the script leaves open is closed and the test fails.
void when_open(const QString& name, std::function<void(ui::Form&)> script);

// The forms the loader opens while this lives, by name and in order; each opens as it would.
class FormsOpened {
public:
    FormsOpened();
    ~FormsOpened();  // the loader as it was before
    FormsOpened(const FormsOpened&) = delete;
    FormsOpened& operator=(const FormsOpened&) = delete;
    const QStringList& names() const { return names_; }

private:
    QStringList names_;
    ui::ModuleOpener previous_;
};

// Runs `then` once, as soon as `ready()` holds while a step is running (the step's pauses let the
// check through): a test acts on the event it needs, never after a fixed time. `seen()` tells
// whether it did.
// A test whose event never comes would wait for ever when `then` is its way out of a wait (a
// holder's release, Esc): after `deadline_ms` the test fails, saying so, `then` runs all the same
// and, while the wait still goes on, Esc is pressed every few seconds (every waiting frame ends at
// Esc), so the test ends long before the suite's time-out.
class When {
public:
    When(std::function<bool()> ready, std::function<void()> then, int deadline_ms = 60000);
    ~When();
    When(const When&) = delete;
    When& operator=(const When&) = delete;
    bool seen() const { return seen_; }

private:
    QObject* timer_;
    bool seen_ = false;
    bool late_ = false;
};

// As When, as soon as `frame` is shown (a waiting frame).
class WhenShown : public When {
public:
    WhenShown(QWidget* frame, std::function<void()> then);
};

// Ends a test that would otherwise wait for ever: after `ms` every modal form is closed and the
// test fails.
class Watchdog {
public:
    explicit Watchdog(int ms = 20000);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    QObject* timer_;
};

}  // namespace zelta::testing
