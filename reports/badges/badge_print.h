#pragma once
// The badges' print records and their placing: the horizontal badge (group "DETH", 353 bytes)
// and the vertical one (group "DETV", 387 bytes), both filled for every badge, and the run's
// print job on the overlay of the chosen model and colour, three horizontal or two vertical
// badges a sheet.
#include "zelta/print/print_job.h"
#include "zelta/records.h"

#include <string>

class QWidget;

namespace zelta::reports {

enum class BadgeModel { Horizontal, Vertical };

// The two badge records of one employee. Every field stands behind a 5-byte control area that
// stays zero, but for the first byte of the photo's, "B": the field names the photo file.
class BadgeRecords {
public:
    static constexpr std::size_t kHorizontalLength = 353;
    static constexpr std::size_t kVerticalLength = 387;

    // IMPRH, group "DETH"
    static constexpr TextField kDhCodifun{5, 6};
    static constexpr TextField kDhNocargo{16, 20};
    static constexpr std::size_t kDhFotoControl = 36;
    static constexpr TextField kDhFoto{41, 140};
    static constexpr TextField kDhNomecra{186, 15};
    static constexpr TextField kDhEmpresa{206, 25};
    static constexpr TextField kDhDeparta{236, 15};
    static constexpr TextField kDhCodifun2{256, 6};
    static constexpr TextField kDhCpf{267, 14};
    static constexpr TextField kDhRg{286, 17};
    static constexpr TextField kDhNomefun{308, 45};

    // IMPRV, group "DETV"
    static constexpr TextField kDvEmpresa{5, 25};
    static constexpr TextField kDvDeparta{35, 15};
    static constexpr std::size_t kDvFotoControl = 50;
    static constexpr TextField kDvFoto{55, 140};
    static constexpr TextField kDvCpf{200, 14};
    static constexpr TextField kDvRg{219, 17};
    static constexpr TextField kDvCodifun{241, 6};
    static constexpr TextField kDvCodifun2{252, 6};
    static constexpr TextField kDvNomecra{263, 15};
    static constexpr TextField kDvNocargo{283, 20};
    static constexpr TextField kDvLinha1{308, 23};
    static constexpr TextField kDvLinha2{336, 23};
    static constexpr TextField kDvLinha3{364, 23};

    BadgeRecords();

    // Both records from the employee and the settings record (badge company name, department).
    void fill(const Funcion& employee, const ParametRec& settings);

    const std::string& horizontal() const { return deth_; }
    const std::string& vertical() const { return detv_; }

private:
    std::string deth_;
    std::string detv_;
};

// "FCRACH0 " .. "FCRACV9 ": the overlay of a model and colour digit (0..9), 8 characters.
std::string badge_overlay(BadgeModel model, int colour);

// The print job of one run. The job is opened at the first badge, so a run without badges
// opens none; a sheet holds three horizontal or two vertical badges, and the first badge of a
// run starts a sheet.
class BadgeJob {
public:
    BadgeJob(BadgeModel model, int colour, QWidget* parent);

    bool is_open() const { return job_.is_open(); }
    int badges() const { return badges_; }

    // WRITE-BADGE: opens the job at the first badge, then writes the model's record, after a
    // page advance when the sheet is full. The first failure is answered (nothing written); the
    // photo is loaded here, so a photo missing or not loadable answers its picture code.
    print::Status write(const BadgeRecords& badge);

    // Sends the badges written (nothing happens when none was); the job is closed afterwards.
    print::Status close();

private:
    BadgeModel model_;
    std::string overlay_;
    QWidget* parent_;
    print::PrintJob job_;
    int counter_ = 66;  // BADGE-COUNTER: above every sheet's limit, so the first badge starts one
    int badges_ = 0;
};

}  // namespace zelta::reports
