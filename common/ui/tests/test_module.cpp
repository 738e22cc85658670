// A module library for the loader's tests: two forms that count their openings in the
// library's static storage and close themselves when asked through a shared record.
#include "zelta/shared_record.h"
#include "zelta/ui/form.h"
#include "zelta/ui/module.h"

#include <cstring>

namespace {

int g_openings = 0;  // survives between openings while the library stays loaded

class CounterForm : public zelta::ui::Form {
public:
    explicit CounterForm(QWidget* parent) : Form(parent) { setObjectName("990001-Counter"); }

protected:
    void opened() override { run("ABRAR"); }
    void procedure() override
    {
        if (operation_is("ABRAR")) {
            ++g_openings;
            // Report the count through L-LINK's first bytes, as modules meet in shared records.
            char* area = zelta::shared_record("L-LINK", 332);
            area[0] = static_cast<char>('0' + g_openings % 10);
            CloseForm();
            area[1] = 'X';  // never reached: CloseForm ends the step
        }
        end_operation();
    }
};

class OtherForm : public zelta::ui::Form {
public:
    explicit OtherForm(QWidget* parent) : Form(parent) {}

protected:
    void opened() override { CloseForm(); }
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("990001-Counter", CounterForm), ZELTA_FORM("990001-Other", OtherForm))
