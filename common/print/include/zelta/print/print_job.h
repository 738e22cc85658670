#pragma once
// A print job (the print file assigned to FORMPRT): opened with an overlay name, it receives
// records, each with the name of its group and written with or without a page advance, and is
// closed, which sends the document where FORMPRT.PRT says:
//   - the print preview (a page at a time), from which the operator prints or saves a PDF;
//   - a printer, after the print dialog when PRTDIALG is "Y";
//   - a PDF file named by pdf995.ini when PRTDRV selects the PDF driver, without a dialog.
// With ZELTA_PRINT_TO_PDF=<folder> in the environment every job is written instead as
// <folder>/<overlay>-<nnnn>.pdf, with the job's raw records beside it as <overlay>-<nnnn>.prt
// (the print-file format of print_file.h). Tests and headless runs use it.
//
// Every operation answers a Status; a failed write changes nothing in the job, but for a disk
// that refuses the job's records (full, a file too large, an I/O error): the job then can no
// longer be sent, and every later write and the close answer that failure.
#include "zelta/print/overlay.h"
#include "zelta/print/print_settings.h"
#include "zelta/print/status.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class QWidget;

namespace zelta::print {

enum class Advance { Line, Page };  // write plain (next place) or after advancing to a new page

enum class Destination { Preview, Printer, PdfFile, PdfFolder };

struct JobOptions {
    std::filesystem::path overlay_folder;  // where "<name>.ovl" lies; empty: the program folder
    QWidget* parent = nullptr;             // parent window of the dialogs
};

class PrintJob {
public:
    PrintJob();
    ~PrintJob();  // a job still open is discarded, with a warning on stderr
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Reads FORMPRT.PRT (and pdf995.ini for the PDF driver) and the overlay `overlay_name`
    // (8 characters, blank-filled, as the modules hold it).
    Status open(std::string_view overlay_name, const JobOptions& options = {});

    // Places one record of `group_name` (8 characters, blank-filled) on the overlay. A picture
    // field's picture is loaded here, kept at the size its frame prints it: PictureRefused (not a
    // file of the photo folder), PictureMissing, or PictureUnreadable (there, but not loadable:
    // not an image, damaged, or no memory to decode it) refuse the record.
    Status write(std::string_view group_name, std::string_view record, Advance advance = Advance::Line);

    // Ends the job and sends it to its destination. The job is closed afterwards even when
    // sending failed.
    Status close();

    // Ends the job without sending anything (a run stopped half-way). Harmless when not open.
    void discard();

    bool is_open() const;
    int page_count() const;                  // pages laid out so far
    Destination destination() const;        // valid while open
    std::filesystem::path output_file() const;  // the PDF written (PdfFile, PdfFolder) after close

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Where a job with these settings goes: ZELTA_PRINT_TO_PDF first, then PRTDRV, then PREVIEW.
Destination choose_destination(const PrintSettings& settings, bool pdf_folder_set);

}  // namespace zelta::print
