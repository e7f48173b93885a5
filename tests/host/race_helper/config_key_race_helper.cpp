// Usage: config_key_race_helper <support directory>
// Reads one line from stdin (the start signal), then prints the key in hex or "error <code>".
#include "config_key_store.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::string go;
    std::getline(std::cin, go);
    kolven::host::ConfigKey::Location location{QString::fromLocal8Bit(argv[1])};
    try {
        QByteArray key = kolven::host::ConfigKey::getOrCreate(location);
        std::printf("%s\n", key.toHex().constData());
    } catch (const kolven::host::ConfigKeyError& e) {
        std::printf("error %d\n", e.code());
    }
    return 0;
}
