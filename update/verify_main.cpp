// zelta-verify-update FILE: whether a staged program file may be installed. Exit status 0 only
// when FILE and FILE.sig carry the maker's signature for FILE's name under the key of
// ZELTA_UPDATE_KEY; 1 for a file that fails; 2 when there is no key or no file was named.
#include "signature.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: zelta-verify-update ARQUIVO\n");
        return 2;
    }
    const auto key = zelta::update::configured_public_key();
    if (!key) {
        std::fprintf(stderr, "zelta-verify-update: %s sem chave p\xC3\xBA" "blica do fabricante\n",
                     zelta::update::kPublicKeySetting);
        return 2;
    }
    const std::filesystem::path file = argv[1];
    std::string why;
    if (!zelta::update::verify_file(file, file.filename().string(), *key, &why)) {
        std::fprintf(stderr, "zelta-verify-update: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
