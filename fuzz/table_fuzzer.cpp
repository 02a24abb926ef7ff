// libFuzzer entry: each input is the bytes of a table file.
#include "TableWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumetra::fuzz::walkTableBytes(data, size);
    return 0;
}
