#pragma once
// The two forms without controls: each does its work as soon as it opens and closes itself.
//   99-Lib_Formprt ("Criação FormPrt"): defaults into L-FORMULARIOS, then FORMPRT.PRT.
//   99-Lib-PDF ("Geração PDF"): pdf995.ini from L-DADOS-PDF.
// They show no message: the outcome is kept by the print layer (last_print_settings_status,
// last_pdf_settings_status) for the caller, which reports it.
#include "zelta/ui/form.h"

namespace lookups {

class PrintSettingsForm : public zelta::ui::Form {
public:
    explicit PrintSettingsForm(QWidget* parent = nullptr);

protected:
    void opened() override;
    void procedure() override;  // 99-PROC-FORMPRT
};

class PdfSettingsForm : public zelta::ui::Form {
public:
    explicit PdfSettingsForm(QWidget* parent = nullptr);

protected:
    void opened() override;
    void procedure() override;  // 99-PROC-PDF
};

}  // namespace lookups
