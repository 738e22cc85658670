#include "print_forms.h"

#include "zelta/print/pdf_settings.h"
#include "zelta/print/print_settings.h"

namespace lookups {

PrintSettingsForm::PrintSettingsForm(QWidget* parent) : Form(parent)
{
    setObjectName(QStringLiteral("99-Lib_Formprt"));
    setWindowTitle(QString::fromUtf8("Criação FormPrt"));
}

void PrintSettingsForm::opened() { run_operation(); }

void PrintSettingsForm::procedure()
{
    // WRITE-PRINT-SETTINGS; the outcome stays with the print layer for PRINT-SETUP-CALL.
    zelta::print::write_print_settings();
    CloseForm();
}

PdfSettingsForm::PdfSettingsForm(QWidget* parent) : Form(parent)
{
    setObjectName(QStringLiteral("99-Lib-PDF"));
    setWindowTitle(QString::fromUtf8("Geração PDF"));
}

void PdfSettingsForm::opened() { run_operation(); }

void PdfSettingsForm::procedure()
{
    // WRITE-PDF-SETTINGS; a refused or failed request leaves no pdf995.ini behind.
    zelta::print::write_pdf_settings();
    CloseForm();
}

}  // namespace lookups
