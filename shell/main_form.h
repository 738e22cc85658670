#pragma once
// 000000-ZELTA, the main form: start-up checks, login, the main menu that opens the modules,
// the exit reminder and the update script written at every close.
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"

#include <QDateEdit>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <string>

namespace zelta::shell {

// The version text of W-VD: VD-VERSION and VD-DATE.
inline constexpr const char* kVdVersion = "ZELTA 10.06f ";
inline constexpr const char* kVdDate = " - 22/06/2010";

class MainForm : public ui::Form {
    Q_OBJECT

public:
    explicit MainForm(QWidget* parent = nullptr);

    // LOGGED-FLAG: 'N' not logged in, 'S' logged in.
    char logged_flag() const { return logged_flag_; }
    // MODULE-CODE of the last menu item chosen.
    const std::string& module_code() const { return module_code_; }
    // The settings record as the start-up read and stamped it.
    const ParametRec& settings() const { return paramet_rec_; }

    // The form and library of a menu code ("020100" -> "020100-PayslipEntry"), empty for a code
    // that opens nothing ("040100" Específicos).
    static std::string module_form(const std::string& code);

protected:
    void procedure() override;
    void opened() override;
    void closed() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Offer { Present, Create, Listed };

    void build_controls();
    void build_menu();
    void place_frames();

    // Event procedures.
    void start_up_tick();
    void menu_item(const char* code);
    void link_click();
    void support_click();

    // Steps of 000000-PROC-ZELTA.
    void param();
    void abrar();
    void senha();
    void chamada();
    void open_data_files();
    Offer check_file_or_offer_create(const char* label, const std::string& status);
    void list_damaged(const char* label, const std::string& status);
    void open_eventos();
    void open_empty_file(const char* label, const FileLayout& layout);
    void move_password_into_hash(std::string_view typed);
    void notify_pending_update();
    void write_update_batch();
    void stop(const QString& message);  // stop box, then CloseForm

    std::string module_code_ = "000000";
    char logged_flag_ = 'N';
    bool damaged_ = false;  // DAMAGED-FLAG
    ParametRec paramet_rec_;

    QMenuBar* menu_ = nullptr;
    QWidget* canvas_ = nullptr;
    QLabel* fundo_ = nullptr;
    QLabel* link_ = nullptr;
    QLabel* link1_ = nullptr;
    QLabel* suporte_ = nullptr;
    QDateEdit* dtsis_ = nullptr;
    QTimer* inicio_ = nullptr;
    ui::Frame* usuario_ = nullptr;
    ui::MaskedEdit* senhusu_ = nullptr;
    QPushButton* logar_ = nullptr;
    QPushButton* sair_ = nullptr;
    ui::Frame* frm_sair_ = nullptr;
    QPushButton* atualiza2_ = nullptr;
    ui::Frame* erro_ = nullptr;
    ui::ListView* consulta_ = nullptr;
    QPushButton* sair3_ = nullptr;
};

}  // namespace zelta::shell
