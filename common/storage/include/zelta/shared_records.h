#pragma once
// Typed views over the process-wide records W-VD, L-FORMULARIOS, L-DADOS-PDF and W-REC-KEY.
// A view holds no bytes of its own: it reads and writes the one area that zelta_shared_record
// gives for the record's name, so every module (in any language) sees the same bytes.
// Accessors follow records.h: text as Windows-1252 bytes, whole field; numbers as integers,
// setters refusing what does not fit (false, field unchanged).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zelta/fields.h"

namespace zelta {

class SharedRecordView {
public:
    // The whole area.
    std::string_view bytes() const { return {data_, length_}; }
    char* data() const { return data_; }
    std::size_t length() const { return length_; }
    // Fills the whole area with blanks.
    void clear();

protected:
    SharedRecordView(const char* name, std::size_t length);
    std::string text(TextField f) const;
    void put(TextField f, std::string_view cp1252);
    std::int64_t number(NumField f) const;
    bool put(NumField f, std::int64_t v);
    void put_bytes(std::size_t offset, std::string_view bytes);

private:
    char* data_;
    std::size_t length_;
};

// W-VD: the version text, written once by the shell at start-up.
class WVd : public SharedRecordView {
public:
    static constexpr const char* kName = "W-VD";
    static constexpr std::size_t kLength = 26;
    static constexpr TextField kVdVersion{0, 13};
    static constexpr TextField kVdDate{13, 13};

    static WVd instance() { return WVd(); }

    std::string version() const { return text(kVdVersion); }
    void set_version(std::string_view cp1252) { put(kVdVersion, cp1252); }
    std::string date() const { return text(kVdDate); }
    void set_date(std::string_view cp1252) { put(kVdDate, cp1252); }

private:
    WVd() : SharedRecordView(kName, kLength) {}
};

// L-FORMULARIOS: the print request handed to the print-settings form.
class LFormularios : public SharedRecordView {
public:
    static constexpr const char* kName = "L-FORMULARIOS";
    static constexpr std::size_t kLength = 96;
    static constexpr TextField kLfTitle{0, 50};
    static constexpr TextField kLfPdfFlag{50, 1};
    static constexpr TextField kLfPrtform{51, 2};
    static constexpr TextField kLfFormkind{53, 10};
    static constexpr TextField kLfFormsize{63, 10};
    static constexpr TextField kLfPrtdialg{73, 1};
    static constexpr TextField kLfSetprtdialog{74, 1};
    static constexpr TextField kLfPreview{75, 1};
    static constexpr TextField kLfFontface{76, 20};

    static LFormularios instance() { return LFormularios(); }

    std::string title() const { return text(kLfTitle); }
    void set_title(std::string_view cp1252) { put(kLfTitle, cp1252); }
    std::string pdf_flag() const { return text(kLfPdfFlag); }
    void set_pdf_flag(std::string_view cp1252) { put(kLfPdfFlag, cp1252); }
    std::string prtform() const { return text(kLfPrtform); }
    void set_prtform(std::string_view cp1252) { put(kLfPrtform, cp1252); }
    std::string formkind() const { return text(kLfFormkind); }
    void set_formkind(std::string_view cp1252) { put(kLfFormkind, cp1252); }
    std::string formsize() const { return text(kLfFormsize); }
    void set_formsize(std::string_view cp1252) { put(kLfFormsize, cp1252); }
    std::string prtdialg() const { return text(kLfPrtdialg); }
    void set_prtdialg(std::string_view cp1252) { put(kLfPrtdialg, cp1252); }
    std::string setprtdialog() const { return text(kLfSetprtdialog); }
    void set_setprtdialog(std::string_view cp1252) { put(kLfSetprtdialog, cp1252); }
    std::string preview() const { return text(kLfPreview); }
    void set_preview(std::string_view cp1252) { put(kLfPreview, cp1252); }
    std::string fontface() const { return text(kLfFontface); }
    void set_fontface(std::string_view cp1252) { put(kLfFontface, cp1252); }

private:
    LFormularios() : SharedRecordView(kName, kLength) {}
};

// L-DADOS-PDF: the request for the PDF driver's settings.
class LDadosPdf : public SharedRecordView {
public:
    static constexpr const char* kName = "L-DADOS-PDF";
    static constexpr std::size_t kLength = 102;
    static constexpr TextField kLpFileName{0, 12};
    static constexpr TextField kLpSubject{12, 40};
    static constexpr TextField kLpRecipient{52, 50};

    static LDadosPdf instance() { return LDadosPdf(); }

    std::string file_name() const { return text(kLpFileName); }
    void set_file_name(std::string_view cp1252) { put(kLpFileName, cp1252); }
    std::string subject() const { return text(kLpSubject); }
    void set_subject(std::string_view cp1252) { put(kLpSubject, cp1252); }
    std::string recipient() const { return text(kLpRecipient); }
    void set_recipient(std::string_view cp1252) { put(kLpRecipient, cp1252); }

private:
    LDadosPdf() : SharedRecordView(kName, kLength) {}
};

// W-REC-KEY: one payslip key, laid out as REC-KEY of the payslip record (Recibos); 21 "0"
// means no payslip.
class WRecKey : public SharedRecordView {
public:
    static constexpr const char* kName = "W-REC-KEY";
    static constexpr std::size_t kLength = 21;

    static WRecKey instance() { return WRecKey(); }

    // The whole key, as REC-KEY.
    std::string key() const { return std::string(bytes()); }
    // Stores a whole REC-KEY; std::invalid_argument unless it is 21 bytes.
    void set_key(std::string_view rec_key);
    // 21 "0": no payslip.
    void set_none();
    bool is_none() const;

    std::int64_t codifun() const;
    bool set_codifun(std::int64_t v);
    std::int64_t datarec() const;  // YYYYMMDD
    bool set_datarec(std::int64_t yyyymmdd);
    std::int64_t codifun_alt() const;
    bool set_codifun_alt(std::int64_t v);
    std::int64_t tiporec() const;
    bool set_tiporec(std::int64_t v);

private:
    WRecKey();
};

}  // namespace zelta
