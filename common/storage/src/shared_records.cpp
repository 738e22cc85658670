/*
 * Gives field access to named shared areas through views that hold only a pointer and a length, so
 * two views of one name see each other's writes, and making a view does not clear what is there.
 * Field writes are prepared on a copy and only the field's bytes go back. The payslip key view
 * reuses the field constants of Recibos.
 */
#include "zelta/shared_records.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "zelta/records.h"
#include "zelta/shared_record.h"

namespace zelta {

static_assert(WVd::kVdDate.offset + WVd::kVdDate.length == WVd::kLength);
static_assert(LFormularios::kLfFontface.offset + LFormularios::kLfFontface.length == LFormularios::kLength);
static_assert(LDadosPdf::kLpRecipient.offset + LDadosPdf::kLpRecipient.length == LDadosPdf::kLength);
// The area holds a payslip key and nothing else, which is what lets the Recibos offsets be used on
// it.
static_assert(WRecKey::kLength == Recibos::kKeyLength);

SharedRecordView::SharedRecordView(const char* name, std::size_t length)
    : data_(shared_record(name, length)), length_(length)
{
}

void SharedRecordView::clear() { std::memset(data_, ' ', length_); }

std::string SharedRecordView::text(TextField f) const { return get_text(bytes(), f); }

std::int64_t SharedRecordView::number(NumField f) const { return get_number(bytes(), f); }

// The field routines work on std::string; the area is small, so a write goes through a copy.
void SharedRecordView::put(TextField f, std::string_view cp1252)
{
    std::string copy(bytes());
    put_text(copy, f, cp1252);
    // Copies back the field alone, leaving the rest of the area unwritten.
    std::memcpy(data_ + f.offset, copy.data() + f.offset, f.length);
}

bool SharedRecordView::put(NumField f, std::int64_t v)
{
    std::string copy(bytes());
    // A value that does not fit spoils at most the copy; the area keeps its old number.
    if (!put_number(copy, f, v))
        return false;
    std::memcpy(data_ + f.offset, copy.data() + f.offset, f.length);
    return true;
}

void SharedRecordView::put_bytes(std::size_t offset, std::string_view b)
{
    // Subtracting after the first test avoids offset + size, which could wrap round and pass.
    if (offset > length_ || b.size() > length_ - offset)
        throw std::out_of_range("bytes outside the shared record");
    std::memcpy(data_ + offset, b.data(), b.size());
}

WRecKey::WRecKey() : SharedRecordView(kName, kLength) {}

void WRecKey::set_key(std::string_view rec_key)
{
    if (rec_key.size() != kLength)
        throw std::invalid_argument("W-REC-KEY takes a 21-byte payslip key, got " + std::to_string(rec_key.size()));
    put_bytes(0, rec_key);
}

void WRecKey::set_none() { put_bytes(0, std::string(kLength, '0')); }

bool WRecKey::is_none() const
{
    const std::string_view b = bytes();
    // All zeros is the sign for no payslip, as set_none() writes it. A newly created area holds
    // spaces, so it is not none until that call.
    return std::all_of(b.begin(), b.end(), [](char c) { return c == '0'; });
}

std::int64_t WRecKey::codifun() const { return number(Recibos::kRecCodifun); }
bool WRecKey::set_codifun(std::int64_t v) { return put(Recibos::kRecCodifun, v); }
std::int64_t WRecKey::datarec() const { return number(Recibos::kRecDatarec); }
bool WRecKey::set_datarec(std::int64_t v) { return put(Recibos::kRecDatarec, v); }
std::int64_t WRecKey::codifun_alt() const { return number(Recibos::kRecCodifunAlt); }
bool WRecKey::set_codifun_alt(std::int64_t v) { return put(Recibos::kRecCodifunAlt, v); }
std::int64_t WRecKey::tiporec() const { return number(Recibos::kTiporec); }
bool WRecKey::set_tiporec(std::int64_t v) { return put(Recibos::kTiporec, v); }

}  // namespace zelta
