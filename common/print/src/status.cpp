/*
 * Turns a print result code into the Portuguese message an operator reads and into the plain
 * identifier of the code. The message is built from a fixed sentence for the code, an optional
 * detail and a closing mark, with the detail shortened so that the whole keeps to a character
 * limit. Lengths are counted in UTF-8 characters, not bytes, because the sentences carry accents.
 * Nothing here keeps state, so calls may come in any order.
 */
#include "zelta/print/status.h"

namespace zelta::print {

namespace {

// Returns string literals, so the caller owns nothing. The switch has no default, which lets a
// compiler warn when a new code has no sentence; a value outside the list gets the general print
// error.
const char* base_text(Code c)
{
    switch (c) {
    case Code::Ok: return "Impressão concluída";
    case Code::Cancelled: return "Impressão cancelada";
    case Code::SettingsMissing: return "Configuração de impressão FORMPRT.PRT inexistente";
    case Code::SettingsUnreadable: return "Configuração de impressão FORMPRT.PRT ilegível";
    case Code::SettingsInvalid: return "Configuração de impressão FORMPRT.PRT inválida";
    case Code::SettingsWriteFailed: return "Erro gravação FORMPRT.PRT";
    case Code::PdfSettingsMissing: return "Configuração do PDF pdf995.ini inexistente";
    case Code::PdfSettingsInvalid: return "Configuração do PDF pdf995.ini inválida";
    case Code::PdfSettingsWriteFailed: return "Erro gravação pdf995.ini";
    case Code::RequestRefused: return "Dados de impressão recusados";
    case Code::SetupFormFailed: return "Erro na configuração da impressão";
    case Code::OverlayMissing: return "Formulário de impressão inexistente";
    case Code::OverlayInvalid: return "Formulário de impressão inválido";
    case Code::AlreadyOpen: return "Impressão já aberta";
    case Code::NotOpen: return "Impressão não aberta";
    case Code::UnknownGroup: return "Grupo de impressão inexistente";
    case Code::RecordTooShort: return "Registro de impressão incompleto";
    case Code::PictureRefused: return "Imagem fora da pasta de fotos";
    case Code::PictureMissing: return "Imagem inexistente";
    case Code::PictureUnreadable: return "Imagem ilegível";
    case Code::NoPrinter: return "Nenhuma impressora disponível";
    case Code::OutputFailed: return "Erro na impressão";
    case Code::OutOfMemory: return "Memória insuficiente para imprimir";
    }
    return "Erro na impressão";
}

// Cuts a UTF-8 text to at most `max` bytes without splitting a character.
std::string cut_utf8(std::string s, std::size_t max)
{
    if (s.size() <= max)
        return s;
    std::size_t n = max;
    // s[n] is the first byte to be dropped. While it is a continuation byte the cut would split a
    // character, so it moves back to the lead byte, which goes too: "Olá" is 4 bytes, and a max of
    // 3 gives "Ol".
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
    return s;
}

std::size_t utf8_chars(const std::string& s)
{
    std::size_t n = 0;
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80)
            ++n;
    return n;
}

}  // namespace

std::string Status::text() const
{
    std::string t = base_text(code);
    const std::string tail = " !!!";
    if (!detail.empty()) {
        // 120 characters at most, the ending included.
        const std::size_t room = 120 - utf8_chars(t) - 2 - tail.size();
        std::string d = detail;
        // Each pass drops one whole character from the end. An empty text counts 0 and stops the
        // loop, so size() - 1 is never taken of zero.
        while (utf8_chars(d) > room)
            d = cut_utf8(d, d.size() - 1);
        t += ": " + d;
    }
    return t + tail;
}

const char* code_name(Code c)
{
    switch (c) {
    case Code::Ok: return "Ok";
    case Code::Cancelled: return "Cancelled";
    case Code::SettingsMissing: return "SettingsMissing";
    case Code::SettingsUnreadable: return "SettingsUnreadable";
    case Code::SettingsInvalid: return "SettingsInvalid";
    case Code::SettingsWriteFailed: return "SettingsWriteFailed";
    case Code::PdfSettingsMissing: return "PdfSettingsMissing";
    case Code::PdfSettingsInvalid: return "PdfSettingsInvalid";
    case Code::PdfSettingsWriteFailed: return "PdfSettingsWriteFailed";
    case Code::RequestRefused: return "RequestRefused";
    case Code::SetupFormFailed: return "SetupFormFailed";
    case Code::OverlayMissing: return "OverlayMissing";
    case Code::OverlayInvalid: return "OverlayInvalid";
    case Code::AlreadyOpen: return "AlreadyOpen";
    case Code::NotOpen: return "NotOpen";
    case Code::UnknownGroup: return "UnknownGroup";
    case Code::RecordTooShort: return "RecordTooShort";
    case Code::PictureRefused: return "PictureRefused";
    case Code::PictureMissing: return "PictureMissing";
    case Code::PictureUnreadable: return "PictureUnreadable";
    case Code::NoPrinter: return "NoPrinter";
    case Code::OutputFailed: return "OutputFailed";
    case Code::OutOfMemory: return "OutOfMemory";
    }
    return "?";
}

}  // namespace zelta::print
